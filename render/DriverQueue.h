#pragma once

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>

namespace Rend {

// What the driver holds queued for drawing stays within one allowance at any
// load. Mesa's software renderer bins every primitive of a draw (and of the
// draws after it, up to dozens of scenes) before its threads have rasterised
// them: a tunnel at its cap, its content 64 MiB, added 230 to 300 MiB on two
// busy cores, past the 96 MiB that drawing may hold beside the content. So large draws go in parts,
// split at whole primitives with the same state (the picture is the same).
// A part is weighed by what the driver holds binned for it: three units a
// triangle (a quad two triangles, a point two units, a line its two
// vertices), and for primitives larger than a few tiles, a
// share of a unit for every further 64 x 64 tile they cover (a window-covering
// triangle is binned into every tile). Each part is an eighth of the
// allowance and ends with a fence; only once what is queued would pass the
// allowance do we wait, for the oldest parts the driver has not finished. The
// driver so rasterises the parts before while the next are sent, as it did
// with the whole draw. Without fences (OpenGL before 3.2 and ARB_sync) each
// part is finished (glFinish) before the next.
namespace DriverQueue {

// About 15 MiB of binned triangles with Mesa's software renderer (some 110
// bytes an index of a textured, coloured mesh of small triangles, and about
// as much a unit for points, which hold some 200 bytes each); a frame of the
// whole drawn-work budget ends about 256 parts. With twice that, every
// geometric effect at its cap together passed the 96 MiB that drawing keeps,
// now and then, on a busy machine.
inline constexpr int64_t kAllowanceUnits = int64_t(1) << 17;

// Parts the allowance holds: waits come only once that many are queued, so
// that the driver is never left without a part to rasterise while the next
// is sent (with two, sending and rasterising took turns).
inline constexpr int64_t kPartsQueued = 8;
// The driver bins a triangle's setup, not the vertices sent: a quad (or a
// strip's step of two vertices) holds two triangles, as six indices of
// separate triangles do, so it weighs six units, not its four vertices.
inline constexpr int64_t kQuadUnits = 6;
// A draw issued after a change of state (a matrix turned between quads drawn
// one by one, smoothed lines after filled quads) holds the driver's own copy
// of the state: measured with tentacles, whose every joint draws a quad and
// its outline under its own matrix, about 50 KiB a draw with the
// fixed-function pipeline, as much as this many units.
inline constexpr int64_t kStateUnits = 512;
// A 64 x 64 tile's entry in the driver's bins holds about a sixth of what an
// index of a small triangle does.
inline constexpr int64_t kTilePixels = 64 * 64;
inline constexpr int64_t kTilesPerUnit = 6;

// The allowance in force (tests lift it to draw the picture in one piece).
int64_t allowance();
void setAllowance(int64_t units);

// The units a primitive covering pixels (its area on the target) weighs for
// its tiles past the four that a small primitive's box may straddle, which
// its own units pay for: 0 for a point or a small triangle; for a triangle
// covering half a 1024 x 768 window, its tiles' share, about 20.
int64_t tileUnits(double pixels);
// The draws issued while it lives fill about pixels with each primitive.
// Callers that know what their draws fill (meshes and their copies) say so;
// other draws count as small primitives.
class Coverage {
public:
    explicit Coverage(double pixelsEach);
    ~Coverage();
    Coverage(const Coverage&) = delete;
    Coverage& operator=(const Coverage&) = delete;

private:
    int64_t m_before;
};
// The tile units each primitive weighs in the draws issued now.
int64_t primitiveTileUnits();

// What one part may send (an allowance's kPartsQueued-th), and what the open part has sent.
int64_t partUnits();
int64_t openUnits();
// Ends the open part (a fence after it, or glFinish without fences).
void endPart();
// Units sent and not known to be finished by the driver: within the
// allowance, but for one call larger than it (a primitive, an instanced draw,
// a fan), which goes alone.
int64_t queued();
// Waits until the driver has finished everything sent.
void wait();

// Before sending units in one call: ends the open part when they would take it
// past a part, and waits for the oldest parts while they would take what the
// driver holds past the allowance.
void send(int64_t units);

// A primitive sending units, weighed with the tiles it covers.
inline int64_t weigh(int64_t units) {
    return units + primitiveTileUnits();
}

// Sends count primitives weighing each units apiece (weigh()) in parts:
// send(first, n) for consecutive runs of primitives, each run within a part.
// Each run sends start units more (a strip's vertices sent again). A
// primitive larger than a part goes alone.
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
    inParts(rows * cols, weigh(kQuadUnits), [&](int64_t first, int64_t n) {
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
