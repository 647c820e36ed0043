#include "effects/geometric/FillBudget.h"

#include <algorithm>
#include <cmath>

#include "effects/geometric/FrameCost.h"

namespace EFX {

double areaInside(const Math::Vector2& p, double half, double width, double height) {
    const double b = std::fabs(half);
    const double w = std::min(double(p.x) + b, width) - std::max(double(p.x) - b, 0.0);
    const double h = std::min(double(p.y) + b, height) - std::max(double(p.y) - b, 0.0);
    // Also 0 when either is not a number.
    return w > 0.0 && h > 0.0 ? w * h : 0.0;
}

double lineAreaInside(const Math::Vector2& a, const Math::Vector2& b, double lineWidth, double width,
                      double height) {
    const double screen = std::max(width, 0.0) * std::max(height, 0.0);
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by) ||
        !std::isfinite(lineWidth))
        return screen;
    // A smooth line blends a pixel more on each side. Wider than the screen's
    // sides together, a line covers no more.
    const double w = std::clamp(lineWidth, 1.0, width + height) + 2.0;
    // The segment clipped to the screen grown by half that width (Liang and
    // Barsky): t0 and t1 are where it enters and leaves.
    const double grow = 0.5 * w;
    const double dx = bx - ax, dy = by - ay;
    double t0 = 0.0, t1 = 1.0;
    const auto within = [&](double p, double q) {
        // The part where p t <= q.
        if (p == 0.0)
            return q >= 0.0;
        const double r = q / p;
        if (p < 0.0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        return t0 <= t1;
    };
    if (!within(-dx, ax + grow) || !within(dx, width + grow - ax) || !within(-dy, ay + grow) ||
        !within(dy, height + grow - ay))
        return 0.0;
    const double length = (t1 - t0) * std::hypot(dx, dy);
    return std::min((length + w) * w, screen);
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

double fillBudgetInFrame(double t, int64_t cellsPerScreen, int passes, double fixedScreens) {
    const double each = double(std::max<int64_t>(cellsPerScreen, 1)) * double(std::max(passes, 1));
    const double left = double(std::min(frameCells().left(t), kMaxEffectCells)) / each;
    return left - fixedScreens;
}

void chargeFill(double screens, double t, int64_t cellsPerScreen) {
    // Rounded up, so that a frame of many small shapes still runs out.
    const int64_t cells = cellsOf(std::max(screens, 0.0) * double(cellsPerScreen));
    noteAsked(std::max(screens, 0.0), cells);
    frameCells().takeUpTo(cells, t);
}

} // namespace EFX
