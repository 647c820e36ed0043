/*
 * Binds a mesh to bones and rebuilds its positions from them at each update. Each bone holds its
 * own sorted list of vertex offsets and weights, while the controller holds links to the bones and
 * a flag that says the weights may be used. Weights come from computeWeights or from a record, and
 * changing the bone list clears the flag, which stops the skinning until they are computed again.
 * An update zeroes the positions, lets each bone add its weighted share, and then renews planes
 * and normals.
 */
#include "scene/deformers/Skin.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_set>

#include "core/StoredCount.h"
#include "core/Streamable.h"
#include "scene/Model.h"

namespace SG {

Bone::Bone() {
    setLocalBounds(Vis::BoundingSphere(Math::Vector3(), m_radius));
}

// Gives the entry of the vertex or the place where it belongs. The binary search relies on
// m_entries being sorted by vertex, which setVertex and read keep up.
std::vector<Bone::Entry>::iterator Bone::findEntry(int32_t vertex) {
    return std::lower_bound(m_entries.begin(), m_entries.end(), vertex,
                            [](const Entry& e, int32_t v) { return e.vertex < v; });
}

// Replaces an existing entry, so a vertex appears at most once per bone. computeWeights goes
// through the vertices in rising order, which keeps its insertions cheap.
void Bone::setVertex(int32_t vertex, const Math::Vector3& offset, float weight) {
    const auto at = findEntry(vertex);
    if (at != m_entries.end() && at->vertex == vertex)
        at->value = {offset, weight};
    else
        m_entries.insert(at, Entry{vertex, {offset, weight}});
}

float Bone::getWeight(int32_t vertex) const {
    const auto at = const_cast<Bone*>(this)->findEntry(vertex);
    return at != m_entries.end() && at->vertex == vertex ? at->value.weight : 0.0f;
}

// Does nothing for a vertex without an entry, as there would be no offset to go with the weight.
// The scaling step of computeWeights relies on this when it calls it for each bone.
void Bone::setWeight(int32_t vertex, float weight) {
    const auto at = findEntry(vertex);
    if (at != m_entries.end() && at->vertex == vertex)
        at->value.weight = weight;
}

void Bone::setRadius(float radius) {
    // Zero, negative and NaN radii all become -1, which computeWeights takes as reaching no
    // vertex. Weights already computed stay as they are until it runs again.
    m_radius = radius > 0.0f ? radius : -1.0f;
    setLocalBounds(Vis::BoundingSphere(Math::Vector3(), m_radius));
}

// Adds to the positions and does not set them, so the caller must have zeroed them. Each offset
// goes through the top three rows of the bone's world matrix, translation included, and is scaled
// by its weight.
void Bone::skin(std::vector<Mesh::Vertex>& vertices) const {
    // A copy of the matrix: the positions written below are floats too, and
    // could otherwise alias it, reloading it for every entry.
    const Math::Matrix4 m = getWorldMatrix();
    const float m00 = m.m[0], m01 = m.m[1], m02 = m.m[2], m03 = m.m[3];
    const float m10 = m.m[4], m11 = m.m[5], m12 = m.m[6], m13 = m.m[7];
    const float m20 = m.m[8], m21 = m.m[9], m22 = m.m[10], m23 = m.m[11];
    const size_t count = vertices.size();
    Mesh::Vertex* out = vertices.data();
    for (const Entry& e : m_entries) {
        // A negative index is no vertex either; the entry stays in the record.
        if (e.vertex < 0 || size_t(e.vertex) >= count)
            continue;
        const Math::Vector3& o = e.value.offset;
        const float w = e.value.weight;
        Math::Vector3& p = out[e.vertex].position;
        p.x += (m00 * o.x + m01 * o.y + m02 * o.z + m03) * w;
        p.y += (m10 * o.x + m11 * o.y + m12 * o.z + m13) * w;
        p.z += (m20 * o.x + m21 * o.y + m22 * o.z + m23) * w;
    }
}

void Bone::read(std::istream& in) {
    Node::read(in);
    m_entries = {};
    float radius = 0.0f;
    if (!Core::readFloat(in, radius))
        throw std::runtime_error("unable to read bone");
    m_charge.restart();
    // An entry takes 20 bytes: a four-byte index, a four-byte weight and three four-byte offset
    // components.
    Core::CountedRead items(in, Core::readCount(in), 20, m_charge, "bone weights");
    while (items.next()) {
        Entry e;
        float o[3];
        if (!Core::readInt32(in, e.vertex) || !Core::readFloat(in, e.value.weight) ||
            !Core::readFloat(in, o[0]) || !Core::readFloat(in, o[1]) || !Core::readFloat(in, o[2]))
            throw std::runtime_error("unable to read bone weights");
        e.value.offset = Math::Vector3(o[0], o[1], o[2]);
        items.room(m_entries);
        m_entries.push_back(e);
    }
    // Sorted by vertex with the later of equal entries last; then the last of
    // each run of equals wins.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return a.vertex < b.vertex; });
    // Entries for vertices 3, 5 and 3 are sorted to 3, 3, 5, and the first 3 is then dropped. The
    // write position never passes the read position, so the list can be packed in place.
    auto out = m_entries.begin();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (std::next(it) != m_entries.end() && std::next(it)->vertex == it->vertex)
            continue;
        *out++ = *it;
    }
    m_entries.erase(out, m_entries.end());
    // Stored as read, the bounds with it.
    m_radius = radius;
    setLocalBounds(Vis::BoundingSphere(Math::Vector3(), m_radius));
}

