#include "render/FillMeter.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Budget.h"

#include "render/DriverQueue.h"
#include "render/GLError.h"
#include "scene/Mesh.h"

namespace Rend {

namespace {

// Copies measured since the process began, and the pixels a unit stood for in
// the viewport the last measure read (drawing runs on one thread).
int64_t g_measured = 0;
double g_pixelsPerUnit = double(Core::kFillPixelsPerUnit);

struct Point {
    double x, y;
};

// A point on screen in homogeneous coordinates (x / w, y / w), w > 0, scaled
// so that its largest part is near 1: the hull and its cuts never divide, and
// no product of a few of them leaves a double's range, whatever the finite
// coordinates (a quad of side 1e20, a box of 1e38).
struct Projective {
    double x, y, w;
};

Projective projective(double x, double y, double w) {
    int exponent = 0;
    std::frexp(std::max({std::abs(x), std::abs(y), std::abs(w)}), &exponent);
    return {std::ldexp(x, -exponent), std::ldexp(y, -exponent), std::ldexp(w, -exponent)};
}

// Whether a lies left of b on screen (or level with it and lower).
bool leftOf(const Projective& a, const Projective& b) {
    const double ax = a.x * b.w, bx = b.x * a.w;
    return ax < bx || (ax == bx && a.y * b.w < b.y * a.w);
}

// Twice the signed area o, a, b make on screen times o.w a.w b.w (> 0): its
// sign is the turn's.
double turn(const Projective& o, const Projective& a, const Projective& b) {
    return o.x * (a.y * b.w - b.y * a.w) - o.y * (a.x * b.w - b.x * a.w) + o.w * (a.x * b.y - b.x * a.y);
}

// The convex hull of n points, counter-clockwise, into hull (room for 2 n +
// 1): how many it has (Andrew's monotone chain).
int convexHull(Projective* points, int n, Projective* hull) {
    std::sort(points, points + n, leftOf);
    if (n < 3) {
        std::copy(points, points + n, hull);
        return n;
    }
    int k = 0;
    for (int i = 0; i < n; ++i) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    for (int i = n - 2, low = k + 1; i >= 0; --i) {
        while (k >= low && turn(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    return k - 1;
}

// Clips the polygon in to the side of one edge of the square -1..1 where
// axis (0 x, 1 y) times side (1 or -1) is at most 1 (side x <= w), into out
// (room for 2 n): its count. A point cut on the edge is put on it exactly:
// interpolating the cut coordinate from corners 1e17 apart would lose the
// edge to rounding.
int clipToEdge(const Projective* in, int n, int axis, double side, Projective* out) {
    auto outside = [&](const Projective& p) { return side * (axis == 0 ? p.x : p.y) - p.w; };
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const Projective& a = in[i];
        const Projective& b = in[(i + 1) % n];
        const double va = outside(a), vb = outside(b);
        const bool aIn = va <= 0.0, bIn = vb <= 0.0;
        if (aIn)
            out[m++] = a;
        if (aIn != bIn) {
            // |t| <= 1, and w stays between the corners' (both > 0).
            const double t = va / (va - vb);
            Projective cut{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.w + t * (b.w - a.w)};
            (axis == 0 ? cut.x : cut.y) = side * cut.w;
            out[m++] = cut;
        }
    }
    return m;
}

// The corners of a box by the bits of their index (1 x, 2 y, 4 z), and its
// twelve edges.
constexpr int kBoxEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                  {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
constexpr int kPolygonEdges[FillMeter::kMaxCorners][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4},
                                                          {4, 5}, {5, 6}, {6, 7}, {7, 0}};

// The fill of the frame's copies, tile by tile, in the viewport they were
// measured in (drawing runs on one thread).
struct Piles {
    bool numbered = false;
    int64_t frame = -1, resets = -1;
    double width = 0.0, height = 0.0;
    int columns = 0, rows = 0;
    std::vector<double> tiles;
    // What lies on every tile alike (copies covering the viewport), beside
    // tiles.
    double everywhere = 0.0;
    // The highest tile's pile, everywhere included.
    double highest = 0.0;
    // All the pixels piled, and what piles have been paid past them.
    double sum = 0.0, paid = 0.0;
};

Piles g_piles;

// The piles of this frame and viewport, new when either is another.
Piles& piles(double width, double height) {
    Piles& p = g_piles;
    const bool numbered = Core::framesNumbered();
    const int64_t frame = numbered ? int64_t(Core::frameNumber()) : Core::DrawWork::framesStarted();
    const int64_t resets = Core::DrawWork::resets();
    if (p.numbered != numbered || p.frame != frame || p.resets != resets || p.width != width ||
        p.height != height) {
        p.numbered = numbered;
        p.frame = frame;
        p.resets = resets;
        p.width = width;
        p.height = height;
        p.columns = int(std::ceil(width / FillMeter::kTileSide));
        p.rows = int(std::ceil(height / FillMeter::kTileSide));
        p.tiles.assign(size_t(p.columns) * size_t(p.rows), 0.0);
        p.everywhere = p.highest = p.sum = p.paid = 0.0;
    }
    return p;
}

// The tile holding the pixel at clip space's x (or y) on a side of size
// pixels cut into count tiles.
int tileAt(double x, double size, int count) {
    // Not a number is the viewport's first tile.
    const double pixel = ((x > -1.0 ? std::min(x, 1.0) : -1.0) + 1.0) * 0.5 * size;
    return std::clamp(int(pixel / FillMeter::kTileSide), 0, count - 1);
}

// The tiles the driver bins primitives into are the ones its threads fill.
static_assert(FillMeter::kTileSide * FillMeter::kTileSide == DriverQueue::kTilePixels);

} // namespace

double FillMeter::piled(double pixels, const Hull& seen) const {
    // Piles are kept in windows and targets of kPiledTiles tiles or more, and
    // not past a few thousand tiles a side (no window's): in a viewport of a
    // few tiles (a thumbnail's target, the tests' small windows) whatever is
    // drawn lies on one thread's tile or two.
    const double tilePixels = double(DriverQueue::kTilePixels);
    if (!(pixels > 0.0) || !(viewportPixels() >= kPiledTiles * tilePixels) || viewportPixels() > double(1 << 26))
        return pixels;
    Piles& p = piles(m_width, m_height);
    const auto [c0, c1] = std::minmax({tileAt(seen.x0, m_width, p.columns), tileAt(seen.x1, m_width, p.columns)});
    const auto [r0, r1] = std::minmax({tileAt(seen.y0, m_height, p.rows), tileAt(seen.y1, m_height, p.rows)});
    const int count = (c1 - c0 + 1) * (r1 - r0 + 1);
    const double each = pixels / count;
    if (count == p.columns * p.rows) {
        p.everywhere += each;
        p.highest += each;
    } else {
        for (int r = r0; r <= r1; ++r) {
            double* row = p.tiles.data() + size_t(r) * size_t(p.columns);
            for (int c = c0; c <= c1; ++c) {
                row[c] += each;
                p.highest = std::max(p.highest, row[c] + p.everywhere);
            }
        }
    }
    p.sum += pixels;
    const double due = kRasterThreads * p.highest - kPileSlackPixels - p.sum;
    if (!(due > p.paid))
        return pixels;
    const double past = due - p.paid;
    p.paid = due;
    return pixels + past;
}

double FillMeter::pixelsPerUnit() {
    return g_pixelsPerUnit;
}

void FillMeter::readView(double clip[16], double& width, double& height) {
    float p[16], m[16];
    GLint viewport[4] = {0, 0, 0, 0};
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    glGetIntegerv(GL_VIEWPORT, viewport);
    REND_CHECK_GL("Rend::FillMeter");
    // OpenGL's arrays are column by column.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += double(p[k * 4 + r]) * double(m[c * 4 + k]);
            clip[r * 4 + c] = sum;
        }
    width = std::max(viewport[2], 0);
    height = std::max(viewport[3], 0);
    g_pixelsPerUnit = Core::fillPixelsPerUnit(width * height);
}

FillMeter::FillMeter() {
    readView(m_clip, m_width, m_height);
}

FillMeter::FillMeter(const SG::Mesh& mesh) : FillMeter(mesh.getCoverage()) {}

FillMeter::FillMeter(const FillShape& shape) : FillMeter() {
    m_shape = shape;
}

int64_t FillMeter::unitsOf(double pixels, double viewportPixels) {
    const double units = pixels / Core::fillPixelsPerUnit(viewportPixels);
    // Far past any budget is as much as the budget.
    return units < 1e15 ? int64_t(units) : int64_t(1e15);
}

int64_t FillMeter::copiesMeasured() {
    return g_measured;
}

double FillMeter::pixels() const {
    Math::Matrix4 same;
    Math::Matrix4::makeIdentity(same);
    return pixels(same);
}

double FillMeter::pixels(const Math::Matrix4& model) const {
    ++g_measured;
    if (!m_shape.any)
        return 0.0;
    // Triangles with a corner that is not finite are drawn as the driver
    // pleases: as if they filled the viewport.
    const double most = std::max(m_shape.overlap, 1.0);
    if (m_shape.nonFinite)
        return piled(most * viewportPixels(), Hull{});
    const Math::Vector3& low = m_shape.low;
    const Math::Vector3& high = m_shape.high;
    // A point or a line fills nothing, wherever it lies.
    if ((low.x == high.x) + (low.y == high.y) + (low.z == high.z) > 1)
        return 0.0;
    double c[16];
    const float* a = model.data();
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += m_clip[r * 4 + k] * double(a[k * 4 + col]);
            c[r * 4 + col] = sum;
        }
    Math::Vector3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = Math::Vector3(i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z);
    const Hull seen = hull(c, corners, 8, kBoxEdges, 12);
    if (!(seen.area > 0.0))
        return std::isnan(seen.area) ? piled(most * viewportPixels(), Hull{}) : 0.0;
    // Where the eye is in the bounds' space: the point that clip space's x, y
    // and w all send to 0 (a direction, for a parallel projection).
    const double* x = c;
    const double* y = c + 4;
    const double* w = c + 12;
    auto minor = [&](int i, int j, int k) {
        return x[i] * (y[j] * w[k] - y[k] * w[j]) - x[j] * (y[i] * w[k] - y[k] * w[i]) +
               x[k] * (y[i] * w[j] - y[j] * w[i]);
    };
    const double eye[4] = {minor(1, 2, 3), -minor(0, 2, 3), minor(0, 1, 3), -minor(0, 1, 2)};
    const double reach = std::abs(eye[0]) + std::abs(eye[1]) + std::abs(eye[2]);
    double view[3] = {eye[0], eye[1], eye[2]};
    if (std::abs(eye[3]) > reach * 1e-12) {
        view[0] = 0.5 * (double(low.x) + high.x) - eye[0] / eye[3];
        view[1] = 0.5 * (double(low.y) + high.y) - eye[1] / eye[3];
        view[2] = 0.5 * (double(low.z) + high.z) - eye[2] / eye[3];
    }
    // Each triangle's edges are walked, however thin it is: a stack of
    // needles pays its triangles' edges, which cost far more than their area.
    const double cover = std::max(m_shape.coverAlong(view[0], view[1], view[2]), 1.0);
    const double edges = std::max(m_shape.edgesAlong(view[0], view[1], view[2]), cover);
    return piled(cover * seen.area + edges * kEdgePixels * seen.rim, seen);
}

double FillMeter::shapePixels(const Math::Vector3* corners, int count) const {
    return covered(m_clip, corners, std::min(count, kMaxCorners), kPolygonEdges, std::min(count, kMaxCorners));
}

double FillMeter::squarePixels(const Math::Vector3& centre, const Math::Vector3& right,
                               const Math::Vector3& up) const {
    const double* c = m_clip;
    double x0 = 1.0, x1 = -1.0, y0 = 1.0, y1 = -1.0;
    for (int k = 0; k < 4; ++k) {
        const float s = k & 1 ? -1.0f : 1.0f, t = k & 2 ? -1.0f : 1.0f;
        const double v[3] = {double(centre.x) + s * right.x + t * up.x, double(centre.y) + s * right.y + t * up.y,
                             double(centre.z) + s * right.z + t * up.z};
        double p[4];
        for (int r = 0; r < 4; ++r)
            p[r] = c[r * 4] * v[0] + c[r * 4 + 1] * v[1] + c[r * 4 + 2] * v[2] + c[r * 4 + 3];
        if (!(p[2] + p[3] >= 0.0) || !(p[3] > 0.0) || !std::isfinite(p[0]) || !std::isfinite(p[1])) {
            const Math::Vector3 corners[4] = {centre + right + up, centre - right + up, centre - right - up,
                                              centre + right - up};
            return shapePixels(corners, 4);
        }
        x0 = std::min(x0, p[0] / p[3]);
        x1 = std::max(x1, p[0] / p[3]);
        y0 = std::min(y0, p[1] / p[3]);
        y1 = std::max(y1, p[1] / p[3]);
    }
    return rectanglePixels(x0, x1, y0, y1);
}

double FillMeter::rectanglePixels(double x0, double x1, double y0, double y1) const {
    // The rectangle cut to the viewport is its extent.
    Hull seen;
    seen.x0 = std::max(x0, -1.0);
    seen.x1 = std::min(x1, 1.0);
    seen.y0 = std::max(y0, -1.0);
    seen.y1 = std::min(y1, 1.0);
    const double w = seen.x1 - seen.x0, h = seen.y1 - seen.y0;
    if (!(w > 0.0) || !(h > 0.0))
        return 0.0;
    const double pw = w * 0.5 * m_width, ph = h * 0.5 * m_height;
    return piled(pw * ph + kEdgePixels * 2.0 * (pw + ph), seen);
}

double FillMeter::covered(const double c[16], const Math::Vector3* points, int count, const int (*edges)[2],
                          int edgeCount) const {
    const Hull seen = hull(c, points, count, edges, edgeCount);
    // The rasterizer works through blocks of pixels along each edge, which
    // makes a thin shape cost several times the pixels it lights.
    return piled(seen.area + kEdgePixels * seen.rim, seen);
}

FillMeter::Hull FillMeter::hull(const double c[16], const Math::Vector3* points, int count, const int (*edges)[2],
                                int edgeCount) const {
    const Hull whole{viewportPixels(), 0.0};
    if (count < 3)
        return {};
    // The points in clip space, and how far before the near plane (z = -w).
    double clip[kMaxCorners][4], before[kMaxCorners];
    for (int i = 0; i < count; ++i) {
        const double v[3] = {points[i].x, points[i].y, points[i].z};
        for (int r = 0; r < 4; ++r)
            clip[i][r] = c[r * 4] * v[0] + c[r * 4 + 1] * v[1] + c[r * 4 + 2] * v[2] + c[r * 4 + 3];
        if (!std::isfinite(clip[i][0]) || !std::isfinite(clip[i][1]) || !std::isfinite(clip[i][2]) ||
            !std::isfinite(clip[i][3]))
            return whole;
        before[i] = clip[i][2] + clip[i][3];
    }
    // What is drawn: the points before the near plane, and where the edges
    // cross it (the last edge of a polygon closes it), in homogeneous
    // coordinates on screen.
    Projective onScreen[32];
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (before[i] >= 0.0)
            onScreen[n++] = projective(clip[i][0], clip[i][1], clip[i][3]);
    for (int e = 0; e < edgeCount; ++e) {
        const int i = edges[e][0], j = edges[e][1] < count ? edges[e][1] : 0;
        if ((before[i] >= 0.0) == (before[j] >= 0.0))
            continue;
        const double t = before[i] / (before[i] - before[j]);
        const double* a = clip[i];
        const double* b = clip[j];
        const double w = a[3] + t * (b[3] - a[3]);
        // Where corners far past the near plane on both sides leave the
        // crossing's w to rounding, nobody can tell what it covers.
        if (!(w > 1e-12 * (std::abs(a[3]) + std::abs(b[3]))))
            return whole;
        onScreen[n++] = projective(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), w);
    }
    // A projection that leaves a point before the near plane at or behind the
    // eye is no camera's: the shape may cover anything, as it may where a
    // place on screen is past any number (w is scaled with the point's
    // largest part, so this is its place's bound). Tested before anything is
    // divided by w.
    for (int i = 0; i < n; ++i)
        if (!(onScreen[i].w > 1e-150))
            return whole;
    if (n < 3)
        return {};
    // The hull is convex, so each cut adds one corner at most; rounding may
    // add more, for which there is room.
    Projective hull[2 * 32 + 1], cut[16 * 65], back[16 * 65];
    int m = convexHull(onScreen, n, hull);
    const Projective* in = hull;
    Projective* buffers[2] = {cut, back};
    for (int edge = 0; edge < 4 && m >= 3; ++edge) {
        Projective* out = buffers[edge & 1];
        m = clipToEdge(in, m, edge & 1, edge < 2 ? 1.0 : -1.0, out);
        in = out;
    }
    if (m < 3)
        return {};
    // Every corner now lies within the square, w > 0: the place on screen.
    Point corner[16 * 65];
    for (int i = 0; i < m; ++i)
        corner[i] = {std::clamp(in[i].x / in[i].w, -1.0, 1.0), std::clamp(in[i].y / in[i].w, -1.0, 1.0)};
    Hull seen{0.0, 0.0, 1.0, -1.0, 1.0, -1.0};
    double twice = 0.0;
    for (int i = 0; i < m; ++i) {
        const Point& a = corner[i];
        const Point& b = corner[(i + 1) % m];
        twice += a.x * b.y - b.x * a.y;
        seen.rim += std::hypot((b.x - a.x) * 0.5 * m_width, (b.y - a.y) * 0.5 * m_height);
        seen.x0 = std::min(seen.x0, a.x);
        seen.x1 = std::max(seen.x1, a.x);
        seen.y0 = std::min(seen.y0, a.y);
        seen.y1 = std::max(seen.y1, a.y);
    }
    // The square -1..1 is the whole viewport.
    seen.area = std::abs(twice) * 0.5 * 0.25 * viewportPixels();
    return seen;
}

bool FillSurplus::pays(const Math::Matrix4& model) {
    const int64_t fill = m_meter.units(model);
    m_filled = m_filled > INT64_MAX - fill ? INT64_MAX : m_filled + fill;
    ++m_measured;
    const __int128 over = __int128(m_filled) - __int128(std::max(m_drawn, m_measured)) * m_paidEach - m_paid;
    if (over <= 0)
        return true;
    const int64_t units = over < INT64_MAX ? int64_t(over) : INT64_MAX;
    // What the copies asked come to is counted when they are all measured.
    if (!Core::DrawWork::surplus(m_key, units, 0, m_time))
        return false;
    m_paid += units;
    return true;
}

void FillSurplus::settle() {
    if (m_settled || m_measured == 0)
        return;
    m_settled = true;
    // The copies asked and not drawn would fill as much more apiece as the
    // ones measured.
    const __int128 past = __int128(m_filled) - __int128(m_measured) * m_paidEach;
    if (past <= 0)
        return;
    const __int128 due = past * std::max<int64_t>(m_count, 1) / m_measured;
    const int64_t asked = due < INT64_MAX ? int64_t(due) : INT64_MAX;
    Core::DrawWork::surplus(m_key, 0, asked, m_time);
}

} // namespace Rend
