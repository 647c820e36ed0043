#include "effects/geometric/TunnelEffect.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

#include "core/Value.h"
#include "core/Variable.h"
#include "effects/Parameters.h"
#include "effects/geometric/FrameCost.h"
#include "effects/geometric/GridLimits.h"
#include "effects/geometric/UnboundBuffers.h"
#include "effects/geometric/UnitSquareFrame.h"
#include "render/DriverQueue.h"
#include "render/Renderer.h"

namespace EFX {

namespace {

constexpr float kTau = 6.2831855f;
constexpr float kRadius = 10.0f;
constexpr int32_t kAdditive = 9;
// A vertex costs a frame more than a diffusion cell: every update rewrites it
// with a dozen sines. Pinned to two idle cores, the tunnel at its cap took
// 0.68 to 0.93 of the reference frame (the diffusion effect at its cap, of
// twice as many cells as the tunnel has vertices): 1.4 to 1.9 cells a
// vertex, charged 2.25.
constexpr int64_t kCellsPerFourVertices = 9;
// Besides its vertices, a tunnel costs about a screen of the dearest fill, as
// its many small far quads are set up one by one: the 64 x 64 tube seen down
// its axis (1.2 screens) took 0.030 to 0.050 of the reference at 1024 x 768
// and 0.048 to 0.076 at 1920 x 1080, against 0.009 for its vertices alone.
constexpr double kScreenCellsPerPixel = 0.05;
// Walls folded across the view by large waves cover many screens more with
// large quads, which cost far less a pixel: 64 x 64 vertices covering about
// 25 screens took 0.05 to 0.1 of the reference more than the still tube.
constexpr double kFurtherScreenCellsPerPixel = 0.003;
// The perspective onDraw sets, as gluPerspective takes it.
constexpr double kFovY = 45.0;
constexpr double kAspect = double(4.0f / 3.0f);
constexpr double kNear = double(0.1f);
constexpr double kFarScale = double(1.1f);

// A point in the eye's coordinates, scaled so that the screen is x and y
// within w (the distance along the view); once projected, x and y on the
// screen (2 x 2, centred) and w 1.
struct Eye {
    double x, y, w;
};

// Cuts the polygon of n corners (room for one more) to where inside(p) >= 0,
// inside being linear in the corners: the corners kept and the crossings.
template <class Inside> int cut(Eye* corners, int n, Inside inside) {
    Eye kept[9];
    int m = 0;
    for (int k = 0; k < n; ++k) {
        const Eye &p = corners[k], &r = corners[(k + 1) % n];
        const double a = inside(p), b = inside(r);
        if (a >= 0)
            kept[m++] = p;
        if ((a >= 0) != (b >= 0)) {
            const double f = a / (a - b);
            kept[m++] = {p.x + f * (r.x - p.x), p.y + f * (r.y - p.y), p.w + f * (r.w - p.w)};
        }
    }
    std::copy(kept, kept + m, corners);
    return m;
}

// The part of the screen a triangle covers: cut at the near and far planes,
// projected, and cut to the screen (up to 3 + 2 + 4 corners).
double triangleScreens(const Eye& a, const Eye& b, const Eye& c, double farthest) {
    Eye corners[9] = {a, b, c};
    int n = cut(corners, 3, [](const Eye& p) { return p.w - kNear; });
    n = cut(corners, n, [farthest](const Eye& p) { return farthest - p.w; });
    for (int k = 0; k < n; ++k)
        corners[k] = {corners[k].x / corners[k].w, corners[k].y / corners[k].w, 1};
    for (const double side : {1.0, -1.0}) {
        n = cut(corners, n, [side](const Eye& p) { return 1 - side * p.x; });
        n = cut(corners, n, [side](const Eye& p) { return 1 - side * p.y; });
    }
    double area = 0;
    for (int k = 0; k < n && n >= 3; ++k) {
        const Eye &p = corners[k], &r = corners[(k + 1) % n];
        area += p.x * r.y - r.x * p.y;
    }
    return std::fabs(area) / 2 / 4;
}

static_assert(sizeof(TunnelEffect::Vertex) == 48, "the arrays are drawn with a stride of 48 bytes");

} // namespace

TunnelEffect::TunnelEffect() {
    rebuildOnDrawMode(*this);
    declareVariable<Core::StringVariable>(*this, "Texture", "texture", std::string(),
                                          kFlagA | kReinitializeOwner);
    declareVariable<Core::IntegerVariable>(*this, "Rows", "mesh resoltion", int32_t(64),
                                           kFlagA | kReinitializeOwner);
    declareVariable<Core::IntegerVariable>(*this, "Cols", "mesh resoltion", int32_t(64),
                                           kFlagA | kReinitializeOwner);
    declareVariable<Core::FloatVariable>(*this, "Length", "z-axis length", 100.0f,
                                         kFlagA | kReinitializeOwner);
    declareVariable<Core::Vector2Variable>(*this, "Position", "position", Math::Vector2(0, 0));
    declareVariable<Core::FloatVariable>(*this, "Z Position", "z-axis position", 0.0f);
    declareVariable<Core::FloatVariable>(*this, "Rotation", "y-axis rotation", 0.0f);
    declareVariable<Core::FloatVariable>(*this, "Speed", "speed", 1.0f);
    declareVariable<Core::FloatVariable>(*this, "Frequency X", "frequency", 4.0f);
    declareVariable<Core::FloatVariable>(*this, "Frequency Y", "frequency", 27.0f);
    declareVariable<Core::FloatVariable>(*this, "Linear Amplitude", "amplitude", 0.5f);
    declareVariable<Core::FloatVariable>(*this, "Linear Speed", "speed", 60.0f);
    declareVariable<Core::FloatVariable>(*this, "Circular Amplitude", "amplitude", 0.5f);
    declareVariable<Core::FloatVariable>(*this, "Circular Frequency", "frequency", 11.0f);
    declareVariable<Core::FloatVariable>(*this, "Circular Speed", "speed", 35.0f);
    const float params[6] = {0.1f, 0.4f, 0.5f, 0.6f, 0.0f, 0.0f};
    for (int k = 0; k < 6; ++k) {
        const std::string key = "Param " + std::to_string(k + 1);
        declareVariable<Core::FloatVariable>(*this, key.c_str(), "paramater", params[k], kReinitializeOwner);
    }
}

void TunnelEffect::initialize() {
    copyDrawMode();
    m_texture = findTexture(valueAt<Core::StringValue>(*this, "Texture", 0));
    if (!m_texture)
        return;
    const int32_t rows = valueAt<Core::IntegerValue>(*this, "Rows", 0);
    const int32_t cols = valueAt<Core::IntegerValue>(*this, "Cols", 0);
    m_length = valueAt<Core::FloatValue>(*this, "Length", 0);
    m_vertices = {};
    m_indices = {};
    m_charge.release();
    m_cells.release();
    // Within the cap every index fits in 32 bits and the sizes below in an int.
    const bool buildable =
        isBuildableGrid(rows, cols, kMaxVertices) &&
        takeBuild(m_cells, int64_t(rows) * cols, m_charge,
                  // The mesh, and the driver's copy of it drawn from client arrays.
                  2 * drawnCopyBytes(int64_t(rows) * cols, int64_t(sizeof(Vertex) + 4 * sizeof(uint32_t))),
                  "tunnel mesh");
    m_rows = buildable ? rows : 0;
    m_cols = buildable ? cols : 0;
    if (!buildable)
        return;
    m_vertices.reserve(size_t(rows) * size_t(cols));
    for (int32_t j = 0; j < rows; ++j) {
        const float v = float(j) / float(rows);
        for (int32_t i = 0; i < cols; ++i) {
            const float u = float(i) / float(cols);
            Vertex& vertex = m_vertices.emplace_back();
            vertex.position = {kRadius * std::cos(kTau * u), kRadius * std::sin(kTau * u), v * m_length};
            vertex.normal = {0, 1, 0};
            vertex.uv = {u, v + 0.5f};
            vertex.colour = {1, 1, 1, 1 - v};
        }
    }
    m_indices.reserve(size_t(rows - 1) * size_t(cols) * 4);
    const uint32_t c = uint32_t(cols);
    for (uint32_t k = 0; k + 1 < uint32_t(rows); ++k)
        for (uint32_t l = 0; l < c; ++l)
            for (uint32_t index :
                 {k * c + l, (k + 1) * c + l, (k + 1) * c + (l + 1) % c, k * c + (l + 1) % c})
                m_indices.push_back(index);
}

void TunnelEffect::deinitialize() {
    m_texture = nullptr;
    m_vertices.clear();
    m_indices.clear();
    m_rows = m_cols = 0;
}

int64_t TunnelEffect::frameCost(const Rend::Renderer* renderer) const {
    return int64_t(m_rows) * m_cols * kCellsPerFourVertices / 4 + cellsPerScreen(kScreenCellsPerPixel, renderer);
}

int64_t TunnelEffect::furtherFillCost(double screens, const Rend::Renderer* renderer) {
    return cellsOf(std::max(screens - 1, 0.0) * double(cellsPerScreen(kFurtherScreenCellsPerPixel, renderer)));
}

double TunnelEffect::coveredScreens(float t) {
    if (m_vertices.empty() || m_indices.empty())
        return 0;
    // The camera as onDraw sets it: the mesh turned about y, seen from
    // "Position" at "Z Position" down +z.
    const Math::Vector2 position = valueAt<Core::Vector2Value>(*this, "Position", t);
    const float z = valueAt<Core::FloatValue>(*this, "Z Position", t);
    const double angle = double(valueAt<Core::FloatValue>(*this, "Rotation", t)) * (kTau / 360.0);
    const double c = std::cos(angle), s = std::sin(angle);
    const double focal = 1.0 / std::tan(kFovY / 2 * (kTau / 360.0));
    const double farthest = double(m_length) * kFarScale;
    const auto eye = [&](const Math::Vector3& p) {
        const double x = double(p.x) * c + double(p.z) * s, depth = -double(p.x) * s + double(p.z) * c;
        return Eye{-(x - double(position.x)) * focal / kAspect, (double(p.y) - double(position.y)) * focal,
                   depth - double(z)};
    };
    double screens = 0;
    for (size_t q = 0; q + 3 < m_indices.size(); q += 4) {
        Eye corner[4];
        bool finite = true;
        for (int k = 0; k < 4; ++k) {
            corner[k] = eye(m_vertices[m_indices[q + size_t(k)]].position);
            finite = finite && std::isfinite(corner[k].x) && std::isfinite(corner[k].y) && std::isfinite(corner[k].w);
        }
        // A quad whose corners are not numbers makes the frame never fit.
        if (!finite)
            return std::numeric_limits<double>::infinity();
        // As the software renderer splits a quad: a folded quad's two
        // triangles cover other pixels split the other way.
        screens += triangleScreens(corner[0], corner[1], corner[3], farthest) +
                   triangleScreens(corner[1], corner[2], corner[3], farthest);
    }
    return screens;
}

void TunnelEffect::onUpdate(float t) {
    if (m_vertices.empty() || !m_share.granted(frameCost(Rend::Renderer::instance()), t))
        return;
    const float speed = valueAt<Core::FloatValue>(*this, "Speed", t);
    for (int k = 0; k < 6; ++k) {
        const float value = valueAt<Core::FloatValue>(*this, "Param " + std::to_string(k + 1), t);
        m_params[k] = k < 4 ? value * speed : value;
    }
    const float fx = valueAt<Core::FloatValue>(*this, "Frequency X", t);
    const float fy = valueAt<Core::FloatValue>(*this, "Frequency Y", t);
    const float la = valueAt<Core::FloatValue>(*this, "Linear Amplitude", t);
    const float ls = valueAt<Core::FloatValue>(*this, "Linear Speed", t);
    const float ca = valueAt<Core::FloatValue>(*this, "Circular Amplitude", t);
    const float cf = valueAt<Core::FloatValue>(*this, "Circular Frequency", t);
    const float cs = valueAt<Core::FloatValue>(*this, "Circular Speed", t);
    const float p1 = m_params[0], p2 = m_params[1], p3 = m_params[2], p4 = m_params[3];
    const float p5 = m_params[4], p6 = m_params[5];

    const float linear = t * ls, ax = fx * la, ay = fy * la;
    const float turn = std::cos(t / 8.0f);
    const size_t cols = size_t(m_cols);
    for (int32_t i = 0; i < m_cols; ++i) {
        const float u = float(i) / float(m_cols);
        const float theta = kTau * (p3 + u);
        const float s = std::sin(theta);
        const float sigma = std::sin(kTau * u * fx);
        float twist = kTau * turn * turn;
        for (int32_t j = 0; j < m_rows; ++j) {
            const float v = float(j) / float(m_rows);
            const float b = p4 + v;
            const float rho = std::sqrt(s * s + b * b);
            const float phase = rho * cf + t * cs;
            const float d =
                la * (std::sin(sigma + linear + p1) + std::sin(v * fy + linear + p2)) + ca * std::sin(phase);
            // At rho 0 the circular wave has no direction: its slope counts as 0
            // there, which keeps the normal finite.
            const float circular = cf * ca * std::cos(phase);
            const float dx = ax * std::cos(sigma + linear + p1) + (rho != 0.0f ? circular * s / rho : 0.0f);
            const float dy = ay * std::cos(v * fy + linear + p2) + (rho != 0.0f ? circular * b / rho : 0.0f);
            const float alpha = theta + twist;
            const float cosAlpha = std::cos(alpha), sinAlpha = std::sin(alpha);
            Vertex& vertex = m_vertices[size_t(j) * cols + size_t(i)];
            vertex.position.x = (kRadius - 2 * d) * cosAlpha;
            vertex.position.y = (kRadius - 2 * d) * sinAlpha;
            Math::Vector3 n(-0.2f * dx, -0.2f * dy, 1);
            n.normalize();
            vertex.normal = {n.x * cosAlpha + n.y * sinAlpha, -n.x * sinAlpha + n.y * cosAlpha, n.z};
            vertex.uv = {u + p5, v + 0.5f + p6};
            twist += 2 * kTau / float(m_rows);
        }
    }
}

void TunnelEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!renderer || !m_texture || m_vertices.empty() || m_indices.empty())
        return;
    if (!grantedToDraw(m_share, frameCost(renderer), t) ||
        !grantedToDraw(m_fillShare, furtherFillCost(coveredScreens(t), renderer), t))
        return;
    const Math::Vector2 position = valueAt<Core::Vector2Value>(*this, "Position", t);
    const float z = valueAt<Core::FloatValue>(*this, "Z Position", t);
    const float angle = valueAt<Core::FloatValue>(*this, "Rotation", t);
    const int32_t mode = getDrawMode();

    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    if (mode != kAdditive) {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    }
    glDepthFunc(GL_LEQUAL);

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPerspective(kFovY, kAspect, kNear, double(m_length) * kFarScale);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    gluLookAt(position.x, position.y, z, position.x, position.y, double(z + 1.0f), 0, 1, 0);
    glRotatef(angle, 0, 1, 0);

    {
        const UnboundBuffers unbound;
        const Vertex* first = m_vertices.data();
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &first->position);
        glNormalPointer(GL_FLOAT, sizeof(Vertex), &first->normal);
        if (glClientActiveTexture)
            glClientActiveTexture(GL_TEXTURE0);
        glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &first->uv);
        glColorPointer(4, GL_FLOAT, sizeof(Vertex), &first->colour);
        for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY})
            glEnableClientState(array);

        beginDrawMode(mode);
        renderer->bindTexture(0, m_texture);
        Rend::DriverQueue::drawElements(GL_QUADS, GLsizei(m_indices.size()), GL_UNSIGNED_INT, m_indices.data());
        renderer->unbindTexture(0, m_texture);
        endDrawMode(mode);

        for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY})
            glDisableClientState(array);
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // Lighting and the depth test come back; the depth mask and function stay.
    glPopAttrib();
}

} // namespace EFX