void Bone::write(std::ostream& out) const {
    Node::write(out);
    Core::writeFloat(out, m_radius);
    Core::writeUInt32(out, uint32_t(m_entries.size()));
    for (const Entry& e : m_entries) {
        Core::writeInt32(out, e.vertex);
        Core::writeFloat(out, e.value.weight);
        Core::writeFloat(out, e.value.offset.x);
        Core::writeFloat(out, e.value.offset.y);
        Core::writeFloat(out, e.value.offset.z);
    }
}

SkinController::SkinController() {
    setName("Skin");
}

// Links that are unresolved or lead to something other than a bone are left out, so the result may
// be shorter than m_bones.
std::vector<Bone*> SkinController::getBones() const {
    std::vector<Bone*> bones;
    for (const TargetLink& link : m_bones)
        if (auto* bone = dynamic_cast<Bone*>(link.get()))
            bones.push_back(bone);
    return bones;
}

void SkinController::link(const Core::Ref<Node>& root) {
    // A bone named twice is linked once: each listing would add its weights
    // again at every update, so that a short record of one name repeated could
    // multiply a bone's work without bound.
    std::unordered_set<const Bone*> linked;
    for (TargetLink& link : m_bones) {
        Bone* bone = dynamic_cast<Bone*>(link.find(root));
        // The insertion fails for a bone already seen, and that link is then resolved to nothing.
        link.resolve(bone && linked.insert(bone).second ? bone : nullptr);
    }
}

// The mesh that may be written now, or null. Both apply and computeWeights go through here, so the
// same conditions hold for skinning and for binding.
Mesh* SkinController::skinnedMesh() const {
    const auto* model = dynamic_cast<const Model*>(getNode());
    if (!model || !model->getMesh() || model->getMesh()->hasFlags(Mesh::kBuffered) || !model->meshWorkGranted())
        return nullptr;
    return model->getMesh().get();
}

void SkinController::apply(float) {
    if (!getNode() || !m_weightsReady)
        return;
    const std::vector<Bone*> bones = getBones();
    if (bones.empty())
        return;
    Mesh* mesh = skinnedMesh();
    const auto* model = dynamic_cast<const Model*>(getNode());
    // Skinning starts from zero and throws away what the mesh held before, so it runs just when
    // the model names this controller as its last restart. A mesh that is not null means the model
    // is not null either.
    if (!mesh || model->getLastRestart() != this)
        return;
    std::vector<Mesh::Vertex>& vertices = mesh->getVertices();
    // A vertex that no bone has an entry for stays at the origin.
    for (Mesh::Vertex& v : vertices)
        v.position = Math::Vector3();
    for (const Bone* bone : bones)
        bone->skin(vertices);
    // The planes depend on the final positions and the normals on the planes, so this order
    // matters.
    mesh->updateTrianglePlanes();
    mesh->computeNormalsFromPlanes();
}

