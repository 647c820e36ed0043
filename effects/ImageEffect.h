#pragma once

#include "core/Factory.h"
#include "core/Ref.h"
#include "effects/Effect.h"
#include "render/Texture.h"

namespace EFX {

// One picture on the layer screen: a "Width" x "Height" rectangle centred on
// "Position", turned by "Angle" degrees (clockwise) and scaled by "Scale" about
// "Position" + "PivotPoint", filled with the texture named by "Texture" tinted
// by "Color" (or with plain "Color" when no texture has that name), and blended
// through its draw mode. Nothing is drawn while the colour's alpha is not above
// 0, or without a renderer.
//
// Afterwards lighting is off, depth test, depth writes and culling are on,
// whatever they were before.
class ImageEffect : public Effect {
public:
    ImageEffect();

    // Looks up "Texture" (at time 0) in the texture library and copies
    // "DrawMode".
    void initialize() override;
    void deinitialize() override;
    void onDraw(Rend::Renderer* renderer, float t) override;

    const Core::Ref<Rend::Texture>& getTexture() const { return m_texture; }

private:
    Core::Ref<Rend::Texture> m_texture;
};

CORE_CREATOR(ImageEffect);

} // namespace EFX
