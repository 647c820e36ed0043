// The spline brush and the tentacle on the canvas (640 x 480, y down, with
// destination alpha): the trail revealing the picture beneath, and the
// tentacle's quads.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/Variable.h"
#include "effects/geometric/FillBudget.h"
#include "effects/geometric/SplineBrushEffect.h"
#include "effects/geometric/TentacleEffect.h"
#include "math/Envelope.h"
#include "math/VectorEnvelope.h"
#include "tests/effects/LayerCanvas.h"

namespace {

using Core::Ref;
using LayerCanvas::rgba;
using LayerCanvas::sameColour;
using LayerCanvas::set;

// An envelope linear between (beat, value) keys.
Ref<Math::Envelope> linear(std::initializer_list<std::pair<float, float>> keys) {
    Ref<Math::Envelope> envelope(new Math::Envelope);
    for (const auto& [time, value] : keys)
        envelope->addKey(Math::makeLinearKey(value, time));
    return envelope;
}

const uint32_t kBlue = rgba(0, 0, 255), kRed = rgba(255, 0, 0), kGreen = rgba(0, 255, 0);

class Brush : public LayerCanvas::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        GLint alphaBits = 0;
        glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
        ASSERT_GE(alphaBits, 8) << "the trail needs destination alpha";
        LayerCanvas::addPicture("red", 2, 2, std::vector<uint32_t>(4, kRed));
        LayerCanvas::addPicture("stamp", 1, 1, {rgba(255, 255, 255)});
        brush = Ref<EFX::SplineBrushEffect>(new EFX::SplineBrushEffect);
        brush->setInterval(EFX::Interval(0, 8));
        set<Core::StringVariable>(*brush, "Texture", std::string("red"));
        set<Core::StringVariable>(*brush, "Brush", std::string("stamp"));
    }

    // The effect over a blue picture at t.
    void paint(float t) {
        clear(0, 0, 1, 1);
        brush->draw(&app, t);
    }

    Ref<EFX::SplineBrushEffect> brush;
};

// "Dissolve" 0 leaves no trail, so the texture covers everything; "Dissolve" 1
// makes the trail opaque and the picture beneath shows along it. One stamp of
// 0.5 adds 0.25 of alpha (the final alpha mixes too: 0.75 + 0.25 x 0.25);
// stacked stamps saturate.
TEST_F(Brush, DissolveZeroAndOne) {
    const struct {
        float dissolve, t;
        uint32_t centre;
    } cases[] = {
        {0, 2, kRed}, {1, 0, kBlue}, {1, 2, kBlue}, {0.5f, 0, rgba(191, 0, 64, 207)}, {0.5f, 2, kBlue}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dissolve << " at " << c.t);
        set<Core::FloatVariable>(*brush, "Dissolve", c.dissolve);
        paint(c.t);
        EXPECT_TRUE(sameColour(at(320, 240), c.centre)) << std::hex << at(320, 240);
        EXPECT_TRUE(sameColour(at(320 + 30, 240 - 30), c.centre)) << "inside the stamp";
        EXPECT_TRUE(sameColour(at(320 + 34, 240), kRed)) << "outside it";
        EXPECT_TRUE(sameColour(at(10, 10), kRed));
    }
    // Blending is back as it was; its factors stay as the final quad set them.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint source = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    EXPECT_EQ(source, GL_ONE_MINUS_DST_ALPHA);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The trail follows "Position" from the interval's begin up to t.
TEST_F(Brush, TheTrailGrowsAlongThePath) {
    Ref<Math::Vector2Envelope> path(new Math::Vector2Envelope);
    path->setChannel(0, linear({{0, 100}, {4, 540}}));
    path->setChannel(1, linear({{0, 240}, {4, 240}}));
    auto* position = dynamic_cast<Core::Vector2Variable*>(brush->findVariable("Position"));
    position->setEnvelope(path);
    set<Core::FloatVariable>(*brush, "Dissolve", 1.0f);
    paint(2);
    EXPECT_TRUE(sameColour(at(100, 240), kBlue));
    EXPECT_TRUE(sameColour(at(200, 240), kBlue));
    EXPECT_TRUE(sameColour(at(380, 240), kRed)) << "not yet painted";
    EXPECT_TRUE(sameColour(at(200, 300), kRed)) << "beside the path";
    paint(4);
    EXPECT_TRUE(sameColour(at(500, 240), kBlue));
}

