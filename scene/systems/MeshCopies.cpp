#include "scene/systems/MeshCopies.h"

#include <algorithm>
#include <cstdint>

#include "render/FillMeter.h"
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
    // Past the budget, a set that the plan keeps none of (one flock of many
    // under a radial array) is not measured: what its copies fill is
    // measured only where some of them are drawn.
    if (Core::DrawWork::passOver(mesh.get(), count, renderer->getAnimationTime()))
        return;
    const Rend::FillMeter meter(*mesh);
    const int64_t fill = meter.meanUnits(count, matrixOf);
    const Rend::Renderer::MeshCopies paid = renderer->payMeshCopies(*mesh, count, fill);
    const int64_t drawn = paid.count;
    if (drawn > 0 && !ShowGuard::takeCopies(drawn))
        return;
    // Held while drawing: the renderer is called with the mesh in use.
    const Core::Ref<Mesh> held = mesh;
    Rend::FillSurplus surplus(held.get(), meter, fill, count, drawn, renderer->getAnimationTime());
    held->bindVertexArrays();
    for (int64_t j = 0; j < drawn; ++j) {
        const Math::Matrix4 model = matrixOf(Core::scatteredCopy(j, drawn, count));
        if (paid.share >= 1.0 && !surplus.pays(model))
            break;
        renderer->pushMatrix(model);
        // Counted as the renderer counts a mesh it draws.
        renderer->countVertices(static_cast<int>(std::min<uint32_t>(vertices, INT32_MAX)));
        renderer->drawBatches(held->getShaderGroups(), vertices, paid.share, fill);
        renderer->popMatrix();
    }
    held->unbindVertexArrays();
}

} // namespace SG
