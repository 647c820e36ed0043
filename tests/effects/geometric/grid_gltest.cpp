// The grid effects on the canvas: the unit square over the whole viewport,
// y down, and what each effect shows of a small texture.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "core/Budget.h"
#include "core/Variable.h"
#include "effects/geometric/BlocksEffect.h"
#include "effects/geometric/CreationQuadsEffect.h"
#include "effects/geometric/DeformerEffect.h"
#include "effects/geometric/DiffusionEffect.h"
#include "effects/geometric/DistortEffect.h"
#include "effects/geometric/UnitSquareFrame.h"
#include "tests/effects/LayerCanvas.h"
#include "tests/effects/TimelineSupport.h"
#include "tests/support/TestFiles.h"

namespace {

using Core::Ref;
using LayerCanvas::rgba;
using LayerCanvas::sameColour;
using LayerCanvas::set;

using LayerCanvas::checker;

// Turning blocks spread at random, drawn in a draw mode.
struct BlocksCase {
    int32_t rows, cols;
    float outline, closure;
    const char* mode;
};

// Draws blocks of the case as a reference would, through the effect's frame.
using BlocksReference = void (*)(LayerCanvas::App&, const EFX::BlocksEffect&, float closure, float lineWidth,
                                 const Math::Vector2& position, const Math::Vector4& colour);

class Grid : public LayerCanvas::Fixture {
protected:
    // The blocks of the case with the texture drawn by the effect on a
    // cleared canvas, then the same blocks drawn by the reference.
    std::pair<std::vector<uint32_t>, std::vector<uint32_t>>
    blocksAndReference(const BlocksCase& c, const std::string& texture, const Math::Vector4& colour,
                       const Math::Vector2& position, BlocksReference reference) {
        Ref<EFX::BlocksEffect> blocks(new EFX::BlocksEffect);
        set<Core::EnumVariable>(*blocks, "DrawMode", std::string(c.mode));
        set<Core::StringVariable>(*blocks, "Texture", texture);
        set<Core::IntegerVariable>(*blocks, "Rows", c.rows);
        set<Core::IntegerVariable>(*blocks, "Cols", c.cols);
        set<Core::FloatVariable>(*blocks, "Angle", 120.0f);
        set<Core::FloatVariable>(*blocks, "Randomness", 0.5f);
        set<Core::FloatVariable>(*blocks, "Closure", c.closure);
        set<Core::FloatVariable>(*blocks, "Outline", c.outline);
        set<Core::Vector4Variable>(*blocks, "Color", colour);
        set<Core::Vector2Variable>(*blocks, "Position", position);
        blocks->initializeTree();
        clear(0.2f, 0.1f, 0.3f, 1);
        Core::beginFrame();
        blocks->draw(&app, 0);
        std::vector<uint32_t> drawn = picture();
        clear(0.2f, 0.1f, 0.3f, 1);
        reference(app, *blocks, c.closure, c.outline, position, colour);
        return {std::move(drawn), picture()};
    }

