#include "scene/systems/Octree.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <stdexcept>

#include "core/Budget.h"
#include "core/HeapBlock.h"
#include "render/Renderer.h"
#include "render/SiteFill.h"
#include "scene/FloatFields.h"

namespace SG {

namespace {

// The smallest stored batch: an empty material name and an index count.
constexpr uint64_t kMinBatchBytes = 1 + 4;
// Room a new batch gets for its indices.
constexpr unsigned kBatchCapacity = 192;

// What a block holds besides the bytes asked, at most.
constexpr int64_t kBlockOverhead = 32;

// A cell that may be missing: an empty class name stands for none. Cells are
// read and written through the factory without a log line each: the tree is
// logged once, as the node it is, where a line a cell made the log about as
// large as the stored tree.
Core::Ref<OctreeNode> readCell(std::istream& in) {
    if (in.peek() == 0) {
        in.get();
        return Core::Ref<OctreeNode>();
    }
    std::string className;
    const Core::Ref<Core::Streamable> object = Core::Factory::instance().readObject(in, &className);
    Core::Ref<OctreeNode> cell(dynamic_cast<OctreeNode*>(object.get()));
    if (!cell)
        throw std::runtime_error("unable to read " + Core::typeName<OctreeNode>() + " but found " +
                                 Core::foundClassText(object.get(), className));
    return cell;
}

void writeCell(std::ostream& out, const Core::Ref<OctreeNode>& cell) {
    if (cell)
        Core::Factory::instance().writeObject(out, Core::Ref<Core::Streamable>(cell.get()));
    else
        Core::writeString(out, std::string());
}

// The triangle-cube test of Graphics Gems III against the cube of edge 1
// centred at the origin. Outcodes: the six face planes at +-0.5, the twelve
// edge planes at 1.0 and the eight corner planes at 1.5, a bit for each plane a
// point lies beyond.
constexpr float kEpsilon = 0.0001f;

// Face plane bits: 2a for p[a] > 0.5, 2a + 1 for p[a] < -0.5 (x, y, z).
uint32_t facePlanes(const Math::Vector3& p) {
    uint32_t code = 0;
    for (int a = 0; a < 3; ++a) {
        if (p[a] > 0.5f)
            code |= 1u << (2 * a);
        if (p[a] < -0.5f)
            code |= 2u << (2 * a);
    }
    return code;
}

// Edge plane bits: four per pair of axes (x y, x z, y z), for +u +v, +u -v,
// -u +v and -u -v.
uint32_t edgePlanes(const Math::Vector3& p) {
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    uint32_t code = 0;
    for (int k = 0; k < 3; ++k)
        for (int s = 0; s < 4; ++s) {
            const float u = s & 2 ? -p[pairs[k][0]] : p[pairs[k][0]];
            const float v = s & 1 ? -p[pairs[k][1]] : p[pairs[k][1]];
            if (u + v > 1.0f)
                code |= 1u << (4 * k + s);
        }
    return code;
}

// Corner plane bit i: x, y and z taken negative where bits 2, 1 and 0 of i are set.
uint32_t cornerPlanes(const Math::Vector3& p) {
    uint32_t code = 0;
    for (int i = 0; i < 8; ++i) {
        const float sum = (i & 4 ? -p.x : p.x) + (i & 2 ? -p.y : p.y) + (i & 1 ? -p.z : p.z);
        if (sum > 1.5f)
            code |= 1u << i;
    }
    return code;
}

// The point at alpha along p1 -> p2 lies inside every face plane of the mask.
bool insideAt(const Math::Vector3& p1, const Math::Vector3& p2, float alpha, uint32_t mask) {
    return (facePlanes(p1 + (p2 - p1) * alpha) & mask) == 0;
}

// Where the segment crosses a face plane that its ends lie on both sides of,
// that crossing is inside the other face planes. Each tested plane has one end
// beyond it and the other not, so no denominator is zero.
bool segmentMeetsCube(const Math::Vector3& p1, const Math::Vector3& p2, uint32_t code) {
    if ((code & 0x01) && insideAt(p1, p2, (0.5f - p1.x) / (p2.x - p1.x), 0x3e))
        return true;
    if ((code & 0x02) && insideAt(p1, p2, (-0.5f - p1.x) / (p2.x - p1.x), 0x3d))
        return true;
    if ((code & 0x04) && insideAt(p1, p2, (0.5f - p1.y) / (p2.y - p1.y), 0x3b))
        return true;
    if ((code & 0x08) && insideAt(p1, p2, (-0.5f - p1.y) / (p2.y - p1.y), 0x37))
        return true;
    if ((code & 0x10) && insideAt(p1, p2, (0.5f - p1.z) / (p2.z - p1.z), 0x2f))
        return true;
    if ((code & 0x20) && insideAt(p1, p2, (-0.5f - p1.z) / (p2.z - p1.z), 0x1f))
        return true;
    return false;
}

// Which sides of zero (with a small tolerance) each component lies on.
uint32_t signCode(const Math::Vector3& v) {
    return (v.x < kEpsilon ? 4u : 0u) | (v.x > -kEpsilon ? 32u : 0u) | (v.y < kEpsilon ? 2u : 0u) |
           (v.y > -kEpsilon ? 16u : 0u) | (v.z < kEpsilon ? 1u : 0u) | (v.z > -kEpsilon ? 8u : 0u);
}

// The point (on the triangle's plane) lies inside the triangle when the cross
// products of the three sides agree in some component's sign.
bool pointInTriangle(const Math::Vector3& p, const Math::Vector3& a, const Math::Vector3& b,
                     const Math::Vector3& c) {
    if (p.x > std::max({a.x, b.x, c.x}) || p.y > std::max({a.y, b.y, c.y}) ||
        p.z > std::max({a.z, b.z, c.z}) || p.x < std::min({a.x, b.x, c.x}) ||
        p.y < std::min({a.y, b.y, c.y}) || p.z < std::min({a.z, b.z, c.z}))
        return false;
    const uint32_t ab = signCode((a - b).cross(a - p));
    const uint32_t bc = signCode((b - c).cross(b - p));
    const uint32_t ca = signCode((c - a).cross(c - p));
    return (ab & bc & ca) != 0;
}

bool triangleMeetsUnitCube(const Math::Vector3& a, const Math::Vector3& b, const Math::Vector3& c) {
    uint32_t ca = facePlanes(a), cb = facePlanes(b), cc = facePlanes(c);
    if (ca == 0 || cb == 0 || cc == 0)
        return true;
    if (ca & cb & cc)
        return false;
    ca |= edgePlanes(a) << 8;
    cb |= edgePlanes(b) << 8;
    cc |= edgePlanes(c) << 8;
    if (ca & cb & cc)
        return false;
    ca |= cornerPlanes(a) << 24;
    cb |= cornerPlanes(b) << 24;
    cc |= cornerPlanes(c) << 24;
    if (ca & cb & cc)
        return false;

    if ((ca & cb) == 0 && segmentMeetsCube(a, b, ca | cb))
        return true;
    if ((ca & cc) == 0 && segmentMeetsCube(a, c, ca | cc))
        return true;
    if ((cb & cc) == 0 && segmentMeetsCube(b, c, cb | cc))
        return true;

    // The cube's four diagonals against the triangle's interior: where a
    // diagonal meets the triangle's plane inside the cube, is that point in the
    // triangle? A diagonal parallel to the plane is skipped.
    const Math::Vector3 n = (a - b).cross(a - c);
    const float d = n.dot(a);
    const float diagonals[4][3] = {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}};
    for (const auto& s : diagonals) {
        const float denominator = n.x * s[0] + n.y * s[1] + n.z * s[2];
        if (std::fabs(denominator) <= kEpsilon)
            continue;
        const float t = d / denominator;
        if (std::fabs(t) <= 0.5f && pointInTriangle(Math::Vector3(t * s[0], t * s[1], t * s[2]), a, b, c))
            return true;
    }
    return false;
}

// Row o holds the children from the farthest to the nearest for a viewer on the
// side of octant o; a traversal pushes them in reverse.
constexpr int32_t kFarToNear[8][8] = {
    {7, 6, 5, 3, 4, 2, 1, 0}, {6, 7, 4, 2, 5, 3, 0, 1}, {5, 4, 7, 1, 6, 0, 3, 2}, {4, 5, 6, 0, 7, 1, 2, 3},
    {3, 2, 1, 7, 0, 6, 5, 4}, {2, 3, 0, 6, 1, 7, 4, 5}, {1, 0, 3, 5, 2, 4, 7, 6}, {0, 1, 2, 4, 3, 5, 6, 7},
};

} // namespace

