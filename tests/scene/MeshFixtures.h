#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "render/Shader.h"
#include "scene/Mesh.h"

namespace MeshFixtures {

inline SG::Mesh::Vertex vertex(float x, float y, float z, float u = 0, float v = 0) {
    SG::Mesh::Vertex result;
    result.position = {x, y, z};
    result.uv = {u, v};
    return result;
}

inline SG::Mesh::Triangle triangle(uint32_t a, uint32_t b, uint32_t c,
                                   const Core::Ref<Rend::Shader>& shader = Core::Ref<Rend::Shader>()) {
    SG::Mesh::Triangle result;
    result.indices[0] = a;
    result.indices[1] = b;
    result.indices[2] = c;
    result.shader = shader;
    return result;
}

// A square of half size half about the origin in the xy plane: two triangles
// without a material, normals and shader groups built.
inline Core::Ref<SG::Mesh> square(float half) {
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    mesh->addVertex(vertex(-half, -half, 0));
    mesh->addVertex(vertex(half, -half, 0));
    mesh->addVertex(vertex(half, half, 0));
    mesh->addVertex(vertex(-half, half, 0));
    mesh->addTriangle(triangle(0, 1, 2));
    mesh->addTriangle(triangle(0, 2, 3));
    mesh->computeNormals();
    mesh->buildShaderGroups();
    return mesh;
}

// A ball of radius about the origin, slices around by stacks from pole to
// pole (each pole a fan): 2 slices (stacks - 1) triangles with the shader,
// normals and shader groups built.
inline Core::Ref<SG::Mesh> ball(uint32_t slices, uint32_t stacks, float radius,
                                const Core::Ref<Rend::Shader>& shader = Core::Ref<Rend::Shader>()) {
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    const double pi = 3.14159265358979323846;
    const uint32_t top = mesh->addVertex(vertex(0, 0, radius));
    for (uint32_t s = 1; s < stacks; ++s)
        for (uint32_t i = 0; i < slices; ++i) {
            const double polar = pi * s / stacks, around = 2 * pi * i / slices;
            mesh->addVertex(vertex(float(radius * std::sin(polar) * std::cos(around)),
                                   float(radius * std::sin(polar) * std::sin(around)),
                                   float(radius * std::cos(polar))));
        }
    const uint32_t bottom = mesh->addVertex(vertex(0, 0, -radius));
    auto at = [&](uint32_t s, uint32_t i) { return 1 + (s - 1) * slices + i % slices; };
    for (uint32_t i = 0; i < slices; ++i) {
        mesh->addTriangle(triangle(top, at(1, i), at(1, i + 1), shader));
        for (uint32_t s = 1; s + 1 < stacks; ++s) {
            mesh->addTriangle(triangle(at(s, i), at(s + 1, i), at(s + 1, i + 1), shader));
            mesh->addTriangle(triangle(at(s, i), at(s + 1, i + 1), at(s, i + 1), shader));
        }
        mesh->addTriangle(triangle(bottom, at(stacks - 1, i + 1), at(stacks - 1, i), shader));
    }
    mesh->computeNormals();
    mesh->buildShaderGroups();
    return mesh;
}

// A grid of cells by cells squares from (-1, -1) to (1, 1) in the xy plane,
// two triangles each without a material, shader groups built.
inline Core::Ref<SG::Mesh> grid(uint32_t cells) {
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    for (uint32_t y = 0; y <= cells; ++y)
        for (uint32_t x = 0; x <= cells; ++x)
            mesh->addVertex(vertex(2.f * x / cells - 1, 2.f * y / cells - 1, 0));
    for (uint32_t y = 0; y < cells; ++y)
        for (uint32_t x = 0; x < cells; ++x) {
            const uint32_t a = y * (cells + 1) + x, b = a + 1, c = a + cells + 1, d = c + 1;
            mesh->addTriangle(triangle(a, b, d));
            mesh->addTriangle(triangle(a, d, c));
        }
    mesh->buildShaderGroups();
    return mesh;
}

// The cube from (-1, -1, -1) to (1, 1, 1): 8 corners (bit 0 of the index is x, bit
// 1 y, bit 2 z), 12 triangles wound counter-clockwise seen from outside, two per
// face; the faces alternate between the two materials.
inline void fillCube(SG::Mesh& mesh, const Core::Ref<Rend::Shader>& a, const Core::Ref<Rend::Shader>& b) {
    for (uint32_t i = 0; i < 8; ++i)
        mesh.addVertex(vertex(i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f));
    const uint32_t faces[6][4] = {
        {0, 2, 3, 1}, // -z
        {4, 5, 7, 6}, // +z
        {0, 1, 5, 4}, // -y
        {2, 6, 7, 3}, // +y
        {0, 4, 6, 2}, // -x
        {1, 3, 7, 5}, // +x
    };
    for (int f = 0; f < 6; ++f) {
        const uint32_t* q = faces[f];
        const Core::Ref<Rend::Shader>& shader = f % 2 ? b : a;
        mesh.addTriangle(triangle(q[0], q[1], q[2], shader));
        mesh.addTriangle(triangle(q[0], q[2], q[3], shader));
    }
}

} // namespace MeshFixtures
