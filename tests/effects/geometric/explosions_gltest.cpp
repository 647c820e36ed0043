// The explosion effects on the canvas: the unit square with y down, the
// picture at rest, pieces and particles on their way, and the state the
// knife leaves.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Variable.h"
#include "effects/geometric/BitmapExplosionEffect.h"
#include "effects/geometric/FrameCost.h"
#include "effects/geometric/KnifeExplosionEffect.h"
#include "math/Vector.h"
#include "tests/effects/LayerCanvas.h"
#include "tests/support/SamplesPassed.h"

namespace {

using Core::Ref;
using LayerCanvas::rgba;
using LayerCanvas::sameColour;
using LayerCanvas::set;

// An n x n picture of different opaque colours, rows from the top.
std::vector<uint32_t> checker(int n) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            pixels.push_back(
                rgba(uint8_t(20 + 230 * x / n), uint8_t(20 + 230 * y / n), uint8_t(255 - 20 * (x + y))));
    return pixels;
}

class Explosions : public LayerCanvas::Fixture {
protected:
    // The canvas at the centre of each of the n x n cells, row by row from the top.
    static std::vector<uint32_t> cellCentres(int n) {
        std::vector<uint32_t> result;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                result.push_back(at(x * 640 / n + 320 / n, y * 480 / n + 240 / n));
        return result;
    }
    static void expectPicture(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_TRUE(sameColour(got[k], want[k])) << "cell " << k;
    }
    static bool blank() {
        const std::vector<uint32_t> all = picture();
        return std::all_of(all.begin(), all.end(), [](uint32_t p) { return p == 0; });
    }
};

// At "Explode" 0 the pieces tile the square as the untouched picture would,
// whatever the cuts and the randomness; "Angle" 180 turns it about the
// vertical axis, mirroring it.
TEST_F(Explosions, KnifeAtRestReproducesThePicture) {
    LayerCanvas::addPicture("checker", 4, 4, checker(4));
    std::vector<uint32_t> mirrored;
    for (int y = 0; y < 4; ++y)
        for (int x = 3; x >= 0; --x)
            mirrored.push_back(checker(4)[size_t(y * 4 + x)]);
    for (int32_t knives : {0, 2, 9}) {
        SCOPED_TRACE(knives);
        Ref<EFX::KnifeExplosionEffect> knife(new EFX::KnifeExplosionEffect);
        set<Core::StringVariable>(*knife, "Texture", std::string("checker"));
        set<Core::IntegerVariable>(*knife, "Knives", knives);
        set<Core::FloatVariable>(*knife, "Randomness", 0.3f);
        set<Core::FloatVariable>(*knife, "Outline", 0.5f);
        clear(0, 0, 0, 0);
        drawOnce(*knife, &app);
        expectPicture(cellCentres(4), checker(4));

        set<Core::FloatVariable>(*knife, "Angle", 180.0f);
        clear(0, 0, 0, 0);
        knife->draw(&app, 0);
        expectPicture(cellCentres(4), mirrored);
    }
}

