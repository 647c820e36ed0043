#include "effects/geometric/FillBudget.h"

#include <algorithm>
#include <cmath>

namespace EFX {

double areaInside(const Math::Vector2& p, double half, double width, double height) {
    const double b = std::fabs(half);
    const double w = std::min(double(p.x) + b, width) - std::max(double(p.x) - b, 0.0);
    const double h = std::min(double(p.y) + b, height) - std::max(double(p.y) - b, 0.0);
    // Also 0 when either is not a number.
    return w > 0.0 && h > 0.0 ? w * h : 0.0;
}

std::vector<bool> spreadWithinBudget(const std::vector<double>& areas, double budget) {
    double total = 0.0;
    for (double area : areas)
        total += area;
    if (total <= budget)
        return std::vector<bool>(areas.size(), true);
    // Each shape earns its share of the budget, in proportion to its area, and
    // is drawn once the credit covers its whole area. The newest comes first
    // with its area in hand, so it is always drawn; the drawn area stays
    // within the budget and that one shape.
    const double share = budget / total;
    std::vector<bool> drawn(areas.size());
    double credit = areas.back();
    for (size_t k = areas.size(); k-- > 0;) {
        credit += areas[k] * share;
        if (credit >= areas[k]) {
            drawn[k] = true;
            credit -= areas[k];
        }
    }
    return drawn;
}

} // namespace EFX
