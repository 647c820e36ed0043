/*
 * Derives data from a triangle mesh, tests it for hits and sets it up for drawing with OpenGL.
 * Vertices and triangles come first; triangle planes and areas follow from them, edge planes need
 * those planes, and tangents need the vertex normals, so a change of positions calls for the same
 * order again. buildShaderGroups gathers the triangle indices into one batch per material, which
 * getCoverage and the index upload then read. Vertex and index data are drawn from buffer objects
 * or from client memory: m_flags tells which is wanted, and bindVertexArrays uploads what is
 * missing or falls back to client arrays.
 */
#include "scene/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

#include "core/HeapBlock.h"
#include "platform/GLContext.h"
#include "render/GLError.h"

namespace SG {

namespace {

// Attribute slots of the interleaved vertex.
enum Attribute { kPosition = 0, kNormal = 1, kTexCoord = 2, kTangent = 3 };
// The flags that change the layout of an uploaded vertex. The position has no flag here because it
// is part of each layout.
constexpr uint16_t kAttributeFlags = Mesh::kNormals | Mesh::kTexCoords | Mesh::kTangents;
// Byte size of the vertex or element buffer beyond which the mesh draws from client
// memory instead.
constexpr uint64_t kMaxBufferBytes = Core::kMaxStoredBytes;

// Vector3::normalize, inline for the per-vertex and per-triangle loops (the same
// operations, so the same results).
inline void normalizeInPlace(Math::Vector3& v) {
    const float s = v.x * v.x + v.y * v.y + v.z * v.z;
    // A zero vector stays zero instead of being divided by its length, so a vertex that no
    // triangle touches keeps a zero normal.
    if (s != 0.0f) {
        const float k = 1.0f / std::sqrt(s);
        v.x *= k;
        v.y *= k;
        v.z *= k;
    }
}

// Half the length of the cross product of two sides. For (0,0,0), (2,0,0), (0,2,0) the sides are
// (2,0,0) and (-2,2,0), the cross product is (0,0,4) and the area is 2.
float triangleArea(const Math::Vector3& p0, const Math::Vector3& p1, const Math::Vector3& p2) {
    return (p1 - p0).cross(p2 - p1).length() * 0.5f;
}

// Reads the pending OpenGL errors (a bounded number of them); true when one was
// GL_OUT_OF_MEMORY.
bool outOfMemoryReported() {
    bool outOfMemory = false;
    // The bound ends the loop even if glGetError keeps returning an error. Errors are taken out of
    // OpenGL's state as they are read, so a later check no longer sees them.
    for (int i = 0; i < 8; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR)
            break;
        outOfMemory = outOfMemory || error == GL_OUT_OF_MEMORY;
    }
    return outOfMemory;
}

// Deletes a buffer the driver still knows (only while a context is current, so a
// mesh outliving its context just forgets the name) and clears the name.
void deleteBuffer(GLuint& name) {
    if (name != 0 && Rend::isGLContextCurrent() && glIsBuffer(name))
        glDeleteBuffers(1, &name);
    name = 0;
}

// False too for a name that the current context does not know, which bindVertexArrays takes as the
// sign to upload again.
bool bufferKnown(GLuint name) {
    return name != 0 && glIsBuffer(name);
}

// While a buffer is bound, OpenGL takes the pointer argument of the array calls as a byte offset
// into it, so the number is only dressed up as a pointer and never dereferenced.
const void* byteOffset(uint32_t offset) {
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
}

// Client texture unit selection exists only with multitexturing.
bool canSelectClientUnit() {
    return glClientActiveTexture != nullptr;
}

// Without multitexturing there is a single unit, which is already the one in effect, so doing
// nothing is enough.
void selectClientUnit(GLenum unit) {
    if (canSelectClientUnit())
        glClientActiveTexture(unit);
}

// Every batch draws its own 32-bit index array again.
void indicesToClientMemory(std::vector<Rend::IndexBatch>& batches) {
    // Flag, index type and offset describe one storage together and must change together: a 16-bit
    // type left on a 32-bit client array would draw wrong vertices.
    for (Rend::IndexBatch& batch : batches) {
        batch.setFlags(static_cast<int16_t>(batch.getFlags() & ~Rend::IndexBatch::kInElementBuffer));
        batch.setIndexType(GL_UNSIGNED_INT);
        batch.setBufferOffset(0);
    }
}

} // namespace