// A piece drops by "Gravity" x "Explode" (down the screen) and spins about its
// own centre.
TEST_F(Explosions, KnifePiecesDropAndSpinAboutTheirCentre) {
    LayerCanvas::addPicture("checker", 4, 4, checker(4));
    Ref<EFX::KnifeExplosionEffect> knife(new EFX::KnifeExplosionEffect);
    set<Core::StringVariable>(*knife, "Texture", std::string("checker"));
    set<Core::IntegerVariable>(*knife, "Knives", 0);
    set<Core::FloatVariable>(*knife, "Randomness", 0.0f);
    set<Core::FloatVariable>(*knife, "Outline", 0.0f);
    ASSERT_EQ(knife->getPieces().size(), size_t(1));
    EFX::KnifeExplosionEffect::Piece& piece = knife->pieces().front();
    piece.direction = Math::Vector3();
    piece.spin = Math::Vector3();

    // Half a screen down: the top half empty, the picture's first rows below.
    set<Core::FloatVariable>(*knife, "Explode", 0.5f);
    clear(0, 0, 0, 0);
    knife->draw(&app, 0);
    const std::vector<uint32_t> cells = cellCentres(4), want = checker(4);
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(cells[k], 0u) << k;
        EXPECT_TRUE(sameColour(cells[k + 8], want[k])) << k;
    }

    // Half a turn about z at "Explode" 1 with no gravity: upside down.
    piece.spin = Math::Vector3(0, 0, 180);
    set<Core::FloatVariable>(*knife, "Explode", 1.0f);
    set<Core::FloatVariable>(*knife, "Gravity", 0.0f);
    clear(0, 0, 0, 0);
    knife->draw(&app, 0);
    std::vector<uint32_t> turned(want.rbegin(), want.rend());
    expectPicture(cellCentres(4), turned);
}

// The knife leaves the depth test, depth writes and face culling on (and
// lighting off), and both matrices as it found them; without pieces it
// touches nothing.
TEST_F(Explosions, KnifeLeavesItsStateAndNothingWithoutPieces) {
    LayerCanvas::addPicture("checker", 4, 4, checker(4));
    Ref<EFX::KnifeExplosionEffect> knife(new EFX::KnifeExplosionEffect);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    knife->draw(&app, 0);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(blank());

    set<Core::StringVariable>(*knife, "Texture", std::string("checker"));
    GLint projectionDepth = 0, modelviewDepth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelviewDepth);
    glEnable(GL_LIGHTING);
    glDepthMask(GL_FALSE);
    knife->draw(&app, 0);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_TRUE(depthMask);
    GLint depth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, projectionDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, modelviewDepth);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

// A frame is charged the pixels its pieces and their outlines fill where they
// lie (KnifeExplosionEffect::filledPixels): white pieces, then white lines
// added over black pieces, counted on viewports wider and taller than high,
// at rest, turned, flown apart, and flown off the viewport. A count is a
// union and a charge a sum: flown pieces may overlap, and lines overlap at
// the corners and where two pieces share an edge (at rest, every inner
// edge is drawn twice).
TEST_F(Explosions, KnifeIsChargedThePixelsItsPiecesAndOutlinesFill) {
    LayerCanvas::addPicture("white", 1, 1, {rgba(255, 255, 255)});
    Ref<EFX::KnifeExplosionEffect> knife(new EFX::KnifeExplosionEffect);
    set<Core::StringVariable>(*knife, "Texture", std::string("white"));
    set<Core::IntegerVariable>(*knife, "Knives", 3);
    set<Core::EnumVariable>(*knife, "DrawMode", std::string("additive"));
    const float lineWidth = 6;
    const struct {
        const char* name;
        int width, height;
        float explode, angle, gravity;
    } cases[] = {
        {"at rest", 600, 200, 0, 0, 1},      {"at rest", 200, 450, 0, 0, 1},
        {"turned", 600, 200, 0, 70, 1},      {"flown", 600, 200, 0.6f, 0, 0.3f},
        {"flown", 200, 450, 0.6f, 30, 0.3f}, {"off", 600, 200, 3, 0, 2},
    };
    // The canvas pixels the knife lights on the viewport, drawn in colour
    // with outlines outline wide.
    const auto lit = [&](int width, int height, const Math::Vector4& colour, float outline) {
        set<Core::Vector4Variable>(*knife, "Color", colour);
        set<Core::FloatVariable>(*knife, "Outline", outline);
        clear(0, 0, 0, 0);
        glViewport(0, 0, width, height);
        knife->draw(&app, 0);
        glViewport(0, 0, LayerCanvas::kCanvasWidth, LayerCanvas::kCanvasHeight);
        const std::vector<uint8_t> bytes = readPixels(0, 0, width, height);
        double count = 0;
        for (size_t k = 0; k < bytes.size(); k += 4)
            count += bytes[k] > 0 ? 1 : 0;
        return count;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " on " << c.width << " x " << c.height);
        set<Core::FloatVariable>(*knife, "Explode", c.explode);
        set<Core::FloatVariable>(*knife, "Angle", c.angle);
        set<Core::FloatVariable>(*knife, "Gravity", c.gravity);
        EFX::KnifeExplosionEffect::Pose pose;
        pose.explode = c.explode;
        pose.angle = c.angle;
        pose.gravity = c.gravity;
        const EFX::KnifeExplosionEffect::Filled charged =
            knife->filledPixels(pose, lineWidth, c.width, c.height);

        const double pieces = lit(c.width, c.height, Math::Vector4(1, 1, 1, 1), 0);
        // Pixels along the pieces' edges are lit by their centres.
        EXPECT_GE(charged.pieces, 0.97 * pieces);
        EXPECT_LE(charged.pieces, 1.3 * pieces + 1);
        const double outlines = lit(c.width, c.height, Math::Vector4(0, 0, 0, 1), lineWidth);
        EXPECT_GE(charged.outlines, outlines);
        EXPECT_LE(charged.outlines, 2 * outlines);
    }
}

