/*
 * Turns a command text into a flat ribbon of paired left and right vertices and draws it as one
 * quad strip. A setter or a read leads to a build, which charges memory for the most the text can
 * need, runs a pen over the text and takes the bounds from the pen's path. The pen holds back its
 * last few edge pairs, because a later command may still move them, and writes out the older ones.
 * The GPU copy is filled at a draw, when a context is current; a failed upload leaves the road
 * undrawn and is tried again at the next draw.
 */
#include "scene/systems/Road.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>

#include "core/Streamable.h"
#include "platform/GLContext.h"
#include "render/BufferObject.h"
#include "render/DriverQueue.h"
#include "render/GLError.h"
#include "render/Renderer.h"
#include "render/SiteFill.h"
#include "render/Shader.h"
#include "render/ShaderLibrary.h"
#include "render/State.h"
#include "scene/geometry/VertexArrays.h"

namespace SG {

namespace {

constexpr int kVertexBytes = int(sizeof(Mesh::Vertex));
constexpr float kPi = 3.1415927f;
// Step and half width a build works with at most (either sign): stored values
// beyond it, or not numbers, would give geometry that is not finite.
constexpr float kMaxExtent = 1e6f;

// An infinite value becomes 0, not the limit, and a negative one keeps its sign. Only the build
// works with the result: the member, and so the written record, keeps the value as stored.
float usable(float v) {
    return std::isfinite(v) ? std::clamp(v, -kMaxExtent, kMaxExtent) : 0.0f;
}

bool isMove(char c) {
    return c == 'u' || c == 'd' || c == 'r' || c == 'l';
}

// The intersection of the line through a0 and a1 with the line through b0 and
// b1, in slope and offset form (1e10 standing for a vertical slope); none when
// either has no direction or the two are parallel, or nearly so, where the
// form would divide by zero or throw the point far away.
std::optional<Math::Vector2> intersect(const Math::Vector2& a0, const Math::Vector2& a1,
                                       const Math::Vector2& b0, const Math::Vector2& b1) {
    const Math::Vector2 da = a1 - a0, db = b1 - b0;
    const float cross = da.x * db.y - da.y * db.x;
    // The cross product is both lengths times the sine of the angle, so lines within about 0.06
    // degrees of parallel are refused. Negating the "greater" test also refuses zero lengths and
    // values that are not numbers.
    if (!(std::fabs(cross) > 1e-3f * da.length() * db.length()))
        return std::nullopt;
    const auto line = [](const Math::Vector2& p0, const Math::Vector2& p1) {
        const float dx = p1.x - p0.x;
        const float m = dx == 0.0f ? 1e10f : (p1.y - p0.y) / dx;
        return Math::Vector2(m, p0.y - p0.x * m);
    };
    const Math::Vector2 l1 = line(a0, a1), l2 = line(b0, b1);
    const float m1 = l1.x, k1 = l1.y, m2 = l2.x, k2 = l2.y;
    // Solves m1 x + k1 = m2 x + k2. A level edge at 0.5 (m1 = 0, k1 = 0.5) and a vertical one at x
    // = 0.5 (m2 = 1e10, k2 = -5e9) meet at (0.5, 0.5).
    const Math::Vector2 p((k1 - k2) / (m2 - m1), (m2 * k1 - m1 * k2) / (m2 - m1));
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return std::nullopt;
    return p;
}

} // namespace

// The pen and the up to three edge pairs still open to a mitre.
class Road::Builder {
public:
    Builder(float step, float halfWidth, std::vector<Mesh::Vertex>& out)
        : m_s(step), m_hw(halfWidth), m_out(out) {}

