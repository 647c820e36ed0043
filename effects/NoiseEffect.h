#pragma once

#include "core/Factory.h"
#include "core/Ref.h"
#include "effects/Effect.h"
#include "math/Vector.h"
#include "render/Texture.h"

namespace EFX {

// The texture named by "Noise" tiled over the whole layer screen at one texel
// per viewport pixel, scrolled by "Offset" texels (positive x moves it left),
// tinted by "Color" and blended through its draw mode. Nothing is drawn without
// a texture of that name or without a renderer.
//
// Afterwards the enable flags are those found, depth writes are on, unit 0's
// environment is GL_MODULATE and the texture wraps with GL_REPEAT.
class NoiseEffect : public Effect {
public:
    NoiseEffect();

    // Looks up "Noise" (at time 0) in the texture library, takes the texel size
    // from the texture found (kept when none is found) and copies "DrawMode".
    void initialize() override;
    void deinitialize() override;
    void onDraw(Rend::Renderer* renderer, float t) override;

    const Core::Ref<Rend::Texture>& getNoise() const { return m_noise; }
    // 1 / the texture's pixel size; (1, 1) until a texture is found.
    const Math::Vector2& getTexelSize() const { return m_texelSize; }

private:
    Math::Vector2 m_texelSize = Math::Vector2(1, 1);
    Core::Ref<Rend::Texture> m_noise;
};

CORE_CREATOR(NoiseEffect);

} // namespace EFX
