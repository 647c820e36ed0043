#pragma once

#include "core/Ref.h"
#include "math/Vector.h"

namespace Rend {
class Renderer;
class Texture;
} // namespace Rend

namespace EFX {

// The screen that image, text, noise and dissolve layers draw in: 640 x 480
// units over the whole viewport, origin at the top-left corner, y down.
inline constexpr float kLayerScreenWidth = 640.0f;
inline constexpr float kLayerScreenHeight = 480.0f;

// Pushes the projection (the layer screen) and the modelview (identity)
// matrices; pop puts back the projection, then the modelview, and leaves the
// matrix mode at modelview.
void pushLayerScreen();
void popLayerScreen();

// The placement of image and text layers, onto the modelview matrix: a point p
// of the layer lands at position + pivot + R(angle) S(scale) (p - pivot), with
// angle in degrees, clockwise on the screen.
void placeLayer(const Math::Vector2& position, const Math::Vector2& pivot, float angle,
                const Math::Vector2& scale);

// Binds a texture that tiles a layer to unit 0: repeating on its own target,
// modulated by the current colour, without generated coordinates.
void bindLayerTexture(Rend::Renderer& renderer, const Core::Ref<Rend::Texture>& texture);
// The same with another wrap mode in s and t (an OpenGL wrap enumerant).
void bindLayerTexture(Rend::Renderer& renderer, const Core::Ref<Rend::Texture>& texture, int wrap);

// Flat drawing over the picture: pushes the enable attributes, then lighting,
// depth test and culling off and depth writes off. end turns depth writes on
// and pops the attributes.
void beginFlatDrawing();
void endFlatDrawing();

} // namespace EFX
