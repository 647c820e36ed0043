// The GLSL post effects without a context: what each registered class declares,
// in order, with its description, kind, flags and default.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "effects/Effect.h"
#include "tests/effects/TimelineSupport.h"

namespace {

using Core::Ref;

// Key, description, kind, flags A, reinitialize-owner and C, and the value at
// time 0 as text.
struct Declared {
    std::string key, description, kind;
    bool flagA, reinit, flagC;
    std::string value;
    // The defaulted comparison covers each member, so a change in a description or a single flag
    // is enough to fail. Values are kept as text so that all kinds fit one struct.
    bool operator==(const Declared&) const = default;
};

// GoogleTest finds this operator through the type's namespace and uses it to print mismatches. The
// flags appear as three digits in the order A, reinitialize, C: 110 means A and reinitialize are
// set and C is clear.
std::ostream& operator<<(std::ostream& out, const Declared& d) {
    return out << d.key << " \"" << d.description << "\" " << d.kind << " " << d.flagA << d.reinit << d.flagC
               << " = " << d.value;
}

// Finds the kind by trying casts in turn and reads the value at time 0 through the matching value
// type. The enum test comes first, so a variable that also passed as an integer would still count
// as an enum. A type without a branch here gets an empty kind and value, so a new kind of variable
// needs its own branch.
Declared declared(Core::Variable& v) {
    std::ostringstream value;
    std::string kind;
    // Joins n components with commas and no trailing one, so a position becomes 320,240. It writes
    // to the same stream as the scalar branches.
    const auto list = [&value](const auto& vector, int n) {
        for (int i = 0; i < n; ++i)
            value << (i ? "," : "") << vector[i];
    };
    if (dynamic_cast<Core::EnumVariable*>(&v)) {
        Core::EnumValue e;
        v.evaluate(0, &e);
        // The name is compared, not the number behind it, which is why the table below can say
        // "src over".
        kind = "enum", value << e.getName();
    } else if (dynamic_cast<Core::IntegerVariable*>(&v)) {
        Core::IntegerValue i;
        v.evaluate(0, &i);
        kind = "int", value << i.get();
    } else if (dynamic_cast<Core::FloatVariable*>(&v)) {
        Core::FloatValue f;
        v.evaluate(0, &f);
        // Default stream formatting gives at most six significant digits and no trailing zeros:
        // 256.0f prints as 256 and 0.1f as 0.1, although the stored float is not exactly 0.1.
        kind = "float", value << f.get();
    } else if (dynamic_cast<Core::StringVariable*>(&v)) {
        Core::StringValue s;
        v.evaluate(0, &s);
        kind = "string", value << s.get();
    } else if (dynamic_cast<Core::Vector2Variable*>(&v)) {
        Core::Vector2Value v2;
        v.evaluate(0, &v2);
        kind = "vec2", list(v2.get(), 2);
    } else if (dynamic_cast<Core::Vector4Variable*>(&v)) {
        Core::Vector4Value v4;
        v.evaluate(0, &v4);
        kind = "vec4", list(v4.get(), 4);
    }
    // The flags are reduced to set or not set, so the test does not depend on which non-zero value
    // a class uses.
    return {v.getName(),    v.getDescription(), kind, v.flagA() != 0, v.reinitializeOwner() != 0,
            v.flagC() != 0, value.str()};
}

TEST(PostEffectClasses, EachDeclaresItsVariablesInOrderWithFlagsAndDefaults) {
    // Has to come before the first create call, since the factory makes objects by registered
    // name.
    TimelineSupport::registerAll();
    // "DrawMode" re-initializes the effects that store it and keeps the base's
    // flags in those that always draw opaquely.
    const Declared mode = {"DrawMode", "drawing modes", "enum", true, true, false, "src over"};
    const Declared opaqueMode = {"DrawMode", "drawing modes", "enum", true, false, true, "src over"};
    // Names of textures and programs carry the reinitialize flag, because the effect must look the
    // reference up again when the name changes. Numbers and colors below go without it.
    const auto texture = [](const char* key) {
        return Declared{key, "texture", "string", true, true, false, ""};
    };
    const auto program = [](const char* key) {
        return Declared{key, "program", "string", true, true, false, ""};
    };
    const auto number = [](const char* key, const char* description, const char* value) {
        return Declared{key, description, "float", false, false, false, value};
    };
    const Declared color = {"Color", "color", "vec4", false, false, false, "1,1,1,1"};
    const Declared position = {"Position", "position", "vec2", false, false, false, "320,240"};
    // The rectangle's sizes set flag A but do not re-initialize their owner, unlike the
    // references.
    const Declared rectWidth = {"Rect. Width", "width (in pixels)", "int", true, false, false, "640"};
    const Declared rectHeight = {"Rect. Height", "height (in pixels)", "int", true, false, false, "480"};
    const Declared range = {"CameraRange", "z-near, z-far", "vec2", false, false, false, "1,256"};
    const Declared screen = {"ScreenSize", "width, height", "vec2", false, false, false, "1024,1024"};
    // Each row lists a class's variables in the order it declares them. Keys and descriptions are
    // compared letter by letter, so a change of wording in a class has to be made here too.
    const struct {
        std::string className;
        std::vector<Declared> variables;
    } cases[] = {
        {"FilterEffect",
         {mode, texture("Texture"), program("Filter"), color, number("Width", "texture width", "256"),
          number("Height", "texture height", "256"), position, rectWidth, rectHeight}},
        {"BlendEffect", {mode, color, texture("Base"), texture("Decal"), program("Blender")}},
        {"DitherEffect",
         {mode, texture("Texture"), texture("Pattern 1"), texture("Pattern 2"),
          number("Treshold", "treshold", "0.5"), color,
          Declared{"Dither", "dithering modes", "enum", true, true, false, "Average"}, position, rectWidth,
          rectHeight}},
        {"DepthOfFieldEffect",
         {opaqueMode, texture("Base"), texture("Depth"), texture("Blurred"), range,
          number("Aperture", "aperture", "1"), number("FocalLength", "focal length", "0.1"),
          number("PlaneInFocus", "plane in focus", "0.1")}},
        {"SSAOEffect",
         {opaqueMode, texture("Base"), texture("Depth"), texture("Rotate"), range, screen,
          number("Radius", "radius", "32"), number("Bias", "bias", "0.3"), number("Scale", "scale", "1"),
          number("Power", "power", "8")}},
        {"SSAO2Effect",
         {opaqueMode, texture("Base"), texture("Depth"), texture("Rotate"), range, screen,
          number("Radius", "radius", "0.2"), number("Bias", "bias", "0.3"), number("Scale", "scale", "1"),
          number("DepthScale", "depth scale", "1")}},
        {"TonemappingEffect", {mode, texture("Texture"), color}},
        {"PosterizeEffect",
         {mode, texture("Texture"), color, number("PosterizeLevel", "posterize leve", "16")}},
    };
    for (const auto& c : cases) {
        // Adds the class name to failure messages, which would otherwise not tell the rows of the
        // loop apart.
        SCOPED_TRACE(c.className);
        const Ref<EFX::Effect> effect =
            Core::refCast<EFX::Effect>(Core::Factory::instance().create(c.className));
        // A null reference ends the whole test here, before getVariables would be called through
        // it.
        ASSERT_TRUE(effect);
        std::vector<Declared> got;
        for (const Ref<Core::Variable>& v : effect->getVariables())
            got.push_back(declared(*v));
        // Vectors compare by length and position, so an extra, missing or moved variable fails as
        // surely as a wrong default.
        EXPECT_EQ(got, c.variables);
    }
    const Ref<EFX::Effect> dither =
        Core::refCast<EFX::Effect>(Core::Factory::instance().create("DitherEffect"));
    // Pairing names with numbers pins both: inserting a mode in the middle would shift the later
    // values, for example AWP from 3 to 4, and fail here.
    std::vector<std::string> entries;
    for (const auto& e : static_cast<Core::EnumVariable*>(dither->findVariable("Dither"))->getEntries())
        entries.push_back(e.name + "=" + std::to_string(e.value));
    EXPECT_EQ(entries, (std::vector<std::string>{"Average=0", "Ordered=1", "Random=2", "AWP=3", "Pencil=4"}));
}

} // namespace
