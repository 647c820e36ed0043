// The LightWave conversion of the mesh library: one mesh per layer of an object.
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/HeapBlock.h"
#include "core/Property.h"
#include "render/ShaderLibrary.h"
#include "scene/LWO2.h"
#include "scene/MeshLibrary.h"
#include "scene/MeshLibraryMaterials.h"
#include "scene/MeshResource.h"

namespace SG {

namespace {

// Hash of an unordered vertex pair, keyed once per process, so that no object
// can be crafted whose edges all land in one bucket.
struct PairHash {
    size_t operator()(uint64_t key) const {
        static const uint64_t seed = (uint64_t(std::random_device{}()) << 32) | std::random_device{}();
        uint64_t x = key ^ seed;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return size_t(x ^ (x >> 31));
    }
};

// What the mesh of a layer is refused as, past the content total.
constexpr const char* kMeshWhat = "mesh from a LightWave object";

// Room in list for one more element, its growth charged to the mesh first
// (old and new arrays are both held while the elements move): false past the
// content total.
template <class T> bool room(std::vector<T>& list, Mesh& mesh) {
    if (list.size() < list.capacity())
        return true;
    const int64_t old = Core::heapBlockBytes(list);
    const size_t target = std::max<size_t>(16, list.capacity() * 2);
    if (!mesh.charge(Core::heapBlockBytes(uint64_t(target) * sizeof(T)), kMeshWhat))
        return false;
    list.reserve(target);
    return mesh.charge(-old, kMeshWhat);
}

// Edges over the point vertices (seams do not cut them) of the layer's triangles
// and quads, numbered in that walk; an edge met again takes the latest triangle as
// its second. False when the content total cannot hold them.
bool buildLayerEdges(const LWO2::Layer& layer, Mesh& mesh) {
    std::vector<Mesh::Edge>& edges = mesh.getEdges();
    std::vector<Mesh::TriangleEdges>& triangles = mesh.getTriangleEdges();
    edges.clear();
    triangles.clear();
    size_t triangleCount = 0;
    for (const LWO2::Polygon& polygon : layer.polygons)
        triangleCount += polygon.corners.size() == 3 ? 1 : polygon.corners.size() == 4 ? 2 : 0;
    // The look-up of pairs lives while the edges are made: its buckets, and a
    // node of a key, a value, a link and a hash for each edge, charged to the
    // mesh until the mesh is charged what it holds.
    constexpr int64_t kNodeBytes = Core::heapBlockBytes(8 + sizeof(uint64_t) + sizeof(int32_t) + 8);
    if (!mesh.charge(Core::heapBlockBytes(triangleCount * sizeof(Mesh::TriangleEdges)) +
                         Core::heapBlockBytes(3 * triangleCount * sizeof(void*)),
                     kMeshWhat))
        return false;
    triangles.reserve(triangleCount);
    std::unordered_map<uint64_t, int32_t, PairHash> byPair;
    byPair.reserve(3 * triangleCount);
    bool held = true;
    const auto enter = [&](uint32_t p0, uint32_t p1, uint32_t p2) {
        const int32_t t = int32_t(triangles.size());
        const uint32_t corners[3] = {p0, p1, p2};
        Mesh::TriangleEdges record;
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = corners[k], b = corners[(k + 1) % 3];
            const uint64_t key = uint64_t(std::min(a, b)) << 32 | std::max(a, b);
            const auto found = byPair.find(key);
            if (found != byPair.end()) {
                edges[found->second].second = t;
                record.edges[k] = found->second;
                continue;
            }
            if (!room(edges, mesh) || !mesh.charge(kNodeBytes, kMeshWhat)) {
                held = false;
                return;
            }
            byPair.emplace(key, int32_t(edges.size()));
            record.edges[k] = int32_t(edges.size());
            edges.push_back({a, b, t, -1});
        }
        triangles.push_back(record);
    };
    for (const LWO2::Polygon& polygon : layer.polygons) {
        const auto& c = polygon.corners;
        if (c.size() == 3) {
            enter(c[0].point, c[1].point, c[2].point);
        } else if (c.size() == 4) {
            enter(c[0].point, c[1].point, c[2].point);
            enter(c[0].point, c[2].point, c[3].point);
        }
        if (!held)
            return false;
    }
    for (int32_t t = 0; t < int32_t(triangles.size()); ++t)
        for (int k = 0; k < 3; ++k) {
            const int32_t e = triangles[t].edges[k];
            if (e != -1)
                triangles[t].neighbours[k] = edges[e].first == t ? edges[e].second : edges[e].first;
        }
    return true;
}

// Texture coordinates differing by less than this are one.
constexpr float kWeldTolerance = 1.0f / 2048.0f;

// A float's bits as a key, with -0 taken as 0.
uint32_t keyBits(float v) {
    if (v == 0.0f)
        v = 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// The materials of the object's surfaces, found or made once per surface.
class Materials {
public:
    // A polygon without a surface takes the material named "". Null when the
    // content total cannot hold a new one.
    Rend::Shader* of(const LWO2::Surface* surface) {
        const auto cached = m_bySurface.find(surface);
        if (cached != m_bySurface.end())
            return cached->second;
        Rend::Shader* shader = m_materials.findOrMake(surface ? std::string_view(surface->name) : std::string_view());
        if (shader)
            m_bySurface.emplace(surface, shader);
        return shader;
    }
    bool addMadeToLibrary() { return m_materials.addMadeToLibrary(); }

private:
    MeshMaterials m_materials;
    std::unordered_map<const LWO2::Surface*, Rend::Shader*> m_bySurface;
};

} // namespace

Core::Ref<Mesh> MeshLibrary::loadLWO(const Core::Resource& resource) {
    if (!dynamic_cast<const MeshResource*>(&resource))
        return {};
    const auto object = LWO2::loadMemory(resource.getName(), resource.getData(), resource.getSize());
    if (!object)
        return {};
    const auto flagsProperty = resource.findAs<Core::IntegerProperty>("Flags");
    const uint16_t resourceFlags =
        uint16_t(flagsProperty ? flagsProperty->getValue() : MeshResource::kDefaultFlags);

    // Every mesh is charged as it is made, beside the object it is made from;
    // one that the content total cannot hold refuses the object as damage
    // does: no mesh and no material of it joins the libraries.
    Materials materials;
    std::vector<Core::Ref<Mesh>> meshes;
    size_t n = 0;
    for (const LWO2::Layer& layer : object->layers) {
        ++n;
        const LWO2::Points& points = layer.points;
        // Every polygon is a triangle by now (or less): only faces of three corners make one.
        size_t triangleCount = 0;
        for (const LWO2::Polygon& polygon : layer.polygons)
            triangleCount += polygon.type == LWO2::makeID("FACE") && polygon.corners.size() == 3;
        Core::Ref<Mesh> mesh(new Mesh);
        mesh->setName(n == 1 ? resource.getName() : resource.getName() + ":" + std::to_string(n));
        if (!mesh->chargeHeld(kMeshWhat) ||
            !mesh->charge(Core::heapBlockBytes(points.count() * sizeof(Mesh::Vertex)) +
                              Core::heapBlockBytes(triangleCount * sizeof(Mesh::Triangle)),
                          kMeshWhat))
            return {};
        mesh->reserve(uint32_t(points.count()), uint32_t(triangleCount));
        for (size_t i = 0; i < points.count(); ++i) {
            Mesh::Vertex vertex;
            vertex.position = points.positions[i];
            vertex.normal = points.normals[i];
            vertex.normal.normalize();
            mesh->addVertex(vertex);
        }
        if ((resourceFlags & Mesh::kEdges) && !buildLayerEdges(layer, *mesh))
            return {};

        uint16_t flags = resourceFlags | Mesh::kNormals;
        // Point and discontinuous values to the vertex made for them at a seam;
        // each entry is charged to the mesh until the mesh is charged what it holds.
        std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t> welds;
        constexpr int64_t kWeldBytes = Core::heapBlockBytes(32 + 4 * sizeof(uint32_t));
        std::vector<uint32_t> corners;
        for (const LWO2::Polygon& polygon : layer.polygons) {
            if (polygon.type != LWO2::makeID("FACE"))
                continue;
            corners.clear();
            for (const LWO2::Corner& corner : polygon.corners) {
                uint32_t vertex = corner.point;
                if (polygon.vertexMap) {
                    const float u = polygon.vertexMap->value(corner.mapPosition, 0);
                    const float v = polygon.vertexMap->value(corner.mapPosition, 1);
                    mesh->getVertex(corner.point).uv = {u, 1.0f - v};
                    if (const LWO2::DiscontinuousEntry* entry = corner.discontinuous) {
                        const float ud = entry->values[0], vd = entry->values[1];
                        if (!(std::fabs(u - ud) < kWeldTolerance &&
                              std::fabs((1.0f - v) - (1.0f - vd)) < kWeldTolerance)) {
                            const auto key = std::make_tuple(corner.point, keyBits(ud), keyBits(vd));
                            const auto weld = welds.find(key);
                            if (weld != welds.end()) {
                                vertex = weld->second;
                            } else {
                                if (!room(mesh->getVertices(), *mesh) || !mesh->charge(kWeldBytes, kMeshWhat))
                                    return {};
                                Mesh::Vertex split = mesh->getVertex(corner.point);
                                split.uv = {ud, 1.0f - vd};
                                vertex = mesh->addVertex(split);
                                welds.emplace(key, vertex);
                            }
                        }
                    }
                }
                corners.push_back(vertex);
            }
            if (polygon.vertexMap)
                flags |= Mesh::kTexCoords;

            Mesh::Triangle triangle;
            triangle.shader = materials.of(polygon.surface);
            if (!triangle.shader)
                return {};
            if (triangle.shader->isStateEnabled(Rend::StateType::Blend))
                flags |= Mesh::kBlended;
            triangle.plane.a = polygon.normal.x;
            triangle.plane.b = polygon.normal.y;
            triangle.plane.c = polygon.normal.z;
            triangle.plane.d = polygon.d;
            for (size_t k = 1; k + 1 < corners.size(); ++k) {
                triangle.indices[0] = corners[0];
                triangle.indices[1] = corners[k];
                triangle.indices[2] = corners[(k + 1) % corners.size()];
                mesh->getTriangles().push_back(triangle);
            }
        }
        welds.clear();

        mesh->setFlags(flags);
        // The batches' indices, and for each material its batch and its
        // look-up while they are made.
        const int64_t groupBytes =
            Core::heapBlockBytes(uint64_t(mesh->getTriangleCount()) * 3 * sizeof(uint32_t)) +
            int64_t(object->surfaces.size() + 1) *
                (2 * int64_t(sizeof(Rend::IndexBatch)) + Core::heapBlockBytes(32 + 2 * sizeof(void*)) + 64);
        if (!mesh->charge(groupBytes, kMeshWhat))
            return {};
        mesh->buildShaderGroups();
        mesh->computeBounds();
        if ((flags & Mesh::kEdgePlanes) &&
            !mesh->charge(Core::heapBlockBytes(uint64_t(mesh->getTriangleCount()) * sizeof(Mesh::EdgePlanes)),
                          kMeshWhat))
            return {};
        if (flags & Mesh::kEdgePlanes)
            mesh->computeEdgePlanes();
        // The tangents, and the sums they are made from.
        const uint64_t vertexCount = mesh->getVertexCount();
        if ((flags & Mesh::kTangents) &&
            !mesh->charge(Core::heapBlockBytes(vertexCount * sizeof(Mesh::Tangent)) +
                              2 * Core::heapBlockBytes(vertexCount * sizeof(Math::Vector3)),
                          kMeshWhat))
            return {};
        if (flags & Mesh::kTangents)
            mesh->computeTangents();
        // A buffered mesh leaves dynamic mode; its buffers are made at its first bind.
        if (mesh->hasFlags(Mesh::kBuffered))
            mesh->setFlags(uint16_t(mesh->getFlags() & ~Mesh::kDynamic));
        if (!mesh->chargeHeld(kMeshWhat) || !mesh->charge(placeBytes(mesh->getName()), kMeshWhat))
            return {};
        meshes.push_back(std::move(mesh));
    }
    if (!materials.addMadeToLibrary())
        return {};
    // Meshes just made cannot be in the list yet.
    for (const Core::Ref<Mesh>& mesh : meshes)
        Registry::add(mesh);
    return meshes.empty() ? Core::Ref<Mesh>() : meshes.front();
}

} // namespace SG
