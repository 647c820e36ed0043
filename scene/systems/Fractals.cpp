/*
 * Turns iterated maps and contour walks into lists of two-dimensional points and draws them as
 * point sprites. Each iterator keeps its place in its own members, so one next() call yields one
 * point and reset() restarts the sequence. FractalSystem::onPreUpdate runs the iterator from a
 * reset up to the wanted count, but only after the content totals and then the frame's turn have
 * granted it. onDraw sends the stored points without touching the iterator. The budget objects at
 * the top are shared by all systems.
 */
#include "scene/systems/Fractals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/DrawWork.h"
#include "render/DriverQueue.h"
#include "render/GLError.h"
#include "render/Renderer.h"

namespace SG {

namespace {

void readPoint(std::istream& in, Math::Vector2& p) {
    Core::readFloat(in, p.x);
    Core::readFloat(in, p.y);
}

void writePoint(std::ostream& out, const Math::Vector2& p) {
    Core::writeFloat(out, p.x);
    Core::writeFloat(out, p.y);
}

// A generation is all or nothing: systems take turns at the budget.
Core::TurnedBudget s_kind("fractal points", "fractal turn", FractalSystem::kFramePoints);

// Constructed at the first call and shared by every system. It counts points, separately from the
// bytes that m_charge accounts for.
Core::ContentTotal& heldPoints() {
    static Core::ContentTotal total("fractal points", FractalSystem::kTotalPoints);
    return total;
}

// The generators' sign and map choices, the value taken as unsigned.
uint32_t draw(Math::Random& random, uint32_t range) {
    // The result lies in 0..range - 1, so range must not be 0; the callers pass 1000 and 100.
    return random.nextInt() % range;
}

} // namespace

// Only the point is stored. Row, column, step or contour state in derived iterators is not, so a
// loaded iterator needs a reset() to yield its sequence from the beginning.
void CurrentPointFractalIterator::read(std::istream& in) {
    readPoint(in, m_point);
}

void CurrentPointFractalIterator::write(std::ostream& out) const {
    writePoint(out, m_point);
}

void GingerbreadFractalIterator::reset() {
    m_start = m_point = {-0.1f, 0};
}

Math::Vector2 GingerbreadFractalIterator::next() {
    // Both components are computed from the old point before the assignment. From (-0.1, 0) the
    // first result is (1.1, -0.1) and the second (2.2, 1.1).
    m_point = {1 - m_point.y + std::fabs(m_point.x), m_point.x};
    return m_point;
}

void GingerbreadFractalIterator::read(std::istream& in) {
    readPoint(in, m_start);
}

// Saves the start rather than the current point, so iterating does not change the record.
void GingerbreadFractalIterator::write(std::ostream& out) const {
    writePoint(out, m_start);
}

void BarnsleyFernFractalIterator::reset() {
    m_random.setSeed(1103515245u);
    m_point = {0, 0};
}

Math::Vector2 BarnsleyFernFractalIterator::next() {
    // The thresholds are cumulative parts of 1000: the maps are taken with chances of 1%, 7%, 7%
    // and 85%. From (0, 0) the last one gives (0, 1.6).
    const uint32_t r = draw(m_random, 1000);
    const float x = m_point.x, y = m_point.y;
    if (r < 10)
        m_point = {0, 0.16f * y};
    else if (r < 80)
        m_point = {0.2f * x - 0.26f * y, 0.23f * x + 0.222f * y + 1.6f};
    else if (r < 150)
        m_point = {-0.15f * x + 0.28f * y, 0.26f * x + 0.24f * y + 0.44f};
    else
        m_point = {0.85f * x + 0.04f * y, -0.04f * x + 0.85f * y + 1.6f};
    return m_point;
}

JuliaFractalIterator::JuliaFractalIterator() {
    startValues();
}

void JuliaFractalIterator::startValues() {
    m_z = {0.25f, 0};
    m_c = {-1, 0.1f};
    m_steps = 0;
}

void JuliaFractalIterator::reset() {
    startValues();
    m_random.setSeed(0);
}

Math::Vector2 JuliaFractalIterator::next() {
    const Math::Vector2 w = m_z - m_c;
    const float s = std::sqrt(w.x * w.x + w.y * w.y);
    Math::Vector2 n;
    // Takes the complex square root of w. The larger component comes first, from a sum of two
    // non-negative terms, so nothing cancels; the other follows from 2 n.x n.y = w.y. For w = (3,
    // 4), s is 5 and n is (2, 1), whose square is 3 + 4i. With w.x at 0 the root may be 0, hence
    // the guard on the division.
    if (w.x > 0) {
        n.x = std::sqrt((w.x + s) / 2);
        n.y = w.y / (2 * n.x);
    } else if (w.x < 0) {
        n.y = std::sqrt((s - w.x) / 2);
        n.x = w.y / (2 * n.y);
    } else {
        n.x = std::sqrt(std::fabs(w.y) / 2);
        n.y = n.x > 0 ? w.y / (2 * n.x) : 0;
    }
    // Only the first step after a reset is shifted, before its sign is drawn.
    if (m_steps == 0)
        n.x += 0.5f;
    if (draw(m_random, 100) < 50)
        n = {-n.x, -n.y};
    // Stops at the maximum, since overflow of a signed integer is undefined; only whether the
    // count is 0 matters.
    if (m_steps < INT32_MAX)
        ++m_steps;
    m_z = n;
    return n;
}

void JuliaFractalIterator::read(std::istream& in) {
    readPoint(in, m_z);
    readPoint(in, m_c);
}

void JuliaFractalIterator::write(std::ostream& out) const {
    writePoint(out, m_z);
    writePoint(out, m_c);
}

MandelbrotFractalIterator::MandelbrotFractalIterator() {
    startValues();
}

void MandelbrotFractalIterator::startValues() {
    m_point = {0, 0};
    m_step = 4; // twice the radius 2 of the set
    m_origin = {0, 0};
    m_level = 0;
    m_tracing = false;
}

bool MandelbrotFractalIterator::escapes(const LatticePoint& p) const {
    const float cx = m_origin.x + static_cast<float>(p.x) * m_step;
    const float cy = m_origin.y + static_cast<float>(p.y) * m_step;
    float x = cx, y = cy;
    // Level 0 makes 2 tests and level -99 makes 101, each before the step that follows it. The
    // limit is a modulus of 16, compared squared. At level 0, lattice point (1, 0) is c = 4: 16
    // passes, then 20 squared is 400, so it escapes.
    for (int32_t i = 0; i < 2 - m_level; ++i) {
        if (x * x + y * y > 256)
            return true;
        const float nx = x * x - y * y + cx;
        y = 2 * x * y + cy;
        x = nx;
    }
    return false;
}

bool MandelbrotFractalIterator::findStart() {
    m_tracing = false;
    // Searches along the positive x axis for the first escaping point. Point 0 is c = 0, which
    // never escapes, so i is at least 1 when found and i - 1 is known to be inside.
    for (int32_t i = 0; i < 10000; ++i) {
        if (!escapes({i, 0}))
            continue;
        m_vertices[0] = {i - 1, 0};
        m_vertices[1] = {i, 0};
        m_vertices[2] = {i, 1};
        // The walk keeps a inside and b outside, so the edge between them always crosses the
        // contour; c is the vertex to test next.
        m_a = 0;
        m_b = 1;
        m_c = 2;
        m_startA = m_vertices[0];
        m_startB = m_vertices[1];
        m_tracing = true;
        return true;
    }
    return false;
}

void MandelbrotFractalIterator::reset() {
    startValues();
    // Moves on to deeper levels until one has a starting edge, which next() then continues from.
    while (m_level >= -99 && !findStart())
        m_level -= 3;
    const LatticePoint& a = m_vertices[m_a];
    m_point = {static_cast<float>(a.x), -static_cast<float>(a.y)};
}

Math::Vector2 MandelbrotFractalIterator::next() {
    while (m_level >= -99) {
        if (!m_tracing && !findStart()) {
            m_level -= 3;
            continue;
        }
        // Walks the contour until the triangle turns (a point) or is back
        // where it started (the contour is closed). The walk is a bijection
        // on triangle states, so it comes back to its start.
        for (;;) {
            bool produced = false;
            // The tested vertex replaces the one on its own side: an inside c takes the role of a,
            // an outside c that of b. Swapping indices leaves the vertices in place and keeps the
            // edge across the contour.
            if (!escapes(m_vertices[m_c])) {
                const LatticePoint& a = m_vertices[m_a];
                m_point = {static_cast<float>(a.x), -static_cast<float>(a.y)};
                std::swap(m_a, m_c);
                produced = true;
            } else {
                std::swap(m_b, m_c);
            }
            const LatticePoint &a = m_vertices[m_a], &b = m_vertices[m_b];
            LatticePoint& c = m_vertices[m_c];
            // Reflects the discarded vertex across the new edge, giving the neighbouring triangle.
            // From (0, 0), (1, 0), (1, 1) at level 0, c escapes, b becomes (1, 1) and the new c is
            // (0, 1). This comes before the return so that the next call finds a complete
            // triangle.
            c = {a.x + b.x - c.x, a.y + b.y - c.y};
            if (produced)
                return m_point;
            if (a == m_startA && b == m_startB) {
                m_tracing = false;
                m_level -= 3;
                break;
            }
        }
    }
    // Once all levels are traced, the last point is repeated.
    return m_point;
}

void SierpinskiFractalIterator::reset() {
    m_point = {0, 0};
    m_row = m_column = 0;
}

Math::Vector2 SierpinskiFractalIterator::next() {
    // The loops resume from the members. The test is zero exactly when column and row - column
    // share no binary digit, which makes the binomial coefficient odd: row 3, column 1 gives 2 & 1
    // = 0 (coefficient 3), row 4, column 2 gives 2 (coefficient 6). Columns beyond the row always
    // fail it.
    for (; m_row < 256; ++m_row, m_column = 0)
        for (; m_column < 256; ++m_column)
            if (((m_row - m_column) & m_column) == 0) {
                m_point = {static_cast<float>(m_column - 128), static_cast<float>(m_row - 128)};
                // The return skips the loop's own increment, so without this the same point would
                // come back forever.
                ++m_column;
                // Scales by 1/256, so coordinates run from -0.5 to just under 0.5; m_point itself
                // stays unscaled.
                return m_point * 0.00390625f;
            }
    return m_point * 0.00390625f;
}

void PopcornFractalIterator::reset() {
    m_point = {0, 0};
    m_row = m_column = m_step = 0;
}

Math::Vector2 PopcornFractalIterator::next() {
    constexpr float h = 0.05f;
    while (m_row < 16) {
        if (m_step < 32) {
            const float x = m_point.x, y = m_point.y;
            m_point = {x - h * std::sin(y + std::tan(3 * y)), y - h * std::sin(x + std::tan(3 * x))};
            ++m_step;
            return m_point;
        }
        // The orbit is finished, so the next start is set up, column by column and then row by
        // row. A start is not yielded itself, only the 32 steps from it.
        m_step = 0;
        ++m_column;
        m_point = {static_cast<float>(m_column) / 16, static_cast<float>(m_row) / 16};
        if (m_column >= 16) {
            m_column = 0;
            ++m_row;
            m_point = {0, static_cast<float>(m_row) / 16};
        }
    }
    // After 16 x 16 x 32 = 8192 steps this call yields the origin, and the following one begins
    // the first orbit again.
    reset();
    return m_point;
}

FractalSystem::FractalSystem() : m_work(s_kind) {
    setDrawable(true);
    setLocalBounds(Vis::BoundingSphere(Math::Vector3(), 1));
}

FractalSystem::~FractalSystem() = default;

void FractalSystem::setMaterial(const Core::Ref<Rend::Shader>& material) {
    m_material.set(material);
    sortByMaterial(*this, material.get(), 4);
}

void FractalSystem::onPreUpdate(float t) {
    const int32_t count = pointsWanted();
    if (!isDrawable() || !m_iterator || count == 0)
        return;
    // Changing the material or drawing does not lead to a new generation; only a different
    // iterator or count does.
    if (m_builtIterator == m_iterator && m_builtCount == count)
        return;
    // Past a total the system holds and draws nothing, and asks again at its
    // next update.
    if (!m_pointCharge.take(count, "fractal points", heldPoints()) ||
        !m_charge.take(int64_t(count) * int64_t(sizeof(Math::Vector2)), "fractal points")) {
        m_pointCharge.release();
        // Swapping with an empty vector frees the memory, which clear() would keep. Resetting
        // m_builtIterator makes the next update try again.
        std::vector<Math::Vector2>().swap(m_points);
        m_builtIterator.reset();
        return;
    }
    // Returns before the built iterator and count are recorded, so the request is repeated at the
    // next update while the old points stay.
    if (!m_work.take(count, t))
        return;
    m_builtIterator = m_iterator;
    m_builtCount = count;
    m_points.clear();
    m_points.reserve(static_cast<size_t>(count));
    float m = 1;
    // The whole run happens between this reset and the end of the loop, so systems sharing one
    // iterator do not disturb each other's points.
    m_iterator->reset();
    for (int32_t i = 0; i < count; ++i) {
        const Math::Vector2 p = m_iterator->next();
        m_points.push_back(p);
        // A point that is not finite would make the bounds useless.
        if (std::isfinite(p.x) && std::isfinite(p.y))
            m = std::max({m, std::fabs(p.x), std::fabs(p.y)});
    }
    setLocalBounds(Vis::BoundingSphere(Math::Vector3(), m / 2));
}

void FractalSystem::onDraw(Rend::Renderer* renderer) {
    const Core::Ref<Rend::Shader>& material = m_material.get();
    // onPreUpdate leaves old points in place when the iterator is removed or the count drops to 0,
    // so both are tested here as well.
    if (!renderer || !isDrawable() || !material || !m_iterator || pointsWanted() == 0 || m_points.empty())
        return;
    // Its points pay from the frame's drawn work: past it, the first of them,
    // which the iteration spreads over the whole figure.
    const int64_t drawn =
        Core::DrawWork::pointsDrawn(this, int64_t(m_points.size()), renderer->getAnimationTime());
    if (drawn <= 0)
        return;
    material->apply(*renderer);
    // Lets the vertex shader set the point size, while point sprites give each point its own
    // texture coordinates. Both are global GL state and are switched off again after the draw.
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glEnable(GL_POINT_SPRITE);
    // From client memory in one call: z is 0 and w 1, as for single vertices.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Needs buffer 0 bound, as otherwise GL would take the pointer as an offset into the bound
    // buffer.
    glVertexPointer(2, GL_FLOAT, sizeof(Math::Vector2), m_points.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    Rend::DriverQueue::drawArrays(GL_POINTS, 0, static_cast<GLsizei>(drawn));
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glDisable(GL_POINT_SPRITE);
    REND_CHECK_GL("SG::FractalSystem::onDraw");
    material->restore(*renderer);
    renderer->countTriangles(static_cast<int>(m_points.size()));
}

void FractalSystem::read(std::istream& in) {
    Node::read(in);
    // As stored: the setter's clamp is not applied to what is read.
    Core::readInt32(in, m_count);
    std::string materialName = readText(in);
    // The lookup must come before the name is moved from.
    const auto material = findMaterial(materialName);
    m_material.resolve(std::move(materialName), material);
    std::string className;
    Core::Ref<Core::Streamable> object = Core::Factory::instance().readObject(in, &className);
    // The cast gives null for an object of another kind, which the class name then tells apart
    // from a stored absence.
    m_iterator = Core::Ref<FractalIterator>(dynamic_cast<FractalIterator*>(object.get()));
    // An empty class name is what a node without an iterator writes.
    if (!m_iterator && !className.empty())
        throw std::runtime_error("unable to read " + Core::typeName<FractalIterator>() + " but found " +
                                 Core::foundClassText(object.get(), className));
}

// The order of the fields must match read().
void FractalSystem::write(std::ostream& out) const {
    Node::write(out);
    Core::writeInt32(out, m_count);
    Core::writeString(out, m_material.name());
    if (m_iterator)
        Core::writeObject(out, m_iterator);
    else
        Core::writeString(out, std::string());
}

} // namespace SG
