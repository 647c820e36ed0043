// The blurs without a context: the pass counter, the variables each blur
// declares, and what initialize and deinitialize keep.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "effects/BlurEffect.h"
#include "effects/BoxBlurEffect.h"
#include "effects/RadialBlurEffect.h"
#include "effects/TextureEffect.h"
#include "render/InternalTexture.h"
#include "render/TextureLibrary.h"
#include "tests/effects/TimelineSupport.h"

namespace {

using Core::Ref;

// Each radius from 1 to 4096 is checked against an integer reference, so the few exact powers that
// come out one step low are pinned as current behaviour. Outside those, the result is the usual
// one: 31 gives 16 and 33 gives 32, yet 32 itself gives 16.
TEST(FloorPowerOfTwo, IsTheLargestPowerNotAboveExceptTheExactPowersSinglePrecisionHalves) {
    const std::set<int> halved = {32, 128, 1024, 2048};
    for (int r = 1; r <= 4096; ++r) {
        // The reference doubles while the next power still fits: for r = 100 it climbs to 64 and
        // stops, because 128 is above 100.
        int expected = 1;
        while (expected * 2 <= r)
            expected *= 2;
        // The set holds nothing but exact powers, so only r itself drops a step; 129 still expects
        // 128 although 128 expects 64.
        if (halved.count(r))
            expected /= 2;
        ASSERT_EQ(EFX::floorPowerOfTwo(static_cast<float>(r)), expected) << "r = " << r;
    }
    // Above the loop's range the next three powers also come out one step low, unlike 4096, which
    // is not in the set and keeps its own value.
    EXPECT_EQ(EFX::floorPowerOfTwo(8192.0f), 4096);
    EXPECT_EQ(EFX::floorPowerOfTwo(16384.0f), 8192);
    EXPECT_EQ(EFX::floorPowerOfTwo(32768.0f), 16384);
    // Zero and negative radii have no power of two below them, so these lines pin what the
    // conversion to an integer yields for them.
    EXPECT_EQ(EFX::floorPowerOfTwo(0.0f), 0);
    EXPECT_EQ(EFX::floorPowerOfTwo(-1.0f), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(EFX::floorPowerOfTwo(0.75f), 0) << "2^-1 truncates to 0";
}

TEST(FloorPowerOfTwo, TheRadiusCapKeepsRealCountsAndStopsOverflow) {
    EXPECT_EQ(EFX::blurPasses(8), 8);
    // The pass count inherits the low result for 32, so it is 16 here and not 32.
    EXPECT_EQ(EFX::blurPasses(32), 16);
    EXPECT_EQ(EFX::blurPasses(0), 0);
    EXPECT_LT(EFX::blurPasses(-5), 0);
    // Untouched, a radius this big would ask for 2^31, which no int holds.
    EXPECT_EQ(EFX::blurPasses(std::numeric_limits<int32_t>::max()),
              EFX::floorPowerOfTwo(float(EFX::kMaxBlurRadius)));
    // The result could not reach 4096 if the cap were below it, so lowering kMaxBlurRadius under
    // that value fails here.
    EXPECT_EQ(EFX::blurPasses(4096), 4096) << "a real radius is not cut";
}

// Key, description, kind (by the value it evaluates into), flag A,
// reinitialize-owner.
struct Declared {
    std::string key, description, kind;
    bool flagA, reinit;
    // Comparing all five fields lets whole vectors of Declared be compared with one EXPECT_EQ.
    bool operator==(const Declared&) const = default;
};

// GoogleTest finds this operator when it prints a mismatch. The two flags come out as adjacent
// digits, so 10 means flag A is set and reinitialize-owner is not.
std::ostream& operator<<(std::ostream& out, const Declared& d) {
    return out << d.key << " \"" << d.description << "\" " << d.kind << " " << d.flagA << d.reinit;
}

// The kind comes from the dynamic type, and the first cast that succeeds wins. A variable that
// matches none becomes "other", which no expected entry uses, so it shows up as a mismatch.
std::string kindOf(Core::Variable& v) {
    if (dynamic_cast<Core::EnumVariable*>(&v))
        return "enum";
    if (dynamic_cast<Core::IntegerVariable*>(&v))
        return "int";
    if (dynamic_cast<Core::FloatVariable*>(&v))
        return "float";
    if (dynamic_cast<Core::StringVariable*>(&v))
        return "string";
    if (dynamic_cast<Core::Vector2Variable*>(&v))
        return "vec2";
    if (dynamic_cast<Core::Vector4Variable*>(&v))
        return "vec4";
    return "other";
}

class Blurs : public ::testing::Test {
protected:
    // Registration comes before any call to make, which looks effects up in the factory by class
    // name.
    void SetUp() override { TimelineSupport::registerAll(); }
    // Dropping the library after each test keeps textures added under names such as "a" from being
    // found by the next one.
    void TearDown() override { Rend::TextureLibrary::destroy(); }

    static Ref<EFX::Effect> make(const std::string& className) {
        return Core::refCast<EFX::Effect>(Core::Factory::instance().create(className));
    }
};

TEST_F(Blurs, EachDeclaresItsVariablesInOrderWithTheirFlagsAndDefaults) {
    const Declared mode = {"DrawMode", "drawing modes", "enum", true, false};
    const Declared radius = {"Radius", "blur radius (in pixels)", "int", false, false};
    // The last flag marks a variable whose change reinitializes its owner. Only the two texture
    // names carry it, and the texture test below depends on that.
    const Declared source = {"Source", "texture", "string", true, true};
    const Declared destination = {"Destination", "internal texture", "string", true, true};
    const Declared center = {"Center", "position", "vec2", false, false};
    const Declared origin = {"Origin", "position", "vec2", false, false};
    const Declared twist = {"Twist", "rotation angle", "float", false, false};
    const Declared factor = {"Factor", "factor", "float", false, false};
    const Declared iterations = {"Iterations", "iterations", "int", true, false};
    const struct {
        std::string className;
        std::vector<Declared> variables;
    } cases[] = {
        {"BoxBlurEffect", {mode, radius, source, destination}},
        {"RadialBlurEffect", {mode, radius, center, origin, source, destination}},
        {"SpiralBlurEffect", {mode, radius, twist, center, origin, source, destination}},
        {"BlurEffect", {mode, source, destination, factor, iterations}},
        {"GlowEffect",
         {mode,
          source,
          destination,
          {"Multiply", "multiply", "float", false, false},
          factor,
          iterations,
          {"Color", "color", "vec4", true, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        const Ref<EFX::Effect> effect = make(c.className);
        // This has to be an ASSERT, since the loop below dereferences the effect.
        ASSERT_TRUE(effect);
        std::vector<Declared> got;
        for (const Ref<Core::Variable>& v : effect->getVariables())
            got.push_back({v->getName(), v->getDescription(), kindOf(*v), v->flagA() != 0,
                           v->reinitializeOwner() != 0});
        // Vector equality covers count and order as well as content, so adding, removing or moving
        // a declaration in an effect means updating its row above.
        EXPECT_EQ(got, c.variables);
    }

    // These holders are reused for several variables, so each check must directly follow the
    // evaluate call that fills its holder.
    Core::IntegerValue i;
    Core::FloatValue f;
    Core::Vector2Value v2;
    Core::Vector4Value v4;
    const Ref<EFX::Effect> spiral = make("SpiralBlurEffect");
    spiral->evaluate("Radius", 0, &i);
    EXPECT_EQ(i.get(), 8);
    spiral->evaluate("Twist", 0, &f);
    EXPECT_EQ(f.get(), 0.0f);
    spiral->evaluate("Center", 0, &v2);
    EXPECT_EQ(v2.get().x, 0.5f);
    EXPECT_EQ(v2.get().y, 0.5f);
    spiral->evaluate("Origin", 0, &v2);
    // The default origin sits 0.01 away from the default center on both axes.
    EXPECT_EQ(v2.get().x, 0.49f);
    EXPECT_EQ(v2.get().y, 0.49f);
    const Ref<EFX::Effect> glow = make("GlowEffect");
    glow->evaluate("Iterations", 0, &i);
    EXPECT_EQ(i.get(), 1);
    glow->evaluate("Multiply", 0, &f);
    EXPECT_EQ(f.get(), 1.0f);
    glow->evaluate("Factor", 0, &f);
    EXPECT_EQ(f.get(), 1.0f);
    glow->evaluate("Color", 0, &v4);
    EXPECT_EQ(v4.get().w, 0.0f) << "transparent black";
    EXPECT_EQ(v4.get().x, 0.0f);
}

// Setting "Source" or "Destination" runs deinitialize and initialize: the
// textures follow the names; an unknown name resolves to nothing.
TEST_F(Blurs, TheTexturesFollowTheirNamesAndDeinitializeKeepsThemExceptInTheBlur) {
    Ref<Rend::InternalTexture> a(new Rend::InternalTexture), b(new Rend::InternalTexture);
    // The names are set before the textures join the library, because the effects find them by
    // these names.
    a->setName("a");
    b->setName("b");
    Rend::TextureLibrary::instance().add(a);
    Rend::TextureLibrary::instance().add(b);
    // Going through the variable's setValue is what triggers the reinitialization; the test never
    // calls initialize itself.
    const auto setText = [](EFX::Effect& e, const char* key, const char* text) {
        Core::refCast<Core::StringVariable>(e.get(key))->setValue(text);
    };
    const Ref<Rend::Texture> none;
    const struct {
        std::string className;
        bool keepsOnDeinitialize;
    } cases[] = {{"BoxBlurEffect", true},
                 {"RadialBlurEffect", true},
                 {"SpiralBlurEffect", true},
                 {"BlurEffect", false},
                 {"GlowEffect", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        const Ref<EFX::Effect> effect = make(c.className);
        setText(*effect, "Source", "a");
        setText(*effect, "Destination", "b");
        // The effect is captured by reference and the getters run on every call, so each check
        // sees the current textures and not a snapshot.
        const auto textures = [&]() -> std::pair<Ref<Rend::Texture>, Ref<Rend::Texture>> {
            const auto* e = dynamic_cast<const EFX::TexturePassEffect*>(effect.get());
            return {e->getSource(), e->getDestination()};
        };
        EXPECT_EQ(textures().first, Ref<Rend::Texture>(a));
        EXPECT_EQ(textures().second, Ref<Rend::Texture>(b));
        // From here both names resolve to b, which shows that a changed name replaces a texture
        // already held.
        setText(*effect, "Source", "b");
        EXPECT_EQ(textures().first, Ref<Rend::Texture>(b));
        // Called directly, with no initialize after it, so the checks see what deinitialize alone
        // leaves behind: both textures, or neither for BlurEffect.
        effect->deinitialize();
        EXPECT_EQ(textures().first != none, c.keepsOnDeinitialize);
        EXPECT_EQ(textures().second != none, c.keepsOnDeinitialize);
        // Setting the name initializes again, and the failed lookup clears the destination even in
        // effects that had kept b through deinitialize.
        setText(*effect, "Destination", "missing");
        EXPECT_EQ(textures().second, none);
    }
}

} // namespace
