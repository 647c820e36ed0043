#pragma once

#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "math/Vector.h"
#include "scene/deformers/Deformer.h"

namespace SG {

// Makes the vertices follow the node's transform late: a vertex at distance D
// from the model's origin (in the shape first seen) takes the transform of
// "LagRate" x D beats earlier, turned into the vertex; the node's own rotation
// is then cleared so that it does not turn the mesh again. "Invert" turns the
// other way. The rest shape is taken again when the vertex count changes;
// nothing of it is stored. It is charged to the content total: refused, the
// deformer leaves the mesh alone.
class LaggingDeformer : public Deformer {
protected:
    LaggingDeformer();
    // With followPosition the delayed position and pivot apply as well.
    void applyLagged(float t, bool followPosition);

public:
    int64_t getChargedBytes() const { return m_charge.bytes(); }

private:
    Core::ContentCharge m_charge;
    std::vector<Math::Vector3> m_rest;
    std::vector<float> m_restDistances;
};

// Delays the node's rotation per vertex.
class VectorSlimeController : public LaggingDeformer {
public:
    VectorSlimeController();
    void apply(float t) override { applyLagged(t, false); }
};

// Delays the node's rotation, pivot and position per vertex.
class LazyPointsController : public LaggingDeformer {
public:
    LazyPointsController();
    void apply(float t) override { applyLagged(t, true); }
};

CORE_CREATOR(VectorSlimeController);
CORE_CREATOR(LazyPointsController);

} // namespace SG
