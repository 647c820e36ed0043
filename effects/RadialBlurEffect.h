#pragma once

#include "core/Factory.h"
#include "core/Ref.h"
#include "effects/TextureEffect.h"
#include "render/Texture.h"

namespace EFX {

// Blurs "Source" outwards into the internal texture "Destination" without a GPU
// program: a stack of layers, the k-th (k = 1, 2, 4 ... up to floorPowerOfTwo
// of "Radius") enlarged by k pixels on each side, placed by "Center" and
// "Origin", and blended half transparent over the copy of the layers before it.
// Only the first layer reads the source. No OpenGL error is queried.
class RadialBlurEffect : public TexturePassEffect {
public:
    RadialBlurEffect();
    ~RadialBlurEffect() override;

    void initialize() override;
    // Keeps both textures.
    void deinitialize() override;
    void onDraw(Rend::Renderer* renderer, float t) override;

protected:
    // Declares the variables, with "Twist" after "Radius" when twisted.
    explicit RadialBlurEffect(bool twisted);
    // The layers; the spiral turns each about its centre and drifts the other way.
    void drawLayers(float t, bool twisted);
};

// The radial blur with each layer turned about its centre by "Twist" degrees
// times k / P, and the centres drifting from "Center" away from "Origin".
class SpiralBlurEffect : public RadialBlurEffect {
public:
    SpiralBlurEffect();
    void onDraw(Rend::Renderer* renderer, float t) override;
};

CORE_CREATOR(RadialBlurEffect);
CORE_CREATOR(SpiralBlurEffect);

} // namespace EFX