// deleteBuffer checks for a current context, so a mesh may be destroyed after its context has
// gone.
Mesh::~Mesh() {
    releaseIndexBuffer();
    releaseVertexBuffer();
}

// The record is the name and the flags, in the order write puts them; vertices and triangles are
// not part of it. The flags read replace the old ones as a whole.
void Mesh::read(std::istream& in) {
    // Charged as it is read: a stored name may be as long as the text cap.
    m_nameCharge.restart();
    rename(m_name, Core::readString(in, m_nameCharge, "mesh name"));
    Core::readUInt16(in, m_flags);
}

void Mesh::write(std::ostream& out) const {
    Core::writeString(out, m_name);
    Core::writeUInt16(out, m_flags);
}

// Counts the object and its heap blocks in main memory. The copies held by the driver are not
// included; the two buffer charges account for those.
int64_t Mesh::heldBytes() const {
    int64_t bytes = Core::heapBlockBytes(sizeof(Mesh)) + Core::heapBlockBytes(m_name) +
                    Core::heapBlockBytes(m_vertices) + Core::heapBlockBytes(m_triangles) +
                    Core::heapBlockBytes(m_edges) + Core::heapBlockBytes(m_triangleEdges) +
                    Core::heapBlockBytes(m_edgePlanes) + Core::heapBlockBytes(m_tangents) +
                    Core::heapBlockBytes(m_shaderGroups);
    // The index arrays lie outside the block of m_shaderGroups and are counted by capacity, not by
    // use: room for 300 indices counts as a block of 1200 bytes even when fewer are filled.
    for (const Rend::IndexBatch& batch : m_shaderGroups)
        bytes += Core::heapBlockBytes(uint64_t(batch.getCapacity()) * sizeof(uint32_t));
    return bytes;
}

void Mesh::reserve(uint32_t vertexCount, uint32_t triangleCount) {
    m_vertices.reserve(vertexCount);
    m_triangles.reserve(triangleCount);
}

uint32_t Mesh::addVertex(const Vertex& vertex) {
    // Makes the coverage cached by getCoverage stale, even if the storage does not move.
    ++m_positionWrites;
    m_vertices.push_back(vertex);
    return getVertexCount() - 1;
}

uint32_t Mesh::copyVertex(uint32_t i) {
    // Taken by value because addVertex grows m_vertices, which may move the element that a
    // reference would point to.
    const Vertex copy = m_vertices[i];
    // Tangents are extended only while there is one per vertex, and before the vertex is added,
    // since afterwards the two sizes would no longer match. An incomplete set is left alone, as a
    // new entry would land at the wrong index.
    if (!m_tangents.empty() && m_tangents.size() == m_vertices.size())
        m_tangents.push_back(m_tangents[i]);
    return addVertex(copy);
}

// The three indices must name vertices already added, as their positions are read at once. Only
// the area is computed; the plane stays as passed in until computeNormals or updateTrianglePlanes
// sets it.
uint32_t Mesh::addTriangle(const Triangle& triangle) {
    m_triangles.push_back(triangle);
    Triangle& t = m_triangles.back();
    t.area = triangleArea(m_vertices[t.indices[0]].position, m_vertices[t.indices[1]].position,
                          m_vertices[t.indices[2]].position);
    return getTriangleCount() - 1;
}

// Sets plane and area of each triangle and the normal of each vertex in one pass. The cross
// products are summed before they are normalized, and their length is twice the area, so large
// triangles weigh more: one of area 2 adds a vector of length 4, one of area 0.5 a vector of
// length 1. The kNormals flag is left as it is.
void Mesh::computeNormals() {
    Vertex* const vertices = m_vertices.data();
    for (Vertex& v : m_vertices)
        v.normal = Math::Vector3();
    for (Triangle& t : m_triangles) {
        // Positions in locals: the normal sums written below cannot change them.
        const uint32_t i0 = t.indices[0], i1 = t.indices[1], i2 = t.indices[2];
        const Math::Vector3 p0 = vertices[i0].position;
        const Math::Vector3 p1 = vertices[i1].position;
        const Math::Vector3 p2 = vertices[i2].position;
        const Math::Vector3 n = (p1 - p0).cross(p2 - p1);
        // One square root for both the length and the unit normal.
        const float s = n.dot(n);
        // A triangle without area gets area 0 and a plane with a zero normal, and adds nothing to
        // its corners.
        const float length = s == 0.0f ? 0.0f : std::sqrt(s);
        const Math::Vector3 m = s != 0.0f ? n * (1.0f / length) : n;
        t.area = length * 0.5f;
        t.plane.a = m.x;
        t.plane.b = m.y;
        t.plane.c = m.z;
        // Chosen so that p0 satisfies ax + by + cz + d = 0. A triangle at z = 5 with the normal
        // (0,0,1) gets d = -5.
        t.plane.d = -m.dot(p0);
        vertices[i0].normal += n;
        vertices[i1].normal += n;
        vertices[i2].normal += n;
    }
    for (Vertex& v : m_vertices)
        normalizeInPlace(v.normal);
}

