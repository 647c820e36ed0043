#pragma once

#include "core/Factory.h"
#include "effects/FullScreenPass.h"

namespace EFX {

// "Texture" through the program named by "Filter", stretched over a rectangle of
// "Rect. Width" x "Rect. Height" centred on "Position". "Width" and "Height" only
// give the program its "TexelSize"; either one 0 draws nothing. The texture is
// left comparing nothing, so depth textures read as plain values.
class FilterEffect : public PostEffect {
public:
    FilterEffect();
    void onDraw(Rend::Renderer* renderer, float t) override;

protected:
    std::optional<std::string> programToFind() override;
};

// "Base" and "Decal" (samplers "Texture0" and "Texture1") through the program
// named by "Blender", over the whole screen, with its OpenGL calls checked.
class BlendEffect : public PostEffect {
public:
    BlendEffect();
    // Drops the program and both textures.
    void deinitialize() override;
    void onDraw(Rend::Renderer* renderer, float t) override;

protected:
    std::optional<std::string> programToFind() override;
};

CORE_CREATOR(FilterEffect);
CORE_CREATOR(BlendEffect);

} // namespace EFX
