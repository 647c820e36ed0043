/*
 * Draws a texture through a grid whose points stay put on screen while their texture coordinates
 * jump at random. Building sets the coordinates to their rest places, updating rewrites them in
 * place when a jump is due, and drawing reads them as they stand. All three share one row-by-row
 * point order and the built row and column counts. An empty coordinate vector is the mark of
 * having no grid, so updating and drawing check it before using the counts.
 */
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
#include "render/DriverQueue.h"
#include "render/Renderer.h"

namespace EFX {

namespace {

// Where point (r, c) of a grid of rows x cols cells rests; its texture
// coordinate starts there.
Math::Vector2 restPlace(int32_t r, int32_t c, int32_t rows, int32_t cols) {
    return {float(c) / float(cols), float(r) / float(rows)};
}

} // namespace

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
    // Emptied first, so that either early return below leaves no grid, even though the row and
    // column counts already hold the new values.
    m_textureCoordinates = {};
    m_charge.release();
    m_cells.release();
    // Also keeps the divisions by rows and columns elsewhere away from zero.
    if (!isBuildableGrid(m_rows, m_cols))
        return;
    // Points outnumber cells by one each way: 32 rows and 24 columns make 768 cells but 33 x 25 =
    // 825 points.
    const size_t count = size_t(m_rows + 1) * size_t(m_cols + 1);
    // The texture coordinates, and the driver's copy of each cell drawn as four
    // corners of a texture coordinate and a position. The positions are the
    // rest places, worked out as they are drawn: keeping them would take a
    // tenth more, which left no room for a second grid at the cap.
    const int64_t drawn = drawnCopyBytes(4 * int64_t(m_rows) * m_cols, 4 * int64_t(sizeof(float)));
    if (!takeBuild(m_cells, int64_t(count), m_charge, int64_t(count) * int64_t(sizeof(Math::Vector2)) + drawn,
                   "distort grid"))
        return;
    m_textureCoordinates = restPlaces();
}

std::vector<Math::Vector2> DistortEffect::getPositions() const {
    return m_textureCoordinates.empty() ? std::vector<Math::Vector2>() : restPlaces();
}

std::vector<Math::Vector2> DistortEffect::restPlaces() const {
    std::vector<Math::Vector2> places;
    places.reserve(size_t(m_rows + 1) * size_t(m_cols + 1));
    for (int32_t r = 0; r <= m_rows; ++r)
        for (int32_t c = 0; c <= m_cols; ++c)
            places.push_back(restPlace(r, c, m_rows, m_cols));
    return places;
}

void DistortEffect::onUpdate(float t) {
    if (!m_texture || m_textureCoordinates.empty() ||
        !m_share.granted(frameCost(Rend::Renderer::instance()), t))
        return;
    const float frequency = valueAt<Core::FloatValue>(*this, "Frequency", t);
    const float distort = valueAt<Core::FloatValue>(*this, "Distort", t);
    // A frequency of 10 gives 0.1: after a jump at 2.0, time 2.05 holds still and 2.15 jumps.
    const float period = frequency == 0.0f ? 9999.0f : 1.0f / frequency;
    // Written negated so that a time that is not a number returns here; stored as the last jump,
    // it would block every later one.
    if (!(std::fabs(t - m_lastJumpTime) > period))
        return;
    // One random strength for the whole grid, then two draws for each point. With a distortion of
    // 0.2 and a draw of 0.5, offsets lie within 0.05 either way.
    const float amount = Math::randomFloat() * distort;
    m_lastJumpTime = t;
    const float h = amount * 0.5f;
    Math::Vector2* point = m_textureCoordinates.data();
    for (int32_t r = 0; r <= m_rows; ++r)
        for (int32_t c = 0; c <= m_cols; ++c, ++point) {
            // Added to the rest place, not to the current coordinate, so jumps don't pile up.
            point->x = Math::lerp(-h, h, Math::randomFloat()) + float(c) / float(m_cols);
            point->y = Math::lerp(-h, h, Math::randomFloat()) + float(r) / float(m_rows);
        }
}

int64_t DistortEffect::frameCost(const Rend::Renderer* renderer) const {
    return gridFrameCells(m_rows, m_cols, drawModePasses(), renderer);
}

void DistortEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!m_texture || m_textureCoordinates.empty() || !grantedToDraw(m_share, frameCost(renderer), t))
        return;
    const Math::Vector4 color = valueAt<Core::Vector4Value>(*this, "Color", t);
    UnitSquareFrame frame;
    // Displaced coordinates can leave 0 to 1 at the borders; repeating makes -0.05 sample as 0.95.
    frame.wrap = GL_REPEAT;
    drawInUnitSquare(renderer, *this, m_texture, frame, [&] {
        glColor4f(color.x, color.y, color.z, color.w);
        drawGrid();
    });
}

void DistortEffect::drawGrid() const {
    // After a refused build the counts may be positive with no points behind them, and the
    // indexing below would run past the vector.
    if (m_textureCoordinates.empty())
        return;
    const size_t stride = size_t(m_cols) + 1;
    Rend::DriverQueue::gridQuads(m_rows, m_cols, [&](int64_t row, int64_t column) {
        const int32_t r = int32_t(row), c = int32_t(column);
        // With 24 columns, cell (1, 2) has its top left at 1 x 25 + 2 = 27 and its other corners
        // at 52, 53 and 28.
        const size_t top = size_t(r) * stride + size_t(c);
        // Top left, bottom left, bottom right, top right.
        const struct {
            size_t point;
            int32_t r, c;
        } corners[4] = {{top, r, c}, {top + stride, r + 1, c}, {top + stride + 1, r + 1, c + 1}, {top + 1, r, c + 1}};
        for (const auto& corner : corners) {
            const Math::Vector2 place = restPlace(corner.r, corner.c, m_rows, m_cols);
            glTexCoord2f(m_textureCoordinates[corner.point].x, m_textureCoordinates[corner.point].y);
            glVertex2f(place.x, place.y);
        }
    });
}

} // namespace EFX
