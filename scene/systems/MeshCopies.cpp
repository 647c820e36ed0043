#include "scene/systems/MeshCopies.h"

#include "render/IndexBatch.h"
#include "render/Renderer.h"
#include "scene/geometry/Targets.h"

namespace SG {

void drawMeshCopies(Rend::Renderer* renderer, const Core::Ref<Mesh>& mesh, int64_t count,
                    const std::function<Math::Matrix4(int64_t)>& matrixOf) {
    if (!renderer || !mesh)
        return;
    const uint32_t vertices = mesh->getVertexCount();
    for (const Rend::IndexBatch& batch : mesh->getShaderGroups())
        if (batch.getCount() != 0 && batch.getMaxIndex() >= vertices)
            return;
    if (count > 0 && !ShowGuard::takeCopies(count))
        return;
    // Held while drawing: the renderer is called with the mesh in use.
    const Core::Ref<Mesh> held = mesh;
    held->bindVertexArrays();
    for (int64_t i = 0; i < count; ++i) {
        renderer->pushMatrix(matrixOf(i));
        renderer->drawBatches(held->getShaderGroups(), vertices);
        renderer->popMatrix();
    }
    held->unbindVertexArrays();
}

} // namespace SG
