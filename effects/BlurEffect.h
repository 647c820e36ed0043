#pragma once

#include "core/Factory.h"
#include "core/Ref.h"
#include "effects/TextureEffect.h"
#include "render/GLSLProgram.h"
#include "render/Texture.h"

namespace EFX {

// Softens "Source" into the internal texture "Destination" with the GLSL
// program "blur.glsl": "Iterations" pairs of a horizontal and a vertical pass,
// each drawn at the destination's size at the viewport's lower-left corner and
// copied back, so that only the first pass reads the source. The program gets
// "factor", "scale" (one texel along the pass) and its sampler "Texture0"; one
// without that sampler draws no pass. Enable states come back as they were.
class BlurEffect : public TexturePassEffect {
public:
    BlurEffect();
    ~BlurEffect() override;

    void initialize() override;
    // Drops the program and both textures.
    void deinitialize() override;
    void onDraw(Rend::Renderer* renderer, float t) override;

    const Core::Ref<Rend::GLSLProgram>& getProgram() const { return m_program; }

protected:
    // Declares the variables of the glow when glowing.
    explicit BlurEffect(bool glowing);
    void drawPasses(Rend::Renderer* renderer, float t, bool glowing);

    Core::Ref<Rend::GLSLProgram> m_program;
};

// The blur with "glow.glsl", whose first pass weighs with "Multiply" and adds
// "Color"; later passes weigh with "Factor" and add black. It ends with fixed
// states: lighting off, depth test and writes on, culling on, scissor test on.
class GlowEffect : public BlurEffect {
public:
    GlowEffect();
    void initialize() override;
    // Drops the program only.
    void deinitialize() override;
    void onDraw(Rend::Renderer* renderer, float t) override;
};

CORE_CREATOR(BlurEffect);
CORE_CREATOR(GlowEffect);

} // namespace EFX
