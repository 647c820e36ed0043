#include "scene/Model.h"

#include <algorithm>

#include "render/Renderer.h"
#include "scene/MeshLibrary.h"

namespace SG {

Model::Model() {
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
    if (deformsMesh()) {
        m_undeformed.reserve(mesh->getVertexCount());
        for (const Mesh::Vertex& v : mesh->getVertices())
            m_undeformed.push_back(v.position);
    }
    setLocalBounds(mesh->getBounds());
}

void Model::onPreUpdate(float) {
    if (!isDrawable() || !deformsMesh() || getControllers().empty() || m_undeformed.empty())
        return;
    // Controllers may have added vertices since: those keep what they have.
    const size_t count = std::min(m_undeformed.size(), size_t(m_mesh->getVertexCount()));
    std::vector<Mesh::Vertex>& vertices = m_mesh->getVertices();
    for (size_t i = 0; i < count; ++i)
        vertices[i].position = m_undeformed[i];
}

void Model::onPostUpdate(float) {
    if (!isDrawable() || !deformsMesh())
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
    const std::string name = Core::readString(in);
    const MeshLibrary* library = MeshLibrary::existingInstance();
    setMesh(library ? library->find(name) : Core::Ref<Mesh>());
    // A name the library does not know is written back as it was read.
    m_meshName = name;
}

void Model::write(std::ostream& out) const {
    Node::write(out);
    Core::writeString(out, getMeshName());
}

} // namespace SG
