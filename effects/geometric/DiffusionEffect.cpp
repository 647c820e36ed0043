/*
 * Draws a texture over the unit square through a square grid whose texture coordinates are bent by
 * the formula that "Type" selects. initialize sizes and charges the grid; onDraw, once granted its
 * cells, has computeField fill it and drawGrid send it, in that order. The vertices stay at their
 * regular places and only the texture coordinates move. computeField starts from the rest places
 * each time, so no distortion builds up from frame to frame. The row index i runs along x and u,
 * the column index j along y and v.
 */
#include "effects/geometric/DiffusionEffect.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Value.h"
#include "core/Variable.h"
#include "effects/Parameters.h"
#include "effects/geometric/FrameCost.h"
#include "effects/geometric/UnitSquareFrame.h"
#include "render/DriverQueue.h"

namespace EFX {

namespace {

constexpr float kPi = 3.1415927f;

// The fields, by their "Type" value.
enum Field {
    kNone,
    kTopLeft,
    kTowardsCenter,
    kRoundBottomRight,
    kCircleCenter,
    kSpiralCenter,
    kTrumpetCenter,
    kOutFromCenter,
    kWobblySinus,
    kWildZ1,
    kWildZ2
};

// Indexed by the Field values, so both lists must keep the same order and length; the constructor
// walks them from kNone to kWildZ2.
const char* const kFieldNames[] = {"(none)",        "top left",      "towards center", "round bottom right",
                                   "circle center", "spiral center", "trumpet center", "out from center",
                                   "wobbly sinus",  "wild z 1",      "wild z 2"};

// (x, y) turned by the angles a (for x's own part) and b (for the cross part).
Math::Vector2 turn(float x, float y, float cosA, float sinB) {
    // A true rotation only when a equals b. With cosA = 1 and sinB = 0.5, (1, 0) becomes (1, 0.5),
    // which is longer, so unequal angles also stretch.
    return Math::Vector2(cosA * x - sinB * y, sinB * x + cosA * y);
}

} // namespace

DiffusionEffect::DiffusionEffect() {
    rebuildOnDrawMode(*this);
    declareVariable<Core::IntegerVariable>(*this, "Resolution", "mesh resolution", int32_t(16),
                                           kFlagA | kReinitializeOwner);
    Core::Ref<Core::EnumVariable> type(new Core::EnumVariable);
    for (int32_t value = kNone; value <= kWildZ2; ++value)
        type->addEntry(kFieldNames[value], value);
    add("Type", type, "diffusion type");
    type->setValue(std::string(kFieldNames[kNone]));
    declareVariable<Core::Vector4Variable>(*this, "Color", "rgba color", Math::Vector4(1, 1, 1, 1));
    declareVariable<Core::Vector2Variable>(*this, "Scale", "scaling factors", Math::Vector2(1, 1));
    declareVariable<Core::StringVariable>(*this, "Texture", "texture", std::string(),
                                          kFlagA | kReinitializeOwner);
}

void DiffusionEffect::initialize() {
    copyDrawMode();
    m_texture = findTexture(valueAt<Core::StringValue>(*this, "Texture", 0));
    // Only the upper end is limited here; zero and negative values pass through and are turned
    // away before the grid is taken.
    m_resolution = std::min(valueAt<Core::IntegerValue>(*this, "Resolution", 0), kMaxResolution);
    // The earlier grid goes whatever its size; the new one has the new size.
    releaseGrid();
    // Points per side, one more than cells: resolution 16 has 17 x 17 = 289 points for 256 cells.
    const int64_t side = int64_t(m_resolution) + 1;
    // Each cell is drawn as four corners of a texture coordinate and a position.
    const int64_t cells = int64_t(std::max(m_resolution, 0)) * std::max(m_resolution, 0);
    const int64_t drawn = drawnCopyBytes(4 * cells, 4 * int64_t(sizeof(float)));
    // The resolution is tested first, so a size below 1 asks for no share. If the share is
    // refused, the grid stays empty and onDraw returns early.
    if (m_resolution >= 1 &&
        takeBuild(m_cells, side * side, m_charge, side * side * int64_t(sizeof(Math::Vector2)) + drawn, "diffusion grid")) {
        m_gridResolution = m_resolution;
        m_grid.assign(size_t(m_resolution + 1) * size_t(m_resolution + 1), Math::Vector2());
    }
}

void DiffusionEffect::deinitialize() {
    releaseGrid();
}

void DiffusionEffect::releaseGrid() {
    // Grid, size and both charges are dropped together, since m_gridResolution must describe
    // m_grid whenever it is not empty.
    m_grid = {};
    m_gridResolution = 0;
    m_charge.release();
    m_cells.release();
}

void DiffusionEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!m_texture || m_resolution < 1 || m_grid.empty())
        return;
    // Asked before computeField, so a frame that is refused does not pay for the field either.
    if (!grantedToDraw(m_share,
                       gridFrameCells(m_gridResolution, m_gridResolution, drawModePasses(), renderer), t))
        return;
    const Math::Vector4 color = valueAt<Core::Vector4Value>(*this, "Color", t);
    computeField(t);
    UnitSquareFrame frame;
    // The fields push coordinates outside 0 to 1, where the texture repeats.
    frame.wrap = GL_REPEAT;
    frame.culling = UnitSquareFrame::kNoCulling;
    drawInUnitSquare(renderer, *this, m_texture, frame, [&] {
        glColor4f(color.x, color.y, color.z, color.w);
        drawGrid();
    });
}

