#pragma once

// What the caps bench's files share: how a row's production is made (bench/caps.cpp)
// and the rows kept in files of their own (bench/caps/).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "core/Variable.h"
#include "effects/Effect.h"
#include "effects/Track.h"
#include "math/Vector.h"
#include "scene/Mesh.h"
#include "scene/Node.h"

namespace SG {
class RadialArray;
}

namespace Caps {

// Sets the variable of type V under key; a key the map lacks ends the bench
// (a maker out of step with its class).
template <class V, class T> void set(Core::VariableMap& map, const char* key, const T& value) {
    auto* variable = dynamic_cast<V*>(map.findVariable(key));
    if (!variable) {
        std::fprintf(stderr, "no variable %s\n", key);
        std::abort();
    }
    variable->setValue(value);
}

// The windows the shape rows draw in, an ordinary one and a large one.
struct ShapeWindow {
    int width, height;
};
inline constexpr ShapeWindow kShapeWindows[] = {{1024, 768}, {1920, 1080}};

// Makes one effect of a track's layers.
using Layer = std::function<Core::Ref<EFX::Effect>()>;

// How a heavy target is shown again: by instances (with a controller
// moving their time, with timed), clones, or scene effects of its scene.
enum class ShownBy { kInstances, kClones, kViews };

// The stored entries of one production: the scene collection (empty for a
// track of layers alone), the track, and typed records of a kind that is
// neither node nor effect (empty for most).
struct Production {
    std::string scenes, track, records;
    // Typed records each gzip-compressed in a stream of its own, read after
    // the other records as a ".vqz" is read: through a stream that cannot
    // tell how many bytes are left. A record its reader refuses is counted in
    // the row's label; the row goes on without it.
    std::vector<std::string> gzipped = {};
    size_t bytes() const {
        size_t sum = scenes.size() + track.size() + records.size();
        for (const std::string& stored : gzipped)
            sum += stored.size();
        return sum;
    }
};

// Where the scene's camera stands and looks.
struct View {
    Math::Vector3 eye, turn;
    float fieldOfView = 60;
};

// Adds the k-th unit of a kind under the root and gives back the node an
// instance of the unit shows.
using UnitAdder = std::function<SG::Node*(SG::Node& root, int64_t k)>;

// A costly scene kind: start makes under the root what its units share and
// gives back the adder of its units; names begins every name it gives, so
// that kinds mixed in one scene never share one.
struct SceneKind {
    std::function<UnitAdder(SG::Node& root, const std::string& names)> start;
    View view;
    // What the records name, made once the bytes are written.
    std::function<void()> prepare;
};

// How the scene is shown: each unit followed by an instance whose controller
// sets its time offset, and the number of scene effects at different offsets.
// Where the mix's camera stands, and what the track holds besides the scene.
struct Showing {
    bool instanced = false;
    int views = 1;
    std::optional<View> view;
    std::function<void(EFX::Sequence&, int64_t count)> alsoInTrack;
    // The render target the scene effects draw into (none: the window).
    std::string target;
};

// The mesh the k-th unit of a kind names.
using MeshOf = std::function<Core::Ref<SG::Mesh>(int64_t k)>;

// A quad mesh file: its name, the half side, whether its material adds what
// it draws (see quadMeshRecord).
struct Quad {
    const char* name;
    float half;
    bool added;
};

// What a row's records name besides themselves: the meshes' records, read
// before the scene, and the mesh the k-th unit names.
struct Neighbours {
    std::function<std::string()> records;
    MeshOf meshOf;
    std::function<void()> forget;
};

// Whether a row's scene is steady: kinds that settle or fill over frames
// (flocks settling by turns, particle systems filling their slots) are
// measured frame after frame until it says so.
using Steady = std::function<bool()>;

// What a row makes of count units, and what its records name.
struct Maker {
    std::function<Production(int64_t)> build;
    std::function<void()> prepare;
    Steady steady;
};

// ---- From bench/caps.cpp (see there).

// The end of every row's layers' interval, in beats at 60 a minute; the
// frames are drawn just before it.
inline constexpr float kLayerEnd = 4.0f;

// Seen from above the origin; the window quad covers the window from there.
extern const View kOverOrigin;
extern const Quad kWindowQuad;
extern const Quad kAddedWindowQuad;

std::string shortName(int64_t index);
// An effect of the track, made anew at each call.
using Layer = std::function<Core::Ref<EFX::Effect>()>;
// A class the factory makes, by its registered name, set up by configure.
Layer layerOf(const std::string& className, std::function<void(EFX::Effect&)> configure);
// count units of the layers, in one sequence over the layers' interval.
Production layers(const std::vector<Layer>& unit, int64_t count);
Production sceneOf(const std::vector<SceneKind>& kinds, int64_t count, const Showing& showing);
SceneKind nodeKindAt(std::function<Core::Ref<SG::Node>(int64_t k)> make, const View& view);
Maker meshMaker(const std::function<SceneKind(const MeshOf&)>& kindOn, const Neighbours& neighbours,
                Steady steady, const Showing& showing);
Neighbours quadNeighbour(const Quad& shape, int64_t bytes);
Neighbours gridNeighbour();
void forgetMesh(const std::string& name);
std::vector<std::string> registeredClasses();
void givePath(SG::Node& node);
Steady flocksSettled();
Steady particlesFilled();
// The costly kinds, each one object at its caps.
// resolution: the grid's cells a side (0: the most it may have).
SceneKind cubeGrids(int32_t resolution = 0);
// The kind's unit and a radial array of `copies` copies of it turned about
// the view axis, drawn under the array's transform (place sets it).
using Placing = std::function<void(SG::RadialArray&)>;
SceneKind copied(int32_t copies, const SceneKind& kind, const Placing& place = nullptr);
// boids: how many boids the flock has (0: the most it can have).
SceneKind flocks(bool controlled, const MeshOf& meshOf, int32_t boids = 0);
SceneKind terrains(bool following);
SceneKind fractals(const std::string& iterator);
SceneKind ifs();
SceneKind particles(const std::string& emitter, const std::string& op, bool controlled, const MeshOf& meshOf);
SceneKind snakes(const MeshOf& meshOf);

// A track with nothing in it.
std::string emptyTrackEntry();
// Layers, effects and the kinds the other rows are made of.
Layer diffusion();
std::vector<std::pair<std::string, Layer>> geometricEffects();
std::vector<std::pair<std::string, Layer>> passEffects();
Maker layerMaker(const Layer& layer);
Maker sceneMaker(const SceneKind& kind, const Showing& showing);
Maker gridMaker(const SceneKind& kind);
Maker shownTarget(const SceneKind& target, ShownBy by, bool timed);
Maker spectrumFunctions(const std::string& className);
MeshOf cubeMesh();
SceneKind controllers(bool shown = false);
SceneKind meshBalls();
SceneKind pipes();
SceneKind paperSplines();
SceneKind ribbons();
// One model of the grid and one bone; each unit adds a skin controller on
// the bone (the bone holding each vertex where it rests when weighted).
SceneKind skins(bool weighted);
SceneKind arrays(const MeshOf& meshOf, float spacing);
SceneKind radialArrays(bool controlled, const MeshOf& meshOf);
SceneKind models(const MeshOf& meshOf);
SceneKind deformedModels(const std::string& className, const MeshOf& meshOf);
SceneKind roads();

// ---- From bench/caps/FillRows.cpp.

// Adds a row: its name, its maker, its stored bytes (0: one unit).
using AddRow = std::function<void(const std::string& name, const Maker& maker, int64_t bytes)>;

// ---- From bench/caps/ReadRows.cpp.

// The read rows: gzip records of every kind that reads a stored count, the
// count asking 2^25 and 2^28 entries ("read/counted-names"), stored full
// octrees ("read/octree-trees"), and gzip records of the kinds whose built
// form outgrows their bytes the most ("read/held/<kind>").
void addReadRows(const AddRow& add);

// read(in) over the gzip data, through the gzip stream as a ".vqz" is read.
void readGzipped(const std::string& stored, const std::function<void(std::istream&)>& read);

// ---- From bench/caps/FillRows.cpp.

// The drawn rows of fill and of every draw site: one octree leaf listing a
// window quad's triangles again and again, copies of one object of every
// class that draws, the arrays that sampling and positions that are not
// finite once let step round the fill.
void addFillRows(const AddRow& add);

// The rates fill is charged at, drawn with the budgets lifted in a 1024 x 768
// window: kRateBalls balls of kRateBallSlices x kRateBallStacks (224
// triangles) piled on one tile of the renderer's or spread over the window,
// and kRateLayers window quads added at one spot.
inline constexpr int kRateBalls = 4096;
inline constexpr int kRateBallSlices = 16, kRateBallStacks = 8;
inline constexpr int kRateLayers = 64;
Maker triangleRate(bool piled);
Maker fillRate();

// The record of a mesh resource of the name holding the mesh as a mesh file,
// the mesh loaded under that name.
std::string meshRecord(const char* name, const Core::Ref<SG::Mesh>& mesh);

// The registered scene-node classes that draw, sorted.
std::vector<std::string> drawingClasses();

// The class of a site-copies row's name; empty for any other row.
std::string copiedClass(const std::string& rowName);

// The maker of copies of one object of each drawing class (the site-copies
// rows' units), each unit's radial array holding `copies` copies.
std::map<std::string, Maker> siteCopyMakers(int32_t copies);

// ---- From bench/caps/PassRows.cpp.

// Adds a rate row: drawn with the budgets lifted in a window of the size,
// measured frame after frame as the reference's steady frame, and left out
// of the ratios.
using AddRateRow = std::function<void(const std::string& name, const Maker& maker, int width, int height)>;

// The rate rows of the pass effects: what a pass costs by its pixels and by
// itself at each window size.
void addPassRateRows(const AddRateRow& add);

// The rates those rows measured: steadyOf gives a row's steady frame in
// seconds (0 when it was not measured), referenceOf the reference's median
// slowest or steady frame at a size.
void reportPassRates(const std::function<double(const std::string& row)>& steadyOf,
                     const std::function<double(int width, int height, bool steady)>& referenceOf);

// ---- From bench/caps/ShapeRows.cpp.

// The rate rows of the geometric kinds' shapes across the parameters their
// charges depend on ("rate/shape/<kind>/<parameters>/<size>"), each reported
// with its overcharge.
void addShapeRows(const AddRateRow& add);

// ---- From bench/caps/DrawnRows.cpp.

// The rate rows of models of small meshes, few and many triangles, piled and
// spread, near and far ("rate/shape/drawn/<parameters>/<size>"), each
// reported with its overcharge against the drawn work's budget.
void addDrawnRows(const AddRateRow& add);

// ---- From bench/caps/OrdinaryRows.cpp.

// Adds an ordinary row: its kind's name and maker, and how many units.
using AddOrdinaryRow = std::function<void(const std::string& kind, const Maker& maker, int64_t units)>;

// The ordinary rows: for every budget and every kind that pays into it, the
// most of that kind an ordinary production shows (its frames drawn with the
// budgets lifted cost well under the reference frame), arranged the ways
// budgets were once found to thin ordinary pictures.
void addOrdinaryRows(const AddOrdinaryRow& add);

// How two runs of a row's frames differ: the frames compared, those that
// differ, the pixels that differ (any of red, green, blue), and the most a
// channel differs by; and the pixels of the first run that are not black (a
// row that shows nothing proves nothing).
struct FramesCompared {
    int frames = 0, differing = 0;
    int64_t pixels = 0, pixelsCompared = 0, lit = 0;
    int largest = 0;
};
// Compares the frames captured under the two stems (stem + index, raw RGBA
// rows of width x height), frames 0 to count - 1.
FramesCompared compareFrames(const std::string& stemA, const std::string& stemB, int count, int width,
                             int height);
// Writes the window's pixels as they now stand under stem + index.
bool captureFrame(const std::string& stem, int index, int width, int height);
// Writes the window's pixels as they now stand to path, raw RGBA rows from
// the bottom.
bool writeWindowPixels(const std::string& path, int width, int height);

} // namespace Caps
