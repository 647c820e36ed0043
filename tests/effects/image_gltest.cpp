// The image layer on the 640 x 480 canvas: placement (position, rotation,
// pivot, mirror), the untextured fill, alpha and draw mode, and the state it
// leaves.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/ImageEffect.h"
#include "tests/effects/LayerCanvas.h"

namespace {

using namespace LayerCanvas;
using TestSupport::getInt;

// The alpha is 0 as well, so the value equals a canvas cleared with clear(0, 0, 0, 0): a probe
// that expects it checks that the pixel was not drawn at all, which opaque black would not
// satisfy.
const uint32_t kBlack = rgba(0, 0, 0, 0);
const uint32_t kRed = rgba(255, 0, 0), kGreen = rgba(0, 255, 0), kBlue = rgba(0, 0, 255),
               kWhite = rgba(255, 255, 255);

class ImageLayer : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        // Red and green on the top row, blue and white below.
        addPicture("quad", 2, 2, {kRed, kGreen, kBlue, kWhite});
    }

    // GoogleTest builds a new fixture object for each test, so a test starts with the declared
    // defaults. Within one test the layer keeps what was set, which is why the case loops set
    // their parameters again on each pass.
    Core::Ref<EFX::ImageEffect> layer{new EFX::ImageEffect};
};

