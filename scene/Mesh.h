#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/NameIndex.h"
#include "core/Ref.h"
#include "core/StoredCount.h"
#include "core/Streamable.h"
#include "math/Plane.h"
#include "math/Vector.h"
#include "render/FillShape.h"
#include "render/IndexBatch.h"
#include "render/Shader.h"
#include "vis/Bounds.h"

namespace SG {

// A triangle mesh shared by models, procedural nodes, deformers and particle
// operators: vertices, triangles with their material, optional edges, edge planes
// and tangents, one index batch per material for drawing, optional GPU buffers and
// a bounding sphere.
//
// Building one: reserve, addVertex and addTriangle (or fill the arrays), then the
// derived data the mesh needs (computeNormals or updateTrianglePlanes, buildEdges,
// computeEdgePlanes, computeTangents, computeBounds) and finally buildShaderGroups.
// The stream record holds only the name and the flags; geometry comes from the mesh
// library.
//
// Drawing modes: buffered (kBuffered: interleaved vertex and element buffers, made
// at the first bindVertexArrays and re-made when the driver no longer knows them)
// and dynamic (kDynamic: client memory, vertices may change every frame).
// releaseBuffers goes from buffered to dynamic, uploadBuffers back. GPU work needs
// the OpenGL context current; without one, releasing only forgets the names.
class Mesh : public Core::Streamable, public Core::IndexedName {
public:
    enum Flag : uint16_t {
        kNormals = 0x01,
        kTexCoords = 0x02,
        kTangents = 0x04,
        kBuffered = 0x08,
        kDynamic = 0x10,
        kBlended = 0x20, // a material of a triangle blends
        kEdges = 0x40,
        kEdgePlanes = 0x80,
    };
    static constexpr uint16_t kDefaultFlags = kNormals | kBuffered;

    // The vertex record, stored byte for byte in mesh files.
    struct Vertex {
        Math::Vector3 position;
        Math::Vector3 normal;
        Math::Vector2 uv;
    };
    struct Triangle {
        Core::Ref<Rend::Shader> shader;
        uint32_t indices[3] = {0, 0, 0};
        Math::Plane plane;
        float area = 0.0f;
    };
    // One per unordered vertex pair; second is -1 while the edge has one triangle.
    struct Edge {
        uint32_t a = 0, b = 0;
        int32_t first = -1, second = -1;
    };
    // Edge k joins corner k to corner (k + 1) mod 3; neighbour k is the triangle
    // across it, -1 when there is none.
    struct TriangleEdges {
        int32_t edges[3] = {-1, -1, -1};
        int32_t neighbours[3] = {-1, -1, -1};
    };
    // Plane k belongs to edge k, its normal pointing into the triangle.
    struct EdgePlanes {
        Math::Plane planes[3];
    };
    // The first 16 bytes are drawn as a four-component texture coordinate.
    struct Tangent {
        Math::Vector3 tangent;
        float w = 1.0f;
        Math::Vector3 bitangent;
    };

    Mesh() = default;
    Mesh(uint32_t vertexCount, uint32_t triangleCount) { reserve(vertexCount, triangleCount); }
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh() override;

    // Name, then the flags as 2 bytes.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) {
        m_nameCharge.restart();
        rename(m_name, name);
    }
    uint16_t getFlags() const { return m_flags; }
    void setFlags(uint16_t flags) { m_flags = flags; }
    // Every bit of the mask set (true for 0).
    bool hasFlags(uint16_t mask) const { return (m_flags & mask) == mask; }

    void reserve(uint32_t vertexCount, uint32_t triangleCount);
    // The writable vertex accessors count as a rewrite of the positions: what
    // getCoverage made from them is made again at its next call. Read through
    // a const mesh where nothing is written.
    std::vector<Vertex>& getVertices() {
        ++m_positionWrites;
        return m_vertices;
    }
    const std::vector<Vertex>& getVertices() const { return m_vertices; }
    std::vector<Triangle>& getTriangles() { return m_triangles; }
    const std::vector<Triangle>& getTriangles() const { return m_triangles; }
    std::vector<Edge>& getEdges() { return m_edges; }
    const std::vector<Edge>& getEdges() const { return m_edges; }
    std::vector<TriangleEdges>& getTriangleEdges() { return m_triangleEdges; }
    const std::vector<TriangleEdges>& getTriangleEdges() const { return m_triangleEdges; }
    const std::vector<EdgePlanes>& getEdgePlanes() const { return m_edgePlanes; }
    const std::vector<Tangent>& getTangents() const { return m_tangents; }
    std::vector<Rend::IndexBatch>& getShaderGroups() { return m_shaderGroups; }
    const std::vector<Rend::IndexBatch>& getShaderGroups() const { return m_shaderGroups; }

