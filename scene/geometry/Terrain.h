#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Ref.h"
#include "core/TurnedWork.h"
#include "image/Image.h"
#include "math/Vector.h"
#include "render/FillShape.h"
#include "render/Shader.h"
#include "scene/Controller.h"
#include "scene/Mesh.h"
#include "scene/Node.h"
#include "scene/geometry/NamedLink.h"
#include "vis/Bounds.h"

namespace SG {

// A square grid of vertices raised by a grey-scale height map, drawn as square
// patches whose level of detail falls with the distance from the camera.
// Patches outside the view are left out, and a patch next to a coarser one
// snaps its edge vertices to the coarser grid, so no cracks open between them.
// Levels and the triangle list are chosen again only when the camera has
// moved or turned by more than the two deltas since the last choice.
class Terrain : public Node {
public:
    // The widest map built: its grid, patches and triangle list (about 56 MiB)
    // fit the content total whole; a map twice as wide would take 228 MiB.
    static constexpr int32_t kMaxMapSize = 1025;
    // The most patches along a side: twice what the smallest listed patch size
    // (9) makes of the widest map. Smaller patches on a wide map would make
    // millions, each looked at again at every camera move; such a terrain
    // builds its grid and no patches, and draws nothing, as one whose patch is
    // larger than the map.
    static constexpr int32_t kMaxPatchesPerSide = 2 * (kMaxMapSize - 1) / 8;
    // What choosing one terrain's levels costs in the frame budget besides its
    // vertices.
    static constexpr int64_t kDrawUnits = 4096;
    // The frame budget of every terrain together, in grid vertices: building a
    // grid again costs its vertices, choosing levels and triangles its vertices
    // and kDrawUnits. Two terrains of the widest map are built and chosen whole
    // in each frame.
    static constexpr int64_t kFrameVertices = 2 * (2 * int64_t(kMaxMapSize) * kMaxMapSize + kDrawUnits);

    struct Patch {
        // -1 not visible, 0 full detail, k every 2^k-th vertex.
        int32_t level = 0;
        Math::Vector3 centre;
        Vis::BoundingSphere bounds;
        // Indices into the patch list of the neighbours before and after along z
        // (rows) and along x (columns); -1 at the border.
        int32_t previousRow = -1, nextRow = -1, previousColumn = -1, nextColumn = -1;
    };
    // Never filled: the draw passes them on texture unit 1 only when there are.
    struct Tangent {
        float values[7];
    };

    Terrain();

    // Builds the grid, smooths it, and builds the patches. None changes nothing.
    // What the build holds (grid, patches and the longest triangle list they
    // can make) is charged to the content total first: a terrain past it
    // builds nothing and draws nothing, as one whose map is too wide.
    void setHeightMap(const Core::Ref<Img::Image2D>& map);
    Core::Ref<Img::Image2D> getHeightMap() const { return m_heightMap; }
    // No draw-order rule: the terrain sorts as the node does.
    void setMaterial(const Core::Ref<Rend::Shader>& material) { m_material.set(material); }
    Core::Ref<Rend::Shader> getMaterial() const { return m_material.get(); }
    // Builds the grid again with this scale and patch size, paid from the same
    // frame budget at time t. Past it the terrain keeps its last grid, scale
    // and patch size, and false is returned: it is asked again later.
    bool rebuild(const Math::Vector3& scale, int32_t patchSize, double t);
    // Whether the last rebuild or choice of levels waits for its turn.
    bool isWaiting() const { return m_rebuild.waiting() || m_choice.waiting(); }

    // Both take effect at the next setHeightMap.
    void setPatchSize(int32_t size) { m_patchSize = size; }
    int32_t getPatchSize() const { return m_patchSize; }
    void setScale(const Math::Vector3& scale) { m_scale = scale; }
    const Math::Vector3& getScale() const { return m_scale; }
    void setMovementDelta(float delta) { m_movementDelta = delta; }
    float getMovementDelta() const { return m_movementDelta; }
    void setRotationDelta(float delta) { m_rotationDelta = delta; }
    float getRotationDelta() const { return m_rotationDelta; }

