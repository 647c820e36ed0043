#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Ref.h"
#include "core/StoredCount.h"
#include "core/Streamable.h"
#include "math/Vector.h"
#include "render/FillShape.h"
#include "render/IndexBatch.h"
#include "scene/Mesh.h"
#include "scene/Node.h"
#include "scene/geometry/NamedLink.h"
#include "vis/Bounds.h"
#include "vis/Frustum.h"

namespace SG {

// A cell of an octree: an axis-aligned box in mesh space. The kind is fixed by
// the class (0 internal, 1 leaf); a record that stores the other kind is refused.
class OctreeNode : public Core::Streamable {
public:
    enum Kind : int32_t { kInternal = 0, kLeaf = 1 };

    int32_t getKind() const { return m_kind; }
    bool isLeaf() const { return m_kind == kLeaf; }
    const Vis::BoundingBox& getBox() const { return m_box; }
    void setBox(const Vis::BoundingBox& box) { m_box = box; }

    // Kind, a reserved word (kept as read, so the record comes back as it was),
    // centre, half extent.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

protected:
    explicit OctreeNode(Kind kind) : m_kind(kind) {}

    // What the node read holds (the node itself, a leaf's batches, indices and
    // names, and what drawing a leaf holds), so that a stored tree counts in
    // the content total.
    Core::ReadCharge m_charge;

private:
    const int32_t m_kind;
    int32_t m_reserved = 0;
    Vis::BoundingBox m_box;
};

// Eight children; child i takes the upper half of x when bit 0 of i is set, of
// y for bit 1 and of z for bit 2.
class OctreeInternalNode : public OctreeNode {
public:
    OctreeInternalNode() : OctreeNode(kInternal) {}

    // Indices outside 0..7 are ignored (and give an empty child).
    void setChild(int index, const Core::Ref<OctreeNode>& child);
    Core::Ref<OctreeNode> getChild(int index) const;
    // The eight octant boxes of this node's box, in child order.
    void subdivide(Vis::BoundingBox out[8]) const;

    // The cell, then the eight children as typed objects (an empty child as an
    // empty class name).
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    Core::Ref<OctreeNode> m_children[8];
};

// The mesh triangles assigned to a leaf, as one index batch per material. The
// indices are drawn from client memory against the mesh's vertex arrays.
class OctreeLeafNode : public OctreeNode {
public:
    OctreeLeafNode() : OctreeNode(kLeaf) {}

    // What a read leaf holds on the heap before its batches: itself, and its
    // fill figure and places in the drawing tree's lists once it is drawn.
    static int64_t heldBytes();

    // Each listed triangle's three corners go to the batch of its material (a new
    // batch, in order of first use, for a material not met yet).
    void setTriangles(const std::vector<Mesh::Triangle>& triangles, const std::vector<uint32_t>& list);
    const std::vector<Rend::IndexBatch>& getBatches() const { return m_batches; }
    // The material's name, or the name read when the library had no such material.
    const std::string& getMaterialName(size_t batch) const;
    // Every index is below vertexCount.
    bool indicesBelow(uint32_t vertexCount) const;

    // The batches, from the mesh's bound vertex arrays, paid by their indices
    // and by what their triangles fill under the current matrices (the share
    // of them that fits when that fill alone asks past the drawn-work budget).
    void draw(Rend::Renderer& renderer, const Mesh& mesh, uint64_t positions) const;
    // The two halves of draw: what the drawn work grants (the share of the
    // triangles to draw, 0 for none), and the batches drawn at that share.
    double pay(Rend::Renderer& renderer, const Mesh& mesh, uint64_t positions) const;
    void drawShare(Rend::Renderer& renderer, const Mesh& mesh, double share) const;
    // What the leaf's triangles over the mesh's positions fill. positions
    // names the positions it is made from: the figure is made again for
    // another number (the tree gives a new one for another mesh or after its
    // positions were rewritten). The figure is held from here until
    // releaseFillShape, so that a tree of many leaves holds figures only for
    // the leaves it draws.
    const Rend::FillShape& getFillShape(const Mesh& mesh, uint64_t positions) const;
    bool holdsFillShape() const { return m_shape != nullptr; }
    void releaseFillShape() const { m_shape.reset(); }
    // The frame the figure was last drawn in, as the tree that draws it counts.
    uint64_t getShapeFrame() const { return m_shape ? m_shape->frame : 0; }
    void setShapeFrame(uint64_t frame) const {
        if (m_shape)
            m_shape->frame = frame;
    }

    // The cell, the batch count, then per batch the material name, the index
    // count and the indices.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    std::vector<Rend::IndexBatch> m_batches;
    std::vector<std::string> m_materialNames;
    // getFillShape's figure while the leaf is drawn (a figure is a quarter
    // of a KiB, most leaves of a large tree are never drawn), and the
    // positions it was made from (0 for none).
    struct HeldShape {
        Rend::FillShape shape;
        uint64_t frame = 0;
    };
    mutable std::unique_ptr<HeldShape> m_shape;
    mutable uint64_t m_shapePositions = 0;
};

// Shows a mesh of the mesh library through a stored octree: each draw culls the
// cells against the view and draws the visible leaves from the farthest octant
// to the nearest. The tree comes with the record; build makes one from a mesh.
class Octree : public Node {
public:
    // The builder's limits: the deepest level it makes, so that a mesh with many
    // triangles cannot make it split without end.
    static constexpr int32_t kMaxBuildDepth = 6;

