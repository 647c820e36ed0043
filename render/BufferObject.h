#pragma once

#include <GL/glew.h>

namespace Rend {

// One OpenGL buffer object (vertex or element data), or a pair of them for double
// buffering: data always goes to both, binding and mapping use the current one.
// Target, usage and access are chosen by small indices into fixed tables.
//
// Lifecycle: constructed (no GL object) -> create -> bind -> data, sub-data, map and
// unmap -> unbind -> destroy. Misuse (an index outside its table, no buffer, not
// bound, already mapped, data moved while mapped) is answered with false or null;
// nothing is logged or thrown.
// The bound flag records only this object's own bind and unbind calls.
class BufferObject {
public:
    enum Target : int { kArrayBuffer = 0, kElementArrayBuffer = 1 };
    enum Usage : int {
        kStreamDraw = 0,
        kStreamRead = 1,
        kStreamCopy = 2,
        kStaticDraw = 3,
        kStaticRead = 4,
        kStaticCopy = 5,
        kDynamicDraw = 6,
        kDynamicRead = 7,
        kDynamicCopy = 8,
    };
    enum Access : int { kReadOnly = 0, kWriteOnly = 1, kReadWrite = 2 };

    BufferObject() = default;
    BufferObject(const BufferObject&) = delete;
    BufferObject& operator=(const BufferObject&) = delete;
    ~BufferObject();

    // Generates one name, or two when double-buffered; false when the buffer already
    // exists or the target index is outside the table.
    bool create(int target, bool doubleBuffered);
    // Deletes the names (without a current context it only forgets them); the
    // object is unbound and unmapped afterwards. True, also when nothing was made.
    bool destroy();
    bool exists() const { return m_names[0] != 0; }

    bool bind();
    bool unbind();
    bool isBound() const { return m_bound; }

    // Allocates size bytes (initialised from data unless it is null) in both buffers,
    // the current one last; needs the object bound and not mapped (OpenGL would
    // unmap it and free the storage the mapped pointer points into).
    bool setData(int size, const void* data, int usage);
    // Replaces bytes in both buffers; needs the object bound and not mapped.
    bool setSubData(int offset, int size, const void* data);
    // Reads bytes of the current buffer; needs the object bound and not mapped.
    bool getSubData(int offset, int size, void* data) const;

    // Maps the current buffer; null when it does not exist, is not bound, is already
    // mapped, the access index is outside the table or OpenGL refuses.
    void* map(int access);
    // False when nothing was mapped, or OpenGL reports the contents were lost while
    // mapped (then they must not be drawn).
    bool unmap();
    void* getMapped() const { return m_mapped; }

    // Double-buffered: the other buffer becomes current (used from the next bind).
    void swap();

    int getTarget() const { return m_target; }
    int getUsage() const { return m_usage; }
    int getAccess() const { return m_access; }
    bool isDoubleBuffered() const { return m_doubleBuffered; }
    int getCurrent() const { return m_current; }
    GLuint getName(int which) const { return m_names[which & 1]; }
    GLuint getCurrentName() const { return m_names[m_current]; }

private:
    GLenum glTarget() const;

    int m_target = kArrayBuffer;
    int m_usage = kStaticDraw;
    int m_access = kReadWrite;
    bool m_bound = false;
    GLuint m_names[2] = {0, 0};
    void* m_mapped = nullptr;
    bool m_doubleBuffered = false;
    int m_current = 0;
};

} // namespace Rend
