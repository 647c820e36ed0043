#pragma once

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>

namespace Rend {

// What the driver holds queued for drawing stays within one allowance at any
// load. Mesa's software renderer bins every triangle of a draw (and of the
// draws after it, up to dozens of scenes) before its threads have rasterised
// them: a tunnel at its cap, its content 64 MiB, added 230 to 300 MiB on two
// busy cores, past the 96 MiB that drawing may hold beside the content. So large draws go in parts,
// split at whole primitives with the same state (the picture is the same).
// Each part is at most half the allowance and ends with a fence; before more
// is sent than the allowance leaves, we wait for the oldest parts the driver
// has not finished. The driver so rasterises one part while the next is sent,
// as it did with the whole draw. Units are vertices or indices sent (a point
// two). Without fences (OpenGL before 3.2 and ARB_sync) each part is finished
// (glFinish) before the next.
namespace DriverQueue {

// About 30 MiB of binned triangles with Mesa's software renderer (some 110
// bytes an index of a textured, coloured mesh of small triangles); a frame of
// the whole drawn-work budget ends about 32 parts.
inline constexpr int64_t kAllowanceUnits = int64_t(1) << 18;

// The allowance in force (tests lift it to draw the picture in one piece).
int64_t allowance();
void setAllowance(int64_t units);

// What one part may send (half the allowance), and what the open part has sent.
int64_t partUnits();
int64_t openUnits();
// Ends the open part (a fence after it, or glFinish without fences).
void endPart();
// Units sent and not known to be finished by the driver.
int64_t queued();
// Waits until the driver has finished everything sent.
void wait();

// Before sending units in one call: ends the open part when they would take it
// past a part, and waits for the oldest parts while they would take what the
// driver holds past the allowance.
void send(int64_t units);

// Sends count primitives of each units apiece in parts: send(first, n) for
// consecutive runs of primitives, each run within a part. Each run sends start
// units more (a strip's vertices sent again). A primitive larger than a part
// goes alone.
template <class Send> void inParts(int64_t count, int64_t each, Send&& sendPart, int64_t start = 0) {
    each = std::max<int64_t>(each, 1);
    for (int64_t first = 0; first < count;) {
        int64_t room = (partUnits() - openUnits() - start) / each;
        if (room < 1) {
            endPart();
            room = std::max<int64_t>((partUnits() - start) / each, 1);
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
