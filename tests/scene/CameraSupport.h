// Expected view volumes of perspective cameras whose world axes are the
// coordinate axes, x possibly scaled.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "math/Plane.h"
#include "math/Vector.h"
#include "render/ApplicationAdapter.h"
#include "scene/Camera.h"
#include "vis/Frustum.h"

namespace CameraSupport {

// A renderer that never runs: cameras read its viewport.
struct IdleRenderer : Rend::ApplicationAdapter {
    void update(float) override {}
};

using Planes = std::array<Math::Plane, Vis::Frustum::PlaneCount>;

// The box from position p looking along +z between near and far, whose sides
// open by sideX along x and sideY along y per unit of depth. Normals unit
// length and facing outwards.
inline Planes boxPlanes(const Math::Vector3& p, float sideX, float sideY, float near, float far) {
    const float kx = 1 / std::sqrt(1 + sideX * sideX), ky = 1 / std::sqrt(1 + sideY * sideY);
    Planes planes;
    planes[Vis::Frustum::Left] = {-kx, 0, -sideX * kx, (p.x + sideX * p.z) * kx};
    planes[Vis::Frustum::Right] = {kx, 0, -sideX * kx, (-p.x + sideX * p.z) * kx};
    planes[Vis::Frustum::Top] = {0, ky, -sideY * ky, (-p.y + sideY * p.z) * ky};
    planes[Vis::Frustum::Bottom] = {0, -ky, -sideY * ky, (p.y + sideY * p.z) * ky};
    planes[Vis::Frustum::Near] = {0, 0, -1, p.z + near};
    planes[Vis::Frustum::Far] = {0, 0, 1, -(p.z + far)};
    return planes;
}

inline void expectFrustum(const SG::Camera& camera, const Planes& want) {
    Vis::Frustum frustum;
    camera.computeFrustum(frustum);
    for (int i = 0; i < Vis::Frustum::PlaneCount; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(frustum.plane(i)[k], want[i][k], 1e-5f) << "plane " << i << " coefficient " << k;
}

} // namespace CameraSupport
