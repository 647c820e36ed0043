#pragma once

#include "core/Factory.h"
#include "effects/FullScreenPass.h"

namespace EFX {

// "Texture" through "tonemapping.glsl" (sampler "Texture0"), tinted by "Color".
class TonemappingEffect : public PostEffect {
public:
    TonemappingEffect();
    void onDraw(Rend::Renderer* renderer, float t) override;
};

// "Texture" through "pixelate.glsl" with the block size "PixelateSize", unclamped;
// its OpenGL calls are checked.
class PixelateEffect : public PostEffect {
public:
    PixelateEffect();
    void onDraw(Rend::Renderer* renderer, float t) override;
};

// "Texture" through "posterize.glsl" with the level count "PosterizeLevel".
class PosterizeEffect : public PostEffect {
public:
    PosterizeEffect();
    void onDraw(Rend::Renderer* renderer, float t) override;
};

// "Texture" displaced through "displacement.glsl" by the "Displacement Map", in a
// drawing space of "Width" x "Height" that only sets the texel size handed on.
// The texture is left wrapping with GL_REPEAT.
class DisplacementEffect : public PostEffect {
public:
    DisplacementEffect();
    void onDraw(Rend::Renderer* renderer, float t) override;
};

CORE_CREATOR(TonemappingEffect);
CORE_CREATOR(PixelateEffect);
CORE_CREATOR(PosterizeEffect);
CORE_CREATOR(DisplacementEffect);

} // namespace EFX
