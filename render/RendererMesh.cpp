// The renderer's draw for triangle meshes.
#include <algorithm>
#include <cstdint>

#include "core/DrawWork.h"
#include "render/FillMeter.h"
#include "render/IndexBatch.h"
#include "render/Renderer.h"
#include "scene/Mesh.h"

namespace Rend {

Renderer::MeshCopies Renderer::payMeshCopies(const SG::Mesh& mesh, int64_t count, int64_t fill) {
    if (count <= 0)
        return {0, 1.0};
    // Indices, the draw call and the fill at a mesh's rate (Core::meshCopyUnits).
    const int64_t units = Core::meshCopyUnits(litBatchUnits(mesh.getShaderGroups(), mesh.getVertexCount()), fill);
    if (fill <= Core::kShareFillUnits)
        return {Core::DrawWork::copies(&mesh, count, units, m_animationTime), 1.0};
    // Triangles lying on each other many times over, far past any production:
    // however many copies are asked, one is drawn, as much of it as the budget
    // grants.
    const double share = payShareOf(&mesh, units, fill);
    return share > 0.0 ? MeshCopies{1, share} : MeshCopies{0, 1.0};
}

double Renderer::payMesh(const SG::Mesh& mesh) {
    if (passOver(&mesh))
        return 0.0;
    const MeshCopies paid = payMeshCopies(mesh, 1, FillMeter(mesh).units());
    return paid.count > 0 ? paid.share : 0.0;
}

void Renderer::draw(SG::Mesh& mesh) {
    const uint32_t vertices = mesh.getVertexCount();
    if (passOver(&mesh))
        return;
    const int64_t fill = FillMeter(mesh).units();
    const MeshCopies paid = payMeshCopies(mesh, 1, fill);
    if (paid.count <= 0 || !(paid.share > 0.0))
        return;
    countVertices(static_cast<int>(std::min<uint32_t>(vertices, INT32_MAX)));
    mesh.bindVertexArrays();
    drawBatches(mesh.getShaderGroups(), vertices, paid.share, fill);
    mesh.unbindVertexArrays();
}

} // namespace Rend
