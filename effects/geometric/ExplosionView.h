#pragma once

#include "math/Vector.h"

namespace EFX {

// The view of the explosion effects: the unit square with y down and depth,
// an orthographic projection from 1 to 10 units in front of the eye, the
// picture's plane at depth -5 centred on position and turned by angle degrees
// about axis through its centre. Pushes both matrices, which popLayerScreen
// puts back.
void beginExplosionView(const Math::Vector2& position, float angle, const Math::Vector3& axis);

} // namespace EFX
