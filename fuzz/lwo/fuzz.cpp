// Reads arbitrary bytes as a LightWave object and checks what the conversion
// relies on (every corner and map position in range, only triangles left), then
// converts it into meshes with edges, edge planes and tangents and checks those.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/Property.h"
#include "fuzz/support/HeldCheck.h"
#include "render/ShaderLibrary.h"
#include "scene/LWO2.h"
#include "scene/MeshLibrary.h"
#include "scene/MeshResource.h"

namespace {

// Takes the layer's point count as the bound for everything else: one normal per point, and each
// corner's point below it.
void checkObject(const LWO2::Object& object) {
    for (const LWO2::Layer& layer : object.layers) {
        const size_t points = layer.points.count();
        if (layer.points.normals.size() != points)
            __builtin_trap();
        for (const LWO2::Polygon& polygon : layer.polygons) {
            // Polygons of one or two corners pass; four or more trap.
            if (polygon.corners.size() > 3)
                __builtin_trap(); // fanned out into triangles
            for (const LWO2::Corner& corner : polygon.corners) {
                if (corner.point >= points)
                    __builtin_trap();
                // A corner's map position counts only when its polygon has a map, so it is left
                // unchecked otherwise. Such a map needs at least two values per entry.
                if (polygon.vertexMap) {
                    const LWO2::VertexMap& map = *polygon.vertexMap;
                    if (map.dimension < 2 || corner.mapPosition >= map.count())
                        __builtin_trap();
                }
            }
        }
        // Covers the maps no polygon uses too. A map of 5 entries with dimension 2 must hold
        // exactly 10 values.
        for (const LWO2::VertexMap& map : layer.vertexMaps)
            if (map.values.size() != map.count() * map.dimension)
                __builtin_trap();
    }
}

void checkMesh(const SG::Mesh& mesh) {
    for (const SG::Mesh::Triangle& t : mesh.getTriangles())
        for (uint32_t i : t.indices)
            if (i >= mesh.getVertexCount() || !t.shader)
                __builtin_trap();
    // Edge indices are signed, so a negative one traps before the cast to size_t. A mesh without
    // triangle edges passes.
    const auto& edges = mesh.getEdges();
    for (const SG::Mesh::TriangleEdges& t : mesh.getTriangleEdges())
        for (int k = 0; k < 3; ++k)
            if (t.edges[k] < 0 || size_t(t.edges[k]) >= edges.size())
                __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Parsed here on its own, then again from the same bytes by loadLWO; both must agree on
    // whether there is an object.
    const auto object = LWO2::loadMemory("fuzz.lwo", data, size);
    if (object)
        checkObject(*object);

    Core::Ref<SG::MeshResource> resource(new SG::MeshResource);
    resource->setName("fuzz.lwo");
    resource->setData(std::string_view(reinterpret_cast<const char*>(data), size));
    // Set before the load, since the resource is all that loadLWO is given.
    resource->findAs<Core::IntegerProperty>("Flags")->setValue(SG::Mesh::kEdges | SG::Mesh::kEdgePlanes |
                                                               SG::Mesh::kTangents | SG::Mesh::kBuffered);
    SG::MeshLibrary& library = SG::MeshLibrary::instance();
    Core::Ref<SG::Mesh> first;
    FuzzSupport::checkHeld("LightWave object", [&] { first = library.loadLWO(*resource); });
    if (bool(first) != bool(object))
        __builtin_trap();
    // Walks the whole library, so meshes besides the first are checked too.
    for (const auto& mesh : SG::MeshLibrary::instance().getMeshes())
        checkMesh(*mesh);
    // Both libraries outlast this call, so they are emptied for the next input.
    SG::MeshLibrary::destroy();
    Rend::ShaderLibrary::destroy();
    return 0;
}
