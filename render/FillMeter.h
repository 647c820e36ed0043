#pragma once

#include <algorithm>
#include <cstdint>

#include "core/DrawWork.h"
#include "math/Matrix4.h"

#include "render/FillShape.h"

namespace SG {
class Mesh;
}

namespace Rend {

// What copies fill, in pixels and in drawn-work units (core/DrawWork.h, a unit
// for fillPixelsPerUnit pixels of the viewport), in the current viewport (a
// render target's while one is drawn into), for a copy drawn with a model
// matrix after the current modelview and projection: the area of its bounds as
// drawn (clipped at the near plane, the hull of their corners on screen,
// clipped to the viewport) times how often its triangles cover those bounds
// seen from where the eye is (at least once), and a band along the edges
// (kEdgePixels) as often as its triangles' own edges go round that hull seen
// so, and what the copy's pile on the viewport's tiles costs past that
// (kTileSide). Reads the matrices and the viewport once, when made: needs the
// context current.
class FillMeter {
public:
    // Copies of the mesh: its drawn triangles' shape (SG::Mesh::getCoverage).
    explicit FillMeter(const SG::Mesh& mesh);
    // Copies of any other triangles.
    explicit FillMeter(const FillShape& shape);
    // Quads and other flat shapes, each drawn once over its corners.
    FillMeter();

    // A copy drawn with model (row by row, as Math::Matrix4): nothing when its
    // bounds lie wholly behind the near plane or off the viewport. A shape
    // with a corner that is not finite, or drawn with a matrix that makes one,
    // fills the whole viewport as far as anyone can tell.
    double pixels(const Math::Matrix4& model) const;
    int64_t units(const Math::Matrix4& model) const { return unitsOf(pixels(model)); }
    // A copy drawn under the current matrices alone.
    double pixels() const;
    int64_t units() const { return unitsOf(pixels()); }
    // A flat convex shape of count corners (a quad; at most kMaxCorners are
    // read), in the current modelview's space, filling once what it covers.
    double shapePixels(const Math::Vector3* corners, int count) const;
    int64_t shapeUnits(const Math::Vector3* corners, int count) const {
        return unitsOf(shapePixels(corners, count));
    }
    // The square centre +- right +- up (in the current modelview's space)
    // facing the camera, as particles' squares do: the rectangle its corners
    // span on screen, which is what it covers, measured in a few dozen
    // operations so that every square of a system can be; shapePixels where
    // it reaches behind the near plane.
    double squarePixels(const Math::Vector3& centre, const Math::Vector3& right, const Math::Vector3& up) const;

    // The mean units of count copies: all of them summed while there are at
    // most kSamples, otherwise one copy at a scattered place in each of
    // kSamples even strata (Core::scatteredCopy), so that no placing of the
    // copies lines up with the copies measured. A plan, not the bill: copies
    // drawn are measured again as they are drawn, and pay what they fill past
    // it (Core::DrawWork::surplus).
    template <class ModelOf> int64_t meanUnits(int64_t count, ModelOf modelOf) const {
        return mean(count, [&](int64_t i) { return units(modelOf(i)); });
    }
    // The mean of unitsOf(i) over the indices 0 to count - 1 measured so (0
    // for none), rounded up.
    template <class UnitsOf> static int64_t mean(int64_t count, UnitsOf unitsOf) {
        if (count <= 0)
            return 0;
        const int64_t samples = std::min(count, kSamples);
        int64_t sum = 0;
        for (int64_t j = 0; j < samples; ++j) {
            const int64_t units = unitsOf(Core::scatteredCopy(j, samples, count));
            sum = units > INT64_MAX - sum ? INT64_MAX : sum + units;
        }
        return sum / samples + (sum % samples != 0);
    }

    // Measuring a copy takes about as long as sending a few indices; a frame
    // may ask for millions of copies of thousands of sets, so each set is
    // planned from a few.
    static constexpr int64_t kSamples = 64;
    static constexpr int kMaxCorners = 8;
    // What the edges of a shape cost besides its area: a band of this many
    // pixels along them (Mesa's software renderer rasterizes in blocks of 4 x
    // 4; a needle a pixel wide costs about five times its pixels).
    static constexpr double kEdgePixels = 2.0;
    // Mesa's software renderer fills the viewport in tiles of this side, each
    // by one of its threads (two on the cores a frame's goal is set for): what
    // lies in one tile takes one thread however many there are, so copies
    // drawn on one spot take twice the time that their pixels take spread
    // over the viewport. A frame's measures are so kept tile by tile (each
    // copy's over the tiles its hull spans, evenly), and once the threads
    // times the highest pile passes all that was measured by more than
    // kPileSlackPixels, the copies that raise it pay the difference as fill.
    // Viewports of fewer than kPiledTiles tiles keep no piles. A pile's
    // triangles add nothing past their pixels: the rasteriser's work on a
    // small triangle in its tile hides behind its setup on the sending
    // thread, which its indices pay for. Pinned to two idle cores
    // (LP_NUM_THREADS=2, bench caps' rate/shape/drawn rows, each the median
    // of three processes), 6,000 balls of 224 triangles and 400 of 3,968,
    // piled on one tile at the ordinary distance and far, took 99 to 106 ms
    // where the same spread over the window took 100 to 112; at 8 pixels a
    // triangle, the piled ones near the eye were charged past the drawn
    // work's margin in five runs of seven (1.03 to 1.24 of it).
    static constexpr int kRasterThreads = 2;
    static constexpr int kTileSide = 64;
    static constexpr double kPileSlackPixels = double(1 << 20);
    static constexpr double kPiledTiles = 16.0;

