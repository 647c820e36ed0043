#include "scene/systems/SoftMesh.h"

#include "core/Streamable.h"
#include "math/Matrix4.h"
#include "render/Renderer.h"

namespace SG {

namespace {

Core::TurnedBudget& frameVisits() {
    static Core::TurnedBudget budget("soft mesh step visits", "soft mesh turn", SoftMesh::kFrameVisits);
    return budget;
}

} // namespace

SoftMesh::SoftMesh() : m_work(frameVisits()) {
    setDrawable(true);
}

void SoftMesh::setMesh(const Core::Ref<Mesh>& mesh) {
    m_mesh.set(mesh);
    setLocalBounds(mesh ? mesh->getBounds() : Vis::BoundingSphere(Math::Vector3(), 1.0f));
    build();
}

void SoftMesh::build() {
    m_particles.clear();
    m_springs.clear();
    m_particles.shrink_to_fit();
    m_springs.shrink_to_fit();
    m_charge.release();
    const Mesh* mesh = m_mesh.get().get();
    if (!mesh || mesh->getEdges().empty())
        return;
    const uint32_t count = mesh->getVertexCount();
    if (!m_charge.take(int64_t(count) * int64_t(sizeof(Particle)) +
                           int64_t(mesh->getEdges().size()) * int64_t(sizeof(Spring)),
                       "soft mesh particles"))
        return;
    m_particles.reserve(count);
    for (const Mesh::Vertex& v : mesh->getVertices()) {
        Particle particle;
        particle.anchor = particle.previous = v.position;
        m_particles.push_back(particle);
    }
    m_springs.reserve(mesh->getEdges().size());
    for (const Mesh::Edge& edge : mesh->getEdges()) {
        // Edges come from the triangles; one that names no vertex is no spring.
        if (edge.a >= count || edge.b >= count)
            continue;
        const Math::Vector3 d = mesh->getVertex(edge.b).position - mesh->getVertex(edge.a).position;
        m_springs.push_back({static_cast<int32_t>(edge.a), static_cast<int32_t>(edge.b), d.dot(d)});
    }
}

void SoftMesh::onPostUpdate(float t) {
    const Mesh* mesh = m_mesh.get().get();
    if (!mesh || m_particles.empty() || mesh->getVertexCount() != m_particles.size())
        return;
    // A step turns, moves and corrects every vertex, corrects every spring and
    // recomputes the normals over the triangles.
    const int64_t visits =
        4 * int64_t(m_particles.size()) + int64_t(m_springs.size()) + int64_t(mesh->getTriangleCount());
    if (!m_work.take(visits, t)) {
        setPosition(Math::Vector3());
        setRotation(Math::Vector3());
        return;
    }
    Rend::Renderer* renderer = Rend::Renderer::instance();
    step(renderer ? static_cast<float>(renderer->getFrameTime()) : 0.0f);
}

void SoftMesh::step(float dt) {
    const Core::Ref<Mesh> mesh = m_mesh.get();
    // A mesh whose vertices were replaced since the build no longer matches the
    // particles: it is left alone until it is set again.
    if (!mesh || m_particles.empty() || mesh->getVertexCount() != m_particles.size())
        return;
    const Math::Vector3 move = getPosition() - m_lastPosition;
    const Math::Vector3 turn = (getRotation() - m_lastRotation) * dt;
    m_lastPosition = getPosition();
    m_lastRotation = getRotation();

    // The vertices turn about the node's origin but their previous positions do
    // not, so the turn becomes motion.
    Math::Matrix4 rotation;
    Math::Matrix4::makeRotationHPB(rotation, turn.x, turn.y, turn.z);
    std::vector<Mesh::Vertex>& vertices = mesh->getVertices();
    for (Mesh::Vertex& v : vertices)
        v.position = rotation * v.position;

    Particle& handle = m_particles[0];
    handle.fixed = true;
    handle.anchor += move;
    vertices[0].position = handle.anchor;

    for (Particle& particle : m_particles)
        particle.force = Math::Vector3();
    integrate(dt);
    satisfyConstraints();

    mesh->computeBounds();
    mesh->computeNormals();
    // The mesh carries the motion; the node stays at its parent's origin.
    setPosition(Math::Vector3());
    setRotation(Math::Vector3());
    setLocalBounds(mesh->getBounds());
}

// Position Verlet with unit masses; nothing damps the motion.
void SoftMesh::integrate(float dt) {
    std::vector<Mesh::Vertex>& vertices = m_mesh.get()->getVertices();
    for (size_t i = 0; i < m_particles.size(); ++i) {
        Particle& particle = m_particles[i];
        if (particle.fixed)
            continue;
        Math::Vector3& p = vertices[i].position;
        const Math::Vector3 saved = p;
        p = p + (p - particle.previous) + particle.force * dt * dt;
        particle.previous = saved;
    }
}

// One pass of the square-root-free distance correction over the springs, then
// the handle back on its anchor.
void SoftMesh::satisfyConstraints() {
    std::vector<Mesh::Vertex>& vertices = m_mesh.get()->getVertices();
    for (const Spring& spring : m_springs) {
        Math::Vector3& pa = vertices[spring.a].position;
        Math::Vector3& pb = vertices[spring.b].position;
        Math::Vector3 d = pb - pa;
        const float denominator = d.dot(d) + spring.restLengthSquared;
        // Coinciding vertices of a spring of length 0: nothing to correct.
        if (denominator == 0.0f)
            continue;
        d *= spring.restLengthSquared / denominator - 0.5f;
        if (!m_particles[spring.a].fixed)
            pa -= d * 0.5f;
        if (!m_particles[spring.b].fixed)
            pb += d * 0.5f;
    }
    vertices[0].position = m_particles[0].anchor;
}

void SoftMesh::onDraw(Rend::Renderer* renderer) {
    if (renderer && m_mesh.get())
        renderer->draw(*m_mesh.get());
}

void SoftMesh::read(std::istream& in) {
    Node::read(in);
    std::string name = readText(in);
    setMesh(findMesh(name));
    // A name the library does not know is written back as it was read.
    m_mesh.resolve(std::move(name), m_mesh.get());
}

void SoftMesh::write(std::ostream& out) const {
    Node::write(out);
    Core::writeString(out, getMeshName());
}

} // namespace SG
