#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/StoredCount.h"
#include "scene/Mesh.h"
#include "scene/deformers/Deformer.h"

namespace SG {

// A stored shape of a morph: a copy of a mesh's vertices.
struct MorphTarget {
    std::string name;
    std::vector<Mesh::Vertex> vertices;
};

// Morphs its model's mesh through a cycle of stored shapes: the whole part of
// "Amount" picks the target, the fraction moves on towards the next one along a
// Catmull-Rom curve through the targets before and after. A negative or
// non-finite amount, or fewer than two targets, leave the mesh as it is.
class MorphController : public Deformer {
public:
    MorphController();

    void apply(float t) override;

    // Positions only, for the vertices all four targets have.
    static void blendCubic(std::vector<Mesh::Vertex>& vertices, const MorphTarget& p0, const MorphTarget& p1,
                           const MorphTarget& p2, const MorphTarget& p3, float u);
    // Positions and normals, straight from one target to the other.
    static void blendLinear(std::vector<Mesh::Vertex>& vertices, const MorphTarget& from,
                            const MorphTarget& to, float u);

    // With an owning model whose mesh has as many vertices: a target named after
    // the mesh, holding a copy of its vertices. Otherwise nothing.
    void addTarget(const Mesh& mesh);
    // Deletes the first target named as the mesh.
    void removeTarget(const Mesh& mesh);
    void appendTarget(const std::string& name, const std::vector<Mesh::Vertex>& vertices);
    void eraseTarget(const std::string& name);
    const std::vector<std::unique_ptr<MorphTarget>>& getTargets() const { return m_targets; }

    // The controller record, the vertex count per target, the target count, and
    // per target its name and vertex records.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    std::vector<std::unique_ptr<MorphTarget>> m_targets;
    // What the targets read hold.
    Core::ReadCharge m_charge;
};

CORE_CREATOR(MorphController);

} // namespace SG
