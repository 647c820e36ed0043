#pragma once

#include <cstdint>
#include <functional>

#include "core/Ref.h"
#include "math/Matrix4.h"
#include "scene/Mesh.h"

namespace Rend {
class Renderer;
}

namespace SG {

// Draws the mesh's index batches count times, copy i under matrixOf(i) pushed on
// top of the node's world matrix, with the vertex arrays bound once around all
// of them (also for a count of 0). Nothing is drawn without a renderer or a
// mesh, when a batch indexes past the vertices (OpenGL would read past the
// arrays), or when the copies would pass the frame's copy budget. matrixOf is
// called in order, once per copy.
void drawMeshCopies(Rend::Renderer* renderer, const Core::Ref<Mesh>& mesh, int64_t count,
                    const std::function<Math::Matrix4(int64_t)>& matrixOf);

} // namespace SG
