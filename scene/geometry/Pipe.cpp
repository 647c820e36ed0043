/*
 * Sweeps a closed profile along the path of a node's own controller and keeps the resulting tube
 * in GPU buffers. An update that rebuilds sizes the tube with layoutAt, takes its share of the
 * frame budget and the content total, then reserves, maps and fills the buffers through generate.
 * The vertex and index counts are zeroed before a rebuild and set again only after both buffers
 * unmap, so a draw after a failed rebuild sends nothing. Drawing pays for the area the tube fills,
 * which getFillShape works out on demand from the ring frames that generate left behind.
 */
#include "scene/geometry/Pipe.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/Convert.h"
#include "core/Streamable.h"
#include "platform/GLContext.h"
#include "render/BufferObject.h"
#include "render/DriverQueue.h"
#include "render/FillMeter.h"
#include "render/GLError.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/ShaderLibrary.h"
#include "render/SiteFill.h"
#include "scene/geometry/TransformSampler.h"
#include "scene/geometry/VertexArrays.h"

namespace SG {

namespace {

constexpr int kVertexBytes = int(sizeof(Mesh::Vertex));
constexpr int kIndexBytes = int(sizeof(uint32_t));

Math::Vector3 normalized(Math::Vector3 v) {
    return v.normalize();
}

const void* byteOffset(size_t offset) {
    return reinterpret_cast<const void*>(offset);
}

Core::TurnedBudget& frameBytes() {
    static Core::TurnedBudget budget("pipe bytes written", "pipe turn", Pipe::kFrameBytes);
    return budget;
}

} // namespace

// The radius is (|cos(m*phi/4)/a|^n2 + |sin(m*phi/4)/b|^n3)^(-1/n1). With all six parameters 1 it
// is 1 at phi = 0; at phi = pi both terms are 0.707, so it is 1/1.414 = 0.707. With a = b = 1 and
// the three exponents 2 the sum is 1 at every angle, which gives a unit circle.
Math::Vector2 superformula(float a, float b, float m, float n1, float n2, float n3, float phi) {
    const float c = m * phi / 4.0f;
    const float first = std::pow(std::fabs(std::cos(c) / a), n2);
    const float second = std::pow(std::fabs(std::sin(c) / b), n3);
    const float l = std::pow(first + second, 1.0f / n1);
    if (l == 0.0f)
        return {};
    const float r = 1.0f / l;
    return {r * std::cos(phi), r * std::sin(phi)};
}

Pipe::Pipe() : m_work(frameBytes()) {
    setDrawable(true);
}

Pipe::~Pipe() = default;

void Pipe::setMaterial(const Core::Ref<Rend::Shader>& material) {
    m_material = material;
    // A null material also empties the name, which is why read stores its name after calling this.
    m_materialName = material ? material->getName() : std::string();
}

const std::string& Pipe::getMaterialName() const {
    return m_material ? m_material->getName() : m_materialName;
}

void Pipe::setShape(float a, float b, float m, float n1, float n2, float n3, float radius) {
    m_a = a, m_b = b, m_m = m;
    m_n1 = n1, m_n2 = n2, m_n3 = n3;
    m_radius = std::max(radius, 1e-8f);
}

void Pipe::getShape(float& a, float& b, float& m, float& n1, float& n2, float& n3, float& radius) const {
    a = m_a, b = m_b, m = m_m;
    n1 = m_n1, n2 = m_n2, n3 = m_n3;
    radius = m_radius;
}

void Pipe::setTextureScale(float u, float v) {
    m_textureScaleU = std::max(u, 1e-8f);
    m_textureScaleV = std::max(v, 1e-8f);
}

void Pipe::buildProfile() {
    // Fewer than three sides would divide by zero around the tube.
    const int32_t sides = std::clamp(m_sides, 3, kMaxSides);
    m_profile.assign(size_t(sides), ProfilePoint());
    m_capVertices.assign(2 * size_t(sides) + 2, Mesh::Vertex());
    for (int32_t j = 0; j < sides; ++j) {
        const float phi = float(j) * 6.2831855f / float(sides);
        ProfilePoint& point = m_profile[size_t(j)];
        point.position = superformula(m_a, m_b, m_m, m_n1, m_n2, m_n3, phi) * m_radius;
        point.normal = point.position;
        point.normal.normalize();
    }
    // Outward edge normals, then each point's normal from its two edges.
    std::vector<Math::Vector2> edges(static_cast<size_t>(sides));
    for (int32_t j = 0; j < sides; ++j) {
        const Math::Vector2 e = m_profile[size_t((j + 1) % sides)].position - m_profile[size_t(j)].position;
        // A quarter turn clockwise points the edge outwards because the points run
        // counterclockwise: from (1, 0) to (0, 1) the edge is (-1, 1) and its normal (1, 1).
        edges[size_t(j)] = {e.y, -e.x};
    }
    for (int32_t j = 0; j < sides; ++j) {
        // Adding sides - 1 before the modulo lets point 0 take the last edge without a negative
        // index. The edge normals keep their edges' lengths, so the longer edge weighs more.
        m_profile[size_t(j)].normal = edges[size_t((j + sides - 1) % sides)] + edges[size_t(j)];
        m_profile[size_t(j)].normal.normalize();
    }
}

// With begin 0, end 10, 4 samples per unit and 8 sides, t = 2.6 gives ceil(10.4) = 11 rings out of
// at most 40. That makes 11 * 8 + 18 = 106 vertices and 6 * 11 * 8 = 528 indices. The capacities
// come from the 40 rings, so the buffers need not grow with the tube.
Pipe::Layout Pipe::layoutAt(float t) const {
    Layout layout;
    layout.sides = std::max(m_sides, 3);
    const float samples = float(m_samplesPerUnit);
    const float range = (m_end - m_begin) * samples;
    layout.spans = Core::saturateToInt(range);
    layout.rings = Core::saturateToInt(std::ceil((std::min(t, m_end) - m_begin) * samples));
    layout.maxRings = Core::saturateToInt(std::ceil(range));
    // A wall needs two rings. At 4 samples per unit that takes more than 0.25 after the begin
    // time, since ceil gives at most 1 ring up to there.
    if (t < m_begin || layout.rings < 2 || layout.sides > kMaxSides)
        return layout;
    // Widened, so that no stored range, rate or side count overflows the sizes.
    const int64_t sides = layout.sides;
    const int64_t points = int64_t(layout.maxRings) * sides;
    layout.vertexCapacity = points + 2 * sides + 2;
    layout.indexCapacity = 6 * points + 3 * sides + 3;
    layout.vertexCount = int64_t(layout.rings) * sides + 2 * sides + 2;
    // The walls take 6 * (rings - 1) * sides indices and the two caps 3 * sides each, which adds
    // up to 6 * rings * sides.
    layout.indexCount = 6 * int64_t(layout.rings) * sides;
    // The size limit also keeps the byte counts within the int that reserve narrows them to.
    layout.generates =
        layout.vertexCapacity * kVertexBytes + layout.indexCapacity * kIndexBytes <= kMaxBufferBytes &&
        layout.rings <= layout.maxRings && layout.spans >= 1;
    return layout;
}

bool Pipe::generate(const Layout& layout, float t, const TransformSampler& path,
                    std::span<Mesh::Vertex> vertices, std::span<uint32_t> indices,
                    Vis::BoundingSphere& bounds) {
    if (!layout.generates || int64_t(vertices.size()) < layout.vertexCount ||
        int64_t(indices.size()) < layout.indexCount)
        return false;
    const uint32_t sides = uint32_t(layout.sides), rings = uint32_t(layout.rings);
    // The profile is built from m_sides while the loops below index it by layout.sides, so the
    // side count must not change between layoutAt and this call.
    buildProfile();

    // The frame starts one step before the path, at its extrapolation.
    const float step = (m_end - m_begin) / float(layout.spans);
    const Math::Vector3 p0 = path.position(m_begin), p1 = path.position(m_begin + step);
    // Mirroring the second sample through the first gives ring 0 a tangent, the direction from p0
    // to p1, by the same c - prev step as the later rings.
    Math::Vector3 prev = p0 * 2.0f - p1;
    Math::Vector3 tangent = normalized(p0 - prev);
    Math::Vector3 binormal = normalized(tangent.cross(normalized(p0 + prev)));
    PathBounds box(prev);

    const float du = m_textureScaleU / float(sides - 1);
    // One span has no second ring beat to reach: v stays 0 along it.
    const float dv = layout.spans > 1 ? m_textureScaleV / float(layout.spans - 1) : 0.0f;
    // What the tube fills is made from its rings' frames when a draw first
    // asks (getFillShape): most copies of most pipes are passed over unmeasured,
    // and making it costs more than writing the tube (the buffers are not read
    // back).
    m_fillRings.clear();
    m_fillRings.reserve(rings);
    m_fillProfile.clear();
    for (uint32_t j = 0; j < sides; ++j)
        m_fillProfile.push_back(m_profile[j].position);
    size_t out = 0;
    for (uint32_t i = 0; i < rings; ++i) {
        // The last ring sits at t itself, so the tube's end follows the time between samples. With
        // a step of 0.25, 11 rings and t = 2.6, ring 9 lies at 2.25 and ring 10 at 2.6 instead of
        // 2.5.
        const float beat = i == rings - 1 ? t : m_begin + float(i) * step;
        const Math::Vector3 c = path.position(beat);
        tangent = normalized(c - prev);
        // The new normal comes from the previous ring's binormal, so the frame turns with the
        // bends of the path and the profile does not spin between rings. Updating binormal before
        // this line would break that chain.
        const Math::Vector3 normal = normalized(binormal.cross(tangent));
        binormal = normalized(tangent.cross(normal));
        prev = c;
        box.grow(c);
        m_fillRings.push_back({c, normal, binormal});
        for (uint32_t j = 0; j < sides; ++j) {
            const ProfilePoint& point = m_profile[j];
            Mesh::Vertex& v = vertices[out++];
            v.position = c + normal * point.position.x + binormal * point.position.y;
            v.normal = normalized(normal * point.normal.x + binormal * point.normal.y);
            v.uv = {float(j) * du, float(i) * dv};
            // With at least two rings the first and last differ, so each fills its own half of
            // m_capVertices: 0 to sides - 1, and sides to 2 * sides - 1. The copies take the
            // tangent as their normal, since a flat cap cannot share the wall's sideways normals.
            if (i == 0 || i == rings - 1) {
                Mesh::Vertex& copy = m_capVertices[(i == 0 ? 0 : sides) + j];
                copy = v;
                copy.normal = tangent;
            }
        }
    }

    // The caps: a fan around the mean of each end ring, the start listed in
    // reverse so that both face outwards.
    const auto centre = [&](size_t first, const Math::Vector3& normal) {
        Mesh::Vertex mean;
        for (uint32_t k = 0; k < sides; ++k) {
            mean.position += m_capVertices[first + k].position;
            mean.uv += m_capVertices[first + k].uv;
        }
        mean.position *= 1.0f / float(sides);
        mean.uv = mean.uv * (1.0f / float(sides));
        mean.normal = normal;
        return mean;
    };
    // The first vertex of each cap's ring and each cap's centre, in the order written below. With
    // 11 rings of 8 sides they are 88, 96, 97 and 105, the last of 106 vertices.
    const uint32_t s0 = rings * sides, c0 = s0 + sides, e0 = c0 + 1, c1 = e0 + sides;
    for (uint32_t k = sides; k-- > 0;) {
        Mesh::Vertex v = m_capVertices[k];
        v.normal = -v.normal;
        vertices[out++] = v;
    }
    // Only the written copies were flipped; m_capVertices still holds the forward tangent, so the
    // start centre needs its own negation.
    const Mesh::Vertex start = centre(0, -m_capVertices[0].normal);
    vertices[out++] = start;
    for (uint32_t k = 0; k < sides; ++k)
        vertices[out++] = m_capVertices[sides + k];
    const Mesh::Vertex end = centre(sides, m_capVertices[sides].normal);
    vertices[out++] = end;
    m_fillCaps[0] = start.position;
    m_fillCaps[1] = end.position;
    m_fillStale = true;

    size_t n = 0;
    const auto triangle = [&](uint32_t a, uint32_t b, uint32_t c) {
        indices[n++] = a;
        indices[n++] = b;
        indices[n++] = c;
    };
    for (uint32_t i = 0; i + 1 < rings; ++i)
        for (uint32_t j = 0; j < sides; ++j) {
            // The modulo joins the last side to the first. With 8 sides, i = 0 and j = 7 the
            // corners are 7, 0, 8 and 15, giving the triangles 7-0-8 and 7-8-15.
            const uint32_t a = i * sides + j, b = i * sides + (j + 1) % sides;
            const uint32_t c = (i + 1) * sides + (j + 1) % sides, d = (i + 1) * sides + j;
            triangle(a, b, c);
            triangle(a, c, d);
        }
    for (uint32_t k = sides; k-- > 0;)
        triangle(c0, s0 + k, s0 + (k + 1) % sides);
    for (uint32_t k = 0; k < sides; ++k)
        triangle(c1, e0 + k, e0 + (k + 1) % sides);

    // The box holds only points of the path, so the sphere is widened to make room for the rings
    // around them.
    bounds = box.sphere(2.0f * std::fabs(m_radius));
    return true;
}

bool Pipe::reserve(std::unique_ptr<Rend::BufferObject>& buffer, int target, int32_t& capacity, int64_t needed,
                   int recordBytes) {
    if (buffer && buffer->exists() && capacity >= needed)
        return true;
    // A buffer that is too small is replaced. Its capacity stays 0 until storage is made, so a
    // later update tries again after a failure.
    buffer = std::make_unique<Rend::BufferObject>();
    capacity = 0;
    if (!buffer->create(target, true) || !buffer->bind())
        return false;
    const bool made = buffer->setData(int(needed * recordBytes), nullptr, Rend::BufferObject::kDynamicDraw);
    buffer->unbind();
    if (made)
        capacity = int32_t(needed);
    return made;
}

void Pipe::dropBuffers() {
    m_vertexBuffer.reset();
    m_indexBuffer.reset();
    m_vertexCapacity = m_indexCapacity = 0;
    m_vertexCount = m_indexCount = 0;
    m_charge.release();
}

void Pipe::onPostUpdate(float t) {
    if (!isDrawable())
        return;
    if (t < m_begin) {
        m_vertexCount = m_indexCount = 0;
        return;
    }
    const Layout layout = layoutAt(t);
    if (!layout.generates)
        return;
    TransformSampler path;
    if (!path.bind(*this, TransformSampler::kPosition))
        return;
    if (t > m_end && m_vertexBuffer && m_indexBuffer) {
        // The vertices already lie in the parent's space; a position or rotation left on the node
        // would move the tube a second time.
        setPosition(Math::Vector3());
        setRotation(Math::Vector3());
        return;
    }
    // The buffers live on the GPU: without a context there is nothing to build.
    if (!Rend::isGLContextCurrent())
        return;
    if (!m_work.take(layout.vertexCount * kVertexBytes + layout.indexCount * kIndexBytes, t)) {
        // The last tube lies in the parent's space, as a new one would.
        setPosition(Math::Vector3());
        setRotation(Math::Vector3());
        return;
    }
    // Both buffers of each pair, at the capacities they will have.
    const int64_t bytes = 2 * (std::max<int64_t>(m_vertexCapacity, layout.vertexCapacity) * kVertexBytes +
                               std::max<int64_t>(m_indexCapacity, layout.indexCapacity) * kIndexBytes);
    // reserve keeps a buffer that is large enough, so the larger of the held and the needed
    // capacity is what counts. Charging comes before reserving, so that a refusal allocates
    // nothing new.
    if (bytes != m_charge.bytes() && !m_charge.take(bytes, "pipe buffers")) {
        dropBuffers();
        return;
    }
    m_vertexCount = m_indexCount = 0;
    if (!reserve(m_indexBuffer, Rend::BufferObject::kElementArrayBuffer, m_indexCapacity,
                 layout.indexCapacity, kIndexBytes) ||
        !reserve(m_vertexBuffer, Rend::BufferObject::kArrayBuffer, m_vertexCapacity, layout.vertexCapacity,
                 kVertexBytes))
        return;
    writeBuffers(layout, t, path);
    setPosition(Math::Vector3());
    setRotation(Math::Vector3());
}

void Pipe::writeBuffers(const Layout& layout, float t, const TransformSampler& path) {
    m_vertexBuffer->swap();
    m_vertexBuffer->bind();
    void* vertexData = m_vertexBuffer->map(Rend::BufferObject::kWriteOnly);
    m_indexBuffer->swap();
    m_indexBuffer->bind();
    void* indexData = m_indexBuffer->map(Rend::BufferObject::kWriteOnly);
    Vis::BoundingSphere bounds;
    // A buffer that cannot be mapped takes nothing, and nothing is drawn.
    bool written =
        vertexData && indexData &&
        generate(layout, t, path, std::span(static_cast<Mesh::Vertex*>(vertexData), size_t(m_vertexCapacity)),
                 std::span(static_cast<uint32_t*>(indexData), size_t(m_indexCapacity)), bounds);
    // Contents lost while mapped must not be drawn either.
    if (vertexData && !m_vertexBuffer->unmap())
        written = false;
    // Each mapped buffer is unmapped even if something failed earlier, since GL rejects draws from
    // a mapped buffer.
    if (indexData && !m_indexBuffer->unmap())
        written = false;
    m_vertexBuffer->unbind();
    m_indexBuffer->unbind();
    if (!written)
        return;
    m_vertexCount = int32_t(layout.vertexCount);
    m_indexCount = int32_t(layout.indexCount);
    setLocalBounds(bounds);
}

const Rend::FillShape& Pipe::getFillShape() const {
    if (!m_fillStale)
        return m_fill;
    m_fillStale = false;
    // Each span's quads from the ring before, then the caps' fans, as the
    // tube's triangles lie.
    Rend::FillShape::Builder fill;
    const size_t sides = m_fillProfile.size();
    // Repeats the position formula of generate, and the loops below repeat its corner order. A
    // change to either must be made in both places, or the fill paid for is not that of the tube
    // drawn.
    const auto around = [&](const RingFrame& ring, size_t j) {
        const Math::Vector2& point = m_fillProfile[j % sides];
        return ring.centre + ring.normal * point.x + ring.binormal * point.y;
    };
    for (size_t i = 1; i < m_fillRings.size(); ++i) {
        const RingFrame &last = m_fillRings[i - 1], &ring = m_fillRings[i];
        for (size_t j = 0; j < sides; ++j) {
            const Math::Vector3 a = around(last, j);
            const Math::Vector3 e = around(ring, j + 1);
            fill.add(a, around(last, j + 1), e);
            fill.add(a, e, around(ring, j));
        }
    }
    if (!m_fillRings.empty())
        for (size_t k = 0; k < sides; ++k) {
            fill.add(m_fillCaps[0], around(m_fillRings.front(), k), around(m_fillRings.front(), k + 1));
            fill.add(m_fillCaps[1], around(m_fillRings.back(), k), around(m_fillRings.back(), k + 1));
        }
    m_fill = fill.shape();
    return m_fill;
}

void Pipe::onDraw(Rend::Renderer* renderer) {
    if (!renderer || !m_vertexBuffer || !m_indexBuffer || !m_material || m_vertexCount < 3 ||
        m_indexCount < 3 || renderer->passOver(this))
        return;
    // Not passed over: the figure is made (once a generation) and measured.
    // Indexed triangles from buffers, as a mesh sends them.
    const int32_t count = Rend::sharedCount(
        m_indexCount, renderer->payIndexed(this, m_indexCount, Rend::FillMeter(getFillShape()).units()), 3);
    if (count == 0)
        return;
    m_indexBuffer->bind();
    // The vertex array pointers refer to the buffer bound when they are set, so this bind comes
    // before enableVertexRecordArrays.
    m_vertexBuffer->bind();
    enableVertexRecordArrays();
    REND_CHECK_GL("SG::Pipe::onDraw");
    m_material->apply(*renderer);
    // The index count serves as the upper bound of the vertex numbers. It exceeds the vertex count
    // from 2 rings and 3 sides upwards: that smallest tube has 14 vertices and 36 indices.
    Rend::DriverQueue::drawRangeElements(GL_TRIANGLES, 0, GLuint(m_indexCount), count, GL_UNSIGNED_INT,
                                         byteOffset(0));
    REND_CHECK_GL("SG::Pipe::onDraw");
    m_material->restore(*renderer);
    m_vertexBuffer->unbind();
    m_indexBuffer->unbind();
    disableVertexRecordArrays();
    REND_CHECK_GL("SG::Pipe::onDraw");
    renderer->countTriangles(count / 3);
}

void Pipe::read(std::istream& in) {
    Node::read(in);
    // The fields are filled without the setters' lower limits. layoutAt copes with that: it raises
    // a side count below 3 and generates nothing when the samples per unit are 0.
    for (float* field : {&m_begin, &m_end, &m_a, &m_b, &m_m, &m_n1, &m_n2, &m_n3, &m_radius})
        Core::readFloat(in, *field);
    Core::readInt32(in, m_sides);
    Core::readInt32(in, m_samplesPerUnit);
    std::string name = readText(in);
    const Rend::ShaderLibrary* library = Rend::ShaderLibrary::existingInstance();
    setMaterial(library && !name.empty() ? library->find(name) : Core::Ref<Rend::Shader>());
    // A name the library does not know is written back as it was read.
    m_materialName = std::move(name);
}

void Pipe::write(std::ostream& out) const {
    Node::write(out);
    for (float field : {m_begin, m_end, m_a, m_b, m_m, m_n1, m_n2, m_n3, m_radius})
        Core::writeFloat(out, field);
    Core::writeInt32(out, m_sides);
    Core::writeInt32(out, m_samplesPerUnit);
    Core::writeString(out, getMaterialName());
}

} // namespace SG
