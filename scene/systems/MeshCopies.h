#pragma once

#include <cstdint>
#include <functional>

#include "core/Budget.h"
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

// The work of drawing copies of a mesh, in vertices: each copy's vertices, and
// its draw call counted as kCallVertices more.
inline constexpr int64_t kCallVertices = 64;
int64_t copyWork(const Mesh& mesh, int64_t copies);
// The most one array or spline mesh draws in a frame: 65536 copies of a mesh
// of kCallVertices vertices.
inline constexpr int64_t kMaxCopyWork = (int64_t(1) << 16) * 2 * kCallVertices;
// The copies that arrays and spline meshes together draw in a frame: two at
// their cap.
inline constexpr int64_t kFrameCopyWork = 2 * kMaxCopyWork;
Core::FrameBudget& frameCopyWork();

// How many of count copies of mesh an object may draw at time t, its share of
// frameCopyWork() asked through share: all while their work fits its cap and
// what is left of the frame, else as many as fit. The object then draws an
// even spread of them (spreadCopy), which looks most like the whole.
int64_t grantedCopies(Core::FrameShare& share, const Mesh& mesh, int64_t count, double t);
// The copy that is the j-th of an even spread of drawn copies out of count.
inline int64_t spreadCopy(int64_t j, int64_t drawn, int64_t count) {
    return drawn >= count ? j : j * count / drawn;
}

} // namespace SG
