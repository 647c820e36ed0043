#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Node.h"
#include "core/Ref.h"
#include "math/Matrix4.h"
#include "math/Vector.h"
#include "scene/Controller.h"
#include "vis/Bounds.h"

namespace Rend {
class Renderer;
}

namespace SG {

// Base of everything in a scene graph: a named tree node with attached
// controllers, a local transform (pivot, position, scale, rotation) with the
// local and world matrices derived from it, bounding spheres, and the flags the
// collectors and the draw order read. Children that are not scene-graph nodes
// are kept and stored but skipped by every traversal.
class Node : public Core::Node {
public:
    using ControllerList = std::vector<Core::Ref<Controller>>;

    // Controllers that stored records may hold at once, all nodes together.
    // One takes 4 to 6 us to read and holds about 600 bytes: the content
    // total filled with them took 1.2 to 1.7 s, three times what the same
    // bytes of stored names take. This many take about one reference frame.
    // Controllers made by code are not counted.
    static constexpr int64_t kTotalControllers = int64_t(1) << 16;

    Node();
    // Controllers still attached here forget this node, so one that is held
    // elsewhere never writes into freed memory.
    ~Node() override;

    // The timeline's hooks: scene graphs are linked instead.
    void initialize() override {}
    void deinitialize() override {}

    // Hooks of the node kinds. onLink runs once after loading with the scene's
    // root; onPostUpdate runs after the controllers and before the transform is
    // recomputed; onDraw runs with the world matrix already on the renderer's
    // stack.
    virtual void onLink(const Core::Ref<Node>& root);
    virtual void onPreUpdate(float t);
    virtual void onPostUpdate(float t);
    virtual void onDraw(Rend::Renderer* renderer);

    // After loading: onLink, each controller's link and each child's link, all
    // with the scene's root.
    void link(const Core::Ref<Node>& root);
    // The outermost link running now, numbered from 1; 0 outside every link.
    static uint64_t linkWalk() { return s_linkDepth ? s_linkWalk : 0; }
    // Counts what may change what an update at a given time gives to nodes
    // that it gave before: any change of a tree, any link hook other than a
    // node kind's own accounted one (see linkChangesOnlyOwnUpdate), the link of
    // any controller, and any update a hook starts on another node (an
    // instance's of its target). Hooks that only draw, and updates of what a
    // walk reaches, count nothing.
    static uint64_t updateChanges() { return s_linkChanges + s_hookUpdates + Core::Node::changeCount(); }
    // Per frame: onPreUpdate, the controllers, onPostUpdate, the transform and
    // the world bounds, then (while enabled) the children. A parent is complete
    // before any of its children start.
    void update(float t);
    // onDraw, then (while enabled) the children's draw; no matrices are pushed.
    void draw(Rend::Renderer* renderer);

    // The local matrix from the four transform values, then the world values
    // from the parent's (a parent that is not a scene-graph node counts as none).
    void updateTransform();
    void updateLocalMatrix();
    // The local bounds carried into world space, the radius scaled by the
    // largest signed component of the world scale.
    void updateWorldBounds();

    // Appends the controller and makes this node its owner; a transform
    // controller also becomes the node's transform controller (the latest one
    // wins). A controller already in the list is left alone.
    void addController(const Core::Ref<Controller>& controller);
    // Removes the controller when it is in the list; it forgets this node.
    void removeController(const Core::Ref<Controller>& controller);
    // The first controller whose type name is exactly name; null when none.
    Core::Ref<Controller> findController(const std::string& name) const;
    const ControllerList& getControllers() const { return m_controllers; }
    const Core::Ref<TransformController>& getTransformController() const { return m_transformController; }

    // The parent when it is a scene-graph node, else null.
    Node* getParentNode() const;

    const Math::Vector3& getPivot() const { return m_pivot; }
    const Math::Vector3& getPosition() const { return m_position; }
    const Math::Vector3& getScale() const { return m_scale; }
    const Math::Vector3& getRotation() const { return m_rotation; }
    void setPivot(const Math::Vector3& v) { m_pivot = v; }
    void setPosition(const Math::Vector3& v) { m_position = v; }
    void setScale(const Math::Vector3& v) { m_scale = v; }
    void setRotation(const Math::Vector3& v) { m_rotation = v; }
    // The transform controller's values at t; the stored values when the node
    // has no transform controller.
    Math::Vector3 getPivotAt(float t) const;
    Math::Vector3 getPositionAt(float t) const;
    Math::Vector3 getScaleAt(float t) const;
    Math::Vector3 getRotationAt(float t) const;