void OctreeNode::read(std::istream& in) {
    // The node itself, held as long as the tree holds it.
    m_charge.restart();
    m_charge.add(m_kind == kLeaf ? OctreeLeafNode::heldBytes()
                                 : Core::heapBlockBytes(sizeof(OctreeInternalNode)),
                 "octree nodes");
    int32_t kind = m_kind;
    Core::readInt32(in, kind);
    // The class decides what follows; a record of the other kind would be read
    // as the wrong one.
    if (kind != m_kind)
        throw std::runtime_error("unable to read octree node");
    Core::readInt32(in, m_reserved);
    Math::Vector3& c = m_box.center();
    Math::Vector3& h = m_box.halfExtent();
    readFloats(in, {&c.x, &c.y, &c.z, &h.x, &h.y, &h.z});
}

void OctreeNode::write(std::ostream& out) const {
    Core::writeInt32(out, m_kind);
    Core::writeInt32(out, m_reserved);
    const Math::Vector3& c = m_box.center();
    const Math::Vector3& h = m_box.halfExtent();
    writeFloats(out, {c.x, c.y, c.z, h.x, h.y, h.z});
}

void OctreeInternalNode::setChild(int index, const Core::Ref<OctreeNode>& child) {
    if (index >= 0 && index < 8)
        m_children[index] = child;
}

