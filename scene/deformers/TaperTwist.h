#pragma once

#include "core/Factory.h"
#include "scene/deformers/Deformer.h"

namespace SG {

// The three deformers below work along "Axis" (0 X, 1 Y, 2 Z) through "Center":
// the offset along the axis over "Radius" sets how much of the effect a vertex
// gets.

// Scales the two cross directions by 1 + ("Factor" - 1) s, where s is the offset
// along the axis over the radius, at least 0.01. Axis values other than 0 and 1
// give Z. A zero factor or radius disables it.
class Taper1DController : public Deformer {
public:
    Taper1DController();
    void apply(float t) override;
};

// As the one-factor taper, with "FactorA" for the first cross direction and
// "FactorB" for the second; runs when either is non-zero. Axis values outside
// 0 to 2 leave the mesh as it is.
class Taper2DController : public Deformer {
public:
    Taper2DController();
    void apply(float t) override;
};

// Turns the cross-section by "Angle" radians per "Radius" of offset along the
// axis. Axis values other than 0 and 1 give Z. A zero angle or radius disables
// it.
class TwistController : public Deformer {
public:
    TwistController();
    void apply(float t) override;
};

CORE_CREATOR(Taper1DController);
CORE_CREATOR(Taper2DController);
CORE_CREATOR(TwistController);

} // namespace SG