    // Indices must be in range.
    Vertex& getVertex(uint32_t i) {
        ++m_positionWrites;
        return m_vertices[i];
    }
    const Vertex& getVertex(uint32_t i) const { return m_vertices[i]; }
    Triangle& getTriangle(uint32_t i) { return m_triangles[i]; }
    const Triangle& getTriangle(uint32_t i) const { return m_triangles[i]; }
    Edge& getEdge(uint32_t i) { return m_edges[i]; }
    uint32_t getVertexCount() const { return static_cast<uint32_t>(m_vertices.size()); }
    uint32_t getTriangleCount() const { return static_cast<uint32_t>(m_triangles.size()); }
    Vis::BoundingSphere& getBounds() { return m_bounds; }
    const Vis::BoundingSphere& getBounds() const { return m_bounds; }

    // What the shader groups draw, for what a copy fills: the box around the
    // vertices they draw, and how many times their triangles cover the box
    // seen from each side (Rend::FillShape: 1 for a surface, 2 for a closed
    // body, once a slice for slices seen end on, half the triangles for one
    // quad drawn again and again). Remade when the vertices or groups are resized or
    // moved, and after the vertices were handed out for writing (deformers,
    // morphs, skins and soft meshes rewrite positions in place each update);
    // a mesh nobody writes keeps its figure.
    using Coverage = Rend::FillShape;
    const Coverage& getCoverage() const;

    // Appends a copy; returns its index.
    uint32_t addVertex(const Vertex& vertex);
    // Appends a copy of vertex i (in range), with its tangent frame when every
    // vertex has one; returns the copy's index.
    uint32_t copyVertex(uint32_t i);
    // Appends a copy with its area computed (the plane is kept); returns its index.
    // The corners must index existing vertices.
    uint32_t addTriangle(const Triangle& triangle);

    // Smooth vertex normals weighted by triangle area; also every triangle's plane
    // and area. The flags stay.
    void computeNormals();
    // Every triangle's plane and area; the vertex normals stay.
    void updateTrianglePlanes();
    // Vertex normals from the stored planes and areas; sets kNormals.
    void computeNormalsFromPlanes();
    // The sphere through the corners of the bounding box; centre (0, 0, 0) and
    // radius 0 without vertices.
    void computeBounds();
    // Edges and triangle edges from the triangles; sets kEdges. An edge met by a
    // third triangle keeps the first and the latest.
    void buildEdges();
    // Edge planes from the current triangle planes; sets kEdgePlanes.
    void computeEdgePlanes();
    // Edge planes are held and were made after the vertices were last handed
    // out for writing: a deformed mesh needs them made again.
    bool edgePlanesCurrent() const { return hasFlags(kEdgePlanes) && m_edgePlaneWrites == m_positionWrites; }
    // Per-vertex tangent frames from the texture coordinates (replacing any held);
    // sets kTangents. A triangle whose texture coordinates span no area adds nothing.
    void computeTangents();
    // One batch per distinct material (by identity), in order of first use, with
    // copies of the triangles' corner indices; sets kBlended when a material blends.
    void buildShaderGroups();

    // The first triangle, in order, that the segment crosses from its front side
    // (a start on the plane never hits; an end on it may) or the ray meets from its
    // front side (behind the origin too), inside its edge planes. Needs the triangle
    // planes and edge planes current; without edge planes nothing is hit.
    bool intersectSegment(const Math::Vector3& start, const Math::Vector3& end, Math::Vector3& hit,
                          uint32_t* triangle = nullptr) const;
    bool intersectRay(const Math::Vector3& origin, const Math::Vector3& direction, Math::Vector3& hit,
                      uint32_t* triangle = nullptr) const;