Core::Ref<OctreeNode> OctreeInternalNode::getChild(int index) const {
    return index >= 0 && index < 8 ? m_children[index] : Core::Ref<OctreeNode>();
}

void OctreeInternalNode::subdivide(Vis::BoundingBox out[8]) const {
    const Math::Vector3 low = getBox().min();
    const Math::Vector3 high = getBox().max();
    const Math::Vector3& centre = getBox().center();
    for (int i = 0; i < 8; ++i) {
        const Math::Vector3 from(i & 1 ? centre.x : low.x, i & 2 ? centre.y : low.y,
                                 i & 4 ? centre.z : low.z);
        const Math::Vector3 to(i & 1 ? high.x : centre.x, i & 2 ? high.y : centre.y,
                               i & 4 ? high.z : centre.z);
        out[i].setMinMax(from, to);
    }
}

void OctreeInternalNode::read(std::istream& in) {
    OctreeNode::read(in);
    for (Core::Ref<OctreeNode>& child : m_children)
        child = readCell(in);
}

void OctreeInternalNode::write(std::ostream& out) const {
    OctreeNode::write(out);
    for (const Core::Ref<OctreeNode>& child : m_children)
        writeCell(out, child);
}

void OctreeLeafNode::setTriangles(const std::vector<Mesh::Triangle>& triangles,
                                  const std::vector<uint32_t>& list) {
    m_shapePositions = 0;
    for (const uint32_t t : list) {
        const Mesh::Triangle& triangle = triangles[t];
        size_t b = 0;
        while (b < m_batches.size() && m_batches[b].getShader() != triangle.shader)
            ++b;
        if (b == m_batches.size()) {
            m_batches.emplace_back(kBatchCapacity);
            m_batches.back().setShader(triangle.shader);
            m_materialNames.push_back(triangle.shader ? triangle.shader->getName() : std::string());
        }
        for (const uint32_t index : triangle.indices)
            m_batches[b].addIndex(index);
    }
}

