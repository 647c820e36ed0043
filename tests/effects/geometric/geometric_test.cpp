// What every geometric effect shares without a context: the parameters it
// declares, and its record coming back byte for byte.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/TypeName.h"
#include "core/Variable.h"
#include "effects/Effect.h"
#include "math/Envelope.h"
#include "tests/effects/DeclaredVariables.h"
#include "tests/effects/TimelineSupport.h"

namespace {

using Core::Ref;
using namespace DeclaredVariables;

// The geometric effects, in the order they are registered.
const char* const kClasses[] = {"DiffusionEffect",       "CreationRaysEffect",  "CreationQuadsEffect",
                                "BlocksEffect",          "DistortEffect",       "DeformerEffect",
                                "BitmapExplosionEffect", "KnifeExplosionEffect", "TunnelEffect"};

// Fixture for effects that are only created, inspected and serialised, never updated or drawn, so
// no graphics context has to exist. It keeps no members: each test makes its own objects through
// create, and the one thing they share is the process-wide factory.
class Geometric : public ::testing::Test {
protected:
    // create looks classes up by name in the factory, so registration has to come first. gtest
    // calls SetUp before each test, so registerAll is called again when both tests run in one
    // process and has to tolerate that.
    void SetUp() override { TimelineSupport::registerAll(); }

