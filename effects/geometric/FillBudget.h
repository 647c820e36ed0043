#pragma once

#include <vector>

#include "math/Vector.h"

namespace EFX {

// Filling is what many overlapping textured shapes cost a frame: the effects
// that draw an unbounded pile of them keep the area of one frame to a budget.

// The area of the axis-aligned square of half side |half| centred at p that
// lies inside [0, width] x [0, height]; 0 for a square that is not a number.
double areaInside(const Math::Vector2& p, double half, double width, double height);

// Most screens the shapes of one frame fill together. A screen's worth costs
// about a hundredth of the diffusion effect's frame at its cap, so at this many
// a frame stays near that one. Real content fills a few.
inline constexpr double kMaxFilledScreens = 64;

// Which of the shapes of a frame (oldest first, with the areas they fill) to
// draw: all of them while the areas sum to at most budget; past that an even
// spread of them, taken from the newest (always drawn) back, whose area stays
// within the budget and one shape.
std::vector<bool> spreadWithinBudget(const std::vector<double>& areas, double budget);

// Keeps of the shapes (oldest first, each with its area) those
// spreadWithinBudget draws, in their order.
template <class T>
void keepWithinBudget(std::vector<T>& shapes, const std::vector<double>& areas, double budget) {
    const std::vector<bool> drawn = spreadWithinBudget(areas, budget);
    size_t kept = 0;
    for (size_t k = 0; k < shapes.size(); ++k)
        if (drawn[k])
            shapes[kept++] = shapes[k];
    shapes.resize(kept);
}

} // namespace EFX