int64_t OctreeLeafNode::heldBytes() {
    // A drawn leaf's figure, and its place in the drawing tree's lists of
    // shaped and visible leaves and their shares, each list up to twice its
    // size as it grows.
    constexpr int64_t kDrawnPlaces =
        2 * (sizeof(Core::Ref<OctreeLeafNode>) + sizeof(OctreeLeafNode*) + sizeof(double));
    return Core::heapBlockBytes(sizeof(OctreeLeafNode)) + Core::heapBlockBytes(sizeof(HeldShape)) +
           kDrawnPlaces;
}

const std::string& OctreeLeafNode::getMaterialName(size_t batch) const {
    const Core::Ref<Rend::Shader>& shader = m_batches[batch].getShader();
    return shader ? shader->getName() : m_materialNames[batch];
}

bool OctreeLeafNode::indicesBelow(uint32_t vertexCount) const {
    for (const Rend::IndexBatch& batch : m_batches)
        if (batch.getCount() != 0 && batch.getMaxIndex() >= vertexCount)
            return false;
    return true;
}

const Rend::FillShape& OctreeLeafNode::getFillShape(const Mesh& mesh, uint64_t positions) const {
    if (m_shape && positions != 0 && positions == m_shapePositions)
        return m_shape->shape;
    if (!m_shape)
        m_shape = std::make_unique<HeldShape>();
    m_shapePositions = positions;
    const std::vector<Mesh::Vertex>& vertices = mesh.getVertices();
    // The batches drawn, as drawBatches draws them.
    Rend::FillShape::Builder builder;
    for (const Rend::IndexBatch& batch : m_batches)
        if (batch.getCount() != 0 && batch.getMaxIndex() < vertices.size())
            Rend::addIndexed(builder, batch.getIndices(), batch.getCount(), vertices.size(),
                             [&](uint32_t i) { return vertices[i].position; });
    m_shape->shape = builder.shape();
    return m_shape->shape;
}

void OctreeLeafNode::draw(Rend::Renderer& renderer, const Mesh& mesh, uint64_t positions) const {
    drawShare(renderer, mesh, pay(renderer, mesh, positions));
}

double OctreeLeafNode::pay(Rend::Renderer& renderer, const Mesh& mesh, uint64_t positions) const {
    // A leaf sends its batches as a mesh does (the mesh's vertex arrays, whole
    // triangles, indexed).
    return renderer.payIndexed(this, Rend::Renderer::batchUnits(m_batches, mesh.getVertexCount()),
                               getFillShape(mesh, positions));
}

void OctreeLeafNode::drawShare(Rend::Renderer& renderer, const Mesh& mesh, double share) const {
    if (share > 0.0)
        renderer.drawBatches(m_batches, mesh.getVertexCount(), share);
}

void OctreeLeafNode::read(std::istream& in) {
    OctreeNode::read(in);
    m_shapePositions = 0;
    m_batches = {};
    m_materialNames = {};
    Core::CountedRead batches(in, Core::readCount(in), kMinBatchBytes, m_charge, "octree leaf batches");
    while (batches.next()) {
        // Charged as it is read: a name may be as long as the text cap.
        std::string name = Core::readString(in, m_charge, "octree leaf batches");
        const uint32_t n = Core::readCount(in);
        if (!in)
            throw std::runtime_error("unable to read octree leaf batches");
        // The two lists' blocks, the name's and the indices' each hold more
        // than they ask.
        batches.charge(kBlockOverhead *
                       ((m_batches.empty() ? 2 : 0) + 1 + (Core::heapBytes(name) > 0 ? 1 : 0)));
        batches.room(m_batches);
        batches.room(m_materialNames);
        Rend::IndexBatch& batch = m_batches.emplace_back();
        m_materialNames.push_back(std::move(name));
        batch.setShader(findMaterial(m_materialNames.back()));
        Core::CountedRead indices(in, n, 4, m_charge, "octree leaf indices");
        while (indices.next()) {
            uint32_t index = 0;
            if (!Core::readUInt32(in, index))
                throw std::runtime_error("unable to read octree leaf indices");
            // The array grows as the indices arrive, charged as it grows.
            if (batch.getCount() == batch.getCapacity()) {
                const size_t capacity = batch.getCapacity();
                const size_t grown = indices.grownCapacity(batch.getCount(), sizeof(uint32_t));
                indices.charge(int64_t(grown * sizeof(uint32_t)));
                batch.reserve(static_cast<unsigned>(grown));
                indices.charge(-int64_t(capacity * sizeof(uint32_t)));
            }
            batch.addIndex(index);
        }
        batch.setFlags(0);
    }
}

