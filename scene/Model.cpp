#include "scene/Model.h"

#include <algorithm>

#include "render/Renderer.h"
#include "scene/MeshLibrary.h"

namespace SG {

namespace {

Core::TurnedBudget& frameVisits() {
    static Core::TurnedBudget budget("mesh deformation visits", "mesh deformation turn", Model::kFrameVisits);
    return budget;
}

} // namespace

Model::Model() : m_work(frameVisits()) {
    setDrawable(true);
}

Model::~Model() = default;

const std::string& Model::getMeshName() const {
    return m_mesh ? m_mesh->getName() : m_meshName;
}

bool Model::deformsMesh() const {
    return m_mesh && m_mesh->hasFlags(Mesh::kDynamic) && !m_mesh->hasFlags(Mesh::kBuffered);
}

void Model::setMesh(const Core::Ref<Mesh>& mesh) {
    m_mesh = mesh;
    m_meshName = mesh ? mesh->getName() : std::string();
    m_undeformed.clear();
    m_undeformed.shrink_to_fit();
    m_charge.release();
    if (!mesh) {
        setLocalBounds(Vis::BoundingSphere(Math::Vector3(), 1.0f));
        return;
    }
    if (mesh->hasFlags(Mesh::kBlended)) {
        setSortOrder(3);
        setTransparent();
    } else {
        setSortOrder(0);
        setOpaque();
    }
    // Many models may name one large mesh: each copy counts.
    if (deformsMesh() &&
        m_charge.take(int64_t(mesh->getVertexCount()) * int64_t(sizeof(Math::Vector3)), "model mesh copy")) {
        m_undeformed.reserve(mesh->getVertexCount());
        for (const Mesh::Vertex& v : mesh->getVertices())
            m_undeformed.push_back(v.position);
    }
    setLocalBounds(mesh->getBounds());
}

int64_t Model::meshWork() {
    m_lastRestart = nullptr;
    if (!m_mesh || m_mesh->hasFlags(Mesh::kBuffered))
        return 0;
    // Passes before the last restart are not made.
    int64_t passes = 0;
    for (const Core::Ref<Controller>& controller : getControllers()) {
        if (controller->restartsVertices()) {
            m_lastRestart = controller.get();
            passes = 0;
        }
        passes += controller->rewritesVertices() ? 1 : 0;
    }
    const bool restored = isDrawable() && deformsMesh();
    if (!restored && passes == 0)
        return 0;
    // Each pass visits every vertex, and then every triangle for the normals.
    return (passes + 1) * (int64_t(m_mesh->getVertexCount()) + int64_t(m_mesh->getTriangleCount()));
}

void Model::restoreMesh() {
    if (!m_mesh)
        return;
    // Controllers may have added vertices since: those keep what they have.
    const size_t count = std::min(m_undeformed.size(), size_t(m_mesh->getVertexCount()));
    std::vector<Mesh::Vertex>& vertices = m_mesh->getVertices();
    for (size_t i = 0; i < count; ++i)
        vertices[i].position = m_undeformed[i];
}

void Model::onPreUpdate(float t) {
    // A mesh whose copy was refused is never put back, so nothing may deform it.
    const bool copied = !deformsMesh() || !m_undeformed.empty() || m_mesh->getVertexCount() == 0;
    const int64_t work = meshWork();
    m_granted = copied && m_work.take(work, t);
    if (!m_granted || !isDrawable() || !deformsMesh() || getControllers().empty())
        return;
    restoreMesh();
}

void Model::onPostUpdate(float) {
    if (!isDrawable() || !deformsMesh() || !m_granted)
        return;
    m_mesh->computeNormals();
    m_mesh->computeBounds();
    setLocalBounds(m_mesh->getBounds());
}

void Model::onDraw(Rend::Renderer* renderer) {
    const Math::Vector3& scale = getScale();
    if (renderer && m_mesh && scale.x > 0.0f && scale.y > 0.0f && scale.z > 0.0f)
        renderer->draw(*m_mesh);
}

void Model::read(std::istream& in) {
    Node::read(in);
    std::string name = readText(in);
    const MeshLibrary* library = MeshLibrary::existingInstance();
    setMesh(library ? library->find(name) : Core::Ref<Mesh>());
    // A name the library does not know is written back as it was read.
    m_meshName = std::move(name);
}

void Model::write(std::ostream& out) const {
    Node::write(out);
    Core::writeString(out, getMeshName());
}

} // namespace SG
