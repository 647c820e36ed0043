#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Ref.h"
#include "math/Vector.h"
#include "render/FillShape.h"
#include "render/Shader.h"
#include "scene/Node.h"
#include "scene/geometry/NamedLink.h"

namespace Rend {
class BufferObject;
}

namespace SG {

// A scalar field sampled on a cubic lattice of n cells a side, centred on the
// node. Metaball nodes add spherical contributions to it in each update; the
// grid fades it with the renderer's frame time of its own pre-update, and its
// first draw after an update turns it into geometry: an iso-surface by marching
// cubes (mode 0) or one small cube per sample (mode 1).
//
// An update is applied whole or not at all: its contributions are held until
// the update ends (the draw, a look at the field, or the next update), then the
// fade and all of them are applied if the frame's field work has room for them,
// and otherwise the update is sat out and the grid draws its last surface.
//
// Sample (i, j, k) sits at index (i (n + 1) + j) (n + 1) + k; its neighbours and
// the corners of the cells follow from the index, so the lattice holds only the
// samples (28 bytes each, 60 MB at the largest resolution). It is made at its
// first use (a contribution, a look at a sample): until then the field is zero
// everywhere, which builds nothing, so reading a grid costs only its bytes. The
// lattice and the GPU buffer are charged to the content total: past it they
// are not made, and the grid builds and draws nothing.
class CubeGrid : public Node {
public:
    static constexpr int32_t kMaxResolution = 128;
    // Most field samples the contributions of one frame visit, across every
    // grid: 16 whole lattices of the largest resolution, far beyond real
    // content, which keeps the frame near the other capped ones (32 took a
    // frame 4.2 to 4.7 times a grid effect's at its cap, nine tenths of it
    // adding to the field). One update of one grid is held to it as well.
    static constexpr int64_t kMaxFieldWork =
        int64_t(16) * (kMaxResolution + 1) * (kMaxResolution + 1) * (kMaxResolution + 1);
    // Contributions all grids hold at once until their updates are applied
    // (20 bytes each): 64 metaball meshes at their count. Those past it add
    // nothing.
    static constexpr int64_t kMaxHeldContributions = 65536;
    // The fill a build may cost, counted in lattice samples: each whole screen
    // of the grid's picture as kScreenFill, each quad or triangle of a grid of
    // n cells a side as 1 / n^2 of that picture.
    static constexpr int64_t kScreenFill = 16384;
    // Most vertices the GPU buffer holds in each mode; a small lattice gets
    // room for what it can build.
    static constexpr int32_t kSurfaceCapacity = 0x20000;
    static constexpr int32_t kCubeCapacity = 0x30000;
    // Work every grid's update, build and draw may do in one frame, in lattice
    // samples; a grid's share is getFrameCost(). Two grids of the largest
    // resolution, both making their lattices, with the fill of their cubes.
    static constexpr int64_t kFrameCells =
        2 * (2 * int64_t(kMaxResolution + 1) * (kMaxResolution + 1) * (kMaxResolution + 1) +
             kScreenFill * (kCubeCapacity / 24) * 6 / (int64_t(kMaxResolution) * kMaxResolution));

    struct Sample {
        Math::Vector3 position; // grid-local
        Math::Vector3 gradient; // the summed normal direction
        float value = 0;
    };
    // One vertex of the built geometry, as the GPU buffer holds it.
    struct Vertex {
        Math::Vector3 position;
        Math::Vector3 normal;
    };
    static_assert(sizeof(Vertex) == 24);

    CubeGrid();
    ~CubeGrid() override;

    // Clamped to 1..kMaxResolution; a new, zeroed lattice (made at its first use).
    void setResolution(int32_t n);
    int32_t getResolution() const { return m_resolution; }
    // Also the local bounds (radius size / 2); the sample positions follow and
    // the field is zeroed.
    void setSize(float size);
    float getSize() const { return m_size; }
    void setDecay(float decay) { m_decay = decay; }
    float getDecay() const { return m_decay; }
    void setIsoLevel(float iso) { m_isoLevel = iso; }
    float getIsoLevel() const { return m_isoLevel; }
    // 0: the marching-cubes surface; any other value: cubes.
    void setMode(int32_t mode) { m_mode = mode; }
    int32_t getMode() const { return m_mode; }
    // A blending material sorts the grid as transparent (order 3); none leaves
    // the order as it was.
    void setMaterial(const Core::Ref<Rend::Shader>& material);
    Core::Ref<Rend::Shader> getMaterial() const { return m_material.get(); }

    // Null outside 0..n on any axis (and without a resolution); makes the
    // lattice. Both end the update first.
    Sample* getSample(int i, int j, int k);
    // Empty until the lattice is first used.
    const std::vector<Sample>& getSamples();

    // Adds a contribution of strength a and radius r around a world-space
    // centre to the current update (one is opened, without a fade, outside
    // any). Only the grid's translation, as it is now, is taken into account.
    void addField(const Math::Vector3& center, float a, float r);
    // Ends the current update: applies its fade and contributions when the
    // samples they visit fit what is left of kMaxFieldWork in the frame of the
    // update (beside the share kept for the grid that waited longest), and
    // otherwise sits it out (the field as it was; the grid may claim the turn).
    // Contributions that would visit more than kMaxFieldWork on their own
    // have their reach cut to the same number of cells each way around every
    // centre, the most that fits. The draw, a look at the field or a build
    // and the next pre-update end the update themselves.
    void endUpdate();
    // Ends the update, then multiplies the field by (1 - frame time) x decay.
    void fade(float frameTime);