void OctreeLeafNode::write(std::ostream& out) const {
    OctreeNode::write(out);
    Core::writeUInt32(out, static_cast<uint32_t>(m_batches.size()));
    for (size_t i = 0; i < m_batches.size(); ++i) {
        const Rend::IndexBatch& batch = m_batches[i];
        Core::writeString(out, getMaterialName(i));
        Core::writeUInt32(out, batch.getCount());
        for (uint32_t k = 0; k < batch.getCount(); ++k)
            Core::writeUInt32(out, batch.getIndices()[k]);
    }
}

Octree::Octree() {
    setDrawable(true);
}

int Octree::classifyTriangle(const Math::Vector3& a, const Math::Vector3& b, const Math::Vector3& c,
                             const Vis::BoundingBox& box) {
    const int inside = int(box.contains(a)) + int(box.contains(b)) + int(box.contains(c));
    if (inside > 0)
        return inside;
    const Math::Vector3 size = box.max() - box.min();
    if (!(size.x > 0.0f && size.y > 0.0f && size.z > 0.0f))
        return 0;
    const Math::Vector3& centre = box.center();
    auto unit = [&](const Math::Vector3& v) {
        const Math::Vector3 d = v - centre;
        return Math::Vector3(d.x / size.x, d.y / size.y, d.z / size.z);
    };
    return triangleMeetsUnitCube(unit(a), unit(b), unit(c)) ? 2 : 0;
}

void Octree::setRoot(const Core::Ref<OctreeNode>& root) {
    releaseShapes();
    m_root = root;
}

void Octree::releaseShapes() {
    for (const Core::Ref<OctreeLeafNode>& leaf : m_shaped)
        leaf->releaseFillShape();
    m_shaped.clear();
}

void Octree::forgetShapes(uint64_t frame) {
    if (frame == m_sweptFrame)
        return;
    m_sweptFrame = frame;
    std::erase_if(m_shaped, [frame](const Core::Ref<OctreeLeafNode>& leaf) {
        // Another tree sharing the leaf may have let its figure go already.
        if (!leaf->holdsFillShape())
            return true;
        if (frame - leaf->getShapeFrame() < kShapeFrames)
            return false;
        leaf->releaseFillShape();
        return true;
    });
}

void Octree::build(const Core::Ref<Mesh>& mesh, int32_t maxTriangles, float minCellSize, int32_t maxDepth) {
    releaseShapes();
    m_leaves.clear();
    m_stack.clear();
    m_visible.clear();
    m_mesh.set(Core::Ref<Mesh>());
    m_root.reset();
    m_nodeCount = m_leafCount = 0;

    m_mesh.set(mesh);
    m_maxTriangles = std::max(maxTriangles, 16);
    m_minCellSize = minCellSize > 1.0f ? minCellSize : 1.0f;
    m_maxDepth = std::clamp(maxDepth, 2, kMaxBuildDepth);
    if (!mesh)
        return;

    const Vis::BoundingSphere& bounds = mesh->getBounds();
    // A mesh whose vertices all coincide still gets a box with room inside.
    const float radius = bounds.radius() > 0.0f ? bounds.radius() : 0.5f;
    Vis::BoundingBox box;
    box.setCenterSize(bounds.center(), radius);
    std::vector<uint32_t> work(mesh->getTriangleCount());
    std::iota(work.begin(), work.end(), 0u);
    m_root = buildCell(box, work, 1);

    m_visible.reserve(static_cast<size_t>(m_leafCount));
    m_stack.reserve(static_cast<size_t>(m_nodeCount));
    setLocalBounds(bounds);
}

