#include "effects/geometric/DeformerEffect.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Convert.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "effects/Parameters.h"
#include "effects/geometric/FillBudget.h"
#include "effects/geometric/FrameCost.h"
#include "effects/geometric/GridLimits.h"
#include "effects/geometric/UnitSquareFrame.h"
#include "math/Random.h"
#include "render/DriverQueue.h"
#include "render/Renderer.h"

namespace EFX {

namespace {

constexpr float kTau = 6.2831855f;
// What adding a stroke point to the grid costs a frame, in cells, over the
// grid's cells: little while the grid stays in the processor's caches, more
// once the strokes scatter their points over a grid of megabytes; and each
// stroke besides, its offsets apart from the others'. The rate/shape/deformer
// rows (live strokes: 4096 of 31 x 31 points on grids of 128 and 256 a side,
// 3840 of 33 x 33 on 32 x 32, 4096 of 31 x 16 on the cap, 512 x 1024; 65536
// of 16 points on 8 x 8 and of 4 on 1 x 1), each less the same grid without
// strokes, found 0.0015 to 0.004 of a cell a point up to grids of 256 a side,
// and 0.03 to 0.13 a stroke; on the cap 0 to 0.12 a point (the difference of
// two rows that each vary by a fifth). Charged a 16th of a cell a point
// everywhere, grids of 8 to 256 a side with their strokes were charged 2.4 to
// 13 times their cost. The grid itself is charged as the distort effect's
// (gridFrameCells): grids of 128 a side took 0.13 to 0.18 of the reference,
// the distort's 0.14 to 0.20, its reset at every update and all.
constexpr CostPoint kStrokePointCost[] = {{65536, 1.0 / 192}, {524288, 1.0 / 16}};
constexpr double kStrokeCells = 1.0 / 8;

const char* const kOperatorNames[] = {"nothing", "twirl",      "expand", "trumpet",
                                      "reflect", "center out", "wave"};

} // namespace

DeformerEffect::DeformerEffect() {
    rebuildOnDrawMode(*this);
    declareVariable<Core::StringVariable>(*this, "Texture", "texture", std::string(),
                                          kFlagA | kReinitializeOwner);
    declareVariable<Core::Vector4Variable>(*this, "Color", "RGBA Color", Math::Vector4(1, 1, 1, 1));
    declareVariable<Core::Vector2Variable>(*this, "Position", "position", Math::Vector2(0.5f, 0.5f),
                                           kReinitializeOwner);
    declareVariable<Core::FloatVariable>(*this, "Pressure", "pressure (per second)", 1.0f,
                                         kReinitializeOwner);
    declareVariable<Core::FloatVariable>(*this, "Duration", "duration (in seconds)", -1.0f,
                                         kReinitializeOwner);
    declareVariable<Core::FloatVariable>(*this, "Randomness", "Randomness", 0.0f,
                                         kFlagA | kReinitializeOwner);
    declareVariable<Core::FloatVariable>(*this, "Radius", "radius", 1.0f, kReinitializeOwner);
    declareVariable<Core::FloatVariable>(*this, "Segments", "segments (per second)", 16.0f,
                                         kFlagA | kReinitializeOwner);
    declareVariable<Core::IntegerVariable>(*this, "Rows", "mesh resolution", int32_t(24),
                                           kFlagA | kReinitializeOwner);
    declareVariable<Core::IntegerVariable>(*this, "Cols", "mesh resolution", int32_t(32),
                                           kFlagA | kReinitializeOwner);
    Core::Ref<Core::EnumVariable> op(new Core::EnumVariable);
    for (int32_t value = kNothing; value <= kWave; ++value)
        op->addEntry(kOperatorNames[value], value);
    add("Operator", op, "deformer operation");
    op->setValue(std::string(kOperatorNames[kNothing]));
}

Math::Vector2 DeformerEffect::transform(int32_t op, const Math::Vector2& o, float d, float r, int32_t w,
                                        int32_t v, int32_t width, int32_t height, const Math::Vector2& g) {
    switch (op) {
    case kTwirl: {
        const float a = kTau * d;
        const float ca = std::cos(a), sa = std::sin(a);
        return Math::Vector2(o.x * ca + o.y * sa, -o.x * sa + o.y * ca);
    }
    case kExpand:
        return o;
    case kTrumpet: {
        const float cy = std::cos(o.y * float(v - height / 2) * kTau * d);
        return Math::Vector2(o.x * std::sin(o.x * float(w - width / 2) * kTau * d), o.y * (cy * cy * cy));
    }
    case kReflect:
        return Math::Vector2(o.y, o.x);
    case kCenterOut: {
        const float f = d / r;
        return Math::Vector2(o.x * std::cos(o.x * float(w - width / 2) * kTau * f),
                             o.y * std::sin(o.y * float(v - height / 2) * kTau * f));
    }
    case kWave: {
        const float ca = std::cos((o.x + g.x) * kTau), sb = std::sin((o.y + g.y) * kTau);
        return Math::Vector2(o.x * ca + o.y * sb, o.x * sb + o.y * ca);
    }
    default: // "nothing" and values no entry has
        return Math::Vector2();
    }
}

void DeformerEffect::initialize() {
    m_texture = findTexture(valueAt<Core::StringValue>(*this, "Texture", 0));
    copyDrawMode();
    m_rows = valueAt<Core::IntegerValue>(*this, "Rows", 0);
    m_cols = valueAt<Core::IntegerValue>(*this, "Cols", 0);
    const float segments = valueAt<Core::FloatValue>(*this, "Segments", 0);
    const float randomness = valueAt<Core::FloatValue>(*this, "Randomness", 0);
    dropBuild();
    m_built = true;
    // Without cells the rest places would divide by zero, and a negative size
    // would ask for a huge grid.
    if (!isBuildableGrid(m_rows, m_cols, kMaxCells))
        return;
    // The grid, and the driver's copy of its cells drawn as four corners of a
    // texture coordinate and a position.
    const int64_t gridBytes = (int64_t(m_rows) + 1) * (int64_t(m_cols) + 1) * int64_t(sizeof(Math::Vector2)) +
                              drawnCopyBytes(4 * int64_t(m_rows) * m_cols, 4 * int64_t(sizeof(float)));
    if (!takeBuild(m_cells, (int64_t(m_rows) + 1) * (int64_t(m_cols) + 1), m_charge, gridBytes, "deformer grid"))
        return;
    m_grid.reserve(size_t(m_rows + 1) * size_t(m_cols + 1));
    for (int32_t i = 0; i <= m_rows; ++i)
        for (int32_t j = 0; j <= m_cols; ++j)
            m_grid.emplace_back(float(j) / float(m_cols), float(i) / float(m_rows));

    const float begin = getInterval().getBegin();
    const float length = getInterval().getEnd() - begin;
    const int32_t n = Core::saturateToInt(length * segments);
    // A reversed interval or negative "Segments" gives a negative count.
    if (n < 1 || n > kMaxStrokes)
        return;

    // First every stroke's samples and rectangle (the random draws in stroke
    // order), so that the points they cover together are known before any
    // offset is allocated.
    struct Plan {
        Stroke stroke;
        float radius, pressure;
        int32_t op;
        Math::Vector2 centre;
    };
    // The plans are let go once the strokes are made from them.
    if (!m_charge.take(gridBytes + int64_t(n) * int64_t(sizeof(Plan) + sizeof(Stroke)), "deformer strokes")) {
        dropBuild();
        return;
    }
    std::vector<Plan> plans(static_cast<size_t>(n));
    int64_t points = 0;
    for (int32_t k = 0; k < n; ++k) {
        Plan& plan = plans[size_t(k)];
        Stroke& s = plan.stroke;
        s.time = begin + length * float(k) / float(n);
        const float radius = valueAt<Core::FloatValue>(*this, "Radius", s.time);
        // Also for a radius that is not a number.
        plan.radius = radius > 0.001f ? radius : 0.001f;
        plan.pressure = valueAt<Core::FloatValue>(*this, "Pressure", s.time);
        s.duration = valueAt<Core::FloatValue>(*this, "Duration", s.time);
        if (s.duration < 0.001f)
            s.duration = s.time - length;
        s.duration += Math::lerp(-1.0f, 1.0f, Math::randomFloat()) * randomness;
        plan.op = valueAt<Core::IntegerValue>(*this, "Operator", s.time);
        plan.centre = valueAt<Core::Vector2Value>(*this, "Position", s.time);

        const Math::Vector2& c = plan.centre;
        const float r = plan.radius;
        const auto cell = [](float v, int32_t cells) {
            return std::clamp(Core::saturateToInt(v * float(cells)), int32_t(0), cells);
        };
        s.x0 = cell(c.x - r, m_cols);
        s.y0 = cell(c.y - r, m_rows);
        s.width = cell(c.x + r, m_cols) - s.x0;
        s.height = cell(c.y + r, m_rows) - s.y0;
        // A centre that is not a number gives 0 for both ends.
        s.width = std::max(s.width, int32_t(0));
        s.height = std::max(s.height, int32_t(0));
        points += int64_t(s.width + 1) * int64_t(s.height + 1);
    }
    if (points > kMaxStrokePoints) {
        m_charge.take(gridBytes, "deformer grid");
        return;
    }
    const int64_t strokeBytes = int64_t(n) * int64_t(sizeof(Stroke)) + points * int64_t(sizeof(Math::Vector2));
    if (!m_charge.take(gridBytes + int64_t(n) * int64_t(sizeof(Plan)) + strokeBytes, "deformer strokes")) {
        dropBuild();
        return;
    }
    m_strokePoints = points;

    m_strokes.reserve(size_t(n));
    for (Plan& plan : plans) {
        Stroke& s = plan.stroke;
        const Math::Vector2& c = plan.centre;
        const float r = plan.radius;
        s.offsets.reserve(size_t(s.width + 1) * size_t(s.height + 1));
        for (int32_t v = 0; v <= s.height; ++v)
            for (int32_t w = 0; w <= s.width; ++w) {
                const Math::Vector2 g(float(s.x0 + w) / float(m_cols), float(s.y0 + v) / float(m_rows));
                const Math::Vector2 o = c - g;
                const float d2 = o.dot(o);
                // Also when the centre is not a number.
                if (!(d2 <= r * r)) {
                    s.offsets.emplace_back();
                    continue;
                }
                const float d = std::sqrt(d2);
                const float falloff = std::sin(1.0f - d / r) * plan.pressure;
                s.offsets.push_back(transform(plan.op, o, d, r, w, v, s.width, s.height, g) * falloff);
            }
        m_strokes.push_back(std::move(s));
    }
    std::stable_sort(m_strokes.begin(), m_strokes.end(),
                     [](const Stroke& a, const Stroke& b) { return a.time < b.time; });
    m_charge.take(gridBytes + strokeBytes, "deformer strokes");
}

int64_t DeformerEffect::frameCost(const Rend::Renderer* renderer) const {
    const double cells = double(m_rows) * double(m_cols);
    return gridFrameCells(m_rows, m_cols, drawModePasses(), renderer) +
           cellsOf(double(m_strokePoints) * costAt(kStrokePointCost, cells, true) +
                   double(m_strokes.size()) * kStrokeCells);
}

void DeformerEffect::deinitialize() {
    dropBuild();
    m_built = false;
}

void DeformerEffect::dropBuild() {
    m_strokes = {};
    m_strokePoints = 0;
    m_grid = {};
    m_charge.release();
    m_cells.release();
}

void DeformerEffect::onUpdate(float t) {
    if (!m_texture)
        return;
    if (!m_built)
        initialize();
    if (m_grid.empty() || !m_share.granted(frameCost(Rend::Renderer::instance()), t))
        return;
    Math::Vector2* point = m_grid.data();
    for (int32_t i = 0; i <= m_rows; ++i)
        for (int32_t j = 0; j <= m_cols; ++j, ++point)
            *point = Math::Vector2(float(j) / float(m_cols), float(i) / float(m_rows));
    const size_t stride = size_t(m_cols) + 1;
    for (const Stroke& s : m_strokes) {
        // In ascending order of start: none after this one has begun either.
        if (s.time > t)
            break;
        if (!(t <= s.time + s.duration))
            continue;
        const Math::Vector2* offset = s.offsets.data();
        for (int32_t k = 0; k <= s.height; ++k) {
            Math::Vector2* row = &m_grid[size_t(s.y0 + k) * stride + size_t(s.x0)];
            for (int32_t l = 0; l <= s.width; ++l)
                row[l] += *offset++;
        }
    }
}

void DeformerEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!m_texture || m_grid.empty() || !grantedToDraw(m_share, frameCost(renderer), t))
        return;
    const Math::Vector4 color = valueAt<Core::Vector4Value>(*this, "Color", t);
    UnitSquareFrame frame;
    frame.wrap = GL_REPEAT;
    frame.culling = UnitSquareFrame::kNoCullingAfterDepthMask;
    drawInUnitSquare(renderer, *this, m_texture, frame, [&] {
        const GLfloat rgba[4] = {color.x, color.y, color.z, color.w};
        glColor4fv(rgba);
        drawGrid();
    });
}

void DeformerEffect::drawGrid() const {
    if (m_grid.empty())
        return;
    const size_t stride = size_t(m_cols) + 1;
    const float du = 1.0f / float(m_cols), dv = 1.0f / float(m_rows);
    Rend::DriverQueue::gridQuads(m_rows, m_cols, [&](int64_t i, int64_t j) {
        const float top = float(i) / float(m_rows);
        const float left = float(j) / float(m_cols);
        const size_t k = size_t(i) * stride + size_t(j);
        const struct {
            size_t point;
            float x, y;
        } corners[4] = {{k, left, top},
                        {k + 1, left + du, top},
                        {k + stride + 1, left + du, top + dv},
                        {k + stride, left, top + dv}};
        for (const auto& corner : corners) {
            glTexCoord2f(m_grid[corner.point].x, m_grid[corner.point].y);
            glVertex2f(corner.x, corner.y);
        }
    });
}

} // namespace EFX
