#include "render/DriverQueue.h"

#include <cmath>
#include <cstdint>
#include <deque>

#include "core/DrawWork.h"

namespace Rend::DriverQueue {

namespace {
int64_t s_allowance = kAllowanceUnits;
// Units of the open part, and of the ended parts the driver may not have
// finished, oldest first, with their fences.
int64_t s_open = 0, s_pending = 0;
struct Part {
    GLsync fence;
    int64_t units;
};
std::deque<Part> s_parts;
// Tile units of each primitive drawn now (Coverage).
int64_t s_tileUnits = 0;

bool hasFences() {
    return glFenceSync && glClientWaitSync && glDeleteSync && glIsSync;
}

// Drops the oldest part's fence. A fence of a context that is gone (tests
// make several) is not one of the current context's: it is only dropped.
void forgetOldest() {
    const Part part = s_parts.front();
    s_parts.pop_front();
    s_pending -= part.units;
    if (part.fence && glIsSync(part.fence))
        glDeleteSync(part.fence);
}

void waitForOldest() {
    const GLsync fence = s_parts.front().fence;
    if (fence && glIsSync(fence))
        while (glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000) == GL_TIMEOUT_EXPIRED) {
        }
    forgetOldest();
}

// Units a vertex or index of the mode costs: a point is drawn as two triangles.
int64_t unitsOf(GLenum mode) {
    return mode == GL_POINTS ? Core::kPointUnits : 1;
}

// Units one primitive of a mode split at whole primitives weighs (its tiles
// aside): a quad is binned as two triangles.
int64_t primitiveUnits(GLenum mode, GLsizei size) {
    return mode == GL_QUADS ? kQuadUnits : size * unitsOf(mode);
}

// Vertices of one primitive of a mode split at whole primitives, 0 for strips
// (split by steps of two vertices) and for modes that go whole.
GLsizei primitiveSize(GLenum mode) {
    switch (mode) {
    case GL_POINTS:
        return 1;
    case GL_LINES:
        return 2;
    case GL_TRIANGLES:
        return 3;
    case GL_QUADS:
        return 4;
    default:
        return 0;
    }
}

bool isStrip(GLenum mode) {
    return mode == GL_TRIANGLE_STRIP || mode == GL_QUAD_STRIP;
}

// The pointer (or element-buffer offset) of the index at offset.
const void* indexAt(const void* indices, GLenum type, GLsizei offset) {
    const uintptr_t size = type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 4;
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(indices) + uintptr_t(offset) * size);
}

// Calls draw(first, n) for the parts of count vertices or indices of the mode.
// Strips go in steps of two vertices: a part of k steps from step s draws the
// vertices 2s to 2s + 2k + 1, so that every part begins on an even vertex and
// its triangles keep their winding.
template <class Draw> void splitDraw(GLenum mode, GLsizei count, Draw draw) {
    if (count <= 0)
        return;
    const int64_t units = unitsOf(mode);
    const int64_t tiles = primitiveTileUnits();
    if (const GLsizei size = primitiveSize(mode); size > 0) {
        inParts(count / size, primitiveUnits(mode, size) + tiles,
                [&](int64_t first, int64_t n) { draw(GLsizei(first * size), GLsizei(n * size)); });
    } else if (isStrip(mode) && count > 2) {
        // A step of two vertices draws two triangles (quads: one quad of two).
        inParts((count - 1) / 2, kQuadUnits + 2 * tiles,
                [&](int64_t first, int64_t n) {
                    const int64_t begin = 2 * first;
                    draw(GLsizei(begin), GLsizei(std::min<int64_t>(begin + 2 * n + 2, count) - begin));
                },
                2 * units);
    } else {
        // A fan or polygon: at most a triangle a vertex (a line strip or
        // loop, a line).
        const bool triangles = mode == GL_TRIANGLE_FAN || mode == GL_POLYGON || isStrip(mode);
        send(count * ((triangles ? 3 : units) + tiles));
        draw(0, count);
    }
}
} // namespace

int64_t allowance() {
    return s_allowance;
}

void setAllowance(int64_t units) {
    s_allowance = std::max<int64_t>(units, 1);
}

int64_t tileUnits(double pixels) {
    if (!(pixels > double(kTilePixels)))
        return 0;
    // The tiles of a square of that area, past the four that a small
    // primitive's box may straddle, which its own units pay for; far past any
    // target, as many as a 16384-pixel square.
    const double side = std::sqrt(std::min(pixels, 16384.0 * 16384.0)) / 64 + 1;
    return int64_t(std::ceil(std::max(side * side - 4, 0.0) / double(kTilesPerUnit)));
}

Coverage::Coverage(double pixelsEach) : m_before(s_tileUnits) {
    s_tileUnits = tileUnits(pixelsEach);
}

Coverage::~Coverage() {
    s_tileUnits = m_before;
}

int64_t primitiveTileUnits() {
    return s_tileUnits;
}

int64_t partUnits() {
    return std::max<int64_t>(s_allowance / kPartsQueued, 1);
}

int64_t openUnits() {
    return s_open;
}

int64_t queued() {
    return s_pending + s_open;
}

void endPart() {
    if (s_open == 0)
        return;
    if (!hasFences()) {
        wait();
        return;
    }
    s_parts.push_back({glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), s_open});
    s_pending += s_open;
    s_open = 0;
}

void wait() {
    glFinish();
    while (!s_parts.empty())
        forgetOldest();
    s_open = 0;
}

void send(int64_t units) {
    if (s_open > 0 && s_open + units > partUnits())
        endPart();
    while (!s_parts.empty() && s_pending + s_open + units > s_allowance)
        waitForOldest();
    s_open += units;
}

void drawArrays(GLenum mode, GLint first, GLsizei count) {
    splitDraw(mode, count, [&](GLsizei offset, GLsizei n) { glDrawArrays(mode, first + offset, n); });
}

void drawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    splitDraw(mode, count,
              [&](GLsizei offset, GLsizei n) { glDrawElements(mode, n, type, indexAt(indices, type, offset)); });
}

void drawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* indices) {
    splitDraw(mode, count, [&](GLsizei offset, GLsizei n) {
        if (offset == 0 && n == count)
            glDrawRangeElements(mode, start, end, n, type, indices);
        else
            glDrawElements(mode, n, type, indexAt(indices, type, offset));
    });
}

} // namespace Rend::DriverQueue
