#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/Vector.h"

namespace EFX {

// Filling is what many overlapping textured shapes cost a frame: the effects
// that draw an unbounded pile of them keep the area of one frame to a budget.

// Areas are in pixels of a width x height screen unless said otherwise; a
// "screen" is the area of the whole screen.

// The area of the axis-aligned square of half side |half| centred at p that
// lies inside [0, width] x [0, height]; 0 for a square that is not a number.
double areaInside(const Math::Vector2& p, double half, double width, double height);

// The area a smooth line from a to b of the width in pixels fills inside
// [0, width] x [0, height], or a bound of it: the line is as wide as the width
// and a pixel more on each side, where its edges are blended, and reaches a
// pixel past each end (the rasteriser fills a wide line's rectangle without
// caps at its ends, so a short wide line fills little more than its length);
// the part of that rectangle on the screen (a wide line near an edge fills
// only that part). A line whose segment from a to b misses the screen fills
// nothing: the rasteriser clips lines as segments before widening them. A
// width below 1 is drawn 1 pixel wide. A line with a coordinate or width that
// is not a finite number counts as the whole screen.
double lineAreaInside(const Math::Vector2& a, const Math::Vector2& b, double lineWidth, double width,
                      double height);

// A cost measured at points of a parameter, in ascending order of it.
struct CostPoint {
    double at, cost;
};
// The cost at x: the first point's up to its parameter and for an x that is
// not a number, the last one's past its parameter, and between two points in
// proportion to x, or to its logarithm.
template <size_t N> double costAt(const CostPoint (&points)[N], double x, bool logarithmic) {
    if (!(x > points[0].at))
        return points[0].cost;
    for (size_t k = 1; k < N; ++k)
        if (x <= points[k].at) {
            const CostPoint& a = points[k - 1];
            const CostPoint& b = points[k];
            const double f = logarithmic ? std::log(x / a.at) / std::log(b.at / a.at) : (x - a.at) / (b.at - a.at);
            return a.cost + (b.cost - a.cost) * f;
        }
    return points[N - 1].cost;
}

// What a pixel of a creation ray's area (lineAreaInside) costs beside one of
// a ray a few pixels wide: wide rays are filled in whole blocks of pixels, at
// a fraction of the per-pixel cost of thin ones, whose every pixel lies on an
// edge. Measured with the caps bench's rate/shape/creationrays rows (256 rays
// a fifth, a half and the whole screen long, at 1024 x 768 and 1920 x 1080,
// on a loaded machine), the dearest with some margin: 1 up to 16 pixels, 0.9
// at 32, 0.8 at 64 and 128, 0.7 at 255 and wider, and between those in
// proportion to the width's logarithm; 1 for a width that is not a number.
// Counted by the rectangle a line fills, long and short rays cost alike a
// pixel.
double smoothLineCost(double lineWidth);

// The same rectangle reaching half its width further past each end, the
// square a wide line's ends are binned in: what a block's outlines cost goes
// with it, not with their pixels, where many short wide lines pile up. Nothing
// for a line whose segment misses the screen, as above.
double lineBoundInside(const Math::Vector2& a, const Math::Vector2& b, double lineWidth, double width,
                       double height);

// What a pixel of a block outline's bound (lineBoundInside) past the line's
// own rectangle (lineAreaInside) costs beside one of an outline a few pixels
// wide: the square a wide line's ends are binned in, which grids of small
// blocks pile up. Measured with the caps bench's rate/shape/blocks rows
// (grids of 128 and 362 a side, outlines 1 to 255 wide, at 1024 x 768 and
// 1920 x 1080, a loaded machine), the dearest of them with some margin: 1 up
// to 16 pixels, then 0.85 at 32, 0.6 at 64, 0.4 at 128 and 0.25 at 255 and
// wider (at 0.3, with their lines' own pixels paid in full, grids of 64 and
// 128 a side outlined 255 would be charged up to 2.5 of their cost), as
// smoothLineCost between them (at 128, 0.5 put grids at the cap,
// pinned to two idle cores, at 2.2 to 2.7 times their cost: past the frame
// budget's margin). Drawn whole, grids at the cap outlined 32 and 64 wide
// cost 0.5 to 0.8 of what this charges, more a charged cell than the even
// spreads of them the cap draws.
double outlineCost(double lineWidth);

// What a block's outline from a to b costs, in pixels of an outline a few
// pixels wide: the pixels of its rectangle at that rate, however wide, and
// the rest of its bound at outlineCost. Charged its whole bound at
// outlineCost, grids of 1 to 16 blocks a side outlined 255 wide, whose
// outlines are as long as they are wide, were charged 0.86 to 1.0 of their
// cost (pinned to two idle cores), and 64 a side, whose outlines are short,
// up to 2.3.
double outlineInside(const Math::Vector2& a, const Math::Vector2& b, double lineWidth, double width,
                     double height);

// What a pixel of a textured, blended square (a creation square, a brush
// stamp) costs beside one of a square a screen large, by the square's side in
// pixels (the root of its whole area). Measured with the caps bench's
// rate/shape/creationquads and rate/shape/splinebrush rows (at the caps,
// squares and stamps from a few pixels to past the screen, at 1024 x 768 and
// 1920 x 1080, pinned to two cores of a loaded machine, three runs): less
// their setup (CreationQuadsEffect::kSquareSetupCells,
// SplineBrushEffect::kStampSetupCells), squares and stamps 9 to 51 pixels a
// side cost 0.93 to 1.17 times their pixels at the kinds' rates at
// 1024 x 768, where those a screen large cost 0.7 to 0.8 times, so that the
// rates alone charged them 0.95 to 1.06 of their cost. 1.8 up to 8 pixels
// (where the setup is most of the cost), 1.5 at 16, 1.25 at 32, 1.1 at 64,
// 1 from 128 on, and between those in proportion to the side's logarithm;
// 1.8 for a side that is not a number.
double squarePixelCost(double side);

// Most screens the shapes of one effect fill in a frame where nothing else
// bounds them (the shapes' own functions below); drawn, an effect's shapes
// take at most kMaxEffectCells of the frame budget (FrameCost.h), which is 64
// screens of the dearest shapes on a window of about 1080 x 810. Real content
// fills a few.
inline constexpr double kMaxFilledScreens = 64;

// Which of the shapes of a frame (oldest first, with the areas they fill) to
// draw: all of them while the areas sum to at most budget; past that an even
// spread of them, taken from the newest (always drawn) back, whose area stays
// within the budget and one shape.
std::vector<bool> spreadWithinBudget(const std::vector<double>& areas, double budget);

// Keeps of the shapes (oldest first, each with its area) those
// spreadWithinBudget draws, in their order, and returns the area they fill.
template <class T>
double keepWithinBudget(std::vector<T>& shapes, const std::vector<double>& areas, double budget) {
    const std::vector<bool> drawn = spreadWithinBudget(areas, budget);
    size_t kept = 0;
    double filled = 0.0;
    for (size_t k = 0; k < shapes.size(); ++k)
        if (drawn[k]) {
            shapes[kept++] = shapes[k];
            filled += areas[k];
        }
    shapes.resize(kept);
    return filled;
}

// The budget of one effect's shapes in the frame of time t: what
// kMaxEffectCells, or what the frame budget of the geometric effects
// (FrameCost.h) has left if that is less, pays for, where the effect draws its
// shapes passes times and fills fixedScreens whatever it draws (a full-screen
// quad) in each pass. 0 or less when nothing is left for it: it then draws
// nothing at all.
// Its screens are the kind's, each costing cellsPerScreen (FrameCost.h).
double fillBudgetInFrame(double t, int64_t cellsPerScreen, int passes = 1, double fixedScreens = 0);

// Takes what an effect filled in the frame of time t (all its passes), in
// screens of its kind's shapes, from the frame budget of the geometric effects.
void chargeFill(double screens, double t, int64_t cellsPerScreen);

} // namespace EFX