    const Math::Matrix4& getLocalMatrix() const { return m_localMatrix; }
    // Rows 0, 1 and 2 of the matrix, without their translations.
    Math::Vector3 getLocalXAxis() const { return row(m_localMatrix, 0); }
    Math::Vector3 getLocalYAxis() const { return row(m_localMatrix, 1); }
    Math::Vector3 getLocalZAxis() const { return row(m_localMatrix, 2); }
    const Math::Matrix4& getWorldMatrix() const { return m_worldMatrix; }
    Math::Vector3 getWorldXAxis() const { return row(m_worldMatrix, 0); }
    Math::Vector3 getWorldYAxis() const { return row(m_worldMatrix, 1); }
    Math::Vector3 getWorldZAxis() const { return row(m_worldMatrix, 2); }
    const Math::Vector3& getWorldPosition() const { return m_worldPosition; }
    const Math::Vector3& getWorldScale() const { return m_worldScale; }
    const Math::Vector3& getWorldRotation() const { return m_worldRotation; }

    // Node kinds set their local bounds whenever their geometry changes.
    const Vis::BoundingSphere& getLocalBounds() const { return m_localBounds; }
    void setLocalBounds(const Vis::BoundingSphere& bounds) { m_localBounds = bounds; }
    const Vis::BoundingSphere& getWorldBounds() const { return m_worldBounds; }

    // Distance from the camera, the second key of the draw order.
    float getSortDepth() const { return m_sortDepth; }
    void setSortDepth(float depth) { m_sortDepth = depth; }
    // The first key of the draw order.
    int32_t getSortOrder() const { return m_sortOrder; }
    void setSortOrder(int32_t order) { m_sortOrder = order; }
    // Stored with the node; node kinds give it a meaning.
    uint8_t getStoredFlag() const { return m_storedFlag; }
    void setStoredFlag(uint8_t flag) { m_storedFlag = flag; }
    // Only drawable nodes are collected for drawing.
    bool isDrawable() const { return m_drawable; }
    void setDrawable(bool drawable) { m_drawable = drawable; }
    // Transparent nodes are left out of the depth pre-pass.
    bool isTransparent() const { return m_transparent; }
    void setTransparent() { m_transparent = true; }
    void setOpaque() { m_transparent = false; }
    // Set only by reading: the node is drawn into shadow maps.
    bool isCastShadow() const { return m_castShadow != 0; }
    // While disabled, traversals and collectors do not descend into the
    // children; the node itself is still updated.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // The tree record, the stored flag, castShadow, pivot, position, scale,
    // rotation, then the controllers as typed objects. Read controllers are
    // attached after the ones already there.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

protected:
    // Called by an onLink that, with the links of this node's controllers,
    // changes nothing but what this node's own update gives, which whoever
    // relies on earlier updates takes care of: such a link is not counted by
    // updateChanges.
    static void linkChangesOnlyOwnUpdate() { s_linkHook = LinkHook::kOwnUpdate; }

private:
    // What the onLink that just ran told about itself: the base one sets
    // kNone, a kind's own leaves kUnknown unless it says otherwise.
    enum class LinkHook { kUnknown, kNone, kOwnUpdate };
    static inline LinkHook s_linkHook = LinkHook::kUnknown;
    static inline uint64_t s_linkDepth = 0;
    static inline uint64_t s_linkWalk = 0;
    static inline uint64_t s_links = 0;
    static inline uint64_t s_linkChanges = 0;
    static inline uint64_t s_updateDepth = 0;
    static inline uint64_t s_hookUpdates = 0;
    // Set by the walk of update just before it updates a child.
    static inline bool s_childUpdate = false;

    const ChildList& children() const { return getChildren(); }
    // addController's work for a controller that is not in the list.
    void attachController(const Core::Ref<Controller>& controller);
    static Math::Vector3 row(const Math::Matrix4& m, int r) {
        return {m.get(r, 0), m.get(r, 1), m.get(r, 2)};
    }

    ControllerList m_controllers;
    // What the controllers read hold, and how many they are.
    Core::ReadCharge m_controllersCharge;
    Core::ContentCharge m_controllersRead;
    Core::Ref<TransformController> m_transformController;
    Math::Vector3 m_pivot;
    Math::Vector3 m_position;
    Math::Vector3 m_scale{1, 1, 1};
    Math::Vector3 m_rotation;
    Math::Matrix4 m_localMatrix;
    Vis::BoundingSphere m_localBounds;
    Math::Vector3 m_worldPosition;
    Math::Vector3 m_worldScale{1, 1, 1};
    Math::Vector3 m_worldRotation;
    Math::Matrix4 m_worldMatrix;
    Vis::BoundingSphere m_worldBounds;
    float m_sortDepth = 1e8f;
    uint8_t m_storedFlag = 1;
    bool m_drawable = false;
    bool m_transparent = false;
    // Kept as read, so that a record comes back byte for byte.
    uint8_t m_castShadow = 0;
    int32_t m_sortOrder = 0;
    bool m_enabled = true;
};

} // namespace SG
