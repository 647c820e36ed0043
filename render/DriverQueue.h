#pragma once

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>

namespace Rend {

// What the driver holds queued for drawing stays within one allowance at any
// load. Mesa's software renderer bins every triangle of a draw (and of the
// draws after it, up to dozens of scenes) before its threads have rasterised
// them: a tunnel at its cap queued 200 to 300 MiB on two busy cores, past the
// 96 MiB that drawing may hold beside the content. So large draws go in parts,
// split at whole primitives with the same state (the picture is the same), and
// once the units sent since the driver last finished would pass the allowance,
// we wait for it to finish before sending more. Units are vertices or indices
// sent (a point two).
namespace DriverQueue {

// About 30 MiB of binned triangles with Mesa's software renderer (some 110
// bytes an index of a textured, coloured mesh of small triangles); a frame of
// the whole drawn-work budget waits about 16 times.
inline constexpr int64_t kAllowanceUnits = int64_t(1) << 18;

// The allowance in force (tests lift it to draw the picture in one piece).
int64_t allowance();
void setAllowance(int64_t units);

// Units sent since the driver last finished, and the wait (glFinish).
int64_t queued();
void wait();

// Before sending units in one call: waits for the driver first when they would
// take what it holds past the allowance (not when it holds nothing).
void send(int64_t units);

// Sends count primitives of each units apiece in parts within the allowance:
// send(first, n) for consecutive runs of primitives, waiting for the driver
// between them where the allowance is used up. Each part sends start units
// more (a strip's vertices sent again). A primitive larger than the allowance
// goes alone.
template <class Send> void inParts(int64_t count, int64_t each, Send&& sendPart, int64_t start = 0) {
    each = std::max<int64_t>(each, 1);
    for (int64_t first = 0; first < count;) {
        int64_t room = (allowance() - queued() - start) / each;
        if (room < 1) {
            wait();
            room = std::max<int64_t>((allowance() - start) / each, 1);
        }
        const int64_t n = std::min(room, count - first);
        send(start + n * each);
        sendPart(first, n);
        first += n;
    }
}

// The quads of a grid of rows x cols cells drawn in immediate mode, in parts:
// each part one glBegin(GL_QUADS) ... glEnd() in which cell(row, column) sends
// the four vertices of each of its cells, row by row.
template <class Cell> void gridQuads(int64_t rows, int64_t cols, Cell&& cell) {
    if (rows <= 0 || cols <= 0)
        return;
    inParts(rows * cols, 4, [&](int64_t first, int64_t n) {
        int64_t row = first / cols, column = first % cols;
        glBegin(GL_QUADS);
        for (int64_t k = 0; k < n; ++k) {
            cell(row, column);
            if (++column == cols) {
                column = 0;
                ++row;
            }
        }
        glEnd();
    });
}

// glDrawArrays and glDrawElements in parts: points, lines, triangles and quads
// split at whole primitives, triangle and quad strips at even vertices with the
// two before each part's start sent again; other modes go whole. A range draw
// in one part keeps its range; its parts are drawn without one, so that client
// arrays are not copied whole for each part.
void drawArrays(GLenum mode, GLint first, GLsizei count);
void drawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
void drawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* indices);

} // namespace DriverQueue
} // namespace Rend
