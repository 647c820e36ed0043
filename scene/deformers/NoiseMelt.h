#pragma once

#include "core/Factory.h"
#include "scene/deformers/Deformer.h"

namespace SG {

// Displaces the vertices by the process-wide gradient noise of their offset from
// "Offset": "Type" 0 to 3 picks one-, two- or three-dimensional noise or
// turbulence (up to "Frequency"), the bits of "Displace" the world axes (1, 2,
// 4) or normal components (8, 16, 32) to move along, scaled by "Scale". The
// noise must have been initialised.
class PerlinController : public Deformer {
public:
    PerlinController();
    void apply(float t) override;
};

// Spreads the part of the mesh inside the box "Center" +- "Size" away from the
// flow axis ("Axis") and lets it flow along that axis up to the box's face
// (the lower one with "Neg Axis"): "Bulge" sets how far, "YBR" the spread,
// "ZBR" moves the level where flowing starts and the face, and "Vis Value"
// how much inner vertices lag.
class MeltController : public Deformer {
public:
    MeltController();
    void apply(float t) override;
};

CORE_CREATOR(PerlinController);
CORE_CREATOR(MeltController);

} // namespace SG
