/*
 * Defines two post effects whose GLSL program is named by a variable instead of being fixed at
 * construction. PostEffect::initialize finds the textures, then asks programToFind for that name;
 * onDraw draws nothing unless isReady reports both present, evaluates its variables at t, and
 * packs them into PassSettings for draw. Textures are taken by index, so the order of
 * addTextureName calls in a constructor must match the indexes onDraw uses.
 */
#include "effects/FilterEffects.h"

#include <GL/glew.h>

#include "core/Value.h"
#include "core/Variable.h"
#include "effects/Parameters.h"
#include "render/GLError.h"
#include "render/Renderer.h"

namespace EFX {

namespace {

// A string variable naming the program; a new name is looked up at once.
void addProgramName(Core::VariableMap& map, const char* key) {
    declareVariable<Core::StringVariable>(map, key, "program", std::string(), kFlagA | kReinitializeOwner);
}

// The program named by the variable, looked up only where GLSL programs can
// exist at all; without them the reference stays as it is.
std::optional<std::string> namedProgram(Core::VariableMap& map, std::string_view key) {
    const Rend::Renderer* renderer = Rend::Renderer::instance();
    if (!renderer)
        return std::nullopt;
    const Rend::GLExtensions& e = renderer->getExtensions();
    if (!e.has("GL_ARB_shader_objects") || !e.has("GL_ARB_vertex_shader") || !e.has("GL_ARB_fragment_shader"))
        return std::nullopt;
    return valueAt<Core::StringValue>(map, key, 0.0f);
}

void compareNothing() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
}

} // namespace

// The base's program name stays empty since programToFind is overridden to read "Filter".
FilterEffect::FilterEffect() : PostEffect(std::string()) {
    addTextureName("Texture");
    addProgramName(*this, "Filter");
    addColor();
    addFloat("Width", "texture width", 256.0f);
    addFloat("Height", "texture height", 256.0f);
    addVector2("Position", "position", 320.0f, 240.0f);
    addRectSize();
}

std::optional<std::string> FilterEffect::programToFind() {
    return namedProgram(*this, "Filter");
}

void FilterEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!isReady())
        return;
    const Math::Vector4 color = vector4At("Color", t);
    const float width = floatAt("Width", t);
    const float height = floatAt("Height", t);
    const Math::Vector2 position = vector2At("Position", t);
    const int32_t rectWidth = integerAt("Rect. Width", t);
    const int32_t rectHeight = integerAt("Rect. Height", t);
    // No texture has no texels: the texel size would be infinite.
    if (width == 0.0f || height == 0.0f)
        return;
    PassSettings s;
    centreQuad(s, position, rectWidth, rectHeight);
    // The reciprocals are the step of one texel in texture coordinates: a width of 256 gives 1 /
    // 256 = 0.00390625.
    const float texelX = 1.0f / width, texelY = 1.0f / height;
    // The evaluated numbers are captured by value; the callback runs later, inside draw, once the
    // program is bound.
    s.uniforms = [=](Rend::GLSLProgram& p) {
        p.setUniform4f("Color", color.x, color.y, color.z, color.w);
        p.setUniform2f("TexelSize", texelX, texelY);
    };
    // The callback runs while this texture is bound, so the compare mode is set on it and not on
    // another texture.
    s.bindings.push_back({"Texture0", textures()[0], [] {
                              compareNothing();
                              REND_CHECK_GL("EFX::FilterEffect::onDraw");
                          }});
    draw(renderer, s);
}

BlendEffect::BlendEffect() : PostEffect(std::string()) {
    addColor();
    addTextureName("Base");
    addTextureName("Decal");
    addProgramName(*this, "Blender");
}

std::optional<std::string> BlendEffect::programToFind() {
    return namedProgram(*this, "Blender");
}

void BlendEffect::deinitialize() {
    // With the default AtInitialize lookup the base releases just the program, so the textures are
    // dropped here.
    PostEffect::deinitialize();
    dropTextures();
}

void BlendEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!isReady())
        return;
    const Math::Vector4 color = vector4At("Color", t);
    PassSettings s;
    s.uniforms = [color](Rend::GLSLProgram& p) {
        p.setUniform4f("Color", color.x, color.y, color.z, color.w);
    };
    s.bindings.push_back({"Texture0", textures()[0], compareNothing});
    s.bindings.push_back({"Texture1", textures()[1], compareNothing});
    s.checkedBy = "EFX::BlendEffect::onDraw";
    s.checkedIn = __FILE__;
    draw(renderer, s);
}

} // namespace EFX
