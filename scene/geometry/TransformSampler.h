#pragma once

#include "core/Ref.h"
#include "core/Variable.h"
#include "math/Vector.h"
#include "scene/Controller.h"
#include "vis/Bounds.h"

namespace SG {

class Node;

// Reads a node's own animation as a curve: the "Position", "Rotation" and
// "Scale" variables of its controller named "Transform", evaluated at any time
// without touching the node. Nodes that lay geometry along their path bind once
// per update and then sample as often as they need.
class TransformSampler {
public:
    enum Channel : unsigned {
        kPosition = 1,
        kRotation = 2,
        kScale = 4,
        kAllChannels = kPosition | kRotation | kScale,
    };

    // Finds the controller and the channels asked for. False, with nothing
    // bound, when the controller is missing or one of those channels is missing
    // or not a three-component vector variable.
    bool bind(const Node& node, unsigned channels);
    bool isBound() const { return bool(m_controller); }

    // A bound channel's value at t; a channel not bound gives (0, 0, 0).
    Math::Vector3 position(float t) const { return sample(0, t); }
    Math::Vector3 rotation(float t) const { return sample(1, t); }
    Math::Vector3 scale(float t) const { return sample(2, t); }

private:
    Math::Vector3 sample(int channel, float t) const;

    // Held so that the variables stay alive while they are sampled.
    Core::Ref<Controller> m_controller;
    Core::Vector3Variable* m_channels[3] = {};
};

// The box around the points of a path, for the sphere the path nodes take as
// their local bounds.
class PathBounds {
public:
    explicit PathBounds(const Math::Vector3& first) : m_lo(first), m_hi(first) {}
    void grow(const Math::Vector3& p);
    // Centred in the box, with half its diagonal plus margin as the radius.
    Vis::BoundingSphere sphere(float margin) const;

private:
    Math::Vector3 m_lo, m_hi;
};

} // namespace SG
