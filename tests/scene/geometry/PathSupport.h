// Nodes that follow their own "Transform" controller, for the path-node tests.
#pragma once

#include <string>

#include "core/Ref.h"
#include "core/Variable.h"
#include "scene/Controller.h"
#include "scene/Node.h"
#include "tests/scene/SceneSupport.h"

namespace PathSupport {

// Attaches a transform controller whose "Position" runs in a straight line
// from a at time t0 to b at time t1, and returns it.
inline Core::Ref<SG::TransformController> followLine(SG::Node& node, float t0, const Math::Vector3& a,
                                                     float t1, const Math::Vector3& b) {
    Core::Ref<SG::TransformController> transform(new SG::TransformController);
    SceneSupport::variableOf<Core::Vector3Variable>(*transform, "Position")
        ->setEnvelope(SceneSupport::ramp(t0, a, t1, b));
    node.addController(transform);
    return transform;
}

inline void setChannel(SG::Controller& controller, const std::string& name, const Math::Vector3& value) {
    SceneSupport::variableOf<Core::Vector3Variable>(controller, name)->setValue(value);
}

} // namespace PathSupport
