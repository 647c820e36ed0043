#include "scene/systems/MeshCopies.h"

#include "render/IndexBatch.h"
#include "render/Renderer.h"
#include "scene/geometry/Targets.h"

#include <algorithm>

namespace SG {

int64_t copyWork(const Mesh& mesh, int64_t copies) {
    return std::max<int64_t>(copies, 0) * (int64_t(mesh.getVertexCount()) + kCallVertices);
}

Core::FrameBudget& frameCopyWork() {
    static Core::FrameBudget budget("mesh copies' vertices", kFrameCopyWork);
    return budget;
}

int64_t grantedCopies(Core::FrameShare& share, const Mesh& mesh, int64_t count, double t) {
    if (count <= 0)
        return 0;
    const int64_t each = copyWork(mesh, 1);
    const int64_t fit = std::min(count, std::max<int64_t>(kMaxCopyWork / each, 1));
    return share.grantedUpTo(fit * each, t) / each;
}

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
