#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include "core/Ref.h"
#include "render/Shader.h"

namespace Rend {

class Renderer;

// Triangle indices drawn with one material: a mesh keeps one batch per material.
// The indices live in the batch's own array, or (flags bit 0) in the element buffer
// that is bound while drawing, starting at the buffer offset.
class IndexBatch {
public:
    // Flags bit 0: the indices are read from the bound element buffer.
    static constexpr int16_t kInElementBuffer = 1;
    // Requests of this many indices or more fail as an allocation failure.
    static constexpr uint32_t kMaxCapacity = 1u << 30;

    IndexBatch() = default;
    explicit IndexBatch(unsigned capacity) { reserve(capacity); }

    // Room for at least n indices, keeping those in use; never shrinks. Throws
    // std::bad_alloc for kMaxCapacity or more.
    void reserve(unsigned n);
    // Appends an index, growing the array when it is full (an empty batch gets a
    // small array), and widens the index range; returns its position.
    unsigned addIndex(unsigned index);

    uint32_t* getIndices() { return m_indices.data(); }
    const uint32_t* getIndices() const { return m_indices.data(); }
    // 0 for a position outside the array.
    uint32_t getIndex(unsigned position) const { return position < m_capacity ? m_indices[position] : 0; }
    uint32_t getCapacity() const { return m_capacity; }
    uint32_t getCount() const { return m_count; }
    // The count becomes the smaller of n and the capacity; the index range stays.
    void setCount(unsigned n) { m_count = n < m_capacity ? n : m_capacity; }

    // The smallest and largest index added (both 0 for a new batch). A batch filled
    // through getIndices and setCount sets them itself.
    uint32_t getMinIndex() const { return m_minIndex; }
    uint32_t getMaxIndex() const { return m_maxIndex; }
    void setIndexRange(uint32_t minIndex, uint32_t maxIndex) {
        m_minIndex = minIndex;
        m_maxIndex = maxIndex;
    }

    void setShader(const Core::Ref<Shader>& shader) { m_shader = shader; }
    const Core::Ref<Shader>& getShader() const { return m_shader; }
    void setFlags(int16_t flags) { m_flags = flags; }
    int16_t getFlags() const { return m_flags; }
    void setBufferOffset(int32_t bytes) { m_bufferOffset = bytes; }
    int32_t getBufferOffset() const { return m_bufferOffset; }
    // GL_UNSIGNED_INT by default; a mesh that packs its indices into 16 bits in an
    // element buffer sets GL_UNSIGNED_SHORT.
    void setIndexType(GLenum type) { m_indexType = type; }
    GLenum getIndexType() const { return m_indexType; }

    // Counts one object, the indices and count / 3 triangles, applies the material,
    // draws the triangles and restores the material. A batch without a material
    // draws with whatever state is current.
    void draw(Renderer& renderer) const;
    // As draw, only the first n indices (all of them past the count).
    void draw(Renderer& renderer, uint32_t n) const;
    // Only the draw call.
    void drawElements() const;
    // As draw and drawElements, but instanced; nothing when the renderer does not
    // report GL_ARB_draw_instanced.
    void drawInstanced(Renderer& renderer, int instances) const;
    void drawElementsInstanced(int instances) const;

private:
    template <class Call> void withIndices(Call call) const;
    void callInstanced(int instances) const;
    void count(Renderer& renderer, uint32_t indices) const;
    void drawElements(uint32_t n) const;

    Core::Ref<Shader> m_shader;
    int16_t m_flags = 0;
    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
    uint32_t m_minIndex = 0;
    uint32_t m_maxIndex = 0;
    int32_t m_bufferOffset = 0;
    std::vector<uint32_t> m_indices; // m_capacity entries
    GLenum m_indexType = GL_UNSIGNED_INT;
};

} // namespace Rend