void SkinController::addBone(Bone* bone) {
    if (!bone)
        return;
    for (const TargetLink& link : m_bones)
        if (link.get() == bone)
            return;
    TargetLink link;
    link.set(bone);
    m_bones.push_back(link);
    // The existing weights were shared out among the former set of bones.
    m_weightsReady = false;
}

void SkinController::removeBone(Bone* bone) {
    // The test for null keeps a null argument from matching a link that found no bone.
    const auto found = std::find_if(m_bones.begin(), m_bones.end(),
                                    [&](const TargetLink& link) { return bone && link.get() == bone; });
    if (found == m_bones.end())
        return;
    m_bones.erase(found);
    m_weightsReady = false;
}

void SkinController::computeWeights() {
    const std::vector<Bone*> bones = getBones();
    auto* model = dynamic_cast<Model*>(getNode());
    if (bones.empty() || !model)
        return;
    Mesh* mesh = skinnedMesh();
    if (!mesh)
        return;
    // The undeformed shape back in the mesh.
    model->restoreMesh();
    const std::vector<Mesh::Vertex>& vertices = mesh->getVertices();
    for (Bone* bone : bones) {
        bone->clearWeights();
        const float r = bone->getRadius();
        const Math::Vector3 centre = bone->getWorldPosition();
        for (size_t i = 0; i < vertices.size(); ++i) {
            const Math::Vector3 e = centre - vertices[i].position;
            const float f = e.length();
            if (r > 0.0f && f <= r) {
                const float k = 1.0f - f / r;
                // The weight falls off with the fourth power: with a radius of 2, a vertex at
                // distance 1 gets 0.0625 and one at the centre 1. At exactly the radius it is 0
                // and no entry is made.
                const float w = k * k * k * k;
                if (w > 0.0f)
                    bone->setVertex(int32_t(i), vertices[i].position - centre, w);
            }
        }
    }
    // Scales the weights of each vertex to a sum of 1, since otherwise the summed positions would
    // shrink or grow. Weights of 1 and 0.0625 become about 0.94 and 0.06. A vertex out of reach of
    // all bones has a sum of 0 and is skipped, which avoids dividing by zero.
    for (size_t i = 0; i < vertices.size(); ++i) {
        float sum = 0.0f;
        for (const Bone* bone : bones)
            sum += bone->getWeight(int32_t(i));
        if (sum > 0.0f)
            for (Bone* bone : bones)
                bone->setWeight(int32_t(i), bone->getWeight(int32_t(i)) / sum);
    }
    m_weightsReady = true;
}

void SkinController::read(std::istream& in) {
    Controller::read(in);
    m_bones = {};
    uint8_t ready = 0;
    if (!Core::readUInt8(in, ready))
        throw std::runtime_error("unable to read skin");
    // A set flag lets apply use the weights the bones have read from their own records, without
    // computing them again.
    m_weightsReady = ready != 0;
    m_charge.restart();
    // A name is at least its zero byte.
    Core::readCountedList(in, Core::readCount(in), 1, m_charge, "skin bones", m_bones, [&] {
        TargetLink link;
        link.read(in, m_charge, "skin bones");
        return link;
    });
}

// The flag, the bone count and the names, in the order read expects; the weights are written by
// the bones.
void SkinController::write(std::ostream& out) const {
    Controller::write(out);
    Core::writeUInt8(out, m_weightsReady ? 1 : 0);
    Core::writeUInt32(out, uint32_t(m_bones.size()));
    for (const TargetLink& link : m_bones)
        link.write(out);
}

} // namespace SG