    // Copies measured by pixels() since the process began (drawing runs on
    // one thread): what measuring costs a frame, which tests read.
    static int64_t copiesMeasured();

    // Pixels of this meter's viewport in drawn-work units, far past any
    // budget taken as a bound.
    int64_t unitsOf(double pixels) const { return unitsOf(pixels, viewportPixels()); }
    static int64_t unitsOf(double pixels, double viewportPixels);
    // The pixels a unit stood for in the viewport the last measure read (a
    // copy is drawn where it was measured, and drawing runs on one thread).
    static double pixelsPerUnit();
    // The current projection times modelview (row by row, as Math::Matrix4)
    // and the viewport's size: what every measure reads.
    static void readView(double clip[16], double& width, double& height);
    double viewportPixels() const { return m_width * m_height; }

private:
    // What the points (clip = the matrix to clip space, row by row) joined by
    // the edges cover: the hull of what lies before the near plane and of the
    // edges' crossings of it, clipped to the viewport.
    double covered(const double clip[16], const Math::Vector3* points, int count, const int (*edges)[2],
                   int edgeCount) const;
    // The same in parts: the hull's area and the length of its rim, in
    // pixels (the whole viewport and no rim where it may cover anything).
    // Its extent on screen, in clip space's square -1..1, is x0..x1, y0..y1.
    struct Hull {
        double area = 0.0, rim = 0.0;
        double x0 = -1.0, x1 = 1.0, y0 = -1.0, y1 = 1.0;
    };
    // A copy filling pixels over the extent of seen: pixels, and what it
    // makes a tile's pile cost past the pixels of the frame (the frame's fill
    // kept tile by tile).
    double piled(double pixels, const Hull& seen) const;
    Hull hull(const double clip[16], const Math::Vector3* points, int count, const int (*edges)[2],
              int edgeCount) const;
    // The rectangle x0..x1, y0..y1 of clip space's square -1..1 on screen,
    // cut to it, with the band along its edges.
    double rectanglePixels(double x0, double x1, double y0, double y1) const;

    FillShape m_shape;
    // Projection times modelview, row by row.
    double m_clip[16] = {};
    double m_width = 0.0, m_height = 0.0;
};

// Copies drawn pay what they fill: the drawn copies of count copies of key,
// granted paidEach units of fill apiece (FillMeter::meanUnits), are each
// measured as they are drawn, and what they fill past the fill granted to all
// of them is paid from the frame's drawn work (Core::DrawWork::surplus), so
// that no placing of the copies makes the ones drawn fill more than was paid.
class FillSurplus {
public:
    FillSurplus(const void* key, const FillMeter& meter, int64_t paidEach, int64_t count, int64_t drawn,
                double t)
        : m_key(key), m_meter(meter), m_paidEach(paidEach), m_count(count), m_drawn(drawn), m_time(t) {}
    FillSurplus(const FillSurplus&) = delete;
    FillSurplus& operator=(const FillSurplus&) = delete;
    // Counts the surplus of all the copies asked in the tally (settle).
    ~FillSurplus() { settle(); }
    // The next copy drawn, with model: whether to draw it (false once the
    // budget cannot pay what the copies fill; the ones after it are not drawn
    // either). A copy filling more than its share spends what the ones after
    // it were granted first: a set is never paid more than it fills past its
    // grant, whatever order its heavy copies come in.
    bool pays(const Math::Matrix4& model);
    // Once the copies are drawn: what all the copies asked would fill past
    // the plan, at the rate of the ones measured, counted in the tally the
    // next plan is made from (once; later calls add nothing). Taken at the
    // end rather than copy by copy: a rate read from the first few copies
    // (one near the eye among them) and never taken back would count a set
    // of copies far past what it fills.
    void settle();

private:
    const void* m_key;
    const FillMeter& m_meter;
    int64_t m_paidEach, m_count, m_drawn;
    double m_time;
    // Copies measured, what they fill, the surplus paid for them, and whether
    // the tally has counted it.
    int64_t m_measured = 0, m_filled = 0, m_paid = 0;
    bool m_settled = false;
};

} // namespace Rend
