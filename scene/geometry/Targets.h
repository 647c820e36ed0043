#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <utility>

#include "core/Ref.h"
#include "core/StoredCount.h"
#include "scene/Node.h"

namespace SG {

// A link from one node to another node of its scene, stored by name and found
// when the scene links. The scene's tree owns the node; the link does not, so a
// node linked to its own ancestor forms no cycle of references. The node must
// stay in the tree while it is linked. A name that found nothing is kept and
// written back.
class TargetLink {
public:
    Node* get() const { return m_node; }
    // The linked node's name, or the name as read when nothing is linked.
    const std::string& getName() const { return m_node ? m_node->getName() : m_name; }

    // Links the node (or none); its name becomes the stored name.
    void set(Node* node);
    // The first scene-graph node of the stored name under root, depth first;
    // null when none is (a node of another kind does not count), for an empty
    // name and without a root. Nothing is linked yet: the caller decides.
    Node* find(const Core::Ref<Node>& root) const;
    // Links a node that find gave, or none; the stored name stays either way.
    void resolve(Node* node) { m_node = node; }

    // The name a record read (its node reads it as one of its texts, so that
    // it is charged as it grows); nothing is linked until the scene links.
    void setStoredName(std::string name) {
        m_node = nullptr;
        m_name = std::move(name);
    }
    // The name as a zero-terminated text, charged to charge as it grows.
    void read(std::istream& in, Core::ReadCharge& charge, const char* what);
    void write(std::ostream& out) const;

private:
    Node* m_node = nullptr;
    std::string m_name;
};

// A link's name is charged as it is read (above): a list of links charges
// only their places.
inline int64_t heapBytes(const TargetLink&) {
    return 0;
}

// Nodes that show or update other nodes (clones, instances, radial arrays) do
// so inside this guard. A node reached again through its own targets, directly
// or through others, is refused; so is nesting deeper than kMaxDepth (each
// level pushes a matrix, and OpenGL's texture matrix stack may hold only ten);
// and all the nested calls under one outermost call share a budget of
// kMaxCopies copies, so chains of arrays of arrays cannot multiply into a
// frame that never ends. The two walks of a frame are bounded apart, so that
// updates cannot starve drawing: the updates through targets share a frame
// budget of kFrameCopies copies (each copy updates the nodes it shows), the
// draws a walk limit of kFrameDrawnCopies. These bound the walk, a copy counted
// as one; what each copy draws is paid where it is drawn, from the frame's
// drawn work (core/DrawWork.h), which alone decides what the walk draws (past
// it, an even spread). The frame is the renderer's.
class ShowGuard {
public:
    enum class Walk { kUpdate, kDraw };

    static constexpr int kMaxDepth = 8;
    static constexpr int64_t kMaxCopies = 1 << 16;
    static constexpr int64_t kFrameCopies = 2 * kMaxCopies;
    // Eight levels of four instances of one node, drawn twice. A copy that
    // draws nothing, or that the drawn work thins away, still pushes a matrix:
    // walking this many such copies takes about a fifth of a frame's drawn
    // work with Mesa's software renderer.
    static constexpr int64_t kFrameDrawnCopies = 8 * kMaxCopies;

    // busy is the node's own flag, set while it shows or updates its targets;
    // walk is what the outermost guard does, and the nested ones share it.
    ShowGuard(bool& busy, Walk walk);
    ~ShowGuard();
    ShowGuard(const ShowGuard&) = delete;
    ShowGuard& operator=(const ShowGuard&) = delete;

    // False when the node may not show anything now.
    bool entered() const { return m_entered; }
    // Takes n copies from the budget of the outermost call and from the
    // frame's of its walk; false, taking nothing, when fewer are left in
    // either. Outside every guard neither is consulted.
    static bool takeCopies(int64_t n);
    // Whether a guard is entered: the caller is shown or updated through a
    // target.
    static bool nested();

private:
    bool& m_busy;
    bool m_entered = false;
};

} // namespace SG
