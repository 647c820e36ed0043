#pragma once

#include <vector>

#include "core/Ref.h"
#include "math/Vector.h"
#include "scene/Node.h"

namespace Rend {
class Renderer;
}

namespace SG {

using DrawList = std::vector<Core::Ref<Node>>;

// Walks a scene graph from its root and gathers the nodes a filter takes, in
// depth-first pre-order.
class Collector {
public:
    // Bits of a filter's answer.
    static constexpr int Take = 1;
    static constexpr int Descend = 2;

    Collector() = default;
    explicit Collector(const Core::Ref<Node>& root) : m_root(root) {}
    virtual ~Collector() = default;

    // Take and Descend bits for one node; other bits are ignored.
    virtual int filter(const Core::Ref<Node>& node) = 0;

    void setRoot(const Core::Ref<Node>& root) { m_root = root; }
    const Core::Ref<Node>& getRoot() const { return m_root; }

    // Appends the nodes taken to list, which is not cleared first. Below a
    // disabled node nothing is visited; below a switch only its active child.
    void collect(DrawList& list);

private:
    void walk(Node* node, DrawList& list);

    Core::Ref<Node> m_root;
};

// Takes drawable nodes whose world bounds meet the renderer's current view
// frustum and stamps each with its distance from the camera.
class CameraCollector : public Collector {
public:
    explicit CameraCollector(const Math::Vector3& cameraPosition) : m_cameraPosition(cameraPosition) {}

    // Culling never stops the walk: a node's bounds cover only its own geometry.
    int filter(const Core::Ref<Node>& node) override;

private:
    Math::Vector3 m_cameraPosition;
};

// The draw order: ascending sortOrder, then nearest first. A NaN sortDepth
// sorts after every number of the same sortOrder (and NaNs tie), so the rule
// stays a strict weak order that a sort can rely on.
bool drawOrderLess(const Core::Ref<Node>& a, const Core::Ref<Node>& b);
// Stable sort of a draw list under drawOrderLess.
void sortDrawList(DrawList& list);

// Per-node draw operations a scene applies to its draw list.
void drawNode(const Core::Ref<Node>& node, Rend::Renderer* renderer);
void drawShadowCaster(const Core::Ref<Node>& node, Rend::Renderer* renderer);
void drawOpaque(const Core::Ref<Node>& node, Rend::Renderer* renderer);
void addLightNode(const Core::Ref<Node>& node, Rend::Renderer* renderer);

} // namespace SG