// Refreshes planes and areas from the present positions and leaves the vertex normals alone;
// computeNormalsFromPlanes can then rebuild those.
void Mesh::updateTrianglePlanes() {
    for (Triangle& t : m_triangles) {
        const Math::Vector3& p0 = m_vertices[t.indices[0]].position;
        const Math::Vector3& p1 = m_vertices[t.indices[1]].position;
        const Math::Vector3& p2 = m_vertices[t.indices[2]].position;
        t.plane.setFromPoints(p0, p1, p2);
        t.area = triangleArea(p0, p1, p2);
    }
}

// Relies on planes and areas being up to date, as it does not look at positions. Normal times area
// is half the cross product that computeNormals sums, so the weighting is the same once the sums
// are normalized.
void Mesh::computeNormalsFromPlanes() {
    m_flags |= kNormals;
    for (Vertex& v : m_vertices)
        v.normal = Math::Vector3();
    for (const Triangle& t : m_triangles) {
        const Math::Vector3 n = t.plane.normal() * t.area;
        for (const uint32_t i : t.indices)
            m_vertices[i].normal += n;
    }
    for (Vertex& v : m_vertices)
        v.normal.normalize();
}

namespace {

// Folds one value into a running hash. The shifted copies of h make the result depend on the order
// in which the values arrive.
uint64_t mixed(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

} // namespace

const Mesh::Coverage& Mesh::getCoverage() const {
    // The storage's addresses and counts tell a remade mesh from the one the
    // figure was made for; 0 is never a key.
    uint64_t key = mixed(reinterpret_cast<uintptr_t>(m_vertices.data()), m_vertices.size());
    for (const Rend::IndexBatch& batch : m_shaderGroups)
        key = mixed(mixed(key, reinterpret_cast<uintptr_t>(batch.getIndices())), batch.getCount());
    key |= 1;
    // Both tests are needed: the key sees storage that was replaced or resized, the write count
    // sees positions changed in place.
    if (key == m_coverageKey && m_positionWrites == m_coverageWrites)
        return m_coverage;
    m_coverageKey = key;
    m_coverageWrites = m_positionWrites;
    Rend::FillShape::Builder builder;
    const uint32_t n = getVertexCount();
    for (const Rend::IndexBatch& batch : m_shaderGroups) {
        // Batches that are empty or reach past the vertices are passed over whole; the test inside
        // the loop then checks the indices themselves before they are used.
        if (batch.getCount() == 0 || batch.getMaxIndex() >= n)
            continue;
        const uint32_t* indices = batch.getIndices();
        // Steps by whole triangles and ignores a remainder: with 7 indices it runs for i = 0 and 3
        // and leaves the last index out.
        for (uint32_t i = 0; i + 2 < batch.getCount(); i += 3) {
            if (indices[i] >= n || indices[i + 1] >= n || indices[i + 2] >= n)
                continue;
            builder.add(m_vertices[indices[i]].position, m_vertices[indices[i + 1]].position,
                        m_vertices[indices[i + 2]].position);
        }
    }
    m_coverage = builder.shape();
    return m_coverage;
}

void Mesh::computeBounds() {
    if (m_vertices.empty()) {
        m_bounds.set(Math::Vector3(), 0.0f);
        return;
    }
    Math::Vector3 lo = m_vertices[0].position;
    Math::Vector3 hi = lo;
    for (const Vertex& v : m_vertices) {
        const Math::Vector3& p = v.position;
        lo.x = std::min(lo.x, p.x);
        lo.y = std::min(lo.y, p.y);
        lo.z = std::min(lo.z, p.z);
        hi.x = std::max(hi.x, p.x);
        hi.y = std::max(hi.y, p.y);
        hi.z = std::max(hi.z, p.z);
    }
    const Math::Vector3 extent = hi - lo;
    // The sphere around the axis-aligned box, which may be larger than the tightest one. Corners
    // (0,0,0) and (2,4,4) give the centre (1,2,2) and, from a diagonal of 6, the radius 3.
    m_bounds.set(lo + extent * 0.5f, extent.length() * 0.5f);
}

// Rebuilds the edge list and, for each triangle, its three edges and neighbours. In the results -1
// stands for no triangle, as on the open border of a mesh.
void Mesh::buildEdges() {
    m_flags |= kEdges;
    m_edges.clear();
    m_triangleEdges.clear();
    const size_t sideCount = m_triangles.size() * 3;
    m_edges.reserve(sideCount);
    m_triangleEdges.assign(m_triangles.size(), TriangleEdges());

    // Each triangle side (position 3 t + k) finds the edge of its vertex pair. The
    // sides are sorted by pair so that each finds the first side of its pair without
    // a scan over all edges; the edges are then made and updated in side order, as a
    // search of the edge list from its start would.
    struct Side {
        uint64_t pair;
        uint32_t position;
    };
    std::vector<Side> sides(sideCount);
    for (uint32_t p = 0; p < sideCount; ++p) {
        const Triangle& t = m_triangles[p / 3];
        const uint64_t a = t.indices[p % 3];
        const uint64_t b = t.indices[(p % 3 + 1) % 3];
        // The smaller index goes into the high half, so both directions of a side give the same
        // key: 7 to 3 and 3 to 7 both become (3 << 32) | 7.
        sides[p] = {a < b ? (a << 32) | b : (b << 32) | a, p};
    }
    // Ties are broken by position, which puts the earliest side of each pair at the head of its
    // run.
    std::sort(sides.begin(), sides.end(), [](const Side& x, const Side& y) {
        return x.pair != y.pair ? x.pair < y.pair : x.position < y.position;
    });
    std::vector<uint32_t> firstSide(sideCount);
    for (size_t i = 0; i < sideCount; ++i) {
        const bool startsPair = i == 0 || sides[i].pair != sides[i - 1].pair;
        // Hands the head's position down the run. If sides 1 and 5 share a pair, they are
        // neighbours after sorting, and firstSide is 1 for both.
        firstSide[sides[i].position] = startsPair ? sides[i].position : firstSide[sides[i - 1].position];
    }
    std::vector<int32_t> edgeOfSide(sideCount, -1);
    for (uint32_t p = 0; p < sideCount; ++p) {
        const int32_t t = static_cast<int32_t>(p / 3);
        const uint32_t k = p % 3;
        int32_t e;
        if (firstSide[p] == p) {
            const Triangle& tri = m_triangles[p / 3];
            e = static_cast<int32_t>(m_edges.size());
            // The edge keeps the direction in which its first triangle runs along it; the second
            // triangle is unknown until a later side finds the same pair.
            m_edges.push_back({tri.indices[k], tri.indices[(k + 1) % 3], t, -1});
        } else {
            // The first side of a pair has a lower position, so this loop has already given it an
            // edge.
            e = edgeOfSide[firstSide[p]];
            Edge& edge = m_edges[e];
            if (edge.second == t)
                edge.first = t;
            else
                edge.second = t;
        }
        edgeOfSide[p] = e;
        m_triangleEdges[p / 3].edges[k] = e;
    }
    // Needs a pass of its own, because the second triangle of an edge may come long after the
    // first.
    for (size_t t = 0; t < m_triangleEdges.size(); ++t) {
        TriangleEdges& record = m_triangleEdges[t];
        for (int k = 0; k < 3; ++k) {
            if (record.edges[k] == -1)
                continue;
            const Edge& edge = m_edges[record.edges[k]];
            record.neighbours[k] = edge.first == static_cast<int32_t>(t) ? edge.second : edge.first;
        }
    }
}

void Mesh::computeEdgePlanes() {
    m_flags |= kEdgePlanes;
    // Remembers which state of the positions these planes belong to.
    m_edgePlaneWrites = m_positionWrites;
    m_edgePlanes.clear();
    m_edgePlanes.reserve(m_triangles.size());
    for (const Triangle& t : m_triangles) {
        const Math::Vector3 n = t.plane.normal();
        EdgePlanes record;
        for (int k = 0; k < 3; ++k) {
            const Math::Vector3& pk = m_vertices[t.indices[k]].position;
            const Math::Vector3 e = m_vertices[t.indices[(k + 1) % 3]].position - pk;
            // With the triangle normal as computeNormals makes it, this points into the triangle:
            // n = (0,0,1) and e = (1,0,0) give (0,1,0), the side on which the third corner lies.
            // firstHit depends on this when it asks for distances of at least 0.
            Math::Vector3 m = n.cross(e);
            m.normalize();
            Math::Plane& plane = record.planes[k];
            plane.a = m.x;
            plane.b = m.y;
            plane.c = m.z;
            plane.d = -m.dot(pk);
        }
        m_edgePlanes.push_back(record);
    }
}

// Needs the vertex normals in place. Each triangle adds its directions of growing u and v to its
// corners; each vertex then gets a tangent at right angles to its normal.
void Mesh::computeTangents() {
    m_flags |= kTangents;
    const size_t count = m_vertices.size();
    std::vector<Math::Vector3> sSum(count), tSum(count);
    for (const Triangle& t : m_triangles) {
        const Vertex& v0 = m_vertices[t.indices[0]];
        const Vertex& v1 = m_vertices[t.indices[1]];
        const Vertex& v2 = m_vertices[t.indices[2]];
        const Math::Vector3 e1 = v1.position - v0.position;
        const Math::Vector3 e2 = v2.position - v0.position;
        const Math::Vector2 d1 = v1.uv - v0.uv;
        const Math::Vector2 d2 = v2.uv - v0.uv;
        // Solves e1 = s d1.x + u d1.y and e2 = s d2.x + u d2.y. For e1 = (2,0,0), e2 = (0,2,0), d1
        // = (1,0) and d2 = (0,1), r is 1, s is (2,0,0) and u is (0,2,0). A zero divisor gives
        // values that are not finite, which the test below catches.
        const float r = 1.0f / (d1.x * d2.y - d2.x * d1.y);
        const Math::Vector3 s = (e1 * d2.y - e2 * d1.y) * r;
        const Math::Vector3 u = (e2 * d1.x - e1 * d2.x) * r;
        // A triangle whose texture coordinates span no area has no tangent
        // direction: it adds nothing rather than infinities to its corners.
        if (!std::isfinite(s.x + s.y + s.z + u.x + u.y + u.z))
            continue;
        for (const uint32_t i : t.indices) {
            sSum[i] += s;
            tSum[i] += u;
        }
    }
    // Replaces what an earlier call left, so the tangents stay one per vertex.
    m_tangents.clear();
    m_tangents.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const Math::Vector3& n = m_vertices[i].normal;
        const Math::Vector3& s = sSum[i];
        Tangent record;
        // Takes out the part of the sum that lies along the normal, leaving the tangent in the
        // surface.
        record.tangent = s - n * n.dot(s);
        record.tangent.normalize();
        Math::Vector3 side = n.cross(s);
        side.normalize();
        // The sign tells whether the texture is mirrored on the surface. It lets the bitangent be
        // rebuilt from normal, tangent and w alone.
        record.w = side.dot(tSum[i]) < 0.0f ? -1.0f : 1.0f;
        record.bitangent = n.cross(record.tangent) * record.w;
        record.bitangent.normalize();
        m_tangents.push_back(record);
    }
}