TEST_F(ImageLayer, PlacementOfTheTexturedRectangle) {
    using Math::Vector2;
    // Canvas pixel, with y counted downwards from the top edge. A rectangle covers its left and
    // top edge but not its right and bottom one: 320 wide about x = 320 spans 160 to 480, so 160
    // and 479 are inside while 159 and 480 are not.
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    struct Case {
        const char* what;
        // The pivot is an offset from the position, and both rotation and scale act about that
        // point. With position (320, 240) and pivot (100, 0), half a turn about (420, 240) carries
        // the centre from x = 320 to x = 520, so a width of 160 then covers 440 to 600.
        Vector2 position, pivot, scale;
        // Degrees, clockwise on the canvas. At 90 the middle of the red quarter, 80 left of and 60
        // above the centre, moves to 60 right and 80 above it, which is the probe at (380, 160).
        float angle;
        int width, height;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"defaults: (160, 120) to (480, 360), t = 0 along the top",
         {320, 240},
         {0, 0},
         {1, 1},
         0,
         320,
         240,
         {{160, 120, kRed},
          {479, 120, kGreen},
          {160, 359, kBlue},
          {479, 359, kWhite},
          {159, 120, kBlack},
          {160, 119, kBlack},
          {480, 359, kBlack},
          {479, 360, kBlack}}},
        {"a quarter turn clockwise about the centre",
         {320, 240},
         {0, 0},
         {1, 1},
         90,
         320,
         240,
         {{380, 160, kRed},
          {380, 320, kGreen},
          {260, 320, kWhite},
          {260, 160, kBlue},
          {199, 240, kBlack},
          {440, 240, kBlack},
          {320, 79, kBlack},
          {320, 400, kBlack}}},
        {"half a turn about the point 100 right of the position: centre 200 right, upside down",
         {320, 240},
         {100, 0},
         {1, 1},
         180,
         160,
         120,
         {{480, 210, kWhite},
          {560, 210, kBlue},
          {480, 270, kGreen},
          {560, 270, kRed},
          {320, 240, kBlack},
          {439, 240, kBlack},
          {600, 240, kBlack}}},
        {"negative x scale mirrors left to right",
         {320, 240},
         {0, 0},
         {-1, 1},
         0,
         320,
         240,
         {{240, 180, kGreen}, {400, 180, kRed}, {240, 300, kWhite}, {400, 300, kBlue}}},
        {"scaled about the pivot, which stays put",
         {100, 100},
         {-50, -50},
         {2, 0.5f},
         0,
         100,
         100,
         // Corners (50, 50) and (150, 150) become (50, 50) and (250, 100).
         {{50, 50, kRed},
          {249, 50, kGreen},
          {50, 99, kBlue},
          {249, 99, kWhite},
          {49, 60, kBlack},
          {250, 60, kBlack},
          {100, 100, kBlack}}},
        {"zero width: nothing visible", {320, 240}, {0, 0}, {1, 1}, 0, 0, 240, {{320, 240, kBlack}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, pixels of the previous case would remain and spoil the probes that expect
        // nothing drawn.
        clear(0, 0, 0, 0);
        set<Core::Vector2Variable>(*layer, "Position", c.position);
        set<Core::Vector2Variable>(*layer, "PivotPoint", c.pivot);
        set<Core::Vector2Variable>(*layer, "Scale", c.scale);
        set<Core::FloatVariable>(*layer, "Angle", c.angle);
        set<Core::IntegerVariable>(*layer, "Width", c.width);
        set<Core::IntegerVariable>(*layer, "Height", c.height);
        set<Core::StringVariable>(*layer, "Texture", std::string("quad"));
        drawOnce(*layer, &app);
        for (const Probe& p : c.probes)
            EXPECT_EQ(at(p.x, p.y), p.colour) << std::hex << "at " << std::dec << p.x << ", " << p.y;
    }
}

// A name that matches no picture leaves the layer without a texture, and it then fills its default
// 320 x 240 placement with "Color" instead of drawing nothing. The two inner probes sit at
// opposite corners to show one even colour; the third lies just past the right edge.
TEST_F(ImageLayer, WithoutATextureTheRectangleIsFilledWithTheColour) {
    set<Core::StringVariable>(*layer, "Texture", std::string("no such picture"));
    // On the canvas 0.5 becomes 127.5, rounded to 128, and 0.25 becomes 63.75, rounded to 64.
    set<Core::Vector4Variable>(*layer, "Color", Math::Vector4(1, 0.5f, 0.25f, 1));
    drawOnce(*layer, &app);
    EXPECT_FALSE(layer->getTexture());
    EXPECT_EQ(at(160, 120), rgba(255, 128, 64));
    EXPECT_EQ(at(479, 359), rgba(255, 128, 64));
    EXPECT_EQ(at(480, 359), kBlack);
}

TEST_F(ImageLayer, TheColourTintsTheTextureAndItsAlphaDecidesWhetherAnythingIsDrawn) {
    struct Case {
        const char* mode;
        float alpha;
        uint32_t expected; // at the red quarter, over grey
    };
    // The grey below is 0.25 * 255, about 64, in all four channels. Adding opaque red gives 255 +
    // 64, clamped to 255, in red and alpha, and 0 + 64 in green and blue. In the 0.001 row red is
    // still 255, so the blend does not scale the source colour by its alpha; the grey keeps 0.999
    // of its value and stays 64.
    const Case cases[] = {
        {"additive", 0, rgba(64, 64, 64, 64)},       // alpha 0 draws nothing, even adding
        {"src over", 0.001f, rgba(255, 64, 64, 64)}, // the least alpha draws
        {"additive", 1, rgba(255, 64, 64, 255)},     // through the mode: added
        {"src over", 1, rgba(255, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " alpha " + std::to_string(c.alpha));
        clear(0.25f, 0.25f, 0.25f, 0.25f);
        // Serves as a witness: a layer that draws switches lighting off, so finding it still on
        // afterwards shows that the draw stopped before it touched any state.
        glEnable(GL_LIGHTING);
        set<Core::EnumVariable>(*layer, "DrawMode", std::string(c.mode));
        set<Core::StringVariable>(*layer, "Texture", std::string("quad"));
        set<Core::Vector4Variable>(*layer, "Color", Math::Vector4(1, 1, 1, c.alpha));
        drawOnce(*layer, &app);
        EXPECT_TRUE(sameColour(at(200, 150), c.expected));
        // Nothing drawn, nothing touched: lighting is still on.
        EXPECT_EQ(bool(glIsEnabled(GL_LIGHTING)), c.alpha <= 0);
        // The case with alpha 0 leaves lighting on, so it is reset here rather than carried into
        // the drawing that follows.
        glDisable(GL_LIGHTING);
    }

    // The colour multiplies the texture.
    clear(0, 0, 0, 0);
    // "src" replaces what is on the canvas, so the pixels read back are the plain product of
    // colour and texture. Halving red turns the red quarter into (128, 0, 0) and the white one
    // into (128, 255, 255).
    set<Core::EnumVariable>(*layer, "DrawMode", std::string("src"));
    set<Core::Vector4Variable>(*layer, "Color", Math::Vector4(0.5f, 1, 1, 1));
    drawOnce(*layer, &app);
    EXPECT_TRUE(sameColour(at(200, 150), rgba(128, 0, 0)));
    EXPECT_TRUE(sameColour(at(440, 330), rgba(128, 255, 255)));
}

TEST_F(ImageLayer, LeavesItsFixedStateWhateverItFound) {
    set<Core::StringVariable>(*layer, "Texture", std::string("quad"));
    // Each of these four states is set to the opposite of what is expected after the draw, so a
    // layer that merely left them alone would fail.
    glEnable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    // The depths are compared with their values before the draw, because a matrix pushed without a
    // matching pop would pile up with each frame until the stack overflows.
    const GLint projectionDepth = getInt(GL_PROJECTION_STACK_DEPTH);
    const GLint modelviewDepth = getInt(GL_MODELVIEW_STACK_DEPTH);
    drawOnce(*layer, &app);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(getInt(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(app.getUnitTexture(0));
    EXPECT_EQ(getInt(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(getInt(GL_PROJECTION_STACK_DEPTH), projectionDepth);
    EXPECT_EQ(getInt(GL_MODELVIEW_STACK_DEPTH), modelviewDepth);
    EXPECT_EQ(at(200, 150), kRed); // drawn with culling off, whatever the winding
    // The layer leaves the depth test and culling on; they are switched off so that they do not
    // linger in the context.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

} // namespace
