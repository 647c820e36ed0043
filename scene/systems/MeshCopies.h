#pragma once

#include <cstdint>
#include <functional>

#include "core/DrawWork.h"
#include "core/Ref.h"
#include "math/Matrix4.h"
#include "scene/Mesh.h"

namespace Rend {
class Renderer;
}

namespace SG {

// Draws count copies of the mesh's index batches, copy i under matrixOf(i)
// pushed on top of the node's world matrix, with the vertex arrays bound once
// around all of them (also for a count of 0). The copies pay by what the
// mesh's batches send and what they fill (Rend::FillMeter::meanUnits: all of
// them, or a scattered sample of Rend::FillMeter::kSamples, matrixOf called
// for those first) from the frame's drawn work
// (Rend::Renderer::payMeshCopies): past it, one copy from each of as many even
// strata as fit is drawn (Core::scatteredCopy, so that the copies drawn fill
// what was paid however the copies are placed), matrixOf called for those
// only, in increasing order, and a copy whose fill alone is far past it draws
// its share of triangles. A set that the plan keeps none of is counted and
// not measured (Core::DrawWork::passOver). Nothing is
// drawn without a renderer or a mesh, or when a batch indexes past the
// vertices (OpenGL would read past the arrays).
void drawMeshCopies(Rend::Renderer* renderer, const Core::Ref<Mesh>& mesh, int64_t count,
                    const std::function<Math::Matrix4(int64_t)>& matrixOf);

using Core::spreadCopy;

} // namespace SG
