/*
 * Looks up animation variables once and evaluates them at requested times, and separately gathers
 * path points into a box that yields a bounding sphere.
 */
#include "scene/geometry/TransformSampler.h"

#include <algorithm>

#include "core/Value.h"
#include "scene/Node.h"

namespace SG {

bool TransformSampler::bind(const Node& node, unsigned channels) {
    static constexpr const char* kNames[3] = {"Position", "Rotation", "Scale"};
    m_controller = Core::Ref<Controller>();
    for (auto& channel : m_channels)
        channel = nullptr;
    Core::Ref<Controller> controller = node.findController("Transform");
    if (!controller)
        return false;
    // Results gather here first, so a lookup that fails halfway leaves the members cleared above,
    // not half bound.
    Core::Vector3Variable* found[3] = {};
    for (int i = 0; i < 3; ++i) {
        // Bit i selects slot i: channels 5 looks up Position and Scale and leaves slot 1 null.
        if (!(channels & (1u << i)))
            continue;
        found[i] = dynamic_cast<Core::Vector3Variable*>(controller->findVariable(kNames[i]));
        if (!found[i])
            return false;
    }
    m_controller = controller;
    for (int i = 0; i < 3; ++i)
        m_channels[i] = found[i];
    return true;
}

Math::Vector3 TransformSampler::sample(int channel, float t) const {
    Core::Vector3Value value;
    if (Core::Vector3Variable* variable = m_channels[channel])
        variable->evaluate(t, &value);
    return value.get();
}

void PathBounds::grow(const Math::Vector3& p) {
    for (int k = 0; k < 3; ++k) {
        m_lo[k] = std::min(m_lo[k], p[k]);
        m_hi[k] = std::max(m_hi[k], p[k]);
    }
}

Vis::BoundingSphere PathBounds::sphere(float margin) const {
    // Corners (0, 0, 0) and (2, 4, 4) give centre (1, 2, 2) and radius 3 plus margin.
    return Vis::BoundingSphere((m_lo + m_hi) * 0.5f, m_lo.distance(m_hi) * 0.5f + margin);
}

} // namespace SG