    void run(const std::string& text) {
        const size_t n = std::min(text.size(), kMaxCommands);
        // Seeding with the text's own first character makes an opening move count as a
        // continuation, since there is no earlier segment to mitre against.
        char previous = n > 0 ? text[0] : '\0';
        Math::Vector2 displacement, lo, hi;
        bool first = true;
        // The opening pair lies across the first heading, so it can be placed only once a move is
        // known. The normal set here is what sideNormal and corner start from, so this has to run
        // before them.
        const auto firstMove = [&](const Math::Vector2& towards) {
            if (!first)
                return;
            m_previousNormal = m_normal = edgeNormal(m_pen, towards);
            first = false;
            addPair(m_pen);
        };
        const auto moveTo = [&](const Math::Vector2& target, char command) {
            displacement = target - m_pen;
            m_pen = target;
            previous = command;
        };
        for (size_t i = 0; i < n; ++i) {
            const char c = text[i];
            // A "C" or "c" without two characters after it inside the limit matches no branch, and
            // what follows it is then read by itself: "Cr" moves one step right.
            const bool two = i + 2 < n;
            if (isMove(c)) {
                const Math::Vector2 target = m_pen + move(c);
                firstMove(target);
                // After "C", "c" or "m" the previous command is not a move letter, so the next
                // plain move takes the mitre path even when it keeps its direction; parallel edges
                // do not cross, and the last pair then stays.
                if (c == previous)
                    straight(m_pen, target);
                else
                    mitredTurn(m_pen, target);
                moveTo(target, c);
            } else if (c == 'C' && two) {
                const Math::Vector2 target = m_pen + move(text[i + 1]) + move(text[i + 2]);
                firstMove(target);
                // A diagonal repeated at once stretches the last pair instead of adding one: in
                // "CruCru", at i = 3, characters 1 and 2 equal characters 4 and 5.
                if (i > 2 && previous == 'C' && text[i - 2] == text[i + 1] && text[i - 1] == text[i + 2])
                    extend(m_pen, target);
                else
                    mitredTurn(m_pen, target);
                i += 2;
                moveTo(target, 'C');
            } else if (c == 'c' && two) {
                const char a = text[i + 1], b = text[i + 2];
                i += 2;
                // Without a heading to leave there is no corner: the three
                // characters are passed over.
                if (isMove(a)) {
                    const Math::Vector2 target = m_pen + move(a) + move(b);
                    firstMove(m_pen + move(a));
                    corner(m_pen, target, cornerType(a, b));
                    moveTo(target, 'c');
                }
            } else if (c == 'm' && i > 0) {
                // The displacement is that of the whole last command, so after "cru" an "m"
                // stretches the road by one step along both axes. It is left unchanged here, so
                // "mm" stretches twice.
                const Math::Vector2 target = m_pen + displacement;
                extend(m_pen, target);
                m_pen = target;
                previous = 'm';
            }
            for (int k = 0; k < 2; ++k) {
                if (m_pen[k] < lo[k])
                    lo[k] = m_pen[k];
                else if (m_pen[k] > hi[k])
                    hi[k] = m_pen[k];
            }
        }
        // Each flush writes the oldest pair and shifts the others down, so counting down to -1
        // empties the window in path order. A text without moves has nothing pending and writes no
        // vertices.
        for (; m_pending >= 0; --m_pending)
            flush();
        m_lo = lo;
        m_hi = hi;
    }

    Math::Vector2 boundsMin() const { return m_lo; }
    Math::Vector2 boundsMax() const { return m_hi; }

private:
    // Each side has its own texture distance, because a mitre lengthens one edge and shortens the
    // other.
    struct Pair {
        Math::Vector2 left, right;
        float vLeft = 0, vRight = 0;
    };

    Math::Vector2 move(char c) const {
        switch (c) {
        case 'u':
            return {0, m_s};
        case 'd':
            return {0, -m_s};
        case 'r':
            return {m_s, 0};
        case 'l':
            return {-m_s, 0};
        default:
            return {};
        }
    }

    // Even types enter along x and turn around a centre straight above or below the start; odd
    // types enter along y with the centre beside it. A second letter other than the one tested
    // counts as the opposite turn.
    static int cornerType(char a, char b) {
        switch (a) {
        case 'r':
            return b == 'u' ? 0 : 4;
        case 'u':
            return b == 'l' ? 3 : 1;
        case 'l':
            return b == 'u' ? 2 : 6;
        default: // 'd'
            return b == 'l' ? 7 : 5;
        }
    }