    // Gives the effect under its base type, so the tests reach it through the common interface and
    // the concrete class shows only through its dynamic type.
    static Ref<EFX::Effect> create(const std::string& name) {
        return Core::refCast<EFX::Effect>(Core::Factory::instance().create(name));
    }
};

// Compares the whole list an effect declares with a written-out table. The lists are compared as
// sequences, so an added, dropped or reordered variable fails just as a changed default or flag
// does.
TEST_F(Geometric, EachDeclaresItsParametersWithTheirFlags) {
    // The row the effects have in common, always first in their lists. SplineBrushEffect is the
    // exception: it spells out its own, with flags "AC" in place of "AR", so a change made here
    // does not reach it.
    const Declared drawMode = {"DrawMode", "drawing modes", kChoice, "src over", "AR"};
    // The name serves twice: as the key the effect is created by and as the class name its dynamic
    // type must map back to.
    struct Case {
        std::string name;
        std::vector<Declared> variables;
    };
    // Each row gives name, description, type, default and flags, the default and flags as text.
    // Matching is letter for letter: a text default that is empty is written with its quotes, an
    // empty flags string means none, and a spelling changed here needs the same change in the
    // effect's declaration. SplineBrushEffect and TentacleEffect stand in this table but not in
    // kClasses, so a class added here is not thereby covered by the record test.
    const Case cases[] = {
        {"DiffusionEffect",
         {drawMode,
          {"Resolution", "mesh resolution", kInteger, "16", "AR"},
          {"Type", "diffusion type", kChoice, "(none)", ""},
          {"Color", "rgba color", kVector4, "(1, 1, 1, 1)", ""},
          {"Scale", "scaling factors", kVector2, "(1, 1)", ""},
          {"Texture", "texture", kText, "\"\"", "AR"}}},
        {"CreationRaysEffect",
         {drawMode,
          {"Position", "position", kVector2, "(0.5, 0.5)", "R"},
          {"Color", "RGBA Color", kVector4, "(1, 1, 1, 1)", "R"},
          {"LineSize", "line size", kFloat, "1", "A"},
          {"Size", "ray size", kFloat, "0.2", "R"},
          {"Frequency", "ray frequency", kFloat, "5", "AR"},
          {"Duration", "ray duration", kFloat, "0.4", "R"},
          {"Radius", "ray radius", kFloat, "0.6", "R"},
          {"Randomness", "randomness", kFloat, "0.4", "R"},
          {"Texture", "texture", kText, "\"\"", "AR"}}},
        {"CreationQuadsEffect",
         {drawMode,
          {"Position", "position", kVector2, "(0.5, 0.5)", "R"},
          {"Color", "RGBA Color", kVector4, "(1, 1, 1, 1)", "R"},
          {"Size", "ray size", kFloat, "0.2", "R"},
          {"Frequency", "ray frequency", kFloat, "5", "AR"},
          {"Duration", "ray duration", kFloat, "0.4", "R"},
          {"Radius", "ray radius", kFloat, "0.6", "R"},
          {"Randomness", "randomness", kFloat, "0.4", "R"},
          {"Texture", "texture", kText, "\"\"", "AR"}}},
        {"BlocksEffect",
         {drawMode,
          {"Rows", "mesh resolution", kInteger, "16", "AR"},
          {"Cols", "mesh resolution", kInteger, "16", "AR"},
          {"Position", "position", kVector2, "(0.5, 0.5)", "R"},
          {"Distance", "distance", kFloat, "1", "AR"},
          {"Closure", "closure", kFloat, "0.1", ""},
          {"Randomness", "closure", kFloat, "0.1", "AR"},
          {"Angle", "angle", kFloat, "360", "AR"},
          {"Color", "RGBA Color", kVector4, "(1, 1, 1, 1)", ""},
          {"Texture", "texture", kText, "\"\"", "AR"},
          {"Outline", "polygon outline", kFloat, "2", ""}}},
        {"DistortEffect",
         {drawMode,
          {"Rows", "mesh resolution", kInteger, "32", "AR"},
          {"Cols", "mesh resolution", kInteger, "24", "AR"},
          {"Color", "RGBA Color", kVector4, "(1, 1, 1, 1)", ""},
          {"Texture", "texture", kText, "\"\"", "AR"},
          {"Distort", "distortion", kFloat, "0", "R"},
          {"Frequency", "frequency", kFloat, "10", "R"}}},
        {"DeformerEffect",
         {drawMode,
          {"Texture", "texture", kText, "\"\"", "AR"},
          {"Color", "RGBA Color", kVector4, "(1, 1, 1, 1)", ""},
          {"Position", "position", kVector2, "(0.5, 0.5)", "R"},
          {"Pressure", "pressure (per second)", kFloat, "1", "R"},
          {"Duration", "duration (in seconds)", kFloat, "-1", "R"},
          {"Randomness", "Randomness", kFloat, "0", "AR"},
          {"Radius", "radius", kFloat, "1", "R"},
          {"Segments", "segments (per second)", kFloat, "16", "AR"},
          {"Rows", "mesh resolution", kInteger, "24", "AR"},
          {"Cols", "mesh resolution", kInteger, "32", "AR"},
          {"Operator", "deformer operation", kChoice, "nothing", ""}}},
        {"BitmapExplosionEffect",
         {drawMode,
          {"Texture", "texture", kText, "\"\"", "AR"},
          {"Particle", "texture", kText, "\"\"", "AR"},
          {"Position", "position", kVector2, "(0.5, 0.5)", ""},
          {"Color", "RGBA color", kVector4, "(1, 1, 1, 1)", ""},
          {"Width", "width", kFloat, "1", "AR"},
          {"Height", "height", kFloat, "1", "AR"},
          {"Angle", "angle", kFloat, "0", ""},
          {"Scale", "scale", kFloat, "1", "R"},
          {"Explode", "explode state", kFloat, "0", ""}}},
        {"KnifeExplosionEffect",
         {drawMode,
          {"Texture", "texture", kText, "\"\"", "AR"},
          {"Position", "position", kVector2, "(0.5, 0.5)", ""},
          {"Color", "RGBA color", kVector4, "(1, 1, 1, 1)", ""},
          {"Explode", "explode state", kFloat, "0", ""},
          {"Angle", "rotation angle", kFloat, "0", ""},
          {"Gravity", "gravity factor", kFloat, "1", "A"},
          {"Knives", "number of slices", kInteger, "8", "AR"},
          {"Randomness", "randomness", kFloat, "0.1", "AR"},
          {"Outline", "polygon outline", kFloat, "2", ""}}},
        {"SplineBrushEffect",
         {{"DrawMode", "drawing modes", kChoice, "src over", "AC"},
          {"Texture", "texture", kText, "\"\"", "AR"},
          {"Brush", "texture", kText, "\"\"", "AR"},
          {"BrushSize", "brush size", kFloat, "32", ""},
          {"Dissolve", "dissolve", kFloat, "0.5", ""},
          {"Color", "RGBA Color", kVector4, "(1, 1, 1, 1)", ""},
          {"Position", "position", kVector2, "(320, 240)", ""},
          {"Segments", "path segments per second", kFloat, "16", ""}}},
        {"TentacleEffect",
         {drawMode,
          {"Texture", "texture", kText, "\"\"", "AR"},
          {"Length", "total tentacle length", kFloat, "320", "AR"},
          {"Spacing", "space between each joints", kFloat, "1", "AR"},
          {"Start Size", "start quad size", kFloat, "16", "AR"},
          {"End Size", "end quad size", kFloat, "4", "AR"},
          {"Width", "quad width", kFloat, "1", "AR"},
          {"Height", "quad height", kFloat, "1", "AR"},
          {"Num. Joints", "number of joints", kInteger, "8", "AR"},
          {"Num. Iterations", "number of IK iterations", kInteger, "10", "A"},
          {"Direction", "initial direction", kFloat, "0", "AR"},
          {"Max. Change", "max change per iteration", kFloat, "0.002", "A"},
          {"Min. Angle", "min. joint angle", kFloat, "-0.392699", "AR"},
          {"Max. Angle", "max. joint angle", kFloat, "0.392699", "AR"},
          {"Position", "position", kVector2, "(0, 240)", "AR"},
          {"Effector", "position", kVector2, "(320, 240)", ""},
          {"Color", "RGBA color", kVector4, "(1, 1, 1, 1)", ""}}},
        {"TunnelEffect",
         {drawMode,
          {"Texture", "texture", kText, "\"\"", "AR"},
          {"Rows", "mesh resoltion", kInteger, "64", "AR"},
          {"Cols", "mesh resoltion", kInteger, "64", "AR"},
          {"Length", "z-axis length", kFloat, "100", "AR"},
          {"Position", "position", kVector2, "(0, 0)", ""},
          {"Z Position", "z-axis position", kFloat, "0", ""},
          {"Rotation", "y-axis rotation", kFloat, "0", ""},
          {"Speed", "speed", kFloat, "1", ""},
          {"Frequency X", "frequency", kFloat, "4", ""},
          {"Frequency Y", "frequency", kFloat, "27", ""},
          {"Linear Amplitude", "amplitude", kFloat, "0.5", ""},
          {"Linear Speed", "speed", kFloat, "60", ""},
          {"Circular Amplitude", "amplitude", kFloat, "0.5", ""},
          {"Circular Frequency", "frequency", kFloat, "11", ""},
          {"Circular Speed", "speed", kFloat, "35", ""},
          {"Param 1", "paramater", kFloat, "0.1", "R"},
          {"Param 2", "paramater", kFloat, "0.4", "R"},
          {"Param 3", "paramater", kFloat, "0.5", "R"},
          {"Param 4", "paramater", kFloat, "0.6", "R"},
          {"Param 5", "paramater", kFloat, "0", "R"},
          {"Param 6", "paramater", kFloat, "0", "R"}}},
    };
    for (const Case& c : cases) {
        // A fresh object for each row, with nothing set on it, so the values compared are the
        // defaults it was constructed with.
        const Ref<EFX::Effect> effect = create(c.name);
        // The lines below dereference the effect, so a failed creation has to end the test here;
        // the rows after it are then not checked.
        ASSERT_TRUE(effect) << c.name;
        // The lookup in reverse, from type to name. It catches a class registered under another's
        // name, which creation alone would let through.
        EXPECT_EQ(Core::Factory::instance().findClassName(Core::dynamicType(*effect)), c.name);
        // An expectation rather than an assertion, so one run reports each class whose list
        // differs; the name is streamed because the loop sets no trace.
        EXPECT_EQ(declared(*effect), c.variables) << c.name;
    }
}

// Read and written again before anything evaluates them, records keep every
// byte: base values, flags, envelopes, the interval.
TEST_F(Geometric, RecordsComeBackByteForByte) {
    for (const char* name : kClasses) {
        SCOPED_TRACE(name);
        const Ref<EFX::Effect> effect = create(name);
        // The name and interval are set explicitly so that the record carries values given by the
        // test and not just those of a new object.
        effect->setName("piece");
        effect->setInterval(EFX::Interval(2.5f, 9.0f));
        for (const Ref<Core::Variable>& v : effect->getVariables()) {
            // Variables of other types take no envelope and go into the record with the value they
            // were created with.
            auto* animated = dynamic_cast<Core::AnimatedVariable*>(v.get());
            if (!animated)
                continue;
            // Without the hooks, which would evaluate the envelope into the base value.
            const uint8_t reinitialize = v->reinitializeOwner();
            // The mask is zero only around setEnvelope; the saved value goes back below, before
            // the record is written, so the variable is recorded with the flags it declared.
            v->setReinitializeOwner(0);
            // A new envelope for each variable, so none is shared between two of them. Both keys
            // are in place before it is handed over.
            Ref<Math::Envelope> envelope(new Math::Envelope);
            envelope->addKey(Math::makeLinearKey(3, 0));
            envelope->addKey(Math::makeLinearKey(7, 4));
            animated->setEnvelope(envelope);
            v->setReinitializeOwner(reinitialize);
        }
        std::ostringstream first;
        Core::writeObject(first, effect);
        std::istringstream in(first.str());
        // Only the base type is named here, so the concrete class has to come from the record
        // itself; the next check confirms that it did.
        const Ref<EFX::Effect> back = Core::readObject<EFX::Effect>(in);
        EXPECT_EQ(Core::Factory::instance().findClassName(Core::dynamicType(*back)), name);
        std::ostringstream second;
        Core::writeObject(second, back);
        // Comparing the two records covers whatever the writer puts out, without listing fields: a
        // value lost or altered in reading shows up as different bytes in the second one.
        EXPECT_EQ(second.str(), first.str());
        // Equal records do not show where reading stopped. The reader must consume its record
        // exactly: for one of 200 bytes the position must be 200, while 196 would leave four bytes
        // for whatever is read next from the stream. Trying to read beyond the end fails too,
        // since tellg then gives -1.
        EXPECT_EQ(in.tellg(), std::streampos(first.str().size()));
    }
}

} // namespace
