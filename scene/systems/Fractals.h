#pragma once

#include <algorithm>
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Ref.h"
#include "core/Streamable.h"
#include "core/TurnedWork.h"
#include "math/Random.h"
#include "math/Vector.h"
#include "render/Shader.h"
#include "scene/Node.h"
#include "scene/geometry/NamedLink.h"

namespace SG {

// A generator of two-dimensional points. reset puts it back into a fixed
// starting state, so what it yields after a reset depends only on its kind;
// the stored fields only carry its last state through a save and a load.
class FractalIterator : public Core::Streamable {
public:
    virtual void reset() = 0;
    virtual Math::Vector2 next() = 0;
};

// A generator whose stored field is its current point.
class CurrentPointFractalIterator : public FractalIterator {
public:
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

protected:
    Math::Vector2 m_point;
};

// The gingerbread-man map (x, y) -> (1 - y + |x|, x) from (-0.1, 0).
class GingerbreadFractalIterator : public FractalIterator {
public:
    GingerbreadFractalIterator() { reset(); }
    void reset() override;
    Math::Vector2 next() override;
    // The start point.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    Math::Vector2 m_start, m_point;
};

// The Barnsley fern's four maps, chosen by a generator seeded 1103515245 at
// each reset.
class BarnsleyFernFractalIterator : public CurrentPointFractalIterator {
public:
    BarnsleyFernFractalIterator() = default;
    void reset() override;
    Math::Vector2 next() override;

private:
    Math::Random m_random;
};

// A Julia set by inverse iteration: z -> +-sqrt(z - c), the sign drawn from a
// generator seeded 0 at each reset.
class JuliaFractalIterator : public FractalIterator {
public:
    JuliaFractalIterator();
    void reset() override;
    Math::Vector2 next() override;
    // z, then c.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    void startValues();

    Math::Random m_random;
    Math::Vector2 m_z, m_c;
    int32_t m_steps = 0;
};

// Traces the contours of the regions of the Mandelbrot set's escape-time
// levels (2, 5, 8, ... 101 iterations) on a lattice with a walking triangle,
// yielding the inside vertex each time the triangle turns.
class MandelbrotFractalIterator : public CurrentPointFractalIterator {
public:
    MandelbrotFractalIterator();
    void reset() override;
    Math::Vector2 next() override;

private:
    struct LatticePoint {
        int32_t x = 0, y = 0;
        bool operator==(const LatticePoint&) const = default;
    };
    void startValues();
    bool escapes(const LatticePoint& p) const;
    bool findStart();

    float m_step = 4;
    Math::Vector2 m_origin;
    int32_t m_level = 0;
    bool m_tracing = false;
    LatticePoint m_vertices[3];
    int m_a = 0, m_b = 1, m_c = 2; // roles: indices into the vertices
    LatticePoint m_startA, m_startB;
};

// The Sierpinski triangle as the odd binomial coefficients of the first 256
// rows: 6561 points, then the last one again.
class SierpinskiFractalIterator : public CurrentPointFractalIterator {
public:
    SierpinskiFractalIterator() = default;
    void reset() override;
    Math::Vector2 next() override;

private:
    int32_t m_row = 0, m_column = 0;
};

// Orbits of 32 steps of the popcorn map from a 16 x 16 grid of starts, then
// over again.
class PopcornFractalIterator : public CurrentPointFractalIterator {
public:
    PopcornFractalIterator() = default;
    void reset() override;
    Math::Vector2 next() override;

private:
    int32_t m_row = 0, m_column = 0, m_step = 0;
};

// Shows the first count points of its iterator at z = 0 as point sprites. The
// points depend only on the iterator and the count (a reset starts the iterator
// afresh), so they are generated again only when either changes. What they take
// is charged to the content total (past it nothing is generated); generating
// them takes from the frame's budget of fractal points, and a system whose turn
// has not come keeps showing the points it had.
class FractalSystem : public Node {
public:
    // Points one system generates at most: the cost of generating and drawing
    // this many is near the full-screen grid effects' at their caps.
    static constexpr int32_t kMaxCount = 1 << 18;
    // Points all systems may generate in one frame (two systems at the cap),
    // and hold at once (drawing them is most of their cost; four at the cap).
    static constexpr int64_t kFramePoints = int64_t(2) * kMaxCount;
    static constexpr int64_t kTotalPoints = int64_t(4) * kMaxCount;

    FractalSystem();
    ~FractalSystem() override;

    void setIterator(const Core::Ref<FractalIterator>& iterator) { m_iterator = iterator; }
    const Core::Ref<FractalIterator>& getIterator() const { return m_iterator; }
    // Below 0 becomes 0. A stored count is kept as read and written back; one
    // below 0 counts as 0 and one above kMaxCount as kMaxCount.
    void setCount(int32_t count) { m_count = std::max(count, 0); }
    int32_t getCount() const { return m_count; }
    // A blending material sorts the node with order 4, any other with 0.
    void setMaterial(const Core::Ref<Rend::Shader>& material);
    Core::Ref<Rend::Shader> getMaterial() const { return m_material.get(); }
    const std::vector<Math::Vector2>& getPoints() const { return m_points; }
    int64_t getChargedBytes() const { return m_charge.bytes(); }

    void onPreUpdate(float t) override;
    void onDraw(Rend::Renderer* renderer) override;

    // The node record, count, material name and the typed iterator (an empty
    // class name for none).
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    int32_t pointsWanted() const { return std::clamp(m_count, 0, kMaxCount); }

    std::vector<Math::Vector2> m_points;
    int32_t m_count = 1000;
    Core::Ref<FractalIterator> m_iterator;
    // What the points were last generated for.
    Core::Ref<FractalIterator> m_builtIterator;
    int32_t m_builtCount = -1;
    Core::ContentCharge m_charge, m_pointCharge;
    Core::TurnedWork m_work;
    NamedLink<Rend::Shader> m_material;
};

CORE_CREATOR(GingerbreadFractalIterator);
CORE_CREATOR(BarnsleyFernFractalIterator);
CORE_CREATOR(JuliaFractalIterator);
CORE_CREATOR(MandelbrotFractalIterator);
CORE_CREATOR(SierpinskiFractalIterator);
CORE_CREATOR(PopcornFractalIterator);
CORE_CREATOR(FractalSystem);

} // namespace SG