    Octree();

    // The triangles' leaves for the mesh (none without one): max triangles at
    // least 16, min cell size at least 1, max depth from 2 to kMaxBuildDepth.
    void build(const Core::Ref<Mesh>& mesh, int32_t maxTriangles, float minCellSize, int32_t maxDepth);

    // 3 when all three corners are strictly inside the box (1 or 2 for as many),
    // else 2 when the triangle meets the box, else 0. A box without volume holds
    // nothing.
    static int classifyTriangle(const Math::Vector3& a, const Math::Vector3& b, const Math::Vector3& c,
                                const Vis::BoundingBox& box);

    // The order in which a traversal pushes the children: the octant facing
    // the viewer first, so that the last pushed, the farthest, comes out first.
    void setViewDirection(const Math::Vector3& towardViewer);
    const int32_t* getChildOrder() const { return m_childOrder; }

    // Appends the leaves whose boxes pass, and whose ancestors' boxes passed, in
    // traversal order: visible in the frustum, inside the box, meeting the sphere.
    void collectVisible(const Vis::Frustum& frustum, const Core::Ref<OctreeNode>& root,
                        std::vector<OctreeLeafNode*>& out);
    void collectInBox(const Vis::BoundingBox& box, const Core::Ref<OctreeNode>& root,
                      std::vector<OctreeLeafNode*>& out);
    void collectInSphere(const Vis::BoundingSphere& sphere, const Core::Ref<OctreeNode>& root,
                         std::vector<OctreeLeafNode*>& out);

    // Culls against the frustum of the current projection and modelview (the
    // boxes are in mesh space) and draws the visible leaves far to near.
    void onDraw(Rend::Renderer* renderer) override;

    const Core::Ref<Mesh>& getMesh() const { return m_mesh.get(); }
    const std::string& getMeshName() const { return m_mesh.name(); }
    const Core::Ref<OctreeNode>& getRoot() const { return m_root; }
    void setRoot(const Core::Ref<OctreeNode>& root);
    // Frames a leaf keeps its fill figure after the last frame it was drawn in.
    static constexpr uint64_t kShapeFrames = 4;
    // How many leaves this tree drew that hold a fill figure.
    size_t getShapedLeafCount() const { return m_shaped.size(); }
    const std::vector<Core::Ref<OctreeLeafNode>>& getLeaves() const { return m_leaves; }
    int32_t getNodeCount() const { return m_nodeCount; }
    int32_t getLeafCount() const { return m_leafCount; }
    int32_t getMaxTriangles() const { return m_maxTriangles; }
    float getMinCellSize() const { return m_minCellSize; }
    int32_t getMaxDepth() const { return m_maxDepth; }

    // The node record, the mesh name, the root as a typed object (an empty class
    // name for none). A leaf index at or past the mesh's vertex count is refused.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    Core::Ref<OctreeNode> buildCell(const Vis::BoundingBox& box, std::vector<uint32_t>& work, int32_t depth);
    void assignTriangles(OctreeLeafNode& leaf, std::vector<uint32_t>& work);
    template <class Keep>
    void collect(const Core::Ref<OctreeNode>& root, std::vector<OctreeLeafNode*>& out, Keep keep);
    // Calls take for each leaf whose box, and whose ancestors' boxes, keep
    // passes, in traversal order.
    template <class Keep, class Take> void visit(const Core::Ref<OctreeNode>& root, Keep keep, Take take);

    // The positions the leaves' figures are made from: the mesh, its vertex
    // storage and its own figure as they were when the number was given.
    struct Positions {
        const Mesh* mesh = nullptr;
        const void* vertices = nullptr;
        size_t vertexCount = 0;
        Rend::FillShape figure;
        uint64_t number = 0;
    };
    uint64_t positionsOf(const Mesh& mesh);

    // The leaves whose figures this tree made and lets go once they have
    // not been drawn for kShapeFrames frames (the renderer's frames, or this
    // tree's draws where nothing numbers frames).
    void forgetShapes(uint64_t frame);
    void releaseShapes();

    Positions m_positions;
    std::vector<Core::Ref<OctreeLeafNode>> m_shaped;
    uint64_t m_draws = 0;
    uint64_t m_sweptFrame = 0;
    std::vector<OctreeLeafNode*> m_visible;
    // The share each visible leaf was granted, in the same order.
    std::vector<double> m_shares;
    std::vector<OctreeNode*> m_stack;
    std::vector<Core::Ref<OctreeLeafNode>> m_leaves;
    NamedLink<Mesh> m_mesh;
    Core::Ref<OctreeNode> m_root;
    Vis::Frustum m_frustum;
    int32_t m_childOrder[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    int32_t m_nodeCount = 0;
    int32_t m_leafCount = 0;
    int32_t m_maxTriangles = 256;
    float m_minCellSize = 32.0f;
    int32_t m_maxDepth = 4;
};

CORE_CREATOR(Octree);
CORE_CREATOR(OctreeInternalNode);
CORE_CREATOR(OctreeLeafNode);

} // namespace SG