// At "Explode" 0 particle (x, y) sits at (x / W, y / H) with a quad 4 / W
// wide; later particles cover earlier ones, so the cell at (x, y) shows pixel
// (x + 2, y + 2), held at the last row and column.
TEST_F(Explosions, BitmapAtRestShowsThePictureTwoPixelsOn) {
    const int n = 8;
    LayerCanvas::addPicture("checker", n, n, checker(n));
    LayerCanvas::addPicture("sprite", 1, 1, {rgba(255, 255, 255)});
    Ref<EFX::BitmapExplosionEffect> bitmap(new EFX::BitmapExplosionEffect);
    set<Core::StringVariable>(*bitmap, "Texture", std::string("checker"));
    set<Core::StringVariable>(*bitmap, "Particle", std::string("sprite"));
    drawOnce(*bitmap, &app);
    std::vector<uint32_t> shifted;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            shifted.push_back(checker(n)[size_t(std::min(y + 2, n - 1) * n + std::min(x + 2, n - 1))]);
    expectPicture(cellCentres(n), shifted);

    // Tinted by "Color", pixel by pixel.
    set<Core::Vector4Variable>(*bitmap, "Color", Math::Vector4(0, 1, 0, 1));
    clear(0, 0, 0, 0);
    bitmap->draw(&app, 0);
    for (uint32_t& p : shifted)
        p &= 0x00ff00ffu;
    expectPicture(cellCentres(n), shifted);
}

