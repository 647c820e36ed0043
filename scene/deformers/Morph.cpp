/*
 * Keeps a list of named vertex copies and writes a blend of four neighbouring ones into the
 * model's mesh at each update. The list is treated as a ring, so a growing amount runs through the
 * shapes again and again. The blends stop at the shortest vertex list involved, which lets targets
 * of different sizes stand side by side. Reading and writing share one vertex count for the whole
 * list.
 */
#include "scene/deformers/Morph.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/Convert.h"
#include "core/StoredCount.h"
#include "core/Streamable.h"
#include "scene/Model.h"

namespace SG {

MorphController::MorphController() {
    setName("Morph");
    addFloat("Amount", "morph amount", 1.0f);
}

void MorphController::apply(float t) {
    if (m_targets.size() < 2)
        return;
    Mesh* mesh = deformedMesh();
    if (!mesh)
        return;
    const float amount = evaluateFloat("Amount", t);
    // A non-finite amount picks no target.
    if (!(amount >= 0.0f) || !std::isfinite(amount))
        return;
    const float whole = std::floor(amount);
    const int64_t count = int64_t(m_targets.size());
    // Past the int range the saturated whole part still picks a target.
    const int64_t s = int64_t(Core::saturateToInt(whole)) % count;
    // The neighbours wrap at both ends. With 3 targets and an amount of 2.25, s is 2, previous 1,
    // next 0 and afterNext 1, and the fraction is 0.25. With 2 targets previous and next are the
    // same shape, which makes both tangents zero and the motion ease in and out.
    const int64_t previous = s - 1 < 0 ? count - 1 : s - 1;
    const int64_t next = s + 1 >= count ? 0 : s + 1;
    const int64_t afterNext = next + 1 >= count ? 0 : next + 1;
    blendCubic(mesh->getVertices(), *m_targets[size_t(previous)], *m_targets[size_t(s)],
               *m_targets[size_t(next)], *m_targets[size_t(afterNext)], amount - whole);
}

// Runs from p1 at u = 0 to p2 at u = 1; p0 and p3 shape just the tangents. Normals are left as
// they were, and so are vertices past the shortest list.
void MorphController::blendCubic(std::vector<Mesh::Vertex>& vertices, const MorphTarget& p0,
                                 const MorphTarget& p1, const MorphTarget& p2, const MorphTarget& p3,
                                 float u) {
    const float u2 = u * u, u3 = u2 * u;
    // Hermite weights: at u = 0.5 they are 0.5 for each end point, 0.125 for the first tangent and
    // -0.125 for the second.
    const float h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u, h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
    const size_t count = std::min(
        {vertices.size(), p0.vertices.size(), p1.vertices.size(), p2.vertices.size(), p3.vertices.size()});
    for (size_t i = 0; i < count; ++i) {
        const Math::Vector3& a = p0.vertices[i].position;
        const Math::Vector3& b = p1.vertices[i].position;
        const Math::Vector3& c = p2.vertices[i].position;
        const Math::Vector3& d = p3.vertices[i].position;
        // Each tangent is half the step between the points on either side, so consecutive segments
        // meet with the same direction and speed.
        const Math::Vector3 m1 = (c - a) * 0.5f, m2 = (d - b) * 0.5f;
        vertices[i].position = b * h00 + m1 * h10 + m2 * h11 + c * h01;
    }
}

void MorphController::blendLinear(std::vector<Mesh::Vertex>& vertices, const MorphTarget& from,
                                  const MorphTarget& to, float u) {
    const size_t count = std::min({vertices.size(), from.vertices.size(), to.vertices.size()});
    for (size_t i = 0; i < count; ++i) {
        const Mesh::Vertex& a = from.vertices[i];
        const Mesh::Vertex& b = to.vertices[i];
        vertices[i].position = a.position + (b.position - a.position) * u;
        Math::Vector3 normal = a.normal + (b.normal - a.normal) * u;
        // Mixing two unit normals shortens them, to about 0.71 halfway between perpendicular ones,
        // so the length is restored.
        normal.normalize();
        vertices[i].normal = normal;
    }
}

void MorphController::addTarget(const Mesh& mesh) {
    const auto* model = dynamic_cast<const Model*>(getNode());
    if (model && model->getMesh() && model->getMesh()->getVertexCount() == mesh.getVertexCount())
        appendTarget(mesh.getName(), mesh.getVertices());
}

void MorphController::removeTarget(const Mesh& mesh) {
    eraseTarget(mesh.getName());
}

// Neither the vertex count nor the name is checked here: duplicates are kept, and the blends cope
// with differing counts.
void MorphController::appendTarget(const std::string& name, const std::vector<Mesh::Vertex>& vertices) {
    m_targets.push_back(std::make_unique<MorphTarget>(MorphTarget{name, vertices}));
}

// Erasing moves the later targets down by one, so the same amount may then pick another shape. An
// unknown name changes nothing.
void MorphController::eraseTarget(const std::string& name) {
    const auto found =
        std::find_if(m_targets.begin(), m_targets.end(),
                     [&](const std::unique_ptr<MorphTarget>& target) { return target->name == name; });
    if (found != m_targets.end())
        m_targets.erase(found);
}

void MorphController::read(std::istream& in) {
    Controller::read(in);
    // The old targets are let go before the charge starts again for the new ones.
    m_targets = std::vector<std::unique_ptr<MorphTarget>>();
    m_charge.restart();
    const uint32_t vertexCount = Core::readCount(in);
    const uint32_t targetCount = Core::readCount(in);
    // Each target is its name's zero byte and its vertex records.
    const uint64_t targetBytes = 1 + uint64_t(vertexCount) * sizeof(Mesh::Vertex);
    Core::CountedRead targets(in, targetCount, targetBytes, m_charge, "morph targets");
    while (targets.next()) {
        targets.room(m_targets);
        // Its own heap block, and its name charged as it is read.
        targets.charge(Core::heapBlockBytes(sizeof(MorphTarget)));
        m_targets.push_back(std::make_unique<MorphTarget>());
        MorphTarget& target = *m_targets.back();
        target.name = Core::readString(in, m_charge, "morph targets");
        Core::CountedRead vertices(in, vertexCount, sizeof(Mesh::Vertex), m_charge, "morph targets");
        while (vertices.next()) {
            Mesh::Vertex vertex;
            // The record holds the vertex exactly as it lies in memory, so a change to the layout
            // of Mesh::Vertex changes the stored format. A short read throws and leaves the
            // targets read so far in the list.
            if (!Core::readRaw(in, vertex))
                throw std::runtime_error("unable to read morph targets");
            vertices.room(target.vertices);
            target.vertices.push_back(vertex);
        }
    }
}

void MorphController::write(std::ostream& out) const {
    Controller::write(out);
    // The first target sets the count: longer targets are cut to it and shorter ones filled up
    // with default vertices.
    const uint32_t vertexCount = m_targets.empty() ? 0 : uint32_t(m_targets.front()->vertices.size());
    Core::writeUInt32(out, vertexCount);
    Core::writeUInt32(out, uint32_t(m_targets.size()));
    for (const auto& target : m_targets) {
        Core::writeString(out, target->name);
        // Every target stores the first one's vertex count, as the record has one.
        for (uint32_t i = 0; i < vertexCount; ++i)
            Core::writeRaw(out, i < target->vertices.size() ? target->vertices[i] : Mesh::Vertex());
    }
}

} // namespace SG