    // Whether the stored parameters can be built at all: a finite, non-zero
    // size and iso level (a NaN or zero there would make NaN vertices).
    bool canBuild() const;
    // The builds into caller-supplied memory of capacity vertices, after the
    // update is ended; they return the vertex count, which never passes
    // capacity.
    int32_t polygonise(Vertex* out, int32_t capacity);
    int32_t buildCubes(Vertex* out, int32_t capacity);
    int32_t getTriangleCount() const { return m_triangleCount; }
    int32_t getVertexCount() const { return m_vertexCount; }
    int32_t getUpdateCount() const { return m_updateCount; }
    // Vertices the GPU buffer needs for the mode and resolution.
    int32_t getVertexCapacity() const;
    // The grid's share of kFrameCells in an update, from the work as it is:
    // its samples faded and built (twice over while the lattice is still to be
    // made) and the fill of its last build (before its first, a bound of a
    // few screens; a first build past that pays the rest at its draw). A grid
    // whose lattice the content total refused, or has no room for, builds
    // nothing and asks for nothing. A grid that does not find its share left (nor the share kept
    // for the grid that has waited longest) sits the update out: it is not
    // faded, takes no contributions and draws its last surface.
    int64_t getFrameCost() const;
    // Whether the last update was sat out: at its pre-update for want of
    // cells, or, once it has ended, for want of field work.
    bool wasLastUpdateSkipped() const { return m_waited > 0 || m_fieldWaited > 0; }
    // What the grid holds of the content total: the lattice and the GPU buffer.
    int64_t getContentBytes() const { return m_latticeCharge.bytes() + m_bufferCharge.bytes(); }

    void onPreUpdate(float t) override;
    void onDraw(Rend::Renderer* renderer) override;

    // The node record, resolution, size, decay, iso level, mode and material
    // name. A resolution outside 0..128 or a mode other than 0 or 1 is refused.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    // A contribution of the current update, relative to the grid's position.
    struct Contribution {
        Math::Vector3 rel;
        float a, r;
    };
    // The samples [lower, upper) a contribution reaches, within reach cells
    // of its centre on each axis; false when it reaches none.
    bool boxOf(const Contribution& c, float reach, int lower[3], int upper[3]) const;
    // The samples the held contributions visit within reach cells of their
    // centres.
    int64_t heldWork(float reach) const;
    // Adds the held contributions within reach cells of their centres, plane
    // by plane of the lattice: each plane takes all of them in turn while it
    // is in the cache, so that many contributions reaching across the lattice
    // read and write it once, not once each. Every sample adds them in their
    // order, as one pass for each would.
    void applyHeld(float reach);
    // Adds the contribution to the samples of plane i within its box.
    void applyPlane(const Contribution& c, int i, const int lower[3], const int upper[3]);
    // Multiplies the field by factor.
    void applyFade(float factor);
    // Opens an update, which fades the field when it ends if fading.
    void open(bool fading, float t);
    // Forgets the held contributions; the update they belong to stays open.
    void forgetContributions();
    // Forgets the held contributions and the update they belong to.
    void dropUpdate();
    // Drops the lattice: the next use makes it anew for the resolution.
    void dropLattice();
    // Makes the lattice when there is none; false without a resolution.
    bool makeLattice();
    void initSamples();
    void setBoundsFromSize();
    // The GPU buffer, made at the first draw with room for the mode's capacity.
    bool createBuffer();
    // Builds into the GPU buffer.
    void rebuild();
    // The fill of primitives quads or triangles.
    int64_t fillOf(int64_t primitives) const;
    // The fill getFrameCost() counts.
    int64_t expectedFill() const;

    int32_t m_mode = 1;
    int32_t m_resolution = 0;
    float m_size = 1;
    float m_decay = 0;
    float m_isoLevel = 1;
    std::vector<Sample> m_samples;
    NamedLink<Rend::Shader> m_material;
    int32_t m_triangleCount = 0;
    int32_t m_vertexCount = 0;
    // What the last build fills, made with it and paid at each draw.
    Rend::FillShape m_fill;
    int32_t m_vertexCapacity = 0;
    int32_t m_updateCount = 0;
    // Updates that changed the field, and the one the buffer was built from:
    // a shadow pass and the main pass, or a grid sitting an update out, share
    // one build.
    int32_t m_fieldVersion = 0;
    int32_t m_builtVersion = 0;
    // The fill of the last build, and what the last admitted update paid for.
    int64_t m_lastFill = 0;
    int64_t m_paidFill = 0;
    bool m_everBuilt = false;
    bool m_latticeRefused = false;
    // The time of the last pre-update: the frame the contributions count in.
    float m_updateTime = 0;
    // While the grid sits updates out, the frame its wait began in (see
    // Core::FrameTurns); 0 otherwise. For cells and for field work.
    int64_t m_waited = 0;
    int64_t m_fieldWaited = 0;
    // The update not yet applied: whether there is one, its fade (when a
    // pre-update opened it), its time, the frame it was opened in and its
    // contributions.
    bool m_open = false;
    bool m_fadeDue = false;
    float m_fadeFactor = 0;
    float m_openTime = 0;
    uint64_t m_openFrame = 0;
    std::vector<Contribution> m_held;
    Core::ContentCharge m_latticeCharge, m_bufferCharge;
    std::unique_ptr<Rend::BufferObject> m_buffer;
};

CORE_CREATOR(CubeGrid);

} // namespace SG
