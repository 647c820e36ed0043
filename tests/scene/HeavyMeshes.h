#pragma once

// Mesh records that make the program hold far more than they store: LightWave
// objects of wide fans or of polygons without corners, and mesh files whose
// triangles each name a material of their own.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "scene/MeshResource.h"
#include "tests/scene/LWOBuilder.h"
#include "tests/support/Bytes.h"

namespace HeavyMeshes {

// One layer of corners points on a circle and faces polygons each of all of
// them: every polygon becomes a fan of corners - 2 triangles.
inline std::string fanObject(uint32_t faces, uint32_t corners) {
    using namespace TestLWO;
    std::vector<Point> points;
    for (uint32_t i = 0; i < corners; ++i)
        points.push_back({float(i % 7), float(i % 5), float(i)});
    Bytes polygons;
    polygons.id("FACE");
    for (uint32_t f = 0; f < faces; ++f) {
        polygons.u2(uint16_t(corners));
        for (uint32_t i = 0; i < corners; ++i)
            polygons.vx((i + f) % corners);
    }
    return form(layr(0, "fans") + pnts(points) + chunk("POLS", polygons));
}

// One layer of one point and count polygons of no corners: two bytes each.
inline std::string emptyPolygonObject(uint32_t count) {
    using namespace TestLWO;
    Bytes polygons;
    polygons.id("FACE");
    for (uint32_t i = 0; i < count; ++i)
        polygons.u2(0);
    return form(layr(0, "empty") + pnts({{0, 0, 0}}) + chunk("POLS", polygons));
}

// A mesh file of triangles over three vertices in one group; with
// namePerTriangle every triangle names a material of its own ("m0", "m1", ...)
// and the group names the first, else all name "m".
inline std::string meshFile(uint32_t triangles, bool namePerTriangle) {
    TestSupport::Bytes b;
    b.raw("MESH version 1.0", 16);
    b.u32(3);
    for (int v = 0; v < 3; ++v)
        b.f32(float(v)).f32(float(v % 2)).f32(0).f32(0).f32(0).f32(1).f32(0).f32(0);
    b.u32(triangles);
    for (uint32_t t = 0; t < triangles; ++t)
        b.u32(0).u32(1).u32(2).f32x4(0, 0, 1, 0).text(namePerTriangle ? "m" + std::to_string(t) : "m");
    b.u32(1).text(namePerTriangle ? "m0" : "m").u32(triangles * 3);
    for (uint32_t t = 0; t < triangles; ++t)
        b.u32(0).u32(1).u32(2);
    return b;
}

inline Core::Ref<SG::MeshResource> meshResource(const std::string& name, const std::string& bytes) {
    Core::Ref<SG::MeshResource> resource(new SG::MeshResource);
    resource->setName(name);
    resource->setData(bytes);
    return resource;
}

} // namespace HeavyMeshes