// Works in two passes, so that each batch reserves its exact size before it is filled. Batches
// stand in the order in which their materials first appear, and triangles without a material share
// one batch.
void Mesh::buildShaderGroups() {
    m_shaderGroups.clear();
    // Batch of each material, found by identity without a scan of the batches.
    std::unordered_map<const Rend::Shader*, size_t> batchOf;
    std::vector<uint32_t> counts;
    for (const Triangle& t : m_triangles) {
        // counts and m_shaderGroups grow together, so counts.size() is the index the new batch
        // will have. Triangles with materials A, B, A give two batches of 6 and 3 indices.
        const auto [it, added] = batchOf.try_emplace(t.shader.get(), counts.size());
        if (added) {
            counts.push_back(3);
            m_shaderGroups.emplace_back();
            m_shaderGroups.back().setShader(t.shader);
            if (t.shader && t.shader->isStateEnabled(Rend::StateType::Blend))
                m_flags |= kBlended;
        } else {
            counts[it->second] += 3;
        }
    }
    for (size_t b = 0; b < counts.size(); ++b)
        m_shaderGroups[b].reserve(counts[b]);
    for (const Triangle& t : m_triangles) {
        Rend::IndexBatch& batch = m_shaderGroups[batchOf.find(t.shader.get())->second];
        for (const uint32_t i : t.indices)
            batch.addIndex(i);
    }
}