// Recursive; the depth is at most kMaxBuildDepth.
Core::Ref<OctreeNode> Octree::buildCell(const Vis::BoundingBox& box, std::vector<uint32_t>& work,
                                        int32_t depth) {
    ++m_nodeCount;
    if (work.size() <= static_cast<size_t>(m_maxTriangles) || box.max().x - box.min().x <= m_minCellSize ||
        depth >= m_maxDepth) {
        Core::Ref<OctreeLeafNode> leaf(new OctreeLeafNode);
        leaf->setBox(box);
        assignTriangles(*leaf, work);
        ++m_leafCount;
        m_leaves.push_back(leaf);
        return leaf;
    }
    Core::Ref<OctreeInternalNode> internal(new OctreeInternalNode);
    internal->setBox(box);
    Vis::BoundingBox octants[8];
    internal->subdivide(octants);
    for (int i = 0; i < 8; ++i)
        internal->setChild(i, buildCell(octants[i], work, depth + 1));
    return internal;
}

// A triangle wholly inside the leaf leaves the work list, so no later cell sees
// it; one that only meets the leaf stays for the others it meets.
void Octree::assignTriangles(OctreeLeafNode& leaf, std::vector<uint32_t>& work) {
    const Mesh& mesh = *m_mesh.get();
    const uint32_t vertexCount = mesh.getVertexCount();
    std::vector<uint32_t> taken;
    size_t kept = 0;
    for (const uint32_t t : work) {
        const Mesh::Triangle& triangle = mesh.getTriangle(t);
        int result = 0;
        if (triangle.indices[0] < vertexCount && triangle.indices[1] < vertexCount &&
            triangle.indices[2] < vertexCount)
            result = classifyTriangle(mesh.getVertex(triangle.indices[0]).position,
                                      mesh.getVertex(triangle.indices[1]).position,
                                      mesh.getVertex(triangle.indices[2]).position, leaf.getBox());
        if (result != 0)
            taken.push_back(t);
        if (result != 3)
            work[kept++] = t;
    }
    work.resize(kept);
    if (!taken.empty())
        leaf.setTriangles(mesh.getTriangles(), taken);
}

void Octree::setViewDirection(const Math::Vector3& v) {
    const int o = (v.x >= 0.0f ? 1 : 0) + (v.y >= 0.0f ? 2 : 0) + (v.z >= 0.0f ? 4 : 0);
    for (int i = 0; i < 8; ++i)
        m_childOrder[i] = kFarToNear[o][7 - i];
}

template <class Keep>
void Octree::collect(const Core::Ref<OctreeNode>& root, std::vector<OctreeLeafNode*>& out, Keep keep) {
    visit(root, keep, [&out](OctreeLeafNode* leaf) { out.push_back(leaf); });
}

template <class Keep, class Take>
void Octree::visit(const Core::Ref<OctreeNode>& root, Keep keep, Take take) {
    if (!root)
        return;
    if (m_stack.capacity() == 0)
        m_stack.reserve(static_cast<size_t>(m_nodeCount));
    m_stack.clear();
    m_stack.push_back(root.get());
    while (!m_stack.empty()) {
        OctreeNode* node = m_stack.back();
        m_stack.pop_back();
        if (!keep(node->getBox()))
            continue;
        if (node->isLeaf()) {
            take(static_cast<OctreeLeafNode*>(node));
            continue;
        }
        const auto* internal = static_cast<const OctreeInternalNode*>(node);
        for (const int32_t i : m_childOrder)
            if (OctreeNode* child = internal->getChild(i).get())
                m_stack.push_back(child);
    }
}

void Octree::collectVisible(const Vis::Frustum& frustum, const Core::Ref<OctreeNode>& root,
                            std::vector<OctreeLeafNode*>& out) {
    collect(root, out, [&frustum](const Vis::BoundingBox& box) { return box.isVisible(frustum); });
}

void Octree::collectInBox(const Vis::BoundingBox& query, const Core::Ref<OctreeNode>& root,
                          std::vector<OctreeLeafNode*>& out) {
    collect(root, out, [&query](const Vis::BoundingBox& box) { return query.contains(box); });
}

