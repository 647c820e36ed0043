#pragma once

#include <cstdint>

#include "core/Budget.h"
#include "effects/geometric/GridLimits.h"

namespace Rend {
class Renderer;
}

namespace EFX {

// What the geometric effects draw in one frame is held by one budget that every
// effect of every kind shares, so that effects overlapping in time cannot add
// up past it. Its unit is one cell of the full-screen grid effects; what the
// other effects draw (filled area, lines, particles, joints) is counted in the
// cells that cost a frame as much.

// What a frame of a grid effect of cells cells (diffusion, distort) is
// charged. The diffusion effect at its cap is the reference frame, and the
// distort effect at its cap costs about the same; pinned to two idle cores,
// the caps bench put either at 0.93 to 1.26 of the reference frame measured
// at the start of the same run, as frames vary from one measure to the next.
// So a cell is charged 1.15 cells, which keeps them over their cost, and two
// at their cap still fit the frame.
inline constexpr int64_t gridCells(int64_t cells) {
    return cells + cells * 3 / 20;
}

// What each kind's shapes charged by the area they fill cost, in cells a
// pixel of that area: a screen of a larger window costs more, as it has more
// pixels. The caps bench's rate/shapes-<kind> rows measure them (one effect
// drawn whole, its steady frame over the reference's, per screen it asks;
// Mesa's software renderer, two cores, on a machine loaded by other builds,
// two runs); each figure is the dearest of both sizes and runs.
// Squares: 64 screens took 0.99 of the reference at 1024 x 768 (0.020 a
// pixel) and 2.23 at 1920 x 1080 (0.017); 78 and 30 screens 1.21 and 1.32
// (0.021, 0.022). Pinned to two idle cores, later runs found squares at the
// cap charged 0.96 to 1.37 of their cost at that rate: a fifth more. The
// tentacle's joints, textured and blended too, fill at this rate.
inline constexpr double kSquareCellsPerPixel = 0.027;
// Brush stamps: 66.5 screens took 0.66 of it at 1024 x 768 (0.013) and 1.81
// at 1920 x 1080 (0.014); 112 and 43 screens 1.39 and 1.56 (0.017, 0.018).
// Pinned to two idle cores, stamps at the cap were charged 0.98 to 1.91 of
// their cost at that rate: a fifth more.
// Squares and stamps of a few pixels cost far more than their pixels at these
// rates: each pays a setup of its own besides, and its pixels by
// squarePixelCost of its side (FillBudget.h).
inline constexpr double kStampCellsPerPixel = 0.022;
// Rays: 64 screens of rays 4 pixels wide took 1.53 of it at 1024 x 768
// (0.032 a pixel of their bound), 49 and 18.5 screens 0.99 and 0.72 (0.026,
// 0.019). Wider rays cost less a pixel, by smoothLineCost (FillBudget.h), and
// each ray pays its setup besides (CreationRaysEffect::kRaySetupCells): so
// charged, every rate/shape/creationrays row pinned to two cores was charged
// 0.9 to 2.3 of its cost.
inline constexpr double kRayCellsPerPixel = 0.032;
// Blocks: a block's quad and outline cost what they fill and, besides, a
// share of their own (kOutlinedBlockCells, kFilledBlockCells). At the block
// cap, 91,000 blocks on the screen outlined 2 and 8 pixels wide took 1.09 and
// 1.44 of the reference at 1024 x 768 for 12.7 and 59.3 screens, 1.13 and
// 1.57 at 1920 x 1080 for 6.4 and 25.7 screens: 0.0095 and 0.011 a pixel, and
// 11 cells a block; unoutlined, 0.21 to 0.25 of it, 2.8 cells a block. Later
// runs of the rate/shape/blocks rows, pinned to two idle cores, found grids
// at the cap outlined 1 to 16 pixels wide charged only 0.63 to 0.98 of their
// cost at 11 cells a block (one such grid took 1.3 to 1.8 reference frames:
// 16 to 26 cells a block drawn, outlined 1 to 8 pixels wide, 33 at 16), those
// outlined 32 and wider 1.05 to 2.3, unoutlined 0.77 to 1.42 at 2.8. An
// outlined block's setup is 24 cells, which puts the thin ones at 1.1 to 1.5
// and moves the wide ones by a few hundredths, and an unoutlined one's 3.8.
// Wider outlines cost less a pixel of their bound, by outlineInside
// (FillBudget.h). A block's quad is textured and blended, and its pixels cost
// more than an outline's (kBlockQuadCellsPerPixel): one block filling the
// window unoutlined took 0.012 to 0.016 of the reference at 1024 x 768 and
// 0.026 to 0.034 at 1920 x 1080, charged about half that at the outlines'
// rate. Grids of 16 to 128 blocks a side unoutlined cost more a block than
// larger ones, 0.014 to 0.091 of the reference: their grid pays a curve over
// its side besides (BlocksEffect::filledGridCells), as one drawn a block at
// a time does.
inline constexpr double kBlockCellsPerPixel = 0.011;
inline constexpr double kBlockQuadCellsPerPixel = 0.022;
inline constexpr double kOutlinedBlockCells = 24;
inline constexpr double kFilledBlockCells = 3.8;

// What a screen of a viewport of width x height pixels costs at cells a pixel,
// in whole cells (at least one).
int64_t cellsPerScreen(double cellsPerPixel, double width, double height);
// The same for the viewport the renderer keeps (one cell without a renderer):
// what effects that ask at their update, before any viewport is set, are
// charged for, and their draw again.
int64_t cellsPerScreen(double cellsPerPixel, const Rend::Renderer* renderer);

// Two and a half times a grid effect's cells at its cap (two such effects
// drawn whole, charged by gridCells): what two to three reference frames
// allow.
inline constexpr int64_t kFrameCells = 5 * kMaxGridCells / 2;
// Most one effect's shapes charged by area may take: two at their caps fit
// one frame, with the shape each may draw past its budget (a shape is at most
// a few screens, far under a 32nd of the frame's budget).
inline constexpr int64_t kMaxEffectCells = kFrameCells * 15 / 32;

// The budget itself, in cells, whole again at every frame.
Core::FrameBudget& frameCells();

// Building a grid takes more time than its bytes tell, so the cells that the
// grid effects build (and the particles of the bitmap explosion) share a total
// of two grids at the cap (with their last row and column of vertices) besides
// the content total.
inline constexpr int64_t kMaxBuiltCells = 2 * (1024 + 1) * (1024 + 1);
static_assert(int64_t(1024) * 1024 == kMaxGridCells);
Core::ContentTotal& builtCells();

// What the driver keeps of vertices drawn from client memory (between glBegin
// and glEnd, or from client arrays): a copy of each, of vertexBytes, held until
// the frame's rasteriser has filled them. A grid's build charges it beside the
// grid's own bytes, so that what drawing the grid holds counts towards the
// content total.
inline constexpr int64_t drawnCopyBytes(int64_t vertices, int64_t vertexBytes) {
    return vertices * vertexBytes;
}

// Takes count of builtCells() into cells and size bytes of the content total
// into bytes; false, holding neither, when either is refused.
bool takeBuild(Core::ContentCharge& cells, int64_t count, Core::ContentCharge& bytes, int64_t size,
               const char* what);

// A cost worked out in floating point as whole cells: rounded up, saturated,
// and a cost that is not a number never fits.
int64_t cellsOf(double cells);

// An effect asks for its part of frameCells() at its update and again at its
// draw through a Core::FrameShare of it, which charges once per frame.

// What the geometric effects' draws asked of frameCells(), whether granted or
// not and with the budgets lifted too: the caps bench's rate rows weigh what
// each kind is charged against what its shapes cost. Screens are those of the
// kinds charged by the area they fill; cells hold every kind's ask.
struct Asked {
    double screens = 0;
    int64_t cells = 0;
    // What kinds held by a budget of their own asked of it, and that budget
    // (the last one named, null when none was).
    const Core::FrameBudget* own = nullptr;
    int64_t ownCells = 0;
};
void noteAsked(double screens, int64_t cells);
// cells asked of budget, a kind's own in place of frameCells().
void noteAskedOf(const Core::FrameBudget& budget, int64_t cells);
// What was asked since the last call.
Asked takeAsked();
// share.granted(cells, t) for an effect's draw, noted as asked.
bool grantedToDraw(Core::FrameShare& share, int64_t cells, double t);

} // namespace EFX
