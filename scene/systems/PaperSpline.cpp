/*
 * Builds a ribbon of vertices along a node's animated path and draws it as a quad strip. Each
 * post-update works out how many samples the time needs, binds the path, charges the memory, waits
 * for a turn at the shared budget and then rebuilds the whole strip in m_vertices. The copy to the
 * GPU follows at once when a context is current; otherwise m_dirty carries it over to the next
 * draw. m_bufferCount links the two halves: it is 0 whenever the buffer holds nothing fit to draw.
 */
#include "scene/systems/PaperSpline.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Convert.h"
#include "core/Streamable.h"
#include "platform/GLContext.h"
#include "render/BufferObject.h"
#include "render/DriverQueue.h"
#include "render/GLError.h"
#include "render/Renderer.h"
#include "render/SiteFill.h"
#include "render/Shader.h"
#include "render/ShaderLibrary.h"
#include "scene/geometry/TransformSampler.h"
#include "scene/geometry/VertexArrays.h"

namespace SG {

namespace {

constexpr int kVertexBytes = int(sizeof(Mesh::Vertex));
static_assert(kVertexBytes == 32, "position, normal and texture coordinate, as drawn");

Math::Vector3 normalized(Math::Vector3 v) {
    return v.normalize();
}

// A build is all or nothing: strips take turns at the budget.
Core::TurnedBudget s_kind("paper strip samples", "paper strip turn", PaperSpline::kFrameSamples);

} // namespace

PaperSpline::PaperSpline() : m_work(s_kind) {
    setDrawable(true);
}

// Defined here, where BufferObject is a complete type; the header only declares it, which is not
// enough to destroy the unique_ptr.
PaperSpline::~PaperSpline() = default;

void PaperSpline::setMaterial(const Core::Ref<Rend::Shader>& material) {
    m_material = material;
    m_materialName = material ? material->getName() : std::string();
    if (material && material->isStateEnabled(Rend::StateType::Blend)) {
        setSortOrder(3);
        setTransparent();
    } else {
        setSortOrder(0);
        setOpaque();
    }
}

const std::string& PaperSpline::getMaterialName() const {
    return m_material ? m_material->getName() : m_materialName;
}

PaperSpline::Layout PaperSpline::layoutAt(float t) const {
    Layout layout;
    const float resolution = float(m_resolution);
    // With begin 0, end 2.6 and resolution 4 the product is 10.4: 10 spans, but 11 steps once t
    // reaches the end. The capacity follows the larger, so it is 22 vertices.
    layout.spans = Core::saturateToInt((m_end - m_begin) * resolution);
    layout.steps = Core::saturateToInt(std::ceil(resolution * (std::min(t, m_end) - m_begin)));
    // Widened, so that no stored range or resolution overflows the size.
    layout.capacity = 2 * std::max<int64_t>({layout.spans, layout.steps, 0});
    return layout;
}

void PaperSpline::onPostUpdate(float t) {
    if (!isDrawable())
        return;
    if (m_begin > t) {
        // Going back before the begin time drops the strip but keeps the buffer and its room for
        // the next build.
        m_vertices.clear();
        m_bufferCount = 0;
        m_dirty = false;
        return;
    }
    const Layout layout = layoutAt(t);
    if (!layout.builds())
        return;
    TransformSampler path;
    if (!path.bind(*this, TransformSampler::kPosition))
        return;
    // The node sits in the parent's space whether or not the strip is built.
    setPosition(Math::Vector3());
    setRotation(Math::Vector3());
    // A strip that does not exist yet, as after a jump past the end time, still goes on to be
    // built.
    if (t > m_end && !m_vertices.empty())
        return;
    // The strip in client memory and in the buffer, at the whole strip's size.
    if (!m_charge.take(2 * layout.capacity * kVertexBytes, "paper strip")) {
        // Swapping with an empty vector gives the memory back, which clear() would not.
        std::vector<Mesh::Vertex>().swap(m_vertices);
        m_buffer.reset();
        m_capacity = m_bufferCount = 0;
        m_dirty = false;
        return;
    }
    // A strip whose turn has not come shows what it last built.
    if (!m_work.take(layout.steps, t))
        return;
    build(layout, t, path);
    // Without a context m_dirty stays set, and onDraw makes the copy.
    if (Rend::isGLContextCurrent())
        upload();
}

void PaperSpline::build(const Layout& layout, float t, const TransformSampler& path) {
    // The caller has checked builds(), so spans is at least 1 here.
    const float step = (m_end - m_begin) / float(layout.spans);
    Math::Vector3 p = path.position(m_begin);
    Math::Vector3 u = path.position(m_begin + step);
    // The first binormal from the plane of the first two samples and the origin.
    Math::Vector3 binormal = normalized(normalized(u - p).cross(normalized(u + p)));
    PathBounds box(p);
    // Room for the whole strip now, so that later, longer builds do not reallocate.
    m_vertices.reserve(size_t(layout.capacity));
    m_vertices.assign(2 * size_t(layout.steps), Mesh::Vertex());
    for (int32_t i = 0; i < layout.steps; ++i) {
        // The last sample sits at t itself, so the end grows smoothly between grid points. With
        // begin 0, step 0.25 and t 1.9 there are 8 steps: i = 6 is at 1.5, and i = 7 at 1.9
        // instead of 1.75.
        const float s = i == layout.steps - 1 ? t : m_begin + float(i) * step;
        // The path is read one step ahead, because p starts at the path's beginning and the
        // tangent needs two different points. The first pair of vertices therefore lies at begin +
        // step.
        u = path.position(s + step);
        const Math::Vector3 tangent = normalized(u - p);
        // The two cross products strip the carried binormal of its part along the new tangent,
        // leaving the closest direction across it. They need the previous sample's normal, so
        // binormal is replaced only after both.
        const Math::Vector3 side = normalized(binormal.cross(tangent));
        const Math::Vector3 normal = normalized(tangent.cross(side));
        box.grow(u);
        p = u;
        binormal = normal;
        const float v = float(i) * step;
        m_vertices[2 * size_t(i)] = {p - side * m_width, normal, {0, v}};
        m_vertices[2 * size_t(i) + 1] = {p + side * m_width, normal, {1, v}};
    }
    m_neededCapacity = layout.capacity;
    m_dirty = true;
    // The box has seen only centre points, while the edges lie m_width to either side, hence the
    // margin.
    setLocalBounds(box.sphere(2 * m_width));
}

void PaperSpline::upload() {
    // Both are reset before anything can fail: an early return leaves nothing to draw, and the
    // copy is not tried again until the next build.
    m_dirty = false;
    m_bufferCount = 0;
    if (m_vertices.empty())
        return;
    if (!m_buffer || !m_buffer->exists() || m_capacity < m_neededCapacity) {
        m_buffer = std::make_unique<Rend::BufferObject>();
        // Stays 0 if a step below fails, so that the next upload makes a new buffer.
        m_capacity = 0;
        if (!m_buffer->create(Rend::BufferObject::kArrayBuffer, false) || !m_buffer->bind())
            return;
        // At most 2^20 vertices of 32 bytes, 33554432 bytes, so the size fits an int. The null
        // pointer reserves room without filling it.
        const bool made = m_buffer->setData(int(m_neededCapacity * kVertexBytes), nullptr,
                                            Rend::BufferObject::kDynamicDraw);
        m_buffer->unbind();
        if (!made)
            return;
        m_capacity = int32_t(m_neededCapacity);
    }
    m_buffer->bind();
    void* data = m_buffer->map(Rend::BufferObject::kWriteOnly);
    if (data)
        std::memcpy(data, m_vertices.data(), m_vertices.size() * sizeof(Mesh::Vertex));
    // A failed mapping, or contents lost while mapped, leave nothing to draw.
    const bool written = data && m_buffer->unmap();
    m_buffer->unbind();
    if (written) {
        m_bufferCount = int32_t(m_vertices.size());
        m_fill = Rend::quadStripShape(m_vertices.size(), [&](size_t i) { return m_vertices[i].position; });
    }
}

void PaperSpline::onDraw(Rend::Renderer* renderer) {
    if (!renderer || !m_material)
        return;
    if (m_dirty)
        upload();
    if (!m_buffer || m_bufferCount < 4 || renderer->passOver(this))
        return;
    // The buffer holds what m_vertices held when it was filled. Each quad of
    // the strip as the two triangles OpenGL splits it into.
    const int64_t quads = m_bufferCount / 2 - 1;
    // The callback indexes m_vertices, so triangles are offered for measuring only while it has as
    // many vertices as the buffer.
    const bool held = m_vertices.size() == size_t(m_bufferCount);
    const int64_t fill = m_measured.units(m_fill, held ? 2 * quads : 0, renderer->getAnimationTime(),
                                          [&](int64_t i, Math::Vector3* corner) {
                                              // Triangle 5 is the second one of quad 2: q is 4 and
                                              // the corners are 4, 7 and 6.
                                              const size_t q = 2 * size_t(i / 2);
                                              const size_t at[2][3] = {{q, q + 1, q + 3}, {q, q + 3, q + 2}};
                                              for (int k = 0; k < 3; ++k)
                                                  corner[k] = m_vertices[at[i % 2][k]].position;
                                          });
    const int32_t count = Rend::sharedCount(m_bufferCount, renderer->payShare(this, m_bufferCount, fill), 2, 2);
    if (count == 0)
        return;
    // Bound before the arrays are set up, since OpenGL ties a vertex array pointer to the buffer
    // bound at that moment.
    m_buffer->bind();
    enableVertexRecordArrays();
    REND_CHECK_GL("SG::PaperSpline::onDraw");
    m_material->apply(*renderer);
    Rend::DriverQueue::drawArrays(GL_QUAD_STRIP, 0, count);
    m_material->restore(*renderer);
    m_buffer->unbind();
    disableVertexRecordArrays();
    REND_CHECK_GL("SG::PaperSpline::onDraw");
    renderer->countObjects(1);
    renderer->countVertices(count);
    renderer->countTriangles(count / 2);
}

void PaperSpline::read(std::istream& in) {
    Node::read(in);
    std::string name = readText(in);
    const Rend::ShaderLibrary* library = Rend::ShaderLibrary::existingInstance();
    // setMaterial overwrites m_materialName, so the name read can only be stored after it.
    setMaterial(library && !name.empty() ? library->find(name) : Core::Ref<Rend::Shader>());
    // A name the library does not know is written back as it was read.
    m_materialName = std::move(name);
    Core::readInt32(in, m_resolution);
    // Filled without the setters' limits, so that a record is written back unchanged; builds()
    // turns away values that give no strip. The order must match write().
    for (float* field : {&m_spare, &m_width, &m_begin, &m_end})
        Core::readFloat(in, *field);
}

void PaperSpline::write(std::ostream& out) const {
    Node::write(out);
    Core::writeString(out, getMaterialName());
    Core::writeInt32(out, m_resolution);
    for (float field : {m_spare, m_width, m_begin, m_end})
        Core::writeFloat(out, field);
}

} // namespace SG
