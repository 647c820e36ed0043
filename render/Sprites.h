#pragma once

#include "math/Vector.h"

namespace Rend {

// One record of the renderer's particle vertex buffer, interleaved as the particle
// draws point their arrays into it.
struct ParticleVertex {
    Math::Vector3 position;
    Math::Vector3 normal;
    Math::Vector2 texCoord;  // unit 0
    Math::Vector4 texCoord1; // unit 1: the sprite's centre and size
    Math::Vector4 color;     // RGBA
};
static_assert(sizeof(ParticleVertex) == 64);

// The eye-space axes in the drawn node's space: the first three rows of a
// modelview matrix given in OpenGL's column order. They are neither normalised
// nor made orthogonal, so a scaled modelview scales what is built from them.
struct ViewAxes {
    Math::Vector3 right, up, normal;
    static ViewAxes fromModelView(const float m[16]);
};

// The four corners of a camera-facing square around centre with half side h:
// centre + (R + U) h, centre + (-R + U) h, centre + (-R - U) h, centre + (R - U) h.
void squareCorners(Math::Vector3 corners[4], const Math::Vector3& centre, const ViewAxes& axes, float h);

// Writes the square of squareCorners, with texture coordinates (1, 0), (0, 0), (0, 1), (1, 1); each gets the view
// normal, the given unit 1 coordinate and colour. Returns the record after them.
ParticleVertex* writeSquare(ParticleVertex* out, const Math::Vector3& centre, const ViewAxes& axes, float h,
                            const Math::Vector4& texCoord1, const Math::Vector4& color);

// A billboard's rectangle at the node's origin: alignments 0 to 2 face the camera,
// 3 to 5 turn about the node's y axis only, any other collapses to a point with a
// zero normal. corners get R + U, -R + U, -R - U, R - U for R = right x half
// width and U = up (or (0, 1, 0)) x half height.
void billboardQuad(const float modelView[16], int alignment, const Math::Vector2& size,
                   Math::Vector3 corners[4], Math::Vector3& normal);

// Texture coordinates of the four corners, in corner order.
inline constexpr float kQuadTexCoords[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};

} // namespace Rend
