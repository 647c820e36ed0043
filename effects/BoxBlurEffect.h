#pragma once

#include "core/Factory.h"
#include "core/Ref.h"
#include "effects/TextureEffect.h"
#include "render/Texture.h"

namespace EFX {

// Blurs "Source" into the internal texture "Destination" with the texture
// combiners of two units, no GPU program: each pass averages two samples whose
// offset doubles from one horizontal-and-vertical pair to the next, up to the
// largest power of two in "Radius" (floorPowerOfTwo). Every pass is drawn at the
// destination's size at the viewport's lower-left corner and copied back; only
// the first reads the source. Draw mode and blending are left alone.
class BoxBlurEffect : public TexturePassEffect {
public:
    BoxBlurEffect();
    ~BoxBlurEffect() override;

    void initialize() override;
    // Keeps both textures.
    void deinitialize() override;
    void onDraw(Rend::Renderer* renderer, float t) override;

    // The texture on units 0 and 1, combined as the mean of the primary colour
    // times unit 0's sample and unit 1's sample. The environment stays so.
    static void bind(const Core::Ref<Rend::Texture>& texture);
    static void unbind(const Core::Ref<Rend::Texture>& texture);
};

CORE_CREATOR(BoxBlurEffect);

} // namespace EFX
