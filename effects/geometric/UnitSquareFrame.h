#pragma once

#include <GL/glew.h>

#include <functional>

#include "core/Ref.h"
#include "render/Texture.h"

namespace Rend {
class Renderer;
}

namespace EFX {

class Effect;
class Node;

// What the constructors of the geometric effects change on "DrawMode": setting
// it rebuilds the effect (flag C off).
void rebuildOnDrawMode(Effect& effect);

// How one grid effect fills in the shared unit-square frame.
struct UnitSquareFrame {
    enum Culling {
        kKeepCulling,            // face culling stays as it was
        kNoCulling,              // off with lighting and the depth test
        kNoCullingAfterDepthMask // off right after depth writes are
    };
    GLint wrap = GL_REPEAT;
    Culling culling = kKeepCulling;
    // false: one pass whatever the draw mode; true: the draw mode's passes.
    bool drawModePasses = true;
    // Line settings: after the draw mode begins, after the passes (before the
    // draw mode ends), and after the texture is unbound.
    std::function<void()> afterBegin, afterPasses, afterUnbind;
    // Source and method names for an OpenGL error check after each of the
    // frame's own calls; none when checkedBy is null.
    const char* checkedIn = "";
    const char* checkedBy = nullptr;
};

// The drawing frame of the grid effects: the unit square over the whole
// viewport, x from 0 at the left to 1 at the right and y from 0 at the top to 1
// at the bottom; lighting, depth test and depth writes off; the texture on unit
// 0 (wrapping as asked, modulated by the colour, no generated coordinates);
// draw run once per pass of the node's draw mode. Everything is put back
// afterwards (depth writes on). Nothing happens without a renderer.
void drawInUnitSquare(Rend::Renderer* renderer, const Node& node, const Core::Ref<Rend::Texture>& texture,
                      const UnitSquareFrame& frame, const std::function<void()>& draw);

} // namespace EFX