void DiffusionEffect::computeField(float t) {
    if (m_grid.empty())
        return;
    const int32_t type = valueAt<Core::IntegerValue>(*this, "Type", t);
    const Math::Vector2 scale = valueAt<Core::Vector2Value>(*this, "Scale", t);
    const float sx = scale.x, sy = scale.y;
    // The size the grid was allocated with, which keeps the point pointer below inside m_grid.
    const int32_t n = m_gridResolution;
    // h is rounded down while c is the exact middle: resolution 5 gives h = 2 and c = 2.5, so
    // fields using di and dj are slightly off centre on odd grids.
    const int32_t h = n / 2;
    const float fn = float(n);
    const float c = fn / 2.0f;
    // Shared by the trumpet and the outward field.
    const float trumpetK = fn * kPi / 1.1170107f;
    // Whole numbers throughout, so in 64 bits nothing can overflow.
    const float q = float(2 * int64_t(n) * int64_t(n));
    // The wobble's amplitude shrinks as the grid gets finer: 0.03225 at resolution 16, half of
    // that at 32.
    const float w = (16.0f / fn) * 0.03225f;
    // h pi / (pi / 4): 0 at resolution 1, where the circle field turns by its
    // constant angle alone rather than dividing by zero.
    const float circleK = float(h) * kPi / 0.7853982f;

    Math::Vector2* point = m_grid.data();
    for (int32_t i = 0; i <= n; ++i)
        for (int32_t j = 0; j <= n; ++j, ++point) {
            float u = float(i) / fn, v = float(j) / fn;
            const int32_t di = i - h, dj = j - h;
            const auto distance = [&] { return std::sqrt(float(int64_t(di) * di + int64_t(dj) * dj)); };
            // Centred fields work on (x, y) about the middle.
            float x = u - 0.5f, y = v - 0.5f;
            // Chooses which pair is stored at the end: (x, y) moved back by 0.5, or (u, v). A case
            // that changes u and v directly has to clear it.
            bool centred = true;
            switch (type) {
            case kTopLeft:
                u += 0.01f * sx;
                v += 0.01f * sy;
                centred = false;
                break;
            case kTowardsCenter:
                // The push grows with the distance from the middle in cells: at resolution 16 and
                // scale 1, row 0 moves by 0.001 * -8 = -0.008.
                u += 0.001f * (float(i) - c) * sx;
                v += 0.001f * (float(j) - c) * sy;
                centred = false;
                break;
            case kRoundBottomRight: {
                // The factor is 1 where i + j = n and falls to cos(0.32 pi), about 0.54, at the
                // corner i = j = n. It multiplies u itself, so the point at the origin stays put.
                const float nu = u * sx * std::cos(kPi * float(i + j - n) / (fn / 0.32f));
                const float nv = v * sy * std::cos(kPi * float(i - j) / (fn / 0.16f));
                u = nu;
                v = nv;
                centred = false;
                break;
            }
            case kCircleCenter: {
                u += 0.003f * (float(i) - c);
                v += 0.003f * (float(j) - c);
                // Taken again because u and v have just been pushed outward; the earlier x and y
                // lack that push.
                x = u - 0.5f;
                y = v - 0.5f;
                // At resolution 16 circleK is 32, so the angle runs from pi/32 - pi/4 in the first
                // row to pi/32 + pi/4 in the last.
                const float alpha = kPi / 32.0f + (circleK == 0.0f ? 0.0f : kPi * float(di) / circleK);
                const float beta = kPi / 32.0f + (circleK == 0.0f ? 0.0f : kPi * float(dj) / circleK);
                const Math::Vector2 r = turn(x, y, std::cos(alpha), std::sin(beta));
                x = sx * r.x;
                y = sy * r.y;
                break;
            }
            case kSpiralCenter: {
                const float d = distance();
                // The angle grows with the distance from the middle, where it is 0 and the point
                // stays still.
                const float alpha = sx * d * kPi / 64.0f, beta = sy * d * kPi / 64.0f;
                const Math::Vector2 r = turn(x, y, std::cos(alpha), std::sin(beta));
                x = r.x;
                y = r.y;
                break;
            }
            case kTrumpetCenter: {
                const float a = std::cos(kPi * float(i + j - n) / trumpetK);
                const float b = std::cos(kPi * float(dj) / trumpetK);
                x = x * sx * a;
                // The cube sharpens the fall towards the edges: at resolution 16 the last column
                // has b of about 0.85 and a factor of about 0.61.
                y = y * sy * (b * b * b);
                break;
            }
            case kOutFromCenter:
                // The scale sits inside the cosine, so 0 leaves the points at rest, whereas in the
                // trumpet field it collapses them onto the middle.
                x = x * std::cos(sx * kPi * float(di) / trumpetK);
                y = y * std::cos(sy * kPi * float(dj) / trumpetK);
                break;
            case kWobblySinus: {
                const float gamma = distance() * kPi / q;
                const float cg = std::cos(gamma), sg = std::sin(gamma);
                // Both cross terms are added, so this mixes x and y symmetrically and is not a
                // rotation.
                const float nx = cg * x + sg * y, ny = sg * x + cg * y;
                x = nx + sx * w * std::cos(float(dj));
                y = ny + sy * w * std::cos(float(di));
                break;
            }
            case kWildZ1:
            case kWildZ2: {
                // The two wild fields differ only in swapping row and column here. The angles are
                // whole radians, so neighbouring points get very different offsets.
                const float a = std::cos(float(type == kWildZ1 ? dj : di));
                const float b = std::sin(float(type == kWildZ1 ? di : dj));
                const float nx = x + sx * (a * x + b * y), ny = y + sy * (b * x + a * y);
                x = nx;
                y = ny;
                break;
            }
            default: // "(none)" and values no entry has
                centred = false;
                break;
            }
            *point = centred ? Math::Vector2(x + 0.5f, y + 0.5f) : Math::Vector2(u, v);
        }
}

void DiffusionEffect::drawGrid() const {
    const int32_t n = m_gridResolution;
    if (m_grid.empty() || n < 1)
        return;
    const float fn = float(n);
    Rend::DriverQueue::gridQuads(n, n, [&](int64_t row, int64_t column) {
        const int32_t i = int32_t(row), j = int32_t(column);
        // The corners go round the cell, as a quad needs; in crossed order it would fold over
        // itself.
        const int32_t corners[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
        for (const auto& corner : corners) {
            const Math::Vector2& uv = gridPoint(corner[0], corner[1]);
            glTexCoord2f(uv.x, uv.y);
            // Neighbouring cells compute a shared corner by the same division, so their edges meet
            // exactly.
            glVertex2f(float(corner[0]) / fn, float(corner[1]) / fn);
        }
    });
}

} // namespace EFX
