#include "render/FillMeter.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "core/DrawWork.h"
#include "render/GLError.h"
#include "scene/Mesh.h"

namespace Rend {

FillMeter::FillMeter() {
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
            m_clip[r * 4 + c] = sum;
        }
    m_width = std::max(viewport[2], 0);
    m_height = std::max(viewport[3], 0);
}

FillMeter::FillMeter(const SG::Mesh& mesh) : FillMeter(mesh.getCoverage()) {}

FillMeter::FillMeter(const FillShape& shape) : FillMeter() {
    m_low = shape.low;
    m_high = shape.high;
    // A surface fills its bounds' section about once; a mesh whose triangles
    // lie on each other fills it that many times over.
    m_overlap = std::max(shape.overlap, 1.0);
}

int64_t FillMeter::units(const Math::Matrix4& model) const {
    // A point or a line fills nothing, wherever it lies.
    if ((m_low.x == m_high.x) + (m_low.y == m_high.y) + (m_low.z == m_high.z) > 1)
        return 0;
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
        corners[i] =
            Math::Vector3(i & 1 ? m_high.x : m_low.x, i & 2 ? m_high.y : m_low.y, i & 4 ? m_high.z : m_low.z);
    return fill(c, corners, 8);
}

int64_t FillMeter::shapeUnits(const Math::Vector3* corners, int count) const {
    return fill(m_clip, corners, count);
}

int64_t FillMeter::fill(const double c[16], const Math::Vector3* points, int count) const {
    double x0 = 1.0, x1 = -1.0, y0 = 1.0, y1 = -1.0;
    int behind = 0;
    for (int i = 0; i < count; ++i) {
        const double v[3] = {points[i].x, points[i].y, points[i].z};
        double clip[4];
        for (int r = 0; r < 4; ++r)
            clip[r] = c[r * 4] * v[0] + c[r * 4 + 1] * v[1] + c[r * 4 + 2] * v[2] + c[r * 4 + 3];
        if (!std::isfinite(clip[0]) || !std::isfinite(clip[1]) || !std::isfinite(clip[3]))
            return 0;
        // A corner at or behind the eye has no place on screen: the shape
        // reaching behind may cover all of it.
        if (clip[3] <= 1e-6) {
            ++behind;
            continue;
        }
        x0 = std::min(x0, clip[0] / clip[3]);
        x1 = std::max(x1, clip[0] / clip[3]);
        y0 = std::min(y0, clip[1] / clip[3]);
        y1 = std::max(y1, clip[1] / clip[3]);
    }
    double pixels = 0.0;
    if (behind == count)
        return 0;
    if (behind > 0) {
        pixels = m_width * m_height;
    } else {
        const double w = std::clamp(x1, -1.0, 1.0) - std::clamp(x0, -1.0, 1.0);
        const double h = std::clamp(y1, -1.0, 1.0) - std::clamp(y0, -1.0, 1.0);
        pixels = std::max(w, 0.0) * std::max(h, 0.0) * 0.25 * m_width * m_height;
    }
    const double units = m_overlap * pixels / double(Core::kFillPixelsPerUnit);
    // Far past any budget is as much as the budget.
    return units < 1e15 ? int64_t(units) : int64_t(1e15);
}

} // namespace Rend