    static Math::Vector2 edgeNormal(const Math::Vector2& p0, const Math::Vector2& p1) {
        return Math::Vector2(p1.y - p0.y, p0.x - p1.x).normalize();
    }
    // A segment without length keeps the side it continues, rather than
    // narrowing the road to nothing.
    Math::Vector2 sideNormal(const Math::Vector2& p0, const Math::Vector2& p1) const {
        if (p0 == p1)
            return m_previousNormal;
        const Math::Vector2 e = edgeNormal(p0, p1);
        // Without the flip a reversal such as "rl" would swap left and right and twist the strip.
        return e.dot(m_previousNormal) < 0.0f ? -e : e;
    }

    void addPair(const Math::Vector2& p) {
        // At most three pairs stay open. mitredTurn reads the last two and moves the last, so a
        // pair may be written only once it is behind both.
        if (++m_pending == 3) {
            flush();
            m_pending = 2;
        }
        Pair& pair = m_pairs[m_pending];
        pair.left = p - m_normal * m_hw;
        pair.right = p + m_normal * m_hw;
        pair.vLeft = pair.vRight = m_v;
    }

    void flush() {
        const Pair& pair = m_pairs[0];
        m_out.push_back({{pair.left.x, 0, pair.left.y}, {0, 1, 0}, {0, pair.vLeft}});
        m_out.push_back({{pair.right.x, 0, pair.right.y}, {0, 1, 0}, {1, pair.vRight}});
        m_pairs[0] = m_pairs[1];
        m_pairs[1] = m_pairs[2];
    }

    void straight(const Math::Vector2& p0, const Math::Vector2& p1) {
        m_v += m_s;
        m_normal = sideNormal(p0, p1);
        addPair(p1);
        m_previousNormal = m_normal;
    }

    // The last pair moves to where the new segment's edges cross the edges
    // through the two last pairs; where they do not cross (a reversal, a move
    // in the same direction or one without length) it stays.
    void mitredTurn(const Math::Vector2& p0, const Math::Vector2& p1) {
        // A mitre needs an old edge on each side, which takes two pairs; with fewer the segment is
        // added unmitred.
        if (m_pending < 1) {
            straight(p0, p1);
            return;
        }
        m_normal = sideNormal(p0, p1);
        const Pair& c = m_pairs[m_pending - 1];
        Pair& d = m_pairs[m_pending];
        const Math::Vector2 side = m_normal * m_hw;
        if (p0 != p1) {
            if (const auto left = intersect(c.left, d.left, p0 - side, p1 - side)) {
                // The texture distance changes by as much as the edge does. For "ru" with step 1
                // and half width 0.5, the left edge, 1 long, is cut at (0.5, 0.5) and its distance
                // falls from 1 to 0.5, while the right one reaches (1.5, -0.5) and rises to 1.5.
                d.vLeft += c.left.distance(*left) - c.left.distance(d.left);
                d.left = *left;
            }
            if (const auto right = intersect(c.right, d.right, p0 + side, p1 + side)) {
                d.vRight += c.right.distance(*right) - c.right.distance(d.right);
                d.right = *right;
            }
        }
        m_v += m_s;
        addPair(p1);
        m_previousNormal = m_normal;
    }

    void extend(const Math::Vector2& p0, const Math::Vector2& p1) {
        if (m_pending < 0)
            return;
        m_v += m_s;
        Pair& last = m_pairs[m_pending];
        last.left += p1 - p0;
        last.right += p1 - p0;
        last.vLeft += m_s;
        last.vRight += m_s;
    }

