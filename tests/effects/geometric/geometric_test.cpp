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
const char* const kClasses[] = {"DiffusionEffect"};

class Geometric : public ::testing::Test {
protected:
    void SetUp() override { TimelineSupport::registerAll(); }

    static Ref<EFX::Effect> create(const std::string& name) {
        return Core::refCast<EFX::Effect>(Core::Factory::instance().create(name));
    }
};

TEST_F(Geometric, EachDeclaresItsParametersWithTheirFlags) {
    const Declared drawMode = {"DrawMode", "drawing modes", kChoice, "src over", "AR"};
    struct Case {
        std::string name;
        std::vector<Declared> variables;
    };
    const Case cases[] = {
        {"DiffusionEffect",
         {drawMode,
          {"Resolution", "mesh resolution", kInteger, "16", "AR"},
          {"Type", "diffusion type", kChoice, "(none)", ""},
          {"Color", "rgba color", kVector4, "(1, 1, 1, 1)", ""},
          {"Scale", "scaling factors", kVector2, "(1, 1)", ""},
          {"Texture", "texture", kText, "\"\"", "AR"}}},
    };
    for (const Case& c : cases) {
        const Ref<EFX::Effect> effect = create(c.name);
        ASSERT_TRUE(effect) << c.name;
        EXPECT_EQ(Core::Factory::instance().findClassName(Core::dynamicType(*effect)), c.name);
        EXPECT_EQ(declared(*effect), c.variables) << c.name;
    }
}

// Read and written again before anything evaluates them, records keep every
// byte: base values, flags, envelopes, the interval.
TEST_F(Geometric, RecordsComeBackByteForByte) {
    for (const char* name : kClasses) {
        SCOPED_TRACE(name);
        const Ref<EFX::Effect> effect = create(name);
        effect->setName("piece");
        effect->setInterval(EFX::Interval(2.5f, 9.0f));
        for (const Ref<Core::Variable>& v : effect->getVariables()) {
            auto* animated = dynamic_cast<Core::AnimatedVariable*>(v.get());
            if (!animated)
                continue;
            // Without the hooks, which would evaluate the envelope into the base value.
            const uint8_t reinitialize = v->reinitializeOwner();
            v->setReinitializeOwner(0);
            Ref<Math::Envelope> envelope(new Math::Envelope);
            envelope->addKey(Math::makeLinearKey(3, 0));
            envelope->addKey(Math::makeLinearKey(7, 4));
            animated->setEnvelope(envelope);
            v->setReinitializeOwner(reinitialize);
        }
        std::ostringstream first;
        Core::writeObject(first, effect);
        std::istringstream in(first.str());
        const Ref<EFX::Effect> back = Core::readObject<EFX::Effect>(in);
        EXPECT_EQ(Core::Factory::instance().findClassName(Core::dynamicType(*back)), name);
        std::ostringstream second;
        Core::writeObject(second, back);
        EXPECT_EQ(second.str(), first.str());
        EXPECT_EQ(in.tellg(), std::streampos(first.str().size()));
    }
}

} // namespace