// A "Position" that is no two-component vector is never evaluated (which would
// write its envelope into its base value) and makes no trail; without the
// brush nothing is drawn.
TEST_F(Brush, OnlyAVectorPathIsFollowedAndTheBrushIsNeeded) {
    Ref<Core::FloatVariable> other(new Core::FloatVariable);
    other->setValue(7);
    other->setEnvelope(linear({{0, 3}, {4, 3}}));
    brush->add("Position", Ref<Core::Variable>(other.get()), "position");
    set<Core::FloatVariable>(*brush, "Dissolve", 1.0f);
    paint(2);
    EXPECT_TRUE(sameColour(at(320, 240), kRed));
    EXPECT_EQ(other->getValue(), 7.0f);

    set<Core::StringVariable>(*brush, "Brush", std::string("missing"));
    paint(2);
    EXPECT_TRUE(sameColour(at(320, 240), kBlue));
    EXPECT_TRUE(sameColour(at(10, 10), kBlue));
}

// Thousands of stamps over the whole screen are thinned to the budget's worth:
// at a dissolve of 0.1 each adds 0.01 of alpha, so the trail stays short of
// opaque where every stamp would have made it so. The viewport is of 1280 x
// 960 (the canvas shows its corner, the middle of the stamps), where the
// budget's worth is about 55 screens of stamps. A thinned trail along a path
// stays unbroken and still reaches the brush.
TEST_F(Brush, StampsPastTheBudgetAreThinned) {
    set<Core::FloatVariable>(*brush, "Segments", 1024.0f);
    set<Core::FloatVariable>(*brush, "BrushSize", 400.0f);
    set<Core::FloatVariable>(*brush, "Dissolve", 0.1f);
    ASSERT_GT(EFX::SplineBrushEffect::stampCount(0, 4, 1024), 4 * EFX::kMaxFilledScreens);
    glViewport(0, 0, 2 * LayerCanvas::kCanvasWidth, 2 * LayerCanvas::kCanvasHeight);
    paint(4);
    glViewport(0, 0, LayerCanvas::kCanvasWidth, LayerCanvas::kCanvasHeight);
    const uint32_t mixed = at(320, 240);
    EXPECT_GT(mixed >> 24, 16u) << std::hex << mixed << ": red shows through";
    EXPECT_GT(mixed >> 8 & 255, 64u) << std::hex << mixed << ": blue shows through";

    Ref<Math::Vector2Envelope> path(new Math::Vector2Envelope);
    path->setChannel(0, linear({{0, 100}, {4, 540}}));
    path->setChannel(1, linear({{0, 240}, {4, 240}}));
    dynamic_cast<Core::Vector2Variable*>(brush->findVariable("Position"))->setEnvelope(path);
    set<Core::FloatVariable>(*brush, "Segments", float(EFX::SplineBrushEffect::kMaxStamps) / 4);
    set<Core::FloatVariable>(*brush, "BrushSize", 100.0f);
    set<Core::FloatVariable>(*brush, "Dissolve", 1.0f);
    paint(4);
    for (int x = 100; x <= 540; x += 20)
        EXPECT_TRUE(sameColour(at(x, 240), kBlue)) << x;
    EXPECT_TRUE(sameColour(at(320, 400), kRed)) << "beside the path";
}

class TentacleGL : public LayerCanvas::Fixture {};

// The default chain: eight quads 40 pixels apart along y = 240, each starting
// at its joint and shrinking toward the tip, tinted by "Color".
TEST_F(TentacleGL, QuadsStartAtTheirJointsAndShrink) {
    LayerCanvas::addPicture("white", 1, 1, {rgba(255, 255, 255)});
    Ref<EFX::TentacleEffect> tentacle(new EFX::TentacleEffect);
    set<Core::StringVariable>(*tentacle, "Texture", std::string("white"));
    set<Core::Vector4Variable>(*tentacle, "Color", Math::Vector4(0, 1, 0, 1));
    drawOnce(*tentacle, &app);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const float w = 16.0f - 1.5f * float(i);
        EXPECT_TRUE(sameColour(at(40 * i + int(w / 2), 240), kGreen));
        EXPECT_TRUE(sameColour(at(40 * i + int(w / 2), 240 + int(w / 2) - 2), kGreen));
        EXPECT_EQ(at(40 * i + 25, 240), 0u) << "between the quads";
        EXPECT_EQ(at(40 * i + int(w / 2), 240 + 12), 0u) << "beside the line";
    }

    // Without a chain nothing is drawn and no state touched.
    set<Core::IntegerVariable>(*tentacle, "Num. Joints", 0);
    clear(0, 0, 0, 0);
    glEnable(GL_DEPTH_TEST);
    tentacle->draw(&app, 0);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    glDisable(GL_DEPTH_TEST);
    EXPECT_EQ(at(8, 240), 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
