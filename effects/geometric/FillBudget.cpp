#include "effects/geometric/FillBudget.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>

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

// A smooth line's rectangle on a width x height screen, set up once for the
// parts of it that reach past its ends by different parts of its width.
class LineRectangle {
public:
    LineRectangle(const Math::Vector2& a, const Math::Vector2& b, double lineWidth, double width, double height)
        : m_width(std::max(width, 0.0)), m_height(std::max(height, 0.0)), m_screen(m_width * m_height),
          m_ax(a.x), m_ay(a.y), m_bx(b.x), m_by(b.y) {
        if (!std::isfinite(m_ax) || !std::isfinite(m_ay) || !std::isfinite(m_bx) || !std::isfinite(m_by) ||
            !std::isfinite(lineWidth)) {
            m_whole = m_screen;
            return;
        }
        // A smooth line blends a pixel more on each side and past each end;
        // the rasteriser fills a wide line's rectangle without caps at its
        // ends. Wider than the screen's sides together, a line covers no more.
        m_w = std::clamp(lineWidth, 1.0, m_width + m_height) + 2.0;
        // The rectangle's axes: along the line (any way for a point) and
        // across.
        m_dx = m_bx - m_ax;
        m_dy = m_by - m_ay;
        m_length = std::hypot(m_dx, m_dy);
        if (!std::isfinite(m_length)) {
            m_whole = m_screen;
            return;
        }
        if (!segmentMeetsScreen(m_ax, m_ay, m_bx, m_by, m_width, m_height)) {
            m_whole = 0.0;
            return;
        }
        if (m_length > 0.0) {
            m_dx /= m_length;
            m_dy /= m_length;
        } else {
            m_dx = 1.0;
            m_dy = 0.0;
        }
    }

    // The part on the screen of the rectangle reaching past each end by
    // endPart of its width and a pixel.
    double inside(double endPart) const {
        if (m_whole)
            return *m_whole;
        const double half = 0.5 * m_w;
        const double end = 1.0 + endPart * (m_w - 2.0);
        const double ex = m_dx * end, ey = m_dy * end, nx = -m_dy * half, ny = m_dx * half;
        // Its corners, clipped to the screen one edge at a time (each edge
        // adds at most one corner), then its area.
        std::array<double, 2> poly[8] = {{m_ax - ex + nx, m_ay - ey + ny},
                                         {m_bx + ex + nx, m_by + ey + ny},
                                         {m_bx + ex - nx, m_by + ey - ny},
                                         {m_ax - ex - nx, m_ay - ey - ny}};
        // Most lines of a frame lie wholly on the screen: their rectangle is
        // the area, without clipping.
        if (std::all_of(poly, poly + 4, [&](const std::array<double, 2>& p) {
                return p[0] >= 0.0 && p[0] <= m_width && p[1] >= 0.0 && p[1] <= m_height;
            }))
            return std::min((m_length + 2.0 * end) * m_w, m_screen);
        int count = 4;
        const auto clip = [&](int axis, double bound, bool below) {
            std::array<double, 2> out[8];
            int n = 0;
            const auto inside = [&](const std::array<double, 2>& p) {
                return below ? p[axis] <= bound : p[axis] >= bound;
            };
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
        clip(0, m_width, true);
        clip(1, 0.0, false);
        clip(1, m_height, true);
        double twice = 0.0;
        for (int k = 0; k < count; ++k) {
            const std::array<double, 2>& p = poly[k];
            const std::array<double, 2>& q = poly[(k + 1) % count];
            twice += p[0] * q[1] - q[0] * p[1];
        }
        return std::min(0.5 * std::fabs(twice), m_screen);
    }

private:
    double m_width, m_height, m_screen;
    double m_ax, m_ay, m_bx, m_by;
    double m_w = 0.0, m_dx = 0.0, m_dy = 0.0, m_length = 0.0;
    // What every part comes to where the line is not a number (the screen)
    // or its segment misses the screen (nothing).
    std::optional<double> m_whole;
};

} // namespace

double lineAreaInside(const Math::Vector2& a, const Math::Vector2& b, double lineWidth, double width,
                      double height) {
    return LineRectangle(a, b, lineWidth, width, height).inside(0.0);
}

double lineBoundInside(const Math::Vector2& a, const Math::Vector2& b, double lineWidth, double width,
                       double height) {
    return LineRectangle(a, b, lineWidth, width, height).inside(0.5);
}

double smoothLineCost(double lineWidth) {
    static constexpr CostPoint kPoints[] = {{16, 1.0}, {32, 0.9}, {64, 0.8}, {128, 0.8}, {255, 0.7}};
    return costAt(kPoints, lineWidth, true);
}

double outlineCost(double lineWidth) {
    static constexpr CostPoint kPoints[] = {{16, 1.0}, {32, 0.85}, {64, 0.6}, {128, 0.4}, {255, 0.25}};
    return costAt(kPoints, lineWidth, true);
}

double squarePixelCost(double side) {
    static constexpr CostPoint kPoints[] = {{8, 1.8}, {16, 1.5}, {32, 1.25}, {64, 1.1}, {128, 1.0}};
    return costAt(kPoints, side, true);
}

double outlineInside(const Math::Vector2& a, const Math::Vector2& b, double lineWidth, double width,
                     double height) {
    // The line set up once for both parts; up to 16 wide the bound is all.
    const LineRectangle line(a, b, lineWidth, width, height);
    const double bound = line.inside(0.5), cost = outlineCost(lineWidth);
    if (!(cost < 1.0))
        return bound;
    const double own = line.inside(0.0);
    return own + (bound - own) * cost;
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