    // The canvas at the centre of each of the 4 x 4 cells, row by row from the top.
    static std::vector<uint32_t> cellCentres() {
        std::vector<uint32_t> result;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                result.push_back(at(x * 160 + 80, y * 120 + 60));
        return result;
    }
    static void expectPicture(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_TRUE(sameColour(got[k], want[k])) << "cell " << k;
    }
};

// Type "(none)" gives every grid point the fraction it sits at, so the texture
// shows once over the whole screen, whatever the resolution.
TEST_F(Grid, DiffusionWithoutAFieldShowsTheTextureOnce) {
    LayerCanvas::addPicture("checker", 4, 4, checker());
    for (int32_t n : {1, 4, 7}) {
        clear(0, 0, 0, 0);
        Ref<EFX::DiffusionEffect> effect(new EFX::DiffusionEffect);
        set<Core::StringVariable>(*effect, "Texture", std::string("checker"));
        set<Core::IntegerVariable>(*effect, "Resolution", n);
        drawOnce(*effect, &app);
        SCOPED_TRACE(n);
        expectPicture(cellCentres(), checker());
    }
}

TEST_F(Grid, DiffusionTintsAndDrawsNothingWithoutGridOrTexture) {
    LayerCanvas::addPicture("checker", 4, 4, checker());
    Ref<EFX::DiffusionEffect> effect(new EFX::DiffusionEffect);
    set<Core::StringVariable>(*effect, "Texture", std::string("checker"));
    set<Core::Vector4Variable>(*effect, "Color", Math::Vector4(1, 0, 1, 1));
    drawOnce(*effect, &app);
    std::vector<uint32_t> tinted = checker();
    for (uint32_t& p : tinted)
        p &= 0xff00ffffu;
    expectPicture(cellCentres(), tinted);

    const std::vector<uint32_t> empty(16, 0);
    for (int32_t n : {0, -3}) {
        clear(0, 0, 0, 0);
        set<Core::IntegerVariable>(*effect, "Resolution", n);
        drawOnce(*effect, &app);
        expectPicture(cellCentres(), empty);
    }
    set<Core::IntegerVariable>(*effect, "Resolution", 4);
    set<Core::StringVariable>(*effect, "Texture", std::string("missing"));
    drawOnce(*effect, &app);
    expectPicture(cellCentres(), empty);
}

// Blocks at closure 0 tile the picture exactly; "Outline" 0.5 draws no
// outline. "Distort" 0 keeps the distort grid at rest.
TEST_F(Grid, BlocksAtRestAndAnUndistortedGridShowTheTextureOnce) {
    LayerCanvas::addPicture("checker", 4, 4, checker());
    for (const auto& [rows, cols] : {std::pair{4, 4}, std::pair{2, 8}, std::pair{1, 1}}) {
        SCOPED_TRACE(testing::Message() << rows << " x " << cols);
        clear(0, 0, 0, 0);
        Ref<EFX::BlocksEffect> blocks(new EFX::BlocksEffect);
        set<Core::StringVariable>(*blocks, "Texture", std::string("checker"));
        set<Core::IntegerVariable>(*blocks, "Rows", rows);
        set<Core::IntegerVariable>(*blocks, "Cols", cols);
        set<Core::FloatVariable>(*blocks, "Closure", 0.0f);
        set<Core::FloatVariable>(*blocks, "Outline", 0.5f);
        drawOnce(*blocks, &app);
        expectPicture(cellCentres(), checker());

        clear(0, 0, 0, 0);
        Ref<EFX::DistortEffect> distort(new EFX::DistortEffect);
        set<Core::StringVariable>(*distort, "Texture", std::string("checker"));
        set<Core::IntegerVariable>(*distort, "Rows", rows);
        set<Core::IntegerVariable>(*distort, "Cols", cols);
        distort->initializeTree();
        distort->update(5); // a jump of size 0
        distort->draw(&app, 5);
        expectPicture(cellCentres(), checker());
    }
}

// Without a texture the blocks are drawn in the colour. The error checks run
// outside the quad batches, so only a real error is logged: here the line
// width 0 of "Outline" 0, after which drawing goes on.
TEST_F(Grid, BlocksWithoutATextureAreColouredAndOnlyRealErrorsAreLogged) {
    Ref<EFX::BlocksEffect> blocks(new EFX::BlocksEffect);
    set<Core::IntegerVariable>(*blocks, "Rows", 3);
    set<Core::IntegerVariable>(*blocks, "Cols", 5);
    set<Core::FloatVariable>(*blocks, "Closure", 0.0f);
    set<Core::Vector4Variable>(*blocks, "Color", Math::Vector4(0, 1, 0, 1));
    drawOnce(*blocks, &app);
    const std::string log = TestSupport::readFile("log.txt");
    EXPECT_EQ(log.find("BlocksEffect"), std::string::npos) << log;
    expectPicture(cellCentres(), std::vector<uint32_t>(16, rgba(0, 255, 0)));

    clear(0, 0, 0, 0);
    set<Core::FloatVariable>(*blocks, "Outline", 0.0f);
    blocks->draw(&app, 0);
    const std::string after = TestSupport::readFile("log.txt").substr(log.size());
    EXPECT_NE(after.find("EFX::BlocksEffect::onDraw"), std::string::npos) << after;
    EXPECT_EQ(after.find("EFX::BlocksEffect::drawBlocks"), std::string::npos) << after;
    expectPicture(cellCentres(), std::vector<uint32_t>(16, rgba(0, 255, 0)));
}

// The frame the blocks are drawn in: smooth lines of the width.
EFX::UnitSquareFrame blocksFrame(float lineWidth) {
    EFX::UnitSquareFrame frame;
    frame.culling = EFX::UnitSquareFrame::kNoCulling;
    frame.afterBegin = [lineWidth] {
        glLineWidth(lineWidth);
        glEnable(GL_LINE_SMOOTH);
    };
    frame.afterPasses = [] {
        glLineWidth(1);
        glDisable(GL_LINE_SMOOTH);
    };
    return frame;
}

// The blocks drawn one by one, each under its own matrix and in its own batch:
// its quad and right after it its outline, through the effect's frame.
void drawBlocksOneByOne(LayerCanvas::App& app, const EFX::BlocksEffect& blocks, float closure,
                        float lineWidth, const Math::Vector2& position, const Math::Vector4& colour) {
    const float hw = blocks.getHalfWidth(), hh = blocks.getHalfHeight();
    const float offsets[4][2] = {{hw, -hh}, {-hw, -hh}, {-hw, hh}, {hw, hh}};
    const auto shape = [&](const EFX::BlocksEffect::Block& block, GLenum mode, const Math::Vector4& c) {
        glBegin(mode);
        glColor4f(c.x, c.y, c.z, c.w);
        for (int k = 0; k < 4; ++k) {
            glTexCoord2f(block.corners[k].x, block.corners[k].y);
            glVertex2f(offsets[k][0], offsets[k][1]);
        }
        glEnd();
    };
    const EFX::UnitSquareFrame frame = blocksFrame(lineWidth);
    EFX::drawInUnitSquare(&app, blocks, blocks.getTexture(), frame, [&] {
        for (const EFX::BlocksEffect::Block& block : blocks.getBlocks()) {
            const EFX::BlocksEffect::Placement p = EFX::BlocksEffect::place(block, closure, position);
            glPushMatrix();
            glTranslatef(p.position.x, p.position.y, 0);
            glRotatef(p.angle, 0, 0, 1);
            shape(block, GL_QUADS, colour);
            if (lineWidth > 0.5f)
                shape(block, GL_LINE_LOOP, Math::Vector4(1, 1, 1, colour.w));
            glPopMatrix();
        }
    });
}

// Turning, overlapping, translucent blocks give the picture of each block
// drawn under its own matrix, its outline right after its quad and so under
// the later blocks, at every size up to the cap and in draw modes that blend
// in one pass or two.
TEST_F(Grid, BlocksLookAsIfEachWereDrawnUnderItsOwnMatrix) {
    LayerCanvas::addPicture("checker", 4, 4, checker());
    const Math::Vector4 colour(1, 0.8f, 0.6f, 0.7f);
    const Math::Vector2 position(0.8f, 0.7f);
    const BlocksCase cases[] = {{6, 8, 1.5f, 0.5f, "src over"},     {64, 64, 2.0f, 0.2f, "src over"},
                                {80, 80, 0.5f, 0.3f, "src over"},   {100, 100, 2.0f, 0.3f, "src over"},
                                {200, 200, 2.0f, 0.1f, "src over"}, {200, 200, 2.0f, 0.1f, "additive"},
                                {100, 100, 3.0f, 0.3f, "screen"},   {100, 100, 2.0f, 0.3f, "src"},
                                {20, 30, 9.0f, 0.4f, "multiply"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rows << " x " << c.cols << ", outline " << c.outline << ", " << c.mode);
        const auto [drawn, expected] = blocksAndReference(c, "checker", colour, position, drawBlocksOneByOne);
        size_t differing = 0;
        for (size_t k = 0; k < drawn.size(); ++k)
            differing += !sameColour(drawn[k], expected[k]);
        // Corners placed by the processor rather than by the matrices may
        // round a few edge pixels the other way.
        EXPECT_LE(differing, drawn.size() / 10000);
        EXPECT_NE(drawn, std::vector<uint32_t>(drawn.size(), drawn[0])) << "something was drawn";
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Outlined blocks as they were drawn a block at a time from vertex arrays: the
// corners turned and moved on the processor, the quad, then its outline as
// four lines.
void drawBlocksFromArraysOneByOne(LayerCanvas::App& app, const EFX::BlocksEffect& blocks, float closure,
                                  float lineWidth, const Math::Vector2& position,
                                  const Math::Vector4& colour) {
    const float hw = blocks.getHalfWidth(), hh = blocks.getHalfHeight();
    const Math::Vector2 offsets[4] = {{hw, -hh}, {-hw, -hh}, {-hw, hh}, {hw, hh}};
    static constexpr GLuint kLoop[8] = {0, 1, 1, 2, 2, 3, 3, 0};
    const EFX::UnitSquareFrame frame = blocksFrame(lineWidth);
    EFX::drawInUnitSquare(&app, blocks, blocks.getTexture(), frame, [&] {
        EFX::BlocksEffect::Vertex v[4] = {};
        glVertexPointer(2, GL_FLOAT, sizeof(v[0]), &v[0].x);
        glTexCoordPointer(2, GL_FLOAT, sizeof(v[0]), &v[0].s);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glNormal3f(0, 0, 1);
        for (const EFX::BlocksEffect::Block& block : blocks.getBlocks()) {
            const EFX::BlocksEffect::Placement p = EFX::BlocksEffect::place(block, closure, position);
            const float radians = float(double(p.angle) * std::numbers::pi / 180.0);
            const float c = std::cos(radians), s = std::sin(radians);
            for (int k = 0; k < 4; ++k)
                v[k] = {p.position.x + c * offsets[k].x - s * offsets[k].y,
                        p.position.y + s * offsets[k].x + c * offsets[k].y, block.corners[k].x,
                        block.corners[k].y};
            glColor4f(colour.x, colour.y, colour.z, colour.w);
            glDrawArrays(GL_QUADS, 0, 4);
            glColor4f(1, 1, 1, colour.w);
            glDrawElements(GL_LINES, 8, GL_UNSIGNED_INT, kLoop);
        }
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    });
}

// Up to 64 x 64 outlined blocks, a block at a time, to the byte: drawing
// shapes apart in one draw rounds some blended edge pixels otherwise, which a
// later step such as a posterize can turn into a visible step.
TEST_F(Grid, SmallOutlinedGridsDrawExactlyAsABlockAtATime) {
    // A smooth picture, filtered: a texture coordinate a little off shows.
    std::vector<uint32_t> smooth;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            smooth.push_back(rgba(uint8_t(4 * x), uint8_t(4 * y), uint8_t(255 - 2 * (x + y))));
    LayerCanvas::addPicture("smooth", 64, 64, smooth)->setFilter(1);
    const Math::Vector4 colour(1, 1, 1, 0.7f);
    const Math::Vector2 position(0.8f, 0.8f);
    const BlocksCase cases[] = {{6, 8, 1.5f, 0.2f, "src over"},
                                {6, 8, 1.5f, 0.5f, "src over"},
                                {64, 64, 2.0f, 0.2f, "src over"},
                                {16, 16, 2.0f, 0.05f, "additive"},
                                {20, 30, 9.0f, 0.4f, "multiply"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rows << " x " << c.cols << ", outline " << c.outline << ", " << c.mode);
        const auto [drawn, expected] =
            blocksAndReference(c, "smooth", colour, position, drawBlocksFromArraysOneByOne);
        size_t differing = 0;
        for (size_t k = 0; k < drawn.size(); ++k)
            differing += drawn[k] != expected[k];
        EXPECT_EQ(differing, 0u);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Two passes for the modes drawn twice ("screen", "exclusion"), unless the
// effect draws one pass only as the creation rays do.
TEST_F(Grid, TheFrameDrawsOncePerPassOfTheDrawMode) {
    Ref<TimelineSupport::Bare> node(new TimelineSupport::Bare);
    const struct {
        int32_t mode;
        bool passes;
        int count;
    } cases[] = {{1, true, 1}, {9, true, 1}, {6, true, 2}, {26, true, 2}, {6, false, 1}, {26, false, 1}};
    for (const auto& c : cases) {
        node->setDrawMode(c.mode);
        EFX::UnitSquareFrame frame;
        frame.drawModePasses = c.passes;
        int count = 0;
        EFX::drawInUnitSquare(&app, *node, nullptr, frame, [&] { ++count; });
        EXPECT_EQ(count, c.count) << c.mode << " " << c.passes;
    }
}

// At its spawn time a square lies over the piece of the texture it shows, at
// full alpha; halfway through its life it is drawn with half the alpha.
TEST_F(Grid, CreationSquaresStartOverWhatTheyShowAndFade) {
    LayerCanvas::addPicture("checker", 4, 4, checker());
    Ref<EFX::CreationQuadsEffect> quads(new EFX::CreationQuadsEffect);
    quads->setInterval(EFX::Interval(0, 4));
    set<Core::StringVariable>(*quads, "Texture", std::string("checker"));
    set<Core::FloatVariable>(*quads, "Randomness", 0.0f);
    set<Core::FloatVariable>(*quads, "Radius", 0.0f);
    set<Core::FloatVariable>(*quads, "Size", 0.25f);
    set<Core::FloatVariable>(*quads, "Frequency", 1.0f);
    quads->initializeTree();
    ASSERT_EQ(quads->getQuads().size(), size_t(4));
    const std::vector<uint32_t> pixels = checker();
    // Around the middle, within the square whichever way it points: four cells.
    const struct { int x, y, cell; } points[] = {{288, 216, 5}, {352, 216, 6}, {288, 264, 9}, {352, 264, 10}};
    quads->update(0);
    quads->draw(&app, 0);
    for (const auto& p : points)
        EXPECT_TRUE(sameColour(at(p.x, p.y), pixels[size_t(p.cell)])) << p.x << ", " << p.y;
    EXPECT_EQ(at(64, 48), 0u) << "only the square is drawn";

    clear(0, 0, 0, 0);
    quads->update(0.2f);
    quads->draw(&app, 0.2f);
    // "src over" adds the colour whole and the alpha it carries.
    EXPECT_TRUE(sameColour(at(288, 216) | 255u, pixels[5]));
    EXPECT_NEAR(int(at(288, 216) & 255), 128, 2);
}

// Without a live stroke the deformer shows the texture once; a live stroke
// moves what lies within its radius and nothing beyond it.
TEST_F(Grid, DeformerShowsTheTextureOnceAndMovesItUnderALiveStroke) {
    LayerCanvas::addPicture("checker", 4, 4, checker());
    Ref<EFX::DeformerEffect> effect(new EFX::DeformerEffect);
    effect->setInterval(EFX::Interval(1, 2));
    set<Core::StringVariable>(*effect, "Texture", std::string("checker"));
    set<Core::IntegerVariable>(*effect, "Rows", 8);
    set<Core::IntegerVariable>(*effect, "Cols", 8);
    set<Core::EnumVariable>(*effect, "Operator", std::string("expand"));
    set<Core::FloatVariable>(*effect, "Pressure", 4.0f);
    set<Core::FloatVariable>(*effect, "Radius", 0.3f);
    set<Core::FloatVariable>(*effect, "Segments", 1.0f);
    set<Core::FloatVariable>(*effect, "Duration", 0.5f);
    ASSERT_EQ(effect->getStrokes().size(), size_t(1));
    const auto frame = [&](float t) {
        clear(0, 0, 0, 0);
        effect->update(t);
        effect->draw(&app, t);
    };
    frame(1.75f); // after the stroke's span
    expectPicture(cellCentres(), checker());
    const uint32_t rest = at(240, 240);

    frame(1.25f);
    EXPECT_FALSE(sameColour(at(240, 240), rest)) << "grid point (4, 3), within the radius";
    const std::vector<uint32_t> all = cellCentres();
    for (size_t k : {size_t(0), size_t(3), size_t(12), size_t(15)})
        EXPECT_TRUE(sameColour(all[k], checker()[k])) << "corner cell " << k;
}

} // namespace
