#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Ref.h"
#include "effects/geometric/FillBudget.h"
#include "effects/Effect.h"
#include "math/Vector.h"
#include "render/Texture.h"

namespace EFX {

// The texture named by "Texture" cut into "Rows" x "Cols" blocks that fly away
// from "Position", each by its own random distance and turn, both scaled by
// "Closure": at 0 the blocks tile the picture exactly, at 1 they have gone
// their whole way. Blocks may carry a white outline ("Outline" above 0.5 is
// its width). Without a texture the blocks are drawn in the colour alone.
class BlocksEffect : public Effect {
public:
    // One block, in unit-square coordinates (y down).
    struct Block {
        Math::Vector2 centre;
        // Texture coordinates of the cell's corners: top right, top left,
        // bottom left, bottom right.
        Math::Vector2 corners[4];
        float angle = 0.0f; // full turn in degrees
        float distance = 0.0f;
    };
    // Where a block is drawn at a closure, and its turn in degrees.
    struct Placement {
        Math::Vector2 position;
        float angle = 0.0f;
    };

    // Most blocks a grid is built with (about 362 x 362); a larger grid is not
    // built. An outlined block costs about 24 cells of the other grid
    // effects besides what it fills (its outline is four smooth lines, drawn
    // in order with the quads; FrameCost.h), so a frame at this many costs
    // about three of theirs at their cap.
    static constexpr int64_t kMaxBlocks = int64_t(1) << 17;
    // Building blocks takes more time than their bytes tell: with the frames
    // after it, about 0.3 microseconds a block (the caps bench's blocks rows,
    // 21 grids at the cap read and drawn in 2.4 to 2.9 reference frames when
    // the content total alone held them). So the grids of every blocks effect
    // together hold at most eight grids at the cap, about one reference frame
    // of building and 56 MiB; a grid past that is not built (unoutlined, one
    // at the cap draws in about a fifth of the reference frame, so four draw
    // whole within the frame's budgets).
    static constexpr int64_t kMaxBuiltBlocks = 8 * kMaxBlocks;
    static Core::ContentTotal& builtBlocks();
    // Outlined grids of up to this many blocks (64 x 64, far beyond real
    // content) draw each block's quad and then its outline in draws of their
    // own; two draws a block cost a frame little at this many.
    static constexpr size_t kMaxOneByOne = 4096;

    // What the draws of a grid of side x side blocks drawn a block at a time
    // cost a frame besides its pixels, in cells (a curve measured over the
    // sides; see the definition).
    static double oneByOneCells(double side);
    // What an unoutlined grid of side x side blocks costs a frame besides its
    // pixels and its blocks' setup, in cells (a curve measured over the sides).
    static double filledGridCells(double side);
    // The cells each block on the screen costs beside what it fills, outlined
    // lineWidth pixels wide, of a grid of blocks cut half width x half height
    // of the picture: kFilledBlockCells and its share of filledGridCells
    // unoutlined, kOutlinedBlockCells outlined, and its share of
    // oneByOneCells besides where they are drawn a block at a time.
    static double blockCells(float lineWidth, size_t blocks, float halfWidth, float halfHeight);

    // One vertex of a frame's drawing: where it is drawn (unit square), then
    // its texture coordinate.
    struct Vertex {
        float x, y, s, t;
    };
    // What one frame draws, made once for all passes of the draw mode: the
    // quads and outlines of the blocks drawn, in draws of one kind each (the
    // quads of a draw as quads, the outlines as lines, four to a block, whose
    // ends are the block's quad's corners, by index).
    // Quads and outlines whose pixels meet are drawn in the order of the
    // blocks, each quad before its own outline, so the picture is that of each
    // block drawn with its outline right after it; past kMaxOneByOne outlined
    // blocks, shapes apart may share a draw, which keeps draws few.
    struct Frame {
        struct Draw {
            bool outlines = false;
            // Vertices of quads, indices of outlines.
            size_t first = 0, count = 0;
        };
        std::vector<Vertex> vertices;
        std::vector<uint32_t> outlineIndices;
        std::vector<Draw> draws;
        // The blocks drawn, and the screens they fill with their outlines
        // (and cost besides, see frameAt).
        size_t blocks = 0;
        double filled = 0;
    };

    BlocksEffect();

    // Draw mode, rows, columns, distance, angle, randomness and texture at
    // time 0, then every block anew with two random draws each. No blocks for
    // rows or columns below 1 or more than kMaxBlocks.
    void initialize() override;
    // Drops the texture; the blocks stay until the next initialize.
    void deinitialize() override;
    // Draws the blocks at time t within the fill budget (FillBudget.h), the
    // frame's share taken from the budget of the geometric effects.
    void onDraw(Rend::Renderer* renderer, float t) override;
    // The frame onDraw draws at time t on a viewport of width x height: the
    // blocks that fit the fill budget left in the frame, its share taken for
    // every pass of the draw mode; none when nothing is left, and onDraw then
    // draws nothing at all.
    std::optional<Frame> frameInBudget(float t, double width, double height);
    // The frame of the blocks placed at the closure, with outlines for a line
    // width above 0.5, on a viewport of width x height pixels: every block
    // with a pixel on the screen while they fill at most budget screens,
    // outlines counted with their width, and each block on the screen costs
    // eachBlock screens besides; past that an even spread of them, the last
    // block among them when it is on the screen (FillBudget.h). The frame's
    // filled is what the blocks drawn cost, in screens. Nothing for a budget
    // of 0 or less.
    Frame frameAt(float closure, float lineWidth, const Math::Vector2& position, double width, double height,
                  double budget = kMaxFilledScreens, double eachBlock = 0) const;
    // Draws the frame: quads in the colour, outlines in white of the colour's
    // alpha, from vertex arrays, with one error check.
    void drawBlocks(const Frame& frame, const Math::Vector4& colour) const;

    // The block moved along the line from position through its centre by
    // distance x closure, and turned by angle x closure.
    static Placement place(const Block& block, float closure, const Math::Vector2& position);

    float getHalfWidth() const { return m_halfWidth; }
    float getHalfHeight() const { return m_halfHeight; }
    const std::vector<Block>& getBlocks() const { return m_blocks; }
    const Core::Ref<Rend::Texture>& getTexture() const { return m_texture; }

private:
    float m_halfWidth = 0.0f;
    float m_halfHeight = 0.0f;
    Core::Ref<Rend::Texture> m_texture;
    std::vector<Block> m_blocks;
    Core::ContentCharge m_charge;
    // The grid's share of builtBlocks().
    Core::ContentCharge m_built;
};

CORE_CREATOR(BlocksEffect);

} // namespace EFX
