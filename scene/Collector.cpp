/*
 * Picks the nodes to render, orders them and draws them. A collector walks down from its root, and
 * its filter decides for each node whether it joins the list and whether its children are visited.
 * The camera filter also stamps the depth that sorting reads later, so collecting must come before
 * sorting. The per-node draw functions then take the listed nodes one at a time.
 */
#include "scene/Collector.h"

#include <algorithm>
#include <cmath>

#include "render/Renderer.h"
#include "scene/Light.h"
#include "scene/Switch.h"

namespace SG {

void Collector::collect(DrawList& list) {
    if (m_root)
        walk(m_root.get(), list);
}

void Collector::walk(Node* node, DrawList& list) {
    if (!node)
        return;
    // Keeps the node alive should the filter detach it from its parent.
    Core::Ref<Node> held(node);
    // The filter runs before the enabled test, so a disabled node can itself be taken; only what
    // lies below it is skipped.
    const int r = filter(held);
    if (r & Take)
        list.push_back(held);
    if (!(r & Descend) || !node->isEnabled())
        return;
    if (auto* sw = dynamic_cast<Switch*>(node)) {
        walk(sw->getActiveChild().get(), list);
        return;
    }
    // A copy: a filter may change the tree while the walk is in it.
    const auto children = node->getChildren();
    // A child that is not a Node casts to null, which walk ignores.
    for (const auto& child : children)
        walk(dynamic_cast<Node*>(child.get()), list);
}

int CameraCollector::filter(const Core::Ref<Node>& node) {
    if (!node->isDrawable())
        return Descend;
    // Without a renderer there is no view to cull against: nothing is culled.
    if (Rend::Renderer* renderer = Rend::Renderer::instance();
        renderer && !node->getWorldBounds().isVisible(renderer->getFrustum()))
        return Descend;
    // The depth is kept in the node, so collecting again from another camera overwrites it; sort
    // each list before the next collection.
    node->setSortDepth(m_cameraPosition.distance(node->getWorldPosition()));
    return Take | Descend;
}

bool drawOrderLess(const Core::Ref<Node>& a, const Core::Ref<Node>& b) {
    if (a->getSortOrder() != b->getSortOrder())
        return a->getSortOrder() < b->getSortOrder();
    const float da = a->getSortDepth(), db = b->getSortDepth();
    // With da = 5 and db = NaN the result is true, with the two swapped it is false, and with both
    // NaN it is false.
    if (std::isnan(da) || std::isnan(db))
        return !std::isnan(da) && std::isnan(db);
    return da < db;
}

void sortDrawList(DrawList& list) {
    std::stable_sort(list.begin(), list.end(), drawOrderLess);
}

void drawNode(const Core::Ref<Node>& node, Rend::Renderer* renderer) {
    renderer->pushMatrix(node->getWorldMatrix());
    node->onDraw(renderer);
    renderer->popMatrix();
}

void drawShadowCaster(const Core::Ref<Node>& node, Rend::Renderer* renderer) {
    if (node->isCastShadow())
        drawNode(node, renderer);
}

void drawOpaque(const Core::Ref<Node>& node, Rend::Renderer* renderer) {
    if (!node->isTransparent())
        drawNode(node, renderer);
}

void addLightNode(const Core::Ref<Node>& node, Rend::Renderer* renderer) {
    if (auto* light = dynamic_cast<Light*>(node.get()))
        renderer->addLight(light);
}

} // namespace SG