// Returns the first hit in triangle order, which need not be the nearest to the start. Points on
// an edge count as inside, and on a miss hit and triangle keep their old values.
template <class Meets> bool Mesh::firstHit(Meets meets, Math::Vector3& hit, uint32_t* triangle) const {
    // Without edge planes for every triangle no point can be tested inside.
    if (m_edgePlanes.size() < m_triangles.size())
        return false;
    for (size_t i = 0; i < m_triangles.size(); ++i) {
        Math::Vector3 h;
        if (!meets(m_triangles[i].plane, h))
            continue;
        const EdgePlanes& edges = m_edgePlanes[i];
        if (Math::Plane::distance(edges.planes[0], h) >= 0.0f &&
            Math::Plane::distance(edges.planes[1], h) >= 0.0f &&
            Math::Plane::distance(edges.planes[2], h) >= 0.0f) {
            hit = h;
            if (triangle)
                *triangle = static_cast<uint32_t>(i);
            return true;
        }
    }
    return false;
}

bool Mesh::intersectSegment(const Math::Vector3& start, const Math::Vector3& end, Math::Vector3& hit,
                            uint32_t* triangle) const {
    return firstHit(
        [&](const Math::Plane& plane, Math::Vector3& h) {
            const float d0 = Math::Plane::distance(plane, start);
            const float d1 = Math::Plane::distance(plane, end);
            // Only a crossing from the front counts: the start must lie strictly before the plane,
            // the end on or behind it. Written as a negation, the test also turns away distances
            // that are not numbers.
            if (!(d0 > 0.0f && d1 <= 0.0f))
                return false;
            // The divisor is above 0 after the test. With d0 = 3 and d1 = -1 the point lies 3/4 of
            // the way along.
            h = start + (end - start) * (d0 / (d0 - d1));
            return true;
        },
        hit, triangle);
}

