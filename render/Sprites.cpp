/*
 * Builds camera-facing quads from the axes held in a modelview matrix. Both squareCorners, which
 * writeSquare uses to fill vertices, and billboardQuad give corners in the order right-up,
 * left-up, left-down, right-down.
 */
#include "render/Sprites.h"

namespace Rend {

// The matrix is column-major, so elements 0, 4 and 8 form its first row. The rows are not
// normalised: a modelview that scales by 2 gives axes of length 2.
ViewAxes ViewAxes::fromModelView(const float m[16]) {
    return {{m[0], m[4], m[8]}, {m[1], m[5], m[9]}, {m[2], m[6], m[10]}};
}

// h is half the side: with unit axes, h = 2 makes a square 4 wide.
void squareCorners(Math::Vector3 corners[4], const Math::Vector3& centre, const ViewAxes& axes, float h) {
    const Math::Vector3& r = axes.right;
    const Math::Vector3& u = axes.up;
    const Math::Vector3 offsets[4] = {(r + u) * h, (u - r) * h, (r + u) * -h, (r - u) * h};
    for (int k = 0; k < 4; ++k)
        corners[k] = centre + offsets[k];
}

// Needs room for four vertices and returns the position after them, ready for the next square.
ParticleVertex* writeSquare(ParticleVertex* out, const Math::Vector3& centre, const ViewAxes& axes, float h,
                            const Math::Vector4& texCoord1, const Math::Vector4& color) {
    Math::Vector3 corners[4];
    squareCorners(corners, centre, axes, h);
    for (int k = 0; k < 4; ++k, ++out) {
        out->position = corners[k];
        out->normal = axes.normal;
        out->texCoord = {kQuadTexCoords[k][0], kQuadTexCoords[k][1]};
        out->texCoord1 = texCoord1;
        out->color = color;
    }
    return out;
}

void billboardQuad(const float modelView[16], int alignment, const Math::Vector2& size,
                   Math::Vector3 corners[4], Math::Vector3& normal) {
    const ViewAxes axes = ViewAxes::fromModelView(modelView);
    Math::Vector3 r, u;
    normal = Math::Vector3();
    if (alignment >= 0 && alignment <= 5) {
        r = axes.right * size.x;
        // Alignments 0 to 2 follow the view's up axis, 3 to 5 keep the model's y axis upright.
        u = (alignment <= 2 ? axes.up : Math::Vector3(0, 1, 0)) * size.y;
        normal = axes.normal;
    }
    corners[0] = r + u;
    corners[1] = u - r;
    corners[2] = -r - u;
    corners[3] = r - u;
}

} // namespace Rend
