#include "effects/geometric/DistortEffect.h"

#include <GL/glew.h>

#include <cmath>
#include <string>

#include "core/Value.h"
#include "core/Variable.h"
#include "effects/Parameters.h"
#include "effects/geometric/FrameCost.h"
#include "effects/geometric/GridLimits.h"
#include "effects/geometric/UnitSquareFrame.h"
#include "math/Random.h"

namespace EFX {

DistortEffect::DistortEffect() {
    rebuildOnDrawMode(*this);
    declareVariable<Core::IntegerVariable>(*this, "Rows", "mesh resolution", int32_t(32),
                                           kFlagA | kReinitializeOwner);
    declareVariable<Core::IntegerVariable>(*this, "Cols", "mesh resolution", int32_t(24),
                                           kFlagA | kReinitializeOwner);
    declareVariable<Core::Vector4Variable>(*this, "Color", "RGBA Color", Math::Vector4(1, 1, 1, 1));
    declareVariable<Core::StringVariable>(*this, "Texture", "texture", std::string(),
                                          kFlagA | kReinitializeOwner);
    declareVariable<Core::FloatVariable>(*this, "Distort", "distortion", 0.0f, kReinitializeOwner);
    declareVariable<Core::FloatVariable>(*this, "Frequency", "frequency", 10.0f, kReinitializeOwner);
}

void DistortEffect::initialize() {
    copyDrawMode();
    m_rows = valueAt<Core::IntegerValue>(*this, "Rows", 0);
    m_cols = valueAt<Core::IntegerValue>(*this, "Cols", 0);
    m_texture = findTexture(valueAt<Core::StringValue>(*this, "Texture", 0));
    m_positions = {};
    m_textureCoordinates = {};
    m_charge.release();
    m_cells.release();
    if (!isBuildableGrid(m_rows, m_cols))
        return;
    const size_t count = size_t(m_rows + 1) * size_t(m_cols + 1);
    // Positions and texture coordinates, and the driver's copy of each cell
    // drawn as four corners of both.
    const int64_t drawn = drawnCopyBytes(4 * int64_t(m_rows) * m_cols, 4 * int64_t(sizeof(float)));
    if (!takeBuild(m_cells, int64_t(count), m_charge, 2 * int64_t(count) * int64_t(sizeof(Math::Vector2)) + drawn,
                   "distort grid"))
        return;
    m_positions.reserve(count);
    for (int32_t r = 0; r <= m_rows; ++r)
        for (int32_t c = 0; c <= m_cols; ++c)
            m_positions.emplace_back(float(c) / float(m_cols), float(r) / float(m_rows));
    m_textureCoordinates = m_positions;
}

void DistortEffect::onUpdate(float t) {
    if (!m_texture || m_positions.empty() || !m_share.granted(int64_t(m_rows) * m_cols, t))
        return;
    const float frequency = valueAt<Core::FloatValue>(*this, "Frequency", t);
    const float distort = valueAt<Core::FloatValue>(*this, "Distort", t);
    const float period = frequency == 0.0f ? 9999.0f : 1.0f / frequency;
    if (!(std::fabs(t - m_lastJumpTime) > period))
        return;
    const float amount = Math::randomFloat() * distort;
    m_lastJumpTime = t;
    const float h = amount * 0.5f;
    Math::Vector2* point = m_textureCoordinates.data();
    for (int32_t r = 0; r <= m_rows; ++r)
        for (int32_t c = 0; c <= m_cols; ++c, ++point) {
            point->x = Math::lerp(-h, h, Math::randomFloat()) + float(c) / float(m_cols);
            point->y = Math::lerp(-h, h, Math::randomFloat()) + float(r) / float(m_rows);
        }
}

void DistortEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!m_texture || m_positions.empty() || !m_share.granted(int64_t(m_rows) * m_cols, t))
        return;
    const Math::Vector4 color = valueAt<Core::Vector4Value>(*this, "Color", t);
    UnitSquareFrame frame;
    frame.wrap = GL_REPEAT;
    drawInUnitSquare(renderer, *this, m_texture, frame, [&] {
        glColor4f(color.x, color.y, color.z, color.w);
        drawGrid();
    });
}

void DistortEffect::drawGrid() const {
    if (m_positions.empty())
        return;
    const size_t stride = size_t(m_cols) + 1;
    glBegin(GL_QUADS);
    for (int32_t r = 0; r < m_rows; ++r)
        for (int32_t c = 0; c < m_cols; ++c) {
            const size_t top = size_t(r) * stride + size_t(c);
            for (size_t k : {top, top + stride, top + stride + 1, top + 1}) {
                glTexCoord2f(m_textureCoordinates[k].x, m_textureCoordinates[k].y);
                glVertex2f(m_positions[k].x, m_positions[k].y);
            }
        }
    glEnd();
}

} // namespace EFX