bool Mesh::intersectRay(const Math::Vector3& origin, const Math::Vector3& direction, Math::Vector3& hit,
                        uint32_t* triangle) const {
    return firstHit(
        [&](const Math::Plane& plane, Math::Vector3& h) { return plane.intersectRay(origin, direction, h); },
        hit, triangle);
}

void Mesh::uploadVertexBuffer() {
    releaseVertexBuffer();
    const uint16_t attributes = m_flags & kAttributeFlags;
    uint32_t stride = 12;
    m_offsets[kPosition] = 0;
    // std::exchange returns the old stride as this attribute's offset and then makes room for it.
    // With all attributes the offsets are 0, 12, 24 and 32 and the stride is 48. An absent
    // attribute keeps a meaningless offset, which is why m_bufferAttributes is stored as well.
    if (attributes & kNormals)
        m_offsets[kNormal] = std::exchange(stride, stride + 12);
    if (attributes & kTexCoords)
        m_offsets[kTexCoord] = std::exchange(stride, stride + 8);
    if (attributes & kTangents)
        m_offsets[kTangent] = std::exchange(stride, stride + 16);
    m_stride = stride;
    m_bufferAttributes = attributes;

    const uint64_t bytes = uint64_t(stride) * m_vertices.size();
    // The driver keeps a copy of the buffer, and the block it is made from is
    // held beside it until it is handed over.
    if (bytes > kMaxBufferBytes || !m_vertexBufferCharge.take(2 * int64_t(bytes), "mesh vertex buffer")) {
        m_flags &= ~kBuffered;
        // Keeps vertices and indices in the same kind of memory, as bindVertexArrays uses buffers
        // only when it has both.
        releaseIndexBuffer();
        return;
    }
    std::vector<uint8_t> block(bytes);
    uint8_t* to = block.data();
    for (size_t i = 0; i < m_vertices.size(); ++i, to += stride) {
        const Vertex& v = m_vertices[i];
        std::memcpy(to + m_offsets[kPosition], &v.position, 12);
        if (attributes & kNormals)
            std::memcpy(to + m_offsets[kNormal], &v.normal, 12);
        if (attributes & kTexCoords)
            std::memcpy(to + m_offsets[kTexCoord], &v.uv, 8);
        // A vertex without a tangent (added after they were computed) gets zeros.
        if ((attributes & kTangents) && i < m_tangents.size())
            std::memcpy(to + m_offsets[kTangent], &m_tangents[i], 16);
    }

    glGenBuffers(1, &m_vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    REND_CHECK_GL("SG::Mesh::uploadVertexBuffer");
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), block.data(), GL_STATIC_DRAW);
    // Only the driver's copy outlives this call, so the amount is now the size once, not twice.
    m_vertexBufferCharge.take(int64_t(bytes), "mesh vertex buffer");
    // glBufferData reports a failed allocation only through the error state, and a name without
    // storage must not be drawn from.
    if (outOfMemoryReported()) {
        m_flags &= ~kBuffered;
        glDeleteBuffers(1, &m_vertexBuffer);
        m_vertexBuffer = 0;
        m_vertexBufferCharge.release();
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // From now on the batches draw from client memory too.
    if (!(m_flags & kBuffered))
        releaseIndexBuffer();
}

