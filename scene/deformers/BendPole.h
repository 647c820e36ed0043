#pragma once

#include "core/Factory.h"
#include "scene/deformers/Deformer.h"

namespace SG {

// Bends the mesh about an axis: in the bend frame (the axis rotation after a turn
// of "Direction" about Z) a straight column along y of length "Radius" curls
// through "Angle" radians. No bend for a zero radius or an angle within 0.0001
// of 0.
class BendController : public Deformer {
public:
    BendController();
    void apply(float t) override;
};

// Pushes the vertices within "Radius" of "Center" along "Direction" times
// "Factor", fully at the centre and fading with a quarter cosine to nothing at
// the radius.
class Pole1DController : public Deformer {
public:
    Pole1DController();
    void apply(float t) override;
};

// As the one-axis pole, with a push along the normalised direction ("FactorA")
// and one away from the centre ("FactorB"); either factor 0 disables it.
class Pole2DController : public Deformer {
public:
    Pole2DController();
    void apply(float t) override;
};

CORE_CREATOR(BendController);
CORE_CREATOR(Pole1DController);
CORE_CREATOR(Pole2DController);

} // namespace SG
