#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/StoredCount.h"
#include "math/Vector.h"
#include "scene/Controller.h"
#include "scene/Mesh.h"
#include "scene/Node.h"
#include "scene/geometry/Targets.h"

namespace SG {

// A node of a skeleton: it lists the mesh vertices it moves, each with a rest
// offset in the bone's own frame and a weight. Not drawn.
class Bone : public Node {
public:
    struct Weight {
        Math::Vector3 offset;
        float weight = 0.0f;
    };
    struct Entry {
        int32_t vertex = 0;
        Weight value;
    };

    Bone();

    void onPreUpdate(float) override {}

    // Adds this bone's share to the listed vertices: the world matrix applied to
    // the rest offset, times the weight. Entries outside the vertices are skipped.
    void skin(std::vector<Mesh::Vertex>& vertices) const;

    // Adds or replaces the entry of the vertex.
    void setVertex(int32_t vertex, const Math::Vector3& offset, float weight);
    // The weight, or 0 without an entry.
    float getWeight(int32_t vertex) const;
    // Changes an existing entry only.
    void setWeight(int32_t vertex, float weight);
    void clearWeights() { m_entries.clear(); }
    // Ascending by vertex, one per vertex.
    const std::vector<Entry>& getEntries() const { return m_entries; }

    float getRadius() const { return m_radius; }
    // A radius of 0 or less is kept as -1; the local bounds follow it.
    void setRadius(float radius);

    // The node record, the radius, the entry count and per entry the vertex
    // index, the weight and the offset. A vertex listed twice keeps the later entry.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    std::vector<Entry>::iterator findEntry(int32_t vertex);

    std::vector<Entry> m_entries;
    // What the entries read hold.
    Core::ReadCharge m_charge;
    float m_radius = 1.0f;
};

// Rebuilds every vertex of its model's mesh in each update as the weighted sum
// of its bones' shares, while its weights are ready. A skin that another skin
// follows on the model does nothing: the later one rebuilds every vertex again.
// The bones are found by name when the scene links; a name that finds no bone
// is kept and written back.
class SkinController : public Controller {
public:
    SkinController();

    void link(const Core::Ref<Node>& root) override;
    void apply(float t) override;
    bool rewritesVertices() const override { return true; }
    bool restartsVertices() const override { return true; }

    // Authoring helpers: each change clears weights ready; computeWeights builds
    // the weights from the bones' radii and sets it.
    void addBone(Bone* bone);
    void removeBone(Bone* bone);
    void computeWeights();

    bool getWeightsReady() const { return m_weightsReady; }
    void setWeightsReady(bool ready) { m_weightsReady = ready; }
    // The linked bones, in order.
    std::vector<Bone*> getBones() const;
    const std::vector<TargetLink>& getBoneLinks() const { return m_bones; }

    // The controller record, weights ready as a byte, the bone count and names.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    // The model's mesh when it is in client memory; null otherwise, and while
    // the model's update is held back by its frame budget.
    Mesh* skinnedMesh() const;

    bool m_weightsReady = false;
    std::vector<TargetLink> m_bones;
    // What the bones read hold.
    Core::ReadCharge m_charge;
};

CORE_CREATOR(Bone);
CORE_CREATOR(SkinController);

} // namespace SG
