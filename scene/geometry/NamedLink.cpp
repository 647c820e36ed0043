/*
 * Looks up materials and meshes by the names records store, and sets a node's draw order from its
 * material's blending.
 */
#include "scene/geometry/NamedLink.h"

#include "render/ShaderLibrary.h"
#include "scene/MeshLibrary.h"
#include "scene/Node.h"

namespace SG {

Core::Ref<Rend::Shader> findMaterial(const std::string& name) {
    return name.empty() ? Core::Ref<Rend::Shader>() : Rend::ShaderLibrary::instance().find(name);
}

Core::Ref<Mesh> findMesh(const std::string& name) {
    const MeshLibrary* library = MeshLibrary::existingInstance();
    return library && !name.empty() ? library->find(name) : Core::Ref<Mesh>();
}

void sortByMaterial(Node& node, const Rend::Shader* material, int32_t order) {
    if (material && material->isStateEnabled(Rend::StateType::Blend)) {
        node.setSortOrder(order);
        node.setTransparent();
    } else {
        // Reset here too, so that replacing a blending material does not leave its order behind.
        node.setSortOrder(0);
        node.setOpaque();
    }
}

} // namespace SG