    void corner(const Math::Vector2& p0, const Math::Vector2& p1, int type) {
        // The arc runs from p0 to p1. For "cru" from (0, 0) with step 1 the type is 0, the centre
        // (0, 1), and the angle goes from 270 to 360 degrees, that is from (0, 0) to (1, 1).
        const bool aroundFirst = type % 2 == 0;
        const Math::Vector2 centre = aroundFirst ? Math::Vector2(p0.x, p1.y) : Math::Vector2(p1.x, p0.y);
        const float start[8] = {Math::toRadians(270), Math::toRadians(180),
                                Math::toRadians(270), 0,
                                Math::toRadians(90),  kPi,
                                Math::toRadians(90),  0};
        const float direction[8] = {1, -1, -1, 1, -1, 1, 1, -1};
        const float step = direction[type] * (kPi / 2.0f) / 7.0f;
        const Math::Vector2 base = aroundFirst ? sideNormal(p0, centre) : m_previousNormal;
        float a = start[type];
        // Eight pairs bound seven slices of about 12.9 degrees; the first lies on p0 itself. These
        // are the 16 vertices build reserves for a "c".
        for (int k = 1; k <= 8; ++k) {
            const float ca = std::cos(a), sa = std::sin(a);
            // The normal is the base turned by the arc's angle. In the "cru" case the base (1, 0)
            // becomes (0, -1) at 270 degrees, the side normal of the "r" before it, and (1, 0) at
            // the end, that of "u".
            m_normal = Math::Vector2(base.x * ca - base.y * sa, base.x * sa + base.y * ca);
            addPair(centre + Math::Vector2(ca, sa) * m_s);
            a += step;
            m_previousNormal = m_normal;
            m_v += m_s / 7.0f;
        }
    }