void Mesh::uploadIndexBuffer() {
    // Also puts the batches back on their client arrays, so the early return below leaves them
    // drawable.
    releaseIndexBuffer();
    // With at most 65535 vertices the highest index is 65534, which fits 16 bits and halves the
    // buffer.
    const bool shortIndices = m_vertices.size() < 65536;
    const uint32_t width = shortIndices ? 2 : 4;
    uint64_t total = 0;
    for (const Rend::IndexBatch& batch : m_shaderGroups)
        total += batch.getCount();
    const uint64_t bytes = total * width;
    // Offsets are 32-bit: a larger set of indices stays in client memory, and
    // so does one whose copies the content total cannot hold.
    if (bytes > kMaxBufferBytes || !m_indexBufferCharge.take(2 * int64_t(bytes), "mesh index buffer"))
        return;
    std::vector<uint8_t> block(bytes);
    uint32_t offset = 0;
    for (Rend::IndexBatch& batch : m_shaderGroups) {
        const uint32_t count = batch.getCount();
        const uint32_t* indices = batch.getIndices();
        if (shortIndices) {
            uint16_t* to = reinterpret_cast<uint16_t*>(block.data() + offset);
            for (uint32_t i = 0; i < count; ++i)
                to[i] = static_cast<uint16_t>(indices[i]);
        } else if (count) {
            // memcpy must not be given a null pointer even for zero bytes, so an empty batch is
            // passed over.
            std::memcpy(block.data() + offset, indices, size_t(count) * 4);
        }
        batch.setFlags(static_cast<int16_t>(batch.getFlags() | Rend::IndexBatch::kInElementBuffer));
        batch.setBufferOffset(static_cast<int32_t>(offset));
        batch.setIndexType(shortIndices ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT);
        // Batches lie end to end: with 16-bit indices, batches of 6 and 9 start at bytes 0 and 12
        // and fill 30 bytes.
        offset += count * width;
    }

    glGenBuffers(1, &m_indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    REND_CHECK_GL("SG::Mesh::uploadIndexBuffer");
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), block.data(), GL_STATIC_DRAW);
    m_indexBufferCharge.take(int64_t(bytes), "mesh index buffer");
    if (outOfMemoryReported()) {
        // The loop above has already pointed the batches at the buffer, so that must be undone
        // when there is no storage behind it.
        indicesToClientMemory(m_shaderGroups);
        glDeleteBuffers(1, &m_indexBuffer);
        m_indexBuffer = 0;
        m_indexBufferCharge.release();
    }
    // A bound element buffer would make later draws from client arrays take their index pointers
    // as offsets.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void Mesh::releaseVertexBuffer() {
    deleteBuffer(m_vertexBuffer);
    m_vertexBufferCharge.release();
}

void Mesh::releaseIndexBuffer() {
    deleteBuffer(m_indexBuffer);
    m_indexBufferCharge.release();
    // Without this the batches would go on drawing with offsets into a buffer that is gone.
    indicesToClientMemory(m_shaderGroups);
}

