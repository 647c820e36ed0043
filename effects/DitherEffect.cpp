/*
 * Redraws a texture through a dithering or sketch program picked from a small table. When the
 * program is to be found, programToFind turns the "Dither" value into a table index and remembers
 * it; onDraw uses the same index for the pattern size and the textures to bind. Program and
 * per-method settings therefore stay matched between initializations, even if "Dither" changes
 * meanwhile.
 */
#include "effects/DitherEffect.h"

#include <GL/glew.h>

#include <algorithm>

#include "core/Value.h"
#include "core/Variable.h"
#include "effects/Parameters.h"
#include "render/GLError.h"
#include "render/Renderer.h"

namespace EFX {

namespace {

struct Method {
    const char* name;
    const char* program;
    // "Size" is the viewport size divided by this; 0 for its reciprocal.
    float sizeDivisor;
};

// The row number is the value stored for "Dither", so reordering rows would change what existing
// values select and break the constants below.
constexpr Method kMethods[] = {
    {"Average", "dither_average.glsl", 0.0f}, {"Ordered", "dither_ordered.glsl", 4.0f},
    {"Random", "dither_random.glsl", 64.0f},  {"AWP", "dither_awp.glsl", 32.0f},
    {"Pencil", "pencil_sketch.glsl", 1.0f},
};
constexpr int32_t kAverage = 0, kRandom = 2, kLastMethod = 4;

constexpr const char* kChecked = "EFX::DitherEffect::onDraw";

// Patterns tile across the quad, so coordinates beyond 1 have to wrap. It works on the texture
// bound at that moment.
void repeat() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    Rend::checkGLError("DitherEffect", kChecked, __LINE__);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    Rend::checkGLError("DitherEffect", kChecked, __LINE__);
}

} // namespace

DitherEffect::DitherEffect() : PostEffect(std::string()) {
    addTextureName("Texture");
    addTextureName("Pattern 1", false);
    addTextureName("Pattern 2", false);
    // The spelling of this key is repeated in onDraw, both for the lookup and as the uniform's
    // name, so it can't be changed here alone.
    addFloat("Treshold", "treshold", 0.5f);
    addColor();
    Core::Ref<Core::EnumVariable> dither(new Core::EnumVariable);
    for (int32_t m = 0; m <= kLastMethod; ++m)
        dither->addEntry(kMethods[m].name, m);
    add("Dither", dither, "dithering modes");
    dither->setValue(kMethods[kAverage].name);
    dither->setFlagA(true);
    dither->setReinitializeOwner(true);
    addVector2("Position", "position", 320.0f, 240.0f);
    addRectSize();
}

std::optional<std::string> DitherEffect::programToFind() {
    // Clamping keeps the table access in range: a value of 7 selects row 4 and -1 selects row 0.
    m_method = std::clamp(integerAt("Dither", 0.0f), kAverage, kLastMethod);
    return kMethods[m_method].program;
}

void DitherEffect::deinitialize() {
    PostEffect::deinitialize();
    dropTextures();
}

void DitherEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!isReady() || !renderer)
        return;
    const Math::Vector4 color = vector4At("Color", t);
    const float treshold = floatAt("Treshold", t);
    const Math::Vector2 position = vector2At("Position", t);
    const int32_t rectWidth = integerAt("Rect. Width", t);
    const int32_t rectHeight = integerAt("Rect. Height", t);
    const float w = float(renderer->getViewportWidth()), h = float(renderer->getViewportHeight());
    // Nothing to cover, and "Size" would be infinite.
    if (w <= 0.0f || h <= 0.0f)
        return;
    // For a 640 x 480 viewport, "Ordered" gives 160 x 120, while "Average" gives 1/640 and 1/480,
    // the size of one pixel in texture coordinates.
    const float divisor = kMethods[m_method].sizeDivisor;
    const float sizeX = divisor == 0.0f ? 1.0f / w : w / divisor;
    const float sizeY = divisor == 0.0f ? 1.0f / h : h / divisor;

    PassSettings s;
    centreQuad(s, position, rectWidth, rectHeight);
    s.pushEnables = false;
    s.textureEnv = false;
    s.activateUnit0 = true;
    s.checkedBy = kChecked;
    s.checkedIn = "DitherEffect";
    s.uniforms = [=](Rend::GLSLProgram& p) {
        p.setUniform4f("Color", color.x, color.y, color.z, color.w);
        p.setUniform1f("Treshold", treshold);
        p.setUniform2f("Size", sizeX, sizeY);
    };
    s.bindings.push_back({"Texture", textures()[0], nullptr});
    // "Average" gets no pattern and "Random" at most the first; the others get whichever of the
    // two exist. The sampler names have no space, unlike the parameter names.
    if (m_method != kAverage) {
        if (textures()[1])
            s.bindings.push_back({"Pattern1", textures()[1], repeat});
        if (textures()[2] && m_method != kRandom)
            s.bindings.push_back({"Pattern2", textures()[2], repeat});
    }
    if (!draw(renderer, s))
        return;
    // With pushEnables off, these flags are set outright, whatever they were before; a draw that
    // fails returns earlier and skips this.
    glEnable(GL_DEPTH_TEST);
    Rend::checkGLError("DitherEffect", kChecked, __LINE__);
    glEnable(GL_CULL_FACE);
    Rend::checkGLError("DitherEffect", kChecked, __LINE__);
}

} // namespace EFX
