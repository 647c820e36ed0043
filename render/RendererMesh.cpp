// The renderer's draw for triangle meshes.
#include <algorithm>
#include <cstdint>

#include "render/FillMeter.h"
#include "render/IndexBatch.h"
#include "render/Renderer.h"
#include "scene/Mesh.h"

namespace Rend {

void Renderer::draw(SG::Mesh& mesh) {
    const uint32_t vertices = mesh.getVertexCount();
    Math::Matrix4 same;
    Math::Matrix4::makeIdentity(same);
    if (!payDraw(&mesh, batchUnits(mesh.getShaderGroups(), vertices) + FillMeter(mesh).units(same)))
        return;
    countVertices(static_cast<int>(std::min<uint32_t>(vertices, INT32_MAX)));
    mesh.bindVertexArrays();
    drawBatches(mesh.getShaderGroups(), vertices);
    mesh.unbindVertexArrays();
}

} // namespace Rend
