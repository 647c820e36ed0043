/*
 * Implements four full-screen passes that differ only in their program, variables and bindings.
 * Each constructor names the program and declares the variables; each onDraw evaluates them at t,
 * packs uniforms and textures into a PassSettings and hands it to the inherited draw. Textures are
 * fetched by position, so the order of the addTextureName calls has to agree with the indices used
 * when drawing.
 */
#include "effects/PostEffects.h"

#include <GL/glew.h>

namespace EFX {

namespace {

// One number and "Color" on the sampler "Texture": pixelate and posterize.
PassSettings oneNumberPass(const Core::Ref<Rend::Texture>& texture, const Math::Vector4& color,
                           std::string uniform, float value) {
    // The callback captures copies because this function has returned, and its parameters are
    // gone, by the time draw can run it.
    PassSettings s;
    s.uniforms = [color, uniform, value](Rend::GLSLProgram& p) {
        p.setUniform4f("Color", color.x, color.y, color.z, color.w);
        p.setUniform1f(uniform, value);
    };
    s.bindings.push_back({"Texture", texture, nullptr});
    return s;
}

} // namespace

TonemappingEffect::TonemappingEffect() : PostEffect("tonemapping.glsl") {
    addTextureName("Texture");
    addColor();
}

void TonemappingEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!isReady())
        return;
    const Math::Vector4 color = vector4At("Color", t);
    PassSettings s;
    s.uniforms = [color](Rend::GLSLProgram& p) {
        p.setUniform4f("Color", color.x, color.y, color.z, color.w);
    };
    s.bindings.push_back({"Texture0", textures()[0], nullptr});
    draw(renderer, s);
}

PixelateEffect::PixelateEffect() : PostEffect("pixelate.glsl") {
    addTextureName("Texture");
    addColor();
    addFloat("PixelateSize", "pixelate size (1..256)", 32.0f);
}

void PixelateEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!isReady())
        return;
    const Math::Vector4 color = vector4At("Color", t);
    PassSettings s = oneNumberPass(textures()[0], color, "PixelateSize", floatAt("PixelateSize", t));
    s.checkedBy = "EFX::PixelateEffect::onDraw";
    draw(renderer, s);
}

PosterizeEffect::PosterizeEffect() : PostEffect("posterize.glsl") {
    addTextureName("Texture");
    addColor();
    addFloat("PosterizeLevel", "posterize leve", 16.0f);
}

void PosterizeEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!isReady())
        return;
    const Math::Vector4 color = vector4At("Color", t);
    draw(renderer, oneNumberPass(textures()[0], color, "PosterizeLevel", floatAt("PosterizeLevel", t)));
}

DisplacementEffect::DisplacementEffect() : PostEffect("displacement.glsl") {
    // Declared first, so the map is textures()[0] and the picture textures()[1]; swapping these
    // two lines would swap the bindings in onDraw.
    addTextureName("Displacement Map");
    addTextureName("Texture");
    addVector2("Displacement Scale", "displacement scale", 1.0f, 1.0f);
    addVector2("Offset", "displacement offset", 0.0f, 0.0f);
    addColor();
    addFloat("Width", "width", 640.0f);
    addFloat("Height", "height", 480.0f);
}

void DisplacementEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!isReady())
        return;
    const Math::Vector2 scale = vector2At("Displacement Scale", t);
    const Math::Vector2 offset = vector2At("Offset", t);
    const Math::Vector4 color = vector4At("Color", t);
    PassSettings s;
    s.width = floatAt("Width", t);
    s.height = floatAt("Height", t);
    // The step of one pixel in texture coordinates: the defaults 640 and 480 give 0.0015625 and
    // about 0.00208.
    const float texelX = 1.0f / s.width, texelY = 1.0f / s.height;
    s.uniforms = [=](Rend::GLSLProgram& p) {
        p.setUniform2f("TexelSize", texelX, texelY);
        p.setUniform2f("Offset", offset.x, offset.y);
        p.setUniform2f("DisplacementScale", scale.x, scale.y);
        p.setUniform4f("Color", color.x, color.y, color.z, color.w);
    };
    s.bindings.push_back({"DisplacementMap", textures()[0], nullptr});
    // Displaced coordinates can leave 0..1, and GL_REPEAT brings them back in from the opposite
    // edge. glTexParameteri acts on the texture bound at that moment, so the calls belong to this
    // binding's callback and not to the code around it.
    s.bindings.push_back({"Texture", textures()[1], [] {
                              glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
                              glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
                          }});
    draw(renderer, s);
}

} // namespace EFX