// Acts only while kDynamic is set and then trades it for kBuffered, so a repeated call does
// nothing; releaseBuffers trades the flags back.
void Mesh::uploadBuffers() {
    if (!(m_flags & kDynamic))
        return;
    uploadIndexBuffer();
    uploadVertexBuffer();
    m_flags = static_cast<uint16_t>((m_flags & ~kDynamic) | kBuffered);
}

void Mesh::releaseBuffers() {
    if (!(m_flags & kBuffered))
        return;
    releaseIndexBuffer();
    releaseVertexBuffer();
    m_flags = static_cast<uint16_t>((m_flags & ~kBuffered) | kDynamic);
}

// Must run with the context current. Buffers that this context does not know are made again from
// the client data, which the mesh keeps after an upload.
void Mesh::bindVertexArrays() {
    if (m_flags & kBuffered) {
        if (!bufferKnown(m_vertexBuffer))
            uploadVertexBuffer();
        // The flag is tested again because a failed vertex upload clears it.
        if ((m_flags & kBuffered) && !bufferKnown(m_indexBuffer))
            uploadIndexBuffer();
    }
    if (m_vertexBuffer != 0 && m_indexBuffer != 0) {
        // Only what the buffer holds: flags changed since the upload must not make
        // OpenGL read past its vertices.
        const uint16_t held = m_bufferAttributes;
        const GLsizei stride = static_cast<GLsizei>(m_stride);
        glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
        glVertexPointer(3, GL_FLOAT, stride, byteOffset(m_offsets[kPosition]));
        glEnableClientState(GL_VERTEX_ARRAY);
        if ((m_flags & held) & kNormals) {
            glNormalPointer(GL_FLOAT, stride, byteOffset(m_offsets[kNormal]));
            glEnableClientState(GL_NORMAL_ARRAY);
        }
        if ((m_flags & held) & kTexCoords) {
            selectClientUnit(GL_TEXTURE0);
            glTexCoordPointer(2, GL_FLOAT, stride, byteOffset(m_offsets[kTexCoord]));
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        // Tangents travel as a second set of texture coordinates, four floats on unit 1. Unit 0 is
        // selected again afterwards, as later texture coordinate calls act on the selected unit.
        if (((m_flags & held) & kTangents) && canSelectClientUnit()) {
            glClientActiveTexture(GL_TEXTURE1);
            glTexCoordPointer(4, GL_FLOAT, stride, byteOffset(m_offsets[kTangent]));
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glClientActiveTexture(GL_TEXTURE0);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    } else {
        // Client pointers are read as offsets while an array buffer is bound.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        const Vertex* vertices = m_vertices.data();
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &vertices->position);
        glEnableClientState(GL_VERTEX_ARRAY);
        if (m_flags & kNormals) {
            glNormalPointer(GL_FLOAT, sizeof(Vertex), &vertices->normal);
            glEnableClientState(GL_NORMAL_ARRAY);
        }
        if (m_flags & kTexCoords) {
            selectClientUnit(GL_TEXTURE0);
            glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &vertices->uv);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        // Tangents that do not cover every vertex would be read past their end.
        if ((m_flags & kTangents) && canSelectClientUnit() && tangentsComplete()) {
            glClientActiveTexture(GL_TEXTURE1);
            glTexCoordPointer(4, GL_FLOAT, sizeof(Tangent), m_tangents.data());
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glClientActiveTexture(GL_TEXTURE0);
        }
    }
    REND_CHECK_GL("SG::Mesh::bindVertexArrays");
}

// Goes by the flags as they are now, so they must not change between binding and unbinding, or an
// array could stay enabled for the next draw.
void Mesh::unbindVertexArrays() {
    if (m_vertexBuffer != 0)
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (m_indexBuffer != 0)
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (m_flags & kNormals)
        glDisableClientState(GL_NORMAL_ARRAY);
    if (m_flags & kTexCoords) {
        selectClientUnit(GL_TEXTURE0);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if ((m_flags & kTangents) && canSelectClientUnit()) {
        glClientActiveTexture(GL_TEXTURE1);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glClientActiveTexture(GL_TEXTURE0);
    }
    REND_CHECK_GL("SG::Mesh::unbindVertexArrays");
}

} // namespace SG