    // Bytes the built grid, patches and triangle list are charged for.
    int64_t getChargedBytes() const { return m_charge.bytes(); }
    int32_t getMapSize() const { return m_mapSize; }
    int32_t getLevelCount() const { return m_levelCount; }
    int32_t getPatchesPerSide() const { return m_patchesPerSide; }
    const std::vector<Patch>& getPatches() const { return m_patches; }
    const std::vector<int32_t>& getLevelDistances() const { return m_levelDistances; }
    const std::vector<Mesh::Vertex>& getVertices() const { return m_vertices; }
    const std::vector<Tangent>& getTangents() const { return m_tangents; }
    const std::vector<uint32_t>& getIndices() const { return m_indices; }
    // What the triangle list fills, made with it and paid at each draw.
    const Rend::FillShape& getFillShape() const { return m_fill; }

    // Levels from the renderer's frustum and camera position: -1 for a patch
    // out of view, else the coarsest level whose distance the camera has
    // passed. The patches are taken in the terrain's own space.
    void updateLevels(const Rend::Renderer& renderer);
    // The triangle list of the visible patches at their levels.
    void buildIndices(std::vector<uint32_t>& indices) const;
    // The grid vertex of the patch in row i, column j at offsets (d, e), snapped
    // to a coarser neighbour's grid along the patch's edges.
    uint32_t vertexIndex(int32_t j, int32_t i, const Patch& patch, int32_t d, int32_t e) const;
    // Normals of the vertices the list names, from its triangles.
    void computeNormals(const std::vector<uint32_t>& indices);

    // Chooses levels and triangles again when the camera moved or turned past
    // the deltas (with no camera the previous choice stays), then draws. A new
    // choice is paid from the frame budget that all terrains share, once a
    // frame however often the terrain is drawn in it; one past it keeps its
    // last choice in that frame, and the terrains take turns.
    void onDraw(Rend::Renderer* renderer) override;

    // Patch size, level count (written back as read), scale, material name,
    // height-map name.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    void buildPatches();
    // Empties the grid and gives its charge back; the arrays' memory too,
    // unless kept for a grid of the same size built at once.
    void clearGrid(bool keepMemory = false);
    // Patches along a side for the map and the cells per patch: none when a
    // patch has no cell or there would be too many.
    static int32_t patchesPerSide(int32_t cells, int32_t mapSize);
    int32_t cellsPerPatch() const;
    // Bytes the grid, patches and longest triangle list of a map n wide take.
    int64_t buildBytes(int32_t n) const;

    int32_t m_patchSize = 9;
    int32_t m_cellsPerPatch = 8;
    int32_t m_levelCount = 8;
    int32_t m_storedLevelCount = 8;
    int32_t m_mapSize = 0;
    Math::Vector3 m_scale{1, 0.1254902f, 1};
    std::vector<Patch> m_patches;
    std::vector<Mesh::Vertex> m_vertices;
    std::vector<Tangent> m_tangents;
    std::vector<uint32_t> m_indices;
    Rend::FillShape m_fill;
    int32_t m_patchesPerSide = 0;
    std::vector<int32_t> m_levelDistances;
    NamedLink<Rend::Shader> m_material;
    Core::Ref<Img::Image2D> m_heightMap;
    // The map's name as read (it may have been found by its alias), or as set.
    std::string m_heightMapName;
    Math::Vector3 m_lastCameraPosition{999999, 999999, 999999};
    Math::Vector3 m_lastCameraRotation{999999, 999999, 999999};
    float m_movementDelta = 5;
    float m_rotationDelta = 0.08726646f;
    Core::ContentCharge m_charge;
    // Its parts of the frame budget of vertices.
    Core::TurnedWork m_rebuild, m_choice;
};

// Animates a terrain: "Scale", "PatchSize", "Movement Delta", "Rotation Delta".
// A scale or patch size that differs from the terrain's builds it again.
class TerrainController : public Controller {
public:
    TerrainController();

    void apply(float t) override;
};

CORE_CREATOR(Terrain);
CORE_CREATOR(TerrainController);

} // namespace SG
