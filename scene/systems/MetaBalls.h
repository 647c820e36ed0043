#pragma once

#include <algorithm>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "core/Factory.h"
#include "core/Ref.h"
#include "scene/Controller.h"
#include "scene/Mesh.h"
#include "scene/Node.h"
#include "scene/geometry/NamedLink.h"
#include "scene/geometry/Targets.h"
#include "scene/systems/CubeGrid.h"

namespace SG {

// The grid a metaball feeds: found by name when the scene links, not owned (the
// scene's tree owns it). A name that finds no grid is kept and written back.
class GridLink {
public:
    CubeGrid* get() const { return static_cast<CubeGrid*>(m_link.get()); }
    const std::string& getName() const { return m_link.getName(); }
    void set(CubeGrid* grid) { m_link.set(grid); }
    // Without a root nothing changes; a node of the name that is not a grid
    // links none.
    void link(const Core::Ref<Node>& root);
    void setStoredName(std::string name) { m_link.setStoredName(std::move(name)); }
    void write(std::ostream& out) const { m_link.write(out); }

private:
    TargetLink m_link;
};

// What both metaball kinds share: the grid they feed, found by name when the
// scene links, and the strength and radius of each contribution.
class MetaBallNode : public Node {
public:
    void setGrid(CubeGrid* grid) { m_grid.set(grid); }
    CubeGrid* getGrid() const { return m_grid.get(); }
    const std::string& getGridName() const { return m_grid.getName(); }
    // Values below 0 become 0.
    void setStrengthRadius(float strength, float radius);
    float getStrength() const { return m_strength; }
    float getRadius() const { return m_radius; }

    void onLink(const Core::Ref<Node>& root) override { m_grid.link(root); }

protected:
    GridLink m_grid;
    float m_strength = 3;
    float m_radius = 1;
};

// Adds one spherical contribution at its own world position to its grid in
// each update. The position is the one of the previous update: the hook runs
// before the node's transform is recomputed.
class MetaBall : public MetaBallNode {
public:
    MetaBall() = default;

    void onPostUpdate(float t) override;

    // The node record, grid name, strength and radius.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
};

// Adds one contribution at each of a run of consecutive vertices of a library
// mesh (wrapping around its end), placed by the node's current world matrix.
class MetaBallMesh : public MetaBallNode {
public:
    // Contributions one update may add: each may cover the whole lattice.
    static constexpr int32_t kMaxCount = 1024;

    MetaBallMesh() = default;

    void setMesh(const Core::Ref<Mesh>& mesh) { m_mesh.set(mesh); }
    const Core::Ref<Mesh>& getMesh() const { return m_mesh.get(); }
    void setFirstVertex(int32_t first) { m_firstVertex = first; }
    int32_t getFirstVertex() const { return m_firstVertex; }
    // At most kMaxCount; 0 or less adds nothing.
    void setCount(int32_t count) { m_count = std::min(count, kMaxCount); }
    int32_t getCount() const { return m_count; }

    void onPostUpdate(float t) override;

    // The node record, grid and mesh names, strength, radius and first vertex
    // (the count is not stored).
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    NamedLink<Mesh> m_mesh;
    int32_t m_firstVertex = 0;
    int32_t m_count = 1;
};

// Animates a MetaBallMesh: "Vertex" the first vertex, "Range" the count, "A"
// the strength and "B" the radius.
class MetaBallMeshController : public Controller {
public:
    MetaBallMeshController();

    void apply(float t) override;
};

CORE_CREATOR(MetaBall);
CORE_CREATOR(MetaBallMesh);
CORE_CREATOR(MetaBallMeshController);

} // namespace SG
