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

// A grid effect draws its grid over the whole viewport whatever its cells, so
// a frame of it costs the viewport's fill besides its cells, and a cell costs
// more the more pixels it spans: the renderer sets up and bins each triangle
// by the pixels and tiles its edges cross, which cells of a pixel or two, as
// at the cap, barely touch. The caps bench's rate/shape/diffusion, distort
// and deformer rows (grids of 1 to 1024 a side, rows and columns of 1024
// cells and a row of 16384, at 1024 x 768 and 1920 x 1080, on two loaded
// cores, up to five runs) put a cell of width x height pixels, in cells of
// the cap on 1024 x 768, by the pixels it spans across (width and height
// added), at 1 at 1.75 (the cap), 1.3 to 1.5 at 3.5, 1.4 to 2.1 at 6, 1.5 to
// 1.7 at 7, 2.6 to 2.8 at 12, 7.4 to 11.5 at 14, 12 to 14 at 28, 13 to 18 at
// 47 to 94, 12 to 23 at 114. Slivers cost by their long side: a pixel wide,
// 70 to 79 at 768 tall and 96 to 144 at 1080; a pixel high, 54 at 1024 wide
// and 79 at 1920; a 16th of a pixel wide (one row of 16384 cells) 22 at 768
// tall, as only one in 16 covers pixel centres. gridCellCost holds the
// dearest of them: the points in FrameCost.cpp by the pixels a cell spans
// across (its width and height added), in proportion to the logarithm between
// them; past the last, 0.13 a pixel of height and 0.05 of width beyond it,
// each times the other side up to a pixel. On a larger viewport the cap's own
// cells span more pixels and cost more: at 1920 x 1080 (2.93 across) the
// reference frame took 1.14 to 1.25 of that at 1024 x 768 in the same runs. A
// frame is charged in cells of the cap on the viewport it is drawn on, so that
// the diffusion effect at its cap is the reference frame at every size.
double gridCellCost(double width, double height);
// A screen of a grid effect's fill, as one textured, blended quad over the
// viewport: grids of 1 to 8 a side took 0.012 to 0.019 of the reference at
// 1024 x 768 (0.016 to 0.025 cells a pixel) and 0.025 to 0.040 at 1920 x 1080
// (0.013 to 0.020 of a cell of the cap there, 0.016 to 0.024 in cells of the
// cap on 1024 x 768). It adds a fiftieth of the reference to the cap's charge
// at 1024 x 768 and a twentieth at 1920 x 1080, so two at the cap still fit
// the frame.
inline constexpr double kGridFillCellsPerPixel = 0.028;
// What a frame of a grid effect of rows x cols cells drawn once over a
// viewport of width x height pixels costs, in cells of its budget: every cell
// charged 1.15 (as gridCells) of a cell of the cap at its cost, and the
// viewport's fill. Without a viewport (none set, or no renderer) a cell is
// charged 1.15 and the fill nothing.
double gridFrameCost(int64_t rows, int64_t cols, double width, double height);
// The same in whole cells for a grid drawn passes times (a two-pass draw mode
// draws it twice) over the viewport the renderer keeps: what the diffusion,
// distort and deformer effects pay for their grids at their update and draw.
int64_t gridFrameCells(int64_t rows, int64_t cols, int passes, const Rend::Renderer* renderer);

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
