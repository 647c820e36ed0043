#pragma once

#include "core/Factory.h"
#include "core/Ref.h"
#include "effects/Effect.h"
#include "render/Texture.h"

namespace EFX {

// A dissolve transition: the texture named by "Texture" over the whole layer
// screen, only where the alpha of the texture named by "Pattern" is at most
// "Dissolve", so raising the threshold from 0 to 1 uncovers it in the order of
// the pattern's alpha values. Built with the combiners of texture units 0 and 1
// and the alpha test; it has no draw mode and leaves blending as it finds it.
// Nothing is drawn while either texture is missing, or without a renderer.
//
// Afterwards the enable flags are those found and depth writes are on; both
// units keep their combiner settings and the alpha function stays GL_LEQUAL
// with the last threshold.
class DissolveEffect : public Effect {
public:
    DissolveEffect();

    // Looks up "Pattern", then "Texture" (at time 0) in the texture library.
    void initialize() override;
    void deinitialize() override;
    void onDraw(Rend::Renderer* renderer, float t) override;

    const Core::Ref<Rend::Texture>& getTexture() const { return m_texture; }
    const Core::Ref<Rend::Texture>& getPattern() const { return m_pattern; }

private:
    Core::Ref<Rend::Texture> m_texture;
    Core::Ref<Rend::Texture> m_pattern;
};

CORE_CREATOR(DissolveEffect);

} // namespace EFX
