#include "render/IndexBatch.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "render/DriverQueue.h"
#include "render/GLError.h"
#include "render/Renderer.h"

namespace Rend {

namespace {
// The first array of a batch that was given no capacity.
constexpr uint32_t kFirstCapacity = 16;
} // namespace

void IndexBatch::reserve(unsigned n) {
    if (n <= m_capacity)
        return;
    if (n >= kMaxCapacity)
        throw std::bad_alloc();
    std::vector<uint32_t> indices(n);
    std::copy(m_indices.begin(), m_indices.begin() + m_count, indices.begin());
    m_indices.swap(indices);
    m_capacity = n;
}

unsigned IndexBatch::addIndex(unsigned index) {
    if (m_count >= m_capacity)
        reserve(m_capacity ? m_capacity * 2 : kFirstCapacity);
    m_indices[m_count] = index;
    if (m_count == 0) {
        m_minIndex = m_maxIndex = index;
    } else {
        if (index < m_minIndex)
            m_minIndex = index;
        if (index > m_maxIndex)
            m_maxIndex = index;
    }
    return m_count++;
}

// Calls call(pointer) with the pointer the draw call takes for the indices, with
// the element-buffer binding that pointer needs: an offset is only drawn while an
// element buffer is bound (otherwise it would be read as an address), and the own
// array only while none is (otherwise it would be read as an offset).
template <class Call> void IndexBatch::withIndices(Call call) const {
    if (m_count == 0)
        return;
    GLint bound = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    if (m_flags & kInElementBuffer) {
        if (bound != 0 && m_bufferOffset >= 0)
            call(reinterpret_cast<const void*>(static_cast<intptr_t>(m_bufferOffset)));
    } else if (bound == 0) {
        call(static_cast<const void*>(m_indices.data()));
    } else {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        call(static_cast<const void*>(m_indices.data()));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(bound));
    }
}

void IndexBatch::drawElements() const {
    drawElements(m_count);
}

void IndexBatch::drawElements(uint32_t n) const {
    if (n == 0)
        return;
    withIndices([this, n](const void* indices) {
        DriverQueue::drawRangeElements(GL_TRIANGLES, m_minIndex, m_maxIndex,
                                       static_cast<GLsizei>(std::min(n, m_count)), m_indexType, indices);
    });
    REND_CHECK_GL("Rend::IndexBatch::drawElements");
}

void IndexBatch::drawElementsInstanced(int instances) const {
    const Renderer* renderer = Renderer::instance();
    if (renderer && renderer->hasExtension("GL_ARB_draw_instanced"))
        callInstanced(instances);
}

void IndexBatch::callInstanced(int instances) const {
    // The extension's name in the driver's list does not promise GLEW found its entry point.
    if (!glDrawElementsInstancedARB || instances <= 0)
        return;
    // Instances are not split (their order would change the picture): they
    // count whole.
    DriverQueue::send(int64_t(m_count / 3) * DriverQueue::weigh(3) * instances);
    withIndices([this, instances](const void* indices) {
        glDrawElementsInstancedARB(GL_TRIANGLES, static_cast<GLsizei>(m_count), m_indexType, indices,
                                   instances);
    });
    REND_CHECK_GL("Rend::IndexBatch::drawElementsInstanced");
}

void IndexBatch::count(Renderer& renderer, uint32_t indices) const {
    renderer.countObjects(1);
    renderer.countIndices(static_cast<int>(indices));
    renderer.countTriangles(static_cast<int>(indices / 3));
}

void IndexBatch::draw(Renderer& renderer) const {
    draw(renderer, m_count);
}

void IndexBatch::draw(Renderer& renderer, uint32_t n) const {
    n = std::min(n, m_count);
    count(renderer, n);
    if (m_shader)
        m_shader->apply(renderer);
    drawElements(n);
    if (m_shader)
        m_shader->restore(renderer);
}

void IndexBatch::drawInstanced(Renderer& renderer, int instances) const {
    if (!renderer.hasExtension("GL_ARB_draw_instanced"))
        return;
    count(renderer, m_count);
    if (m_shader)
        m_shader->apply(renderer);
    callInstanced(instances);
    if (m_shader)
        m_shader->restore(renderer);
}

} // namespace Rend