    // GPU buffers (context current). The vertex buffer interleaves the position and
    // then, as their flags say, normal, texture coordinate and tangent; a vertex
    // buffer the driver cannot take clears kBuffered for good. The element buffer
    // holds every batch's indices one after another, 16-bit below 65536 vertices;
    // when the driver cannot take it, the batches draw their own arrays and the next
    // bind tries again.
    void uploadVertexBuffer();
    void uploadIndexBuffer();
    void releaseVertexBuffer();
    void releaseIndexBuffer();
    // Dynamic to buffered (nothing unless kDynamic is set).
    void uploadBuffers();
    // Buffered to dynamic (nothing unless kBuffered is set).
    void releaseBuffers();
    GLuint getVertexBuffer() const { return m_vertexBuffer; }
    GLuint getIndexBuffer() const { return m_indexBuffer; }
    uint32_t getStride() const { return m_stride; }

    // Points the client arrays at the buffers or the vertex records (creating the
    // buffers first when buffered), and enables them; unbind disables them.
    void bindVertexArrays();
    void unbindVertexArrays();

    // What the mesh holds on the heap as it is now: itself, its arrays, its
    // batches' indices and its name, each block as the allocator holds it.
    int64_t heldBytes() const;
    // A mesh built from stored data holds its share of the content total
    // while it lives. charge holds bytes more (less for a negative amount),
    // false past the total; chargeHeld holds heldBytes() in place of what was
    // held, false, holding nothing, past the total. Both log a refusal once.
    bool charge(int64_t bytes, const char* what) { return m_charge.add(bytes, what); }
    bool chargeHeld(const char* what) { return m_charge.take(heldBytes(), what); }
    int64_t chargedBytes() const { return m_charge.bytes(); }
    // What the driver's copies of the buffers hold of the content total.
    int64_t bufferBytes() const { return m_vertexBufferCharge.bytes() + m_indexBufferCharge.bytes(); }

private:
    template <class Meets> bool firstHit(Meets meets, Math::Vector3& hit, uint32_t* triangle) const;
    // The tangents match the vertices one for one.
    bool tangentsComplete() const { return m_tangents.size() >= m_vertices.size(); }

    std::string m_name;
    // What a stored name holds while the mesh keeps it.
    Core::ReadCharge m_nameCharge;
    uint16_t m_flags = kDefaultFlags;
    // What the vertex buffer holds: the attribute flags it was made with, the byte
    // offsets of position, normal, texture coordinate and tangent in one vertex
    // (those held follow one another in that order) and the vertex size.
    uint16_t m_bufferAttributes = 0;
    uint32_t m_offsets[4] = {0, 0, 0, 0};
    uint32_t m_stride = 0;
    GLuint m_vertexBuffer = 0;
    GLuint m_indexBuffer = 0;
    std::vector<Vertex> m_vertices;
    std::vector<Triangle> m_triangles;
    std::vector<Edge> m_edges;
    std::vector<TriangleEdges> m_triangleEdges;
    std::vector<EdgePlanes> m_edgePlanes;
    std::vector<Tangent> m_tangents;
    std::vector<Rend::IndexBatch> m_shaderGroups;
    Vis::BoundingSphere m_bounds;
    // How often the vertices were handed out for writing, and that count when
    // the edge planes were made.
    uint64_t m_positionWrites = 0;
    uint64_t m_edgePlaneWrites = 0;
    // getCoverage's cache, the shape of the storage and the count of writes it
    // was made from.
    mutable Coverage m_coverage;
    mutable uint64_t m_coverageKey = 0;
    mutable uint64_t m_coverageWrites = 0;
    Core::ContentCharge m_charge;
    // The driver keeps a copy of each buffer's bytes.
    Core::ContentCharge m_vertexBufferCharge, m_indexBufferCharge;
};

static_assert(sizeof(Mesh::Vertex) == 32);
static_assert(sizeof(Mesh::Edge) == 16);
static_assert(sizeof(Mesh::TriangleEdges) == 24);
static_assert(sizeof(Mesh::EdgePlanes) == 48);
static_assert(sizeof(Mesh::Tangent) == 28);

CORE_CREATOR(Mesh);

} // namespace SG
