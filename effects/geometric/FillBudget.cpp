#include "effects/geometric/FillBudget.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "effects/geometric/FrameCost.h"

namespace EFX {

double areaInside(const Math::Vector2& p, double half, double width, double height) {
    const double b = std::fabs(half);
    const double w = std::min(double(p.x) + b, width) - std::max(double(p.x) - b, 0.0);
    const double h = std::min(double(p.y) + b, height) - std::max(double(p.y) - b, 0.0);
    // Also 0 when either is not a number.
    return w > 0.0 && h > 0.0 ? w * h : 0.0;
}

namespace {

// Whether the segment from (ax, ay) to (bx, by) meets [0, width] x [0, height]:
// the rasteriser clips a line as a segment before it widens it, so a wide line
// whose segment lies off the screen fills nothing, however far its width
// would reach in.
bool segmentMeetsScreen(double ax, double ay, double bx, double by, double width, double height) {
    double from = 0.0, to = 1.0;
    const auto keep = [&](double p, double q) {
        // The part of the segment where p * s <= q.
        if (p == 0.0)
            return q >= 0.0;
        const double s = q / p;
        if (p < 0.0)
            from = std::max(from, s);
        else
            to = std::min(to, s);
        return from <= to;
    };
    const double dx = bx - ax, dy = by - ay;
    return keep(-dx, ax) && keep(dx, width - ax) && keep(-dy, ay) && keep(dy, height - ay);
}

// The part on the screen of a smooth line's rectangle, reaching past each end
// by the given part of its width and a pixel.
double lineRectangleInside(const Math::Vector2& a, const Math::Vector2& b, double lineWidth, double width,
                           double height, double endPart) {
    width = std::max(width, 0.0);
    height = std::max(height, 0.0);
    const double screen = width * height;
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by) ||
        !std::isfinite(lineWidth))
        return screen;
    // A smooth line blends a pixel more on each side and past each end; the
    // rasteriser fills a wide line's rectangle without caps at its ends. Wider
    // than the screen's sides together, a line covers no more.
    const double w = std::clamp(lineWidth, 1.0, width + height) + 2.0;
    const double half = 0.5 * w;
    const double end = 1.0 + endPart * (w - 2.0);
    // The rectangle's axes: along the line (any way for a point) and across.
    double dx = bx - ax, dy = by - ay;
    const double length = std::hypot(dx, dy);
    if (!std::isfinite(length))
        return screen;
    if (!segmentMeetsScreen(ax, ay, bx, by, width, height))
        return 0.0;
    if (length > 0.0) {
        dx /= length;
        dy /= length;
    } else {
        dx = 1.0;
        dy = 0.0;
    }
    const double ex = dx * end, ey = dy * end, nx = -dy * half, ny = dx * half;
    // Its corners, clipped to the screen one edge at a time (each edge adds
    // at most one corner), then its area.
    std::array<double, 2> poly[8] = {{ax - ex + nx, ay - ey + ny},
                                     {bx + ex + nx, by + ey + ny},
                                     {bx + ex - nx, by + ey - ny},
                                     {ax - ex - nx, ay - ey - ny}};
    // Most lines of a frame lie wholly on the screen: their rectangle is the
    // area, without clipping.
    if (std::all_of(poly, poly + 4, [&](const std::array<double, 2>& p) {
            return p[0] >= 0.0 && p[0] <= width && p[1] >= 0.0 && p[1] <= height;
        }))
        return std::min((length + 2.0 * end) * w, screen);
    int count = 4;
    const auto clip = [&](int axis, double bound, bool below) {
        std::array<double, 2> out[8];
        int n = 0;
        const auto inside = [&](const std::array<double, 2>& p) { return below ? p[axis] <= bound : p[axis] >= bound; };
        for (int k = 0; k < count; ++k) {
            const std::array<double, 2>& p = poly[k];
            const std::array<double, 2>& q = poly[(k + 1) % count];
            if (inside(p))
                out[n++] = p;
            if (inside(p) != inside(q)) {
                const double f = (bound - p[axis]) / (q[axis] - p[axis]);
                std::array<double, 2> cut = {p[0] + (q[0] - p[0]) * f, p[1] + (q[1] - p[1]) * f};
                cut[axis] = bound;
                out[n++] = cut;
            }
        }
        count = n;
        std::copy(out, out + n, poly);
    };
    clip(0, 0.0, false);
    clip(0, width, true);
    clip(1, 0.0, false);
    clip(1, height, true);
    double twice = 0.0;
    for (int k = 0; k < count; ++k) {
        const std::array<double, 2>& p = poly[k];
        const std::array<double, 2>& q = poly[(k + 1) % count];
        twice += p[0] * q[1] - q[0] * p[1];
    }
    return std::min(0.5 * std::fabs(twice), screen);
}

} // namespace

double lineAreaInside(const Math::Vector2& a, const Math::Vector2& b, double lineWidth, double width,
                      double height) {
    return lineRectangleInside(a, b, lineWidth, width, height, 0.0);
}

double lineBoundInside(const Math::Vector2& a, const Math::Vector2& b, double lineWidth, double width,
                       double height) {
    return lineRectangleInside(a, b, lineWidth, width, height, 0.5);
}

double smoothLineCost(double lineWidth) {
    static constexpr CostPoint kPoints[] = {{16, 1.0}, {32, 0.9}, {64, 0.8}, {128, 0.8}, {255, 0.7}};
    return costAt(kPoints, lineWidth, true);
}

double outlineCost(double lineWidth) {
    static constexpr CostPoint kPoints[] = {{16, 1.0}, {32, 0.85}, {64, 0.6}, {128, 0.4}, {255, 0.25}};
    return costAt(kPoints, lineWidth, true);
}

double outlineInside(const Math::Vector2& a, const Math::Vector2& b, double lineWidth, double width,
                     double height) {
    const double line = lineAreaInside(a, b, lineWidth, width, height);
    return line + (lineBoundInside(a, b, lineWidth, width, height) - line) * outlineCost(lineWidth);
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