void Octree::collectInSphere(const Vis::BoundingSphere& sphere, const Core::Ref<OctreeNode>& root,
                             std::vector<OctreeLeafNode*>& out) {
    collect(root, out, [&sphere](const Vis::BoundingBox& box) { return sphere.intersects(box); });
}

void Octree::onDraw(Rend::Renderer* renderer) {
    const Core::Ref<Mesh> mesh = m_mesh.get();
    if (!renderer || !mesh || !m_root)
        return;
    // Row 2 of the modelview's rotation: the direction towards the viewer in
    // mesh space.
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    setViewDirection(Math::Vector3(m[2], m[6], m[10]));
    // The boxes are in mesh space: so is the frustum of the current matrices,
    // whatever transforms the node sits under.
    renderer->createFrustumFromMVP(m_frustum);
    collectVisible(m_frustum, m_root, m_visible);

    const uint32_t vertexCount = mesh->getVertexCount();
    const uint64_t positions = positionsOf(*mesh);
    // Frames start at 1 and the tree's draws count from 1: a figure stamped
    // 0 was never drawn.
    const uint64_t frame = Core::framesNumbered() ? Core::frameNumber() + 1 : ++m_draws;
    forgetShapes(frame);
    // Every leaf pays before anything is bound: a copy whose leaves the drawn
    // work refuses all (most copies of a tree copied past the budget) sets no
    // state of the driver's, which would cost it more than drawing is paid.
    m_shares.clear();
    bool any = false;
    for (OctreeLeafNode* leaf : m_visible) {
        double share = 0.0;
        if (leaf->indicesBelow(vertexCount)) {
            if (!leaf->holdsFillShape())
                m_shaped.push_back(Core::Ref<OctreeLeafNode>(leaf));
            share = leaf->pay(*renderer, *mesh, positions);
            leaf->setShapeFrame(frame);
        }
        m_shares.push_back(share);
        any = any || share > 0.0;
    }
    if (any) {
        mesh->bindVertexArrays();
        // The leaves' indices are in client memory: an element buffer left
        // bound by a buffered mesh would make OpenGL read them as offsets into it.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        for (size_t i = 0; i < m_visible.size(); ++i)
            m_visible[i]->drawShare(*renderer, *mesh, m_shares[i]);
        mesh->unbindVertexArrays();
    }
    m_visible.clear();
}

uint64_t Octree::positionsOf(const Mesh& mesh) {
    // Numbers no other tree gives, so that leaves shared by two trees tell
    // their meshes apart.
    static uint64_t s_numbers = 0;
    const Rend::FillShape& figure = mesh.getCoverage();
    const Rend::FillShape& was = m_positions.figure;
    // Bit for bit: a figure that is not a number is the same figure.
    const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
    const std::vector<Mesh::Vertex>& vertices = mesh.getVertices();
    if (m_positions.number == 0 || m_positions.mesh != &mesh || m_positions.vertices != vertices.data() ||
        m_positions.vertexCount != vertices.size() || !same(figure.low, was.low) ||
        !same(figure.high, was.high) || !same(figure.overlap, was.overlap) || figure.any != was.any ||
        figure.nonFinite != was.nonFinite)
        m_positions = {&mesh, vertices.data(), vertices.size(), figure, ++s_numbers};
    return m_positions.number;
}

void Octree::read(std::istream& in) {
    Node::read(in);
    std::string name = readText(in);
    const auto found = findMesh(name);
    m_mesh.resolve(std::move(name), found);
    m_root = readCell(in);
    const Mesh* mesh = m_mesh.get().get();
    if (!mesh)
        return;
    // Every leaf index must name a vertex of the mesh the tree was read for
    // (visited in place: a list of a large tree's leaves would be held beside it).
    visit(
        m_root, [](const Vis::BoundingBox&) { return true; },
        [mesh](const OctreeLeafNode* leaf) {
            if (!leaf->indicesBelow(mesh->getVertexCount()))
                throw std::runtime_error("unable to read octree leaf indices");
        });
    setLocalBounds(mesh->getBounds());
}

void Octree::write(std::ostream& out) const {
    Node::write(out);
    Core::writeString(out, getMeshName());
    writeCell(out, m_root);
}

} // namespace SG
