#pragma once

#include "core/Factory.h"
#include "effects/FullScreenPass.h"

namespace EFX {

// Depth of field composed by "dof.glsl" from "Base", "Depth" and "Blurred" with
// the lens parameters. The program is looked up in every frame and the quad
// always replaces the frame below (the opaque draw mode, whatever "DrawMode"
// says). The depth texture is left comparing nothing; all three clamp to edge.
class DepthOfFieldEffect : public PostEffect {
public:
    DepthOfFieldEffect();
    void onDraw(Rend::Renderer* renderer, float t) override;
};

// Screen-space ambient occlusion from "Base", "Depth" and the optional "Rotate"
// texture, drawn like the depth of field. The depth texture is read with nearest
// filtering during the draw and gets its own filters back after it.
class OcclusionEffect : public PostEffect {
public:
    // The two variants differ in program, the default radius and the last
    // parameter with the uniform it feeds.
    struct Variant {
        const char* program;
        float radius;
        const char* lastKey;
        const char* lastDescription;
        float lastDefault;
        const char* lastUniform;
    };

    void onDraw(Rend::Renderer* renderer, float t) override;

protected:
    explicit OcclusionEffect(const Variant& variant);

private:
    const Variant& m_variant;
};

// "ssao.glsl", the last parameter "Power" feeding "attPower".
class SSAOEffect : public OcclusionEffect {
public:
    SSAOEffect();
};

// "ssao2.glsl", the last parameter "DepthScale" feeding "depthScale".
class SSAO2Effect : public OcclusionEffect {
public:
    SSAO2Effect();
};

CORE_CREATOR(DepthOfFieldEffect);
CORE_CREATOR(SSAOEffect);
CORE_CREATOR(SSAO2Effect);

} // namespace EFX