    const float m_s, m_hw;
    std::vector<Mesh::Vertex>& m_out;
    Pair m_pairs[3];
    // Index of the newest open pair, so one less than their number; -1 means no pair yet.
    int m_pending = -1;
    Math::Vector2 m_pen, m_normal, m_previousNormal, m_lo, m_hi;
    float m_v = 0;
};

Road::Road() {
    setDrawable(true);
}

Road::~Road() = default;

void Road::setMaterial(const Core::Ref<Rend::Shader>& material) {
    m_material = material;
    m_materialName = material ? material->getName() : std::string();
    // Opaque is set first and overridden for a blending material. Blending is looked at only here,
    // so a material whose state changes later has to be set again.
    setOpaque();
    setSortOrder(0);
    if (material && material->isStateEnabled(Rend::StateType::Blend)) {
        setSortOrder(3);
        setTransparent();
    }
}

const std::string& Road::getMaterialName() const {
    return m_material ? m_material->getName() : m_materialName;
}

void Road::setCommands(const std::string& commands) {
    m_commands = commands;
    build();
}

void Road::setStep(float step) {
    // Written this way round, the test also turns a value that is not a number into 0.01.
    m_step = step >= 0.01f ? step : 0.01f;
    build();
}

void Road::setHalfWidth(float halfWidth) {
    m_halfWidth = halfWidth >= 0.01f ? halfWidth : 0.01f;
    build();
}

void Road::build() {
    int64_t reserved = 2;
    const size_t n = std::min(m_commands.size(), kMaxCommands);
    for (size_t i = 0; i < n; ++i) {
        const char c = m_commands[i];
        // Letters belonging to a "C" or "c" are counted too, so this is an upper bound: "cru"
        // reserves 2 + 16 + 2 + 2 = 22 vertices and builds 18. An "m" only stretches a pair and
        // needs none.
        reserved += c == 'c' ? 16 : (c == 'C' || isMove(c)) ? 2 : 0;
    }
    m_reserved = int32_t(reserved);
    // A fresh array holds no more room than this build reserves.
    std::vector<Mesh::Vertex>().swap(m_vertices);
    m_uploaded = false;
    const float halfWidth = usable(m_halfWidth);
    // An existing buffer is kept while it is large enough, so its full capacity stays charged even
    // after a shorter text.
    const int64_t room = std::max<int64_t>(reserved, m_buffer && m_buffer->exists() ? m_capacity : 0);
    if (m_charge.bytes() != (reserved + room) * kVertexBytes &&
        !m_charge.take((reserved + room) * kVertexBytes, "road vertices")) {
        // The vertices are already gone; dropping the buffer too leaves a road that holds and
        // draws nothing until a later build fits.
        m_buffer.reset();
        m_capacity = 0;
        m_drawnCount = 0;
        setLocalBounds(Vis::BoundingSphere(Math::Vector3(0, 0, 0), 2.0f * halfWidth));
        return;
    }
    m_vertices.reserve(size_t(reserved));
    Builder builder(usable(m_step), halfWidth, m_vertices);
    builder.run(m_commands);

    const Math::Vector2 lo = builder.boundsMin(), hi = builder.boundsMax();
    const Math::Vector2 middle = (lo + hi) * 0.5f;
    // The pen's bounds cover the centre line only; two half widths are added for the edges beside
    // it.
    setLocalBounds(
        Vis::BoundingSphere(Math::Vector3(middle.x, 0, middle.y), lo.distance(hi) * 0.5f + 2.0f * halfWidth));
}

void Road::upload() {
    // Cleared first, so that each early return below leaves nothing to draw and m_uploaded false.
    m_drawnCount = 0;
    const int32_t count = int32_t(m_vertices.size());
    if (!m_buffer || !m_buffer->exists() || m_capacity < count) {
        m_buffer = std::make_unique<Rend::BufferObject>();
        m_capacity = 0;
        // Allocating the reserved size rather than the built one matches what build charged.
        const int32_t capacity = std::max(m_reserved, count);
        if (!m_buffer->create(Rend::BufferObject::kArrayBuffer, false) || !m_buffer->bind())
            return;
        if (m_buffer->setData(capacity * kVertexBytes, nullptr, Rend::BufferObject::kDynamicDraw))
            m_capacity = capacity;
        m_buffer->unbind();
        if (m_capacity == 0)
            return;
    }
    m_buffer->bind();
    void* data = m_buffer->map(Rend::BufferObject::kWriteOnly);
    // A buffer that cannot be mapped takes nothing, and nothing is drawn; the
    // next draw tries again.
    if (!data) {
        m_buffer->unbind();
        return;
    }
    std::memcpy(data, m_vertices.data(), m_vertices.size() * sizeof(Mesh::Vertex));
    // OpenGL may report at unmapping that the contents were lost; the count then stays 0 and the
    // next draw fills the buffer again.
    const bool kept = m_buffer->unmap();
    m_buffer->unbind();
    if (!kept)
        return;
    m_drawnCount = count;
    m_fill = Rend::quadStripShape(m_vertices.size(), [&](size_t i) { return m_vertices[i].position; });
    m_uploaded = true;
}

void Road::onDraw(Rend::Renderer* renderer) {
    // The vertices are checked before m_drawnCount, which still describes the last upload until a
    // new one runs.
    if (!renderer || !m_material || m_vertices.size() < 4 || !Rend::isGLContextCurrent())
        return;
    if (!m_uploaded)
        upload();
    if (m_drawnCount < 4)
        return;
    const int32_t count = Rend::sharedCount(m_drawnCount, renderer->payShare(this, m_drawnCount, m_fill), 2, 2);
    if (count == 0)
        return;
    // Bound before the arrays are enabled, since OpenGL array pointers refer to the buffer bound
    // when they are set.
    m_buffer->bind();
    enableVertexRecordArrays();
    REND_CHECK_GL("SG::Road::onDraw");
    m_material->apply(*renderer);
    Rend::DriverQueue::drawArrays(GL_QUAD_STRIP, 0, count);
    REND_CHECK_GL("SG::Road::onDraw");
    m_material->restore(*renderer);
    m_buffer->unbind();
    disableVertexRecordArrays();
    REND_CHECK_GL("SG::Road::onDraw");
    renderer->countObjects(1);
    renderer->countVertices(count);
    renderer->countTriangles(count / 2);
}

void Road::read(std::istream& in) {
    Node::read(in);
    Core::readFloat(in, m_step);
    Core::readFloat(in, m_halfWidth);
    m_commands = readText(in);
    std::string name = readText(in);
    const Rend::ShaderLibrary* library = Rend::ShaderLibrary::existingInstance();
    // setMaterial replaces the stored name, with an empty one when nothing was found, so the name
    // read is put back after it.
    setMaterial(library && !name.empty() ? library->find(name) : Core::Ref<Rend::Shader>());
    // A name the library does not know is written back as it was read.
    m_materialName = std::move(name);
    build();
}

void Road::write(std::ostream& out) const {
    Node::write(out);
    Core::writeFloat(out, m_step);
    Core::writeFloat(out, m_halfWidth);
    Core::writeString(out, m_commands);
    Core::writeString(out, getMaterialName());
}

} // namespace SG