// The screens a draw is charged for are those its quads fill: placed off the
// centre and turned either way (the layout turns about the picture's centre),
// spread out, partly off the screen, and past the far plane; the charge adds
// at most its border to each quad.
TEST_F(Explosions, BitmapIsChargedTheScreensItsQuadsFill) {
    LayerCanvas::addPicture("row", 4, 1, checker(4));
    LayerCanvas::addPicture("checker", 4, 4, checker(4));
    LayerCanvas::addPicture("sprite", 1, 1, {rgba(255, 255, 255)});
    const struct {
        const char* picture;
        Math::Vector2 position;
        float angle, explode;
    } cases[] = {
        {"row", {0.5f, 0.25f}, 0, 0},    {"row", {0.5f, 0.25f}, 90, 0},   {"row", {0.5f, 0.25f}, -90, 0},
        {"row", {0.3f, 0.6f}, 30, 1.5f}, {"checker", {0.5f, 0.5f}, 0, 0}, {"checker", {0.9f, 0.1f}, 60, 3},
        {"checker", {0.5f, 0.5f}, 0, 8},
    };
    const double screen = double(LayerCanvas::kCanvasWidth) * LayerCanvas::kCanvasHeight;
    const double perScreen =
        double(EFX::cellsPerScreen(EFX::BitmapExplosionEffect::kParticleCellsPerPixel,
                                   LayerCanvas::kCanvasWidth, LayerCanvas::kCanvasHeight));
    const double border = EFX::BitmapExplosionEffect::kParticleBorderPixels *
                          (1.0 / LayerCanvas::kCanvasWidth + 1.0 / LayerCanvas::kCanvasHeight +
                           EFX::BitmapExplosionEffect::kParticleBorderPixels / screen);
    Core::setBudgetsLifted(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture << " at " << c.position.x << ", " << c.position.y
                                        << " turned " << c.angle << " exploded " << c.explode);
        Ref<EFX::BitmapExplosionEffect> bitmap(new EFX::BitmapExplosionEffect);
        set<Core::StringVariable>(*bitmap, "Texture", std::string(c.picture));
        set<Core::StringVariable>(*bitmap, "Particle", std::string("sprite"));
        set<Core::Vector2Variable>(*bitmap, "Position", c.position);
        set<Core::FloatVariable>(*bitmap, "Angle", c.angle);
        set<Core::FloatVariable>(*bitmap, "Explode", c.explode);
        bitmap->initializeTree();
        const double count = double(bitmap->getParticles().size());
        const double charged =
            (bitmap->drawCost(bitmap->placementAt(0), LayerCanvas::kCanvasWidth, LayerCanvas::kCanvasHeight) -
             count * EFX::BitmapExplosionEffect::kCellsPerParticle) /
            perScreen;
        const double drawn = double(TestSupport::samplesPassed([&] { bitmap->draw(&app, 0); })) / screen;
        EXPECT_GE(charged, drawn - 0.01);
        EXPECT_LE(charged, drawn + count * border + 0.01);
    }
    Core::setBudgetsLifted(false);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Nothing is drawn without a sprite, with "Scale" or the colour's alpha 0,
// or once the particles have receded past the far plane.
TEST_F(Explosions, BitmapDrawsNothingWithoutSpriteScaleOrAlphaOrPastTheFarPlane) {
    LayerCanvas::addPicture("checker", 8, 8, checker(8));
    LayerCanvas::addPicture("sprite", 1, 1, {rgba(255, 255, 255)});
    Ref<EFX::BitmapExplosionEffect> bitmap(new EFX::BitmapExplosionEffect);
    set<Core::StringVariable>(*bitmap, "Texture", std::string("checker"));
    drawOnce(*bitmap, &app);
    EXPECT_EQ(bitmap->getParticles().size(), size_t(64));
    EXPECT_TRUE(blank());

    set<Core::StringVariable>(*bitmap, "Particle", std::string("sprite"));
    const struct {
        const char* key;
        float value;
    } cases[] = {{"Scale", 0}, {"Scale", -1}, {"Explode", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Ref<Core::FloatVariable> v(dynamic_cast<Core::FloatVariable*>(bitmap->findVariable(c.key)));
        const float old = v->getValue();
        v->setValue(c.value);
        bitmap->draw(&app, 0);
        EXPECT_TRUE(blank());
        v->setValue(old);
    }
    set<Core::Vector4Variable>(*bitmap, "Color", Math::Vector4(1, 1, 1, 0));
    bitmap->draw(&app, 0);
    EXPECT_TRUE(blank());
    // Slightly exploded, the particles are still in view. In a frame of its
    // own: the first ask of a frame sets what it grants, and the particles
    // past the far plane asked only for their setup.
    set<Core::Vector4Variable>(*bitmap, "Color", Math::Vector4(1, 1, 1, 1));
    set<Core::FloatVariable>(*bitmap, "Explode", 0.5f);
    Core::beginFrame();
    bitmap->draw(&app, 0);
    EXPECT_FALSE(blank());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
