#pragma once

#include <algorithm>
#include <cstdint>

namespace Core {

// What a frame draws is frame work like any other: every draw, and every copy
// of a thing drawn again (instances, clones, scene effects, arrays, spline
// copies, snakes, flocks, particles naming a mesh, models of one mesh), pays
// by what it sends from one budget of drawn work, counted where the draws are
// issued. The units are indices or vertices sent (kLineVertexUnits for a
// vertex of a smoothed line; the indices of a mesh, an octree leaf, a pipe or
// a terrain at meshCopyUnits), points and particle vertices, kDrawCallUnits
// more for each copy's draw call, and what each copy fills
// (fillPixelsPerUnit).
//
// The budget is what Mesa's software renderer draws in about one frame goal
// (one grid effect at its cap) of the geometry the other sites send: an index
// of theirs was measured at about 60 ns, a point about twice that (indexed
// triangles sent as a mesh's are cheaper, meshCopyUnits). It holds terrains
// of the widest map at their levels whole, several in one view, and two
// fractal or IFS systems at their caps (points at twice an index's cost make
// such a frame about two goals). Past it, from what the last frame asked:
// copies of one thing are thinned to an even spread first; the points of
// point systems next; only past one copy of every thing (content far past any
// production) do distinct things take turns, the one that waited longest
// first. A thing drawn once stays whole while anything else can give way. In
// a frame with no plan yet (the first), repeated copies past the budget are
// refused all the same.
inline constexpr int64_t kDrawCallUnits = 64;
// Every copy pays too for what it fills: the pixels it covers on the target it
// is drawn into (its bounds clipped at the near plane, the hull of their
// corners on screen clipped to the viewport), times how often its triangles
// cover those bounds seen from the eye (about 1 for a surface, 2 for a closed
// body, once a slice for a stack of slices seen end on, as often as one quad
// is drawn again; never less than 1), a unit for fillPixelsPerUnit pixels of
// that target. With Mesa's software renderer a budget of window-filling quads,
// additive without a depth test, drew in 0.83 to 0.90 of a grid effect's frame
// at 32 pixels a unit on two cores. A pixel costs the same in any window, but
// that frame costs less in a smaller one (at 1024 x 768 some 0.75 to 0.95 of
// what it costs at 1920 x 1080), so a unit stands for kFillPixelsPerUnit
// pixels on a target of kFillFullRatePixels or more and for fewer on a smaller
// one, down to kFillSmallestRate of them: fill is thinned past about two and a
// half such frames at any size, some 384 window fills at 1024 x 768, 194 at
// 1920 x 1080 and 48 at 3840 x 2160, so that ordinary pictures are whole. A
// window-filling quad of 1024 x 768 pays about 10900 units: copies stacked on
// one spot are thinned like any.
inline constexpr int64_t kFillPixelsPerUnit = 96;
inline constexpr double kFillFullRatePixels = 1920.0 * 1080.0;
inline constexpr double kFillSmallestRate = 0.6;
// The pixels a unit of fill stands for on a target of viewportPixels.
constexpr double fillPixelsPerUnit(double viewportPixels) {
    const double size = viewportPixels > 0.0 ? std::min(viewportPixels / kFillFullRatePixels, 1.0) : 0.0;
    return double(kFillPixelsPerUnit) * (kFillSmallestRate + (1.0 - kFillSmallestRate) * size);
}
inline constexpr int64_t kFrameDrawUnits = int64_t(1) << 22;
// A copy of a mesh pays for its indices at a rate of their own. The software
// renderer takes 17 to 40 ns an index for a mesh's triangles besides what
// they fill, small or large, as the caps bench's rate/shape/drawn/ rows
// measure it (6000 models of a ball of 224 triangles and 400 of one of 3968,
// piled on one tile or spread over the window, near and far, unlit and under
// one and eight lights, beside the reference). Pinned to two cores, 4 to 5
// million such indices took 0.38 to 0.47 of the reference frame unlit and up
// to 0.74 lit: at 8 indices a unit they were charged 0.75 to 0.96 of that
// against the budget's two and a half frames. So a unit stands for
// kMeshIndicesPerUnit indices of a mesh, and its draw call for
// kDrawCallUnits of them; a budget of unlit copies costs about two reference
// frames.
inline constexpr int64_t kMeshIndicesPerUnit = 5;
// Indices sent under fixed-function lights cost more: the software renderer
// lights each vertex on the sending thread. Models of a ball spread at the
// ordinary distance took 1.15 to 1.35 times their unlit frame under one light
// and 1.3 to 1.8 times under eight (the rate/shape/drawn rows), so the first
// light adds kFirstLightTwentieths twentieths to the indices and each further
// one kFurtherLightTwentieths.
inline constexpr int64_t kFirstLightTwentieths = 4;
inline constexpr int64_t kFurtherLightTwentieths = 1;
constexpr int64_t litIndices(int64_t indices, int lights) {
    const int64_t sent = std::max<int64_t>(indices, 0);
    if (lights <= 0)
        return sent;
    // Far past any budget is as much as any budget.
    if (sent > (int64_t(1) << 56))
        return int64_t(1) << 57;
    const int64_t twentieths = 20 + kFirstLightTwentieths + kFurtherLightTwentieths * (std::min(lights, 64) - 1);
    return sent / 20 * twentieths + sent % 20 * twentieths / 20;
}
// What a copy of a mesh sending indices pays for them and its draw call.
constexpr int64_t meshCopyUnits(int64_t indices) {
    return (std::max<int64_t>(indices, 0) + kDrawCallUnits + kMeshIndicesPerUnit - 1) / kMeshIndicesPerUnit;
}
// What a copy of a mesh sending indices and filling fill units pays for both.
// The sending thread bins a copy's triangles on one core while the raster
// threads fill what was binned before on both (a unit of fill is what two
// cores fill in a unit's time), so the frame takes the greater of two: what
// is sent, when the fill keeps up with it on the core the sender leaves
// free, or the fill with the share of the cores the sender takes from it,
// kSentBesideFillTwentieths twentieths of what it sends. 6000 small balls
// piled at the ordinary distance fill half of what they send and cost what
// the same balls far away cost; charged for a share of that fill beside all
// they send, they were charged past the budget's margin. At a larger
// share, the balls piled near the eye are charged past the margin; at less,
// the balls spread near the eye at 1920 x 1080 are charged under their cost.
inline constexpr int64_t kSentBesideFillTwentieths = 11;
constexpr int64_t meshCopyUnits(int64_t indices, int64_t fill) {
    const int64_t sent = meshCopyUnits(indices);
    const int64_t filled = std::max<int64_t>(fill, 0);
    const int64_t taken = sent / 20 * kSentBesideFillTwentieths + sent % 20 * kSentBesideFillTwentieths / 20;
    return filled > INT64_MAX - taken ? INT64_MAX : std::max(sent, filled + taken);
}
inline constexpr int64_t kPointUnits = 2;
// A vertex of a smoothed wide line: the software renderer makes each line a
// quad of its own with a smoothed rim on the sending thread, some four times
// what it takes for a vertex of a lit triangle.
inline constexpr int64_t kLineVertexUnits = 4;
// One copy whose fill alone asks more than this (triangles lying on each
// other many times over: some 194 window fills at 1920 x 1080, far past any
// production) draws the share of its triangles that fits. At this rate a
// budget of fill is already past two frames' goal, so a copy past it is
// not drawn whole.
inline constexpr int64_t kShareFillUnits = kFrameDrawUnits;

namespace DrawWork {

// One copy of key (the thing drawn: a mesh, or the node whose own geometry is
// drawn) costing units, drawn in the frame of time t (frames are told apart as
// FrameStamp tells them): whether to draw it.
bool copy(const void* key, int64_t units, double t);
// count copies of key costing each units apiece: how many of them to draw, as
// an even spread of the count (spreadCopy, or scatteredCopy where the copies
// differ in what they fill).
int64_t copies(const void* key, int64_t count, int64_t each, double t);
// count copies of key that the plan made from the last frame keeps none of,
// or, with no plan yet or grown past it, that come after key's first copy in
// a frame whose budget has less left than key's copies cost on average
// (copies() would draw none of them either way, as far as they cost the
// same) need not be measured: then they are
// tallied at what a copy of key asked on average in this frame so far, or
// else in the last, so that the next plan counts them, and the answer is true
// (draw none of them). Otherwise (any of them may be drawn, there is no plan,
// budgets are lifted, or key is drawn in part) the answer is false and nothing
// is tallied: the caller measures the copies and asks copies(). Sets of
// copies drawn again and again (a flock or a particle system under a radial
// array) so cost about what the copies drawn cost, not a measure of each set.
bool passOver(const void* key, int64_t count, double t);
// The same for the next copy of a point system key (points()): true, with the
// copy tallied at what its copies asked on average, when the plan keeps it
// out, or when a copy after its first finds the frame's budget spent (grown
// past the plan, with less left than its copies are granted on average), so
// that a copy thinned away measures nothing.
bool passOverPoints(const void* key, double t);
// One copy of a point system key sending units (points, or particle vertices):
// how many of them to draw, all while they fit, an even spread of that many
// otherwise (0 when the copy is thinned away or waits for its turn).
int64_t points(const void* key, int64_t units, double t);
// One copy of key costing units that can be drawn in part (a share of its
// triangles, for a copy whose fill alone asks more than kShareFillUnits): the
// units granted to it, as points() grants them: all while they fit, what is
// left of the budget otherwise, and after the copies of every thing are
// thinned, a share that leaves the others theirs. The ledger counts what it
// grants.
int64_t share(const void* key, int64_t units, double t);
// Copies of key granted this frame that turned out to cost more than asked
// (what the copies drawn fill, measured as they are drawn, past the sampled
// fill they paid): units more, paid from the budget, whether to draw the copy
// they came with; and asked more counted in the tally that the next frame's
// plan is made from (what the surplus of all the copies asked comes to, at the
// rate of the ones drawn, past what was counted before), so that the next plan
// thins them by what they fill.
bool surplus(const void* key, int64_t units, int64_t asked, double t);

// A point system's copy of count points drawn as GL points, each costing
// kPointUnits units (the software renderer takes about twice an index's time
// for one, and queues about twice its memory), and its draw call: how many of
// the points to draw, as points() grants them.
int64_t pointsDrawn(const void* key, int64_t count, double t);

// Units drawn and asked in the current frame (tests and benches read them).
int64_t drawnUnits();
int64_t askedUnits();
// How many frames the ledger has started, and how many times reset() forgot
// them, so that what is kept for a frame elsewhere can tell when it ends.
int64_t framesStarted();
int64_t resets();
// Forgets every plan and tally (tests start with this).
void reset();

} // namespace DrawWork

// The copy that is the j-th of an even spread of drawn copies out of count.
inline int64_t spreadCopy(int64_t j, int64_t drawn, int64_t count) {
    return drawn >= count ? j : j * count / drawn;
}

// The copy that is the j-th of drawn copies out of count taken one from each
// of drawn even strata, at a scattered place within its stratum (the same in
// every frame), in increasing order: where copies differ in what they cost
// (what each fills), no placing of them lines up with the ones taken, which
// stand for all of them as a fair sample.
int64_t scatteredCopy(int64_t j, int64_t drawn, int64_t count);

} // namespace Core
