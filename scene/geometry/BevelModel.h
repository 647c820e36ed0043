#pragma once

#include "core/Factory.h"
#include "scene/Controller.h"
#include "scene/Model.h"

namespace SG {

// A model whose bevel, elevation and spike are done on the graphics card: each
// batch's program receives the three factors as "inset_factor",
// "elevate_factor" and "spike_factor". The factors are not stored; the record is
// the model's. Unlike a plain model it is drawn whatever its scale.
class BevelModel : public Model {
public:
    void setInset(float inset) { m_inset = inset; }
    void setElevate(float elevate) { m_elevate = elevate; }
    void setSpike(float spike) { m_spike = spike; }
    float getInset() const { return m_inset; }
    float getElevate() const { return m_elevate; }
    float getSpike() const { return m_spike; }

    // Batch by batch: the material applied, the factors handed to the program it
    // made current (none when it has no program), the batch drawn and counted once
    // more in the triangle statistics. Batches without a material, or whose indices
    // reach past the vertices, are skipped.
    void onDraw(Rend::Renderer* renderer) override;

private:
    float m_inset = 0.0f;
    float m_elevate = 0.0f;
    float m_spike = 0.0f;
};

// Animates a bevelled model's "Inset", "Elevate" and "Spike" (type name
// "BevelModelCtrl"); stores only the controller record.
class BevelModelController : public Controller {
public:
    BevelModelController();
    void apply(float t) override;
};

CORE_CREATOR(BevelModel);
CORE_CREATOR(BevelModelController);

} // namespace SG
