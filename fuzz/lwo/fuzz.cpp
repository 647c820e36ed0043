// Reads arbitrary bytes as a LightWave object and checks what a reader of the
// layers relies on: every corner and map position in range, only triangles left.
#include <cstddef>
#include <cstdint>

#include "scene/LWO2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto object = LWO2::loadMemory("fuzz.lwo", data, size);
    if (!object)
        return 0;
    for (const LWO2::Layer& layer : object->layers) {
        const size_t points = layer.points.count();
        if (layer.points.normals.size() != points)
            __builtin_trap();
        for (const LWO2::Polygon& polygon : layer.polygons) {
            if (polygon.corners.size() > 3)
                __builtin_trap(); // fanned out into triangles
            for (const LWO2::Corner& corner : polygon.corners) {
                if (corner.point >= points)
                    __builtin_trap();
                if (polygon.vertexMap) {
                    const LWO2::VertexMap& map = *polygon.vertexMap;
                    if (map.dimension < 2 || corner.mapPosition >= map.count())
                        __builtin_trap();
                    (void)map.value(corner.mapPosition, 1);
                }
            }
        }
        for (const LWO2::VertexMap& map : layer.vertexMaps) {
            if (map.values.size() != map.count() * map.dimension)
                __builtin_trap();
        }
    }
    return 0;
}
