#pragma once

#include "core/Factory.h"
#include "scene/deformers/Deformer.h"

namespace SG {

// amplitude sin((x / wavelength + offset) 2 pi + phase) exp(-decay |x|); a zero
// wavelength counts as 0.000001.
float dampedSine(float x, float phase, float amplitude, float wavelength, float offset, float decay);

// Lifts the vertices along "Axis" by a damped sine of their distance from
// "Center": "Wave" waves per unit, shifted by "Phase" periods and by the update
// time in radians, scaled by "Flex". "Amplitude 1" applies along the axis and
// "Amplitude 2" across it, blended by the angle between them.
class SinWaveController : public Deformer {
public:
    SinWaveController();
    void apply(float t) override;
};

// Turns the vertices within "Radius" of "Center" about "Axis" by up to "Angle",
// most at the centre and not at all at the radius or far along the axis.
class VortexController : public Deformer {
public:
    VortexController();
    void apply(float t) override;
};

// Pushes the vertices along their normals (the components "Axis" selects) by a
// product of two sines of their distance from "Center", fading out to "Range"
// when that is positive. "Axis" 0 does nothing; 7 recomputes the normals and
// moves nothing.
class SinNormalController : public Deformer {
public:
    SinNormalController();
    void apply(float t) override;
};

// Moves the vertices by a sine of their offset from "Center" along "Axis", in
// the direction "Displace" selects (6 and above: away from the centre), fading
// out to "Range" when that is positive.
class WaveController : public Deformer {
public:
    WaveController();
    void apply(float t) override;
};

CORE_CREATOR(SinWaveController);
CORE_CREATOR(VortexController);
CORE_CREATOR(SinNormalController);
CORE_CREATOR(WaveController);

} // namespace SG
