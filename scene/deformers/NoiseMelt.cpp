/*
 * Two deformers that move mesh vertices in place, working on whatever positions the mesh holds
 * when they are applied. One adds a noise value to chosen components, the other pushes vertices
 * outward and then along a flow axis until a limit stops them. Their parameters are evaluated once
 * per update, before the vertex loop, and the loops write positions but not normals.
 */
#include "scene/deformers/NoiseMelt.h"

#include <algorithm>
#include <cmath>

#include "math/Perlin.h"

namespace SG {

PerlinController::PerlinController() {
    setName("Perlin");
    addInteger("Axis", "axis", 1);
    addInteger("Displace", "displace", 1);
    addInteger("Type", "type", 0);
    addFloat("Frequency", "frequency", 1.0f);
    addVector3("Offset", "position");
    addVector3("Scale", "scale", Math::Vector3(1, 1, 1));
}

void PerlinController::apply(float t) {
    Mesh* mesh = deformedMesh();
    if (!mesh)
        return;
    const int axis = Math::clamp(evaluateInteger("Axis", t), 0, 2);
    const int displace = evaluateInteger("Displace", t);
    const int type = Math::clamp(evaluateInteger("Type", t), 0, 3);
    const float frequency = evaluateFloat("Frequency", t);
    const Math::Vector3 offset = evaluateVector3("Offset", t);
    const Math::Vector3 scale = evaluateVector3("Scale", t);

    // The loop reads normals for these bits, so they are brought up to date before any vertex
    // moves.
    if (displace & (8 | 16 | 32))
        mesh->computeNormals();
    const Math::Perlin& perlin = Math::Perlin::instance();
    for (Mesh::Vertex& vertex : mesh->getVertices()) {
        // The offset is taken out for the noise lookup and added back at the end, so it shifts the
        // noise pattern and not the mesh.
        Math::Vector3 d = vertex.position - offset;
        float n;
        switch (type) {
        case 0:
            n = perlin.noise1(d[axis]);
            break;
        case 1:
            n = axis == 0   ? perlin.noise2(d.x, d.y)
                : axis == 1 ? perlin.noise2(d.y, d.z)
                            : perlin.noise2(d.z, d.y);
            break;
        case 2:
            n = perlin.noise3(d.x, d.y, d.z);
            break;
        default:
            n = perlin.turbulence(d.x, d.y, d.z, frequency);
            break;
        }
        // Per component: along the world axis (bits 1, 2, 4), else along the
        // normal (bits 8, 16, 32).
        for (int i = 0; i < 3; ++i) {
            // The world bit wins when both are set for a component. A value of 17 moves x by the
            // noise itself and y by the noise times the normal's y; z stays.
            if (displace & (1 << i))
                d[i] += scale[i] * n;
            else if (displace & (8 << i))
                d[i] += vertex.normal[i] * scale[i] * n;
        }
        vertex.position = offset + d;
    }
}

MeltController::MeltController() {
    setName("Melt");
    addInteger("Axis", "axis", 1);
    addInteger("Neg Axis", "neg axis", 0);
    addFloat("Vis Value", "vis value", 0.0f);
    addFloat("Bulge", "bulge", 0.0f);
    addFloat("YBR", "ybr", 0.0f);
    addFloat("ZBR", "zbr", 0.0f);
    addVector3("Center", "position");
    addVector3("Size", "scale", Math::Vector3(1, 1, 1));
}

void MeltController::apply(float t) {
    Mesh* mesh = deformedMesh();
    if (!mesh)
        return;
    // The flow component and the two spread ones per axis.
    static const int kComponents[3][3] = {{2, 0, 1}, {1, 0, 2}, {0, 2, 1}};
    // Axis 0 flows along z, 1 along y and 2 along x.
    const int* components = kComponents[Math::clamp(evaluateInteger("Axis", t), 0, 2)];
    const int v = components[0], u = components[1], w = components[2];
    const bool negative = evaluateInteger("Neg Axis", t) > 0;
    // Kept above zero because it divides below.
    const float viscosity = std::max(evaluateFloat("Vis Value", t), 0.000001f);
    const float bulge = evaluateFloat("Bulge", t);
    const float spread = evaluateFloat("YBR", t);
    const float level = evaluateFloat("ZBR", t);
    const Math::Vector3 center = evaluateVector3("Center", t);
    const Math::Vector3 size = evaluateVector3("Size", t);

    const float sizeMax = std::max({size.x, size.y, size.z});
    const Math::Vector3 lo = center - size, hi = center + size;
    const float cornerU = hi[u] - center[u], cornerW = hi[w] - center[w];
    // Distance from the flow axis to the box's edge: half sizes of 3 and 4 give 5.
    const float corner = std::sqrt(cornerU * cornerU + cornerW * cornerW);

    // A vertex at the centre (or at the model's origin) keeps its place: no
    // stand-in offset makes it jump.
    for (Mesh::Vertex& vertex : mesh->getVertices()) {
        const Math::Vector3 p = vertex.position;
        const Math::Vector3 d = p - center;
        Math::Vector3 q = p;
        const float l = d.length();
        // Dividing by the distance makes the push depend on direction alone: with a largest size
        // of 2, a vertex 4 units out along u has g = 0.5 and moves by 2 x bulge x spread. The push
        // applies to vertices outside the box as well.
        const float g = l > 0.000001f ? sizeMax / l : 0.0f;
        q[u] = center[u] + d[u] + d[u] * std::fabs(g) * bulge * spread;
        q[w] = center[w] + d[w] + d[w] * std::fabs(g) * bulge * spread;
        if (!(p[v] < lo[v] + level)) {
            const float du = q[u] - center[u], dw = q[w] - center[w];
            const float r = std::sqrt(du * du + dw * dw);
            // With a corner of 4 and r = 2, a viscosity of 1 gives 4, the same as at the corner,
            // and a viscosity of 2 gives 3, so inner vertices fall behind.
            const float r2 = r + std::max(corner - r, 0.0f) / viscosity;
            if (negative) {
                q[v] = q[v] - r2 * bulge;
                if (q[v] <= lo[v])
                    q[v] = lo[v];
                // The two tests together stop at the higher of lo and lo + level: with lo = -1 and
                // level = 0.5, a vertex at -3 goes to -1 and then to -0.5.
                if (q[v] <= lo[v] + level)
                    q[v] = lo[v] + level;
            } else {
                q[v] = q[v] + r2 * bulge;
                if (q[v] >= hi[v])
                    q[v] = hi[v];
                // Here the lower of hi and hi + level is the limit. A vertex that started beyond
                // it is pulled back to it, even with no bulge.
                if (q[v] >= hi[v] + level)
                    q[v] = hi[v] + level;
            }
        }
        vertex.position = q;
    }
}

} // namespace SG
