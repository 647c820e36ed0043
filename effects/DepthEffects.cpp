/*
 * Draws depth-based post effects as full-screen quads whose work is done by GLSL programs. Each
 * draw reads its parameters at the given time, collects uniforms, texture bindings and an optional
 * clean-up step in a PassSettings, and passes that to drawFullScreenPass. The two occlusion
 * effects share one implementation and differ only in a constant table entry. Texture parameters
 * set while binding belong to the texture objects, so they outlast the pass unless they are put
 * back.
 */
#include "effects/DepthEffects.h"

#include <GL/glew.h>

#include "effects/DrawMode.h"
#include "render/Renderer.h"

namespace EFX {

namespace {

// Acts on the texture bound to the active unit, so it is passed as a binding's setup step instead
// of being called directly. Samples beyond the border then repeat the edge texel and don't wrap to
// the opposite side.
void clampToEdge() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Raw depth values rather than comparison results.
void plainDepth() {
    // With comparison on, a depth texture lookup would yield a pass-or-fail result, which is
    // useless for reconstructing distance.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    clampToEdge();
}

// The frame of the pass these effects share: textures bound by sampler name,
// no texture environment, unit 0 active afterwards.
PassSettings samplerPass() {
    PassSettings s;
    s.textureEnv = false;
    s.activateUnit0 = true;
    return s;
}

// The values follow the member order of Variant: 32 is the default of "Radius" and 8 the default
// of "Power".
constexpr OcclusionEffect::Variant kSSAO{"ssao.glsl", 32.0f, "Power", "power", 8.0f, "attPower"};
constexpr OcclusionEffect::Variant kSSAO2{"ssao2.glsl",  0.2f, "DepthScale",
                                          "depth scale", 1.0f, "depthScale"};

} // namespace

// The order of the texture names matters: onDraw fetches the textures by index, 0 for "Base", 1
// for "Depth" and 2 for "Blurred".
DepthOfFieldEffect::DepthOfFieldEffect() : PostEffect("dof.glsl", Lookup::EveryFrame) {
    addTextureName("Base");
    addTextureName("Depth");
    addTextureName("Blurred");
    addVector2("CameraRange", "z-near, z-far", 1.0f, 256.0f);
    addFloat("Aperture", "aperture", 1.0f);
    addFloat("FocalLength", "focal length", 0.1f);
    addFloat("PlaneInFocus", "plane in focus", 0.1f);
}

void DepthOfFieldEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!isReady())
        return;
    const Core::Ref<Rend::GLSLProgram> program = programFor(renderer);
    if (!program)
        return;
    const float aperture = floatAt("Aperture", t);
    const float focalLength = floatAt("FocalLength", t);
    const float planeInFocus = floatAt("PlaneInFocus", t);
    const Math::Vector2 range = vector2At("CameraRange", t);
    PassSettings s = samplerPass();
    // Captures by value, so the uniforms keep the parameter values read for this time.
    s.uniforms = [=](Rend::GLSLProgram& p) {
        p.setUniform1f("Aperture", aperture);
        p.setUniform1f("FocalLength", focalLength);
        p.setUniform1f("PlaneInFocus", planeInFocus);
        p.setUniform2f("CameraRange", range.x, range.y);
    };
    s.bindings.push_back({"Base", textures()[0], clampToEdge});
    s.bindings.push_back({"Depth", textures()[1], plainDepth});
    s.bindings.push_back({"Blurred", textures()[2], clampToEdge});
    drawFullScreenPass(renderer, program, kDrawModeOpaque, s);
}

// Keeps a reference to the variant, not a copy, so the argument has to outlive the effect. The
// constants above do, having static storage.
OcclusionEffect::OcclusionEffect(const Variant& variant)
    : PostEffect(variant.program, Lookup::EveryFrame), m_variant(variant) {
    addTextureName("Base");
    addTextureName("Depth");
    addTextureName("Rotate", false);
    addVector2("CameraRange", "z-near, z-far", 1.0f, 256.0f);
    addVector2("ScreenSize", "width, height", 1024.0f, 1024.0f);
    addFloat("Radius", "radius", variant.radius);
    addFloat("Bias", "bias", 0.3f);
    addFloat("Scale", "scale", 1.0f);
    addFloat(variant.lastKey, variant.lastDescription, variant.lastDefault);
}

void OcclusionEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!isReady())
        return;
    const Core::Ref<Rend::GLSLProgram> program = programFor(renderer);
    if (!program)
        return;
    const float radius = floatAt("Radius", t);
    const float bias = floatAt("Bias", t);
    const float scale = floatAt("Scale", t);
    // The key comes from the variant: for kSSAO this reads "Power", which later goes to the
    // uniform "attPower"; for kSSAO2 it reads "DepthScale" for "depthScale".
    const float last = floatAt(m_variant.lastKey, t);
    const Math::Vector2 range = vector2At("CameraRange", t);
    const Math::Vector2 screen = vector2At("ScreenSize", t);
    PassSettings s = samplerPass();
    const char* lastUniform = m_variant.lastUniform;
    s.uniforms = [=](Rend::GLSLProgram& p) {
        p.setUniform1f("radius", radius);
        p.setUniform1f("attBias", bias);
        p.setUniform1f("attScale", scale);
        p.setUniform1f(lastUniform, last);
        p.setUniform2f("CameraRange", range.x, range.y);
        p.setUniform2f("ScreenSize", screen.x, screen.y);
    };
    // The depth texture is sampled unfiltered; its own filters are read first and
    // given back after the quad, so later users see it as it was.
    GLint magFilter = GL_LINEAR, minFilter = GL_LINEAR;
    // Tells the clean-up step whether the depth setup really ran and the two filter variables hold
    // the texture's own values.
    bool depthBound = false;
    s.bindings.push_back({"Base", textures()[0], clampToEdge});
    s.bindings.push_back({"Depth", textures()[1], [&] {
                              // Both filters have to be read before they are set to nearest below,
                              // or the clean-up would restore nearest.
                              glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
                              glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
                              plainDepth();
                              glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
                              glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                              depthBound = true;
                          }});
    // An empty rotation texture still empties its unit.
    s.bindings.push_back({"Rotate", textures()[2], nullptr});
    const int32_t depthUnit = program->getSamplerUnit("Depth");
    // This step and the depth setup capture locals by reference, so both may run only while onDraw
    // is active. Storing the settings for later use would leave them with dangling references.
    s.afterQuad = [&] {
        // Without a depth setup the variables still hold their GL_LINEAR start values, which must
        // not be written to whatever texture is bound.
        if (!depthBound)
            return;
        // Filter calls reach only the active unit's texture, so the depth unit is selected first;
        // the depth texture must still be bound there.
        glActiveTextureARB(GL_TEXTURE0_ARB + GLenum(depthUnit));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    };
    drawFullScreenPass(renderer, program, kDrawModeOpaque, s);
}

SSAOEffect::SSAOEffect() : OcclusionEffect(kSSAO) {}

SSAO2Effect::SSAO2Effect() : OcclusionEffect(kSSAO2) {}

} // namespace EFX
