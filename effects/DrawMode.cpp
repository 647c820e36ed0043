// The draw modes' blending: members of the timeline node, used by the effects'
// drawing.
#include <GL/glew.h>

#include "effects/DrawMode.h"
#include "effects/Node.h"
#include "render/GLError.h"
#include "render/Renderer.h"

namespace EFX {

const char* const kDrawModeNames[kDrawModeCount] = {
    "src",         "src over",    "dst over",         "src in",     "dst in",
    "multiply",    "screen",      "darken",           "lighten",    "additive",
    "subtractive", "invert",      "inverse subtract", "opaque",     "dst",
    "src out",     "dst out",     "src atop",         "dst atop",   "xor",
    "overlay",     "color dodge", "color burn",       "hard light", "soft light",
    "difference",  "exclusion"};

namespace {

struct Blending {
    GLenum equation;
    GLenum src;
    GLenum dst;
};

struct ModeBlending {
    Blending first;
    bool twoPasses;
};

// One row per mode, in mode order. Each pass's result is stored clamped to
// 0..1. "color dodge", "color burn", "hard light" and "soft light" are
// approximations in at most two fixed-function passes; per channel, with S the
// source and D the destination:
//   color dodge  D (1 + S)^2            D + D S, twice
//   color burn   min(S, D - S (1 - S))  D - S (1 - S), then the smaller with S
//   hard light   S^2 + 2 S D (1 - S)    2 S D, then S S + that x (1 - S)
//   soft light   D S + D^2              one pass
// Blending factors S and 1 - S on the source and D on the destination need
// OpenGL 1.4. The second blending of each two-pass mode is in kSecondPass.
constexpr ModeBlending kModes[kDrawModeCount] = {
    {{GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, false},
    {{GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA}, false},
    {{GL_FUNC_ADD, GL_ONE_MINUS_DST_ALPHA, GL_ONE}, false},
    {{GL_FUNC_ADD, GL_DST_ALPHA, GL_ZERO}, false},
    {{GL_FUNC_ADD, GL_ZERO, GL_SRC_ALPHA}, false},
    {{GL_FUNC_ADD, GL_DST_COLOR, GL_ZERO}, false},
    {{GL_FUNC_REVERSE_SUBTRACT, GL_DST_COLOR, GL_ONE}, true},
    {{GL_MIN, GL_ONE, GL_ONE_MINUS_SRC_ALPHA}, false},
    {{GL_MAX, GL_ONE, GL_ONE_MINUS_SRC_ALPHA}, false},
    {{GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE}, false},
    {{GL_FUNC_REVERSE_SUBTRACT, GL_SRC_ALPHA, GL_ONE}, false},
    {{GL_FUNC_ADD, GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR}, false},
    {{GL_FUNC_REVERSE_SUBTRACT, GL_ONE, GL_SRC_ALPHA}, false},
    {{GL_FUNC_ADD, GL_SRC_ALPHA, GL_ZERO}, false},
    {{GL_FUNC_ADD, GL_ZERO, GL_ONE}, false},
    {{GL_FUNC_ADD, GL_ONE_MINUS_DST_ALPHA, GL_ZERO}, false},
    {{GL_FUNC_ADD, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA}, false},
    {{GL_FUNC_ADD, GL_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, false},
    {{GL_FUNC_ADD, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA}, false},
    {{GL_FUNC_ADD, GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, false},
    {{GL_FUNC_ADD, GL_DST_COLOR, GL_ONE}, true},
    {{GL_FUNC_ADD, GL_DST_COLOR, GL_ONE}, true},
    {{GL_FUNC_REVERSE_SUBTRACT, GL_ONE_MINUS_SRC_COLOR, GL_ONE}, true},
    {{GL_FUNC_ADD, GL_DST_COLOR, GL_SRC_COLOR}, true},
    {{GL_FUNC_ADD, GL_DST_COLOR, GL_DST_COLOR}, false},
    {{GL_FUNC_SUBTRACT, GL_ONE, GL_ONE}, false},
    {{GL_FUNC_REVERSE_SUBTRACT, GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR}, true},
};

// Which extension the second blending of a mode needs besides the first's.
enum class Needs { BlendSubtract, BlendMinmax, Both };

struct SecondPass {
    int32_t mode;
    Needs needs;
    Blending blending;
};

// "color dodge" keeps its first blending.
constexpr SecondPass kSecondPass[] = {
    {kDrawModeScreen, Needs::BlendSubtract, {GL_FUNC_ADD, GL_ONE, GL_ONE}},
    {kDrawModeOverlay, Needs::BlendMinmax, {GL_FUNC_REVERSE_SUBTRACT, GL_ONE_MINUS_DST_COLOR, GL_ONE}},
    {kDrawModeColorBurn, Needs::Both, {GL_MIN, GL_ONE, GL_ONE}},
    {kDrawModeHardLight, Needs::Both, {GL_FUNC_ADD, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR}},
    {kDrawModeExclusion, Needs::BlendSubtract, {GL_FUNC_ADD, GL_ONE, GL_ONE}},
};

struct BlendExtensions {
    bool minmax = false;
    bool subtract = false;
    bool both() const { return minmax && subtract; }
};

// As the context reports them: GLEW's flags claim whatever resolves.
BlendExtensions blendExtensions() {
    BlendExtensions ext;
    if (const Rend::Renderer* renderer = Rend::Renderer::instance()) {
        ext.minmax = renderer->hasExtension("GL_EXT_blend_minmax");
        ext.subtract = renderer->hasExtension("GL_EXT_blend_subtract");
    }
    return ext;
}

bool isDrawMode(int32_t mode) {
    return mode >= 0 && mode < kDrawModeCount;
}

void setBlending(const Blending& b, const char* function) {
    glBlendEquationEXT(b.equation);
    Rend::checkGLError(__FILE__, function, __LINE__);
    glBlendFunc(b.src, b.dst);
    Rend::checkGLError(__FILE__, function, __LINE__);
}

} // namespace

void Node::beginDrawMode(int32_t mode) {
    if (!isDrawMode(mode) || !blendExtensions().both())
        return;
    glEnable(GL_BLEND);
    REND_CHECK_GL("EFX::Node::beginDrawMode");
    setBlending(kModes[mode].first, "EFX::Node::beginDrawMode");
}

bool Node::drawModeNeeds2ndPass(int32_t mode) {
    return isDrawMode(mode) && kModes[mode].twoPasses;
}

void Node::setupDrawMode1stPass(int32_t) {}

void Node::setupDrawMode2ndPass(int32_t mode) {
    for (const SecondPass& second : kSecondPass) {
        if (second.mode != mode)
            continue;
        const BlendExtensions ext = blendExtensions();
        const bool present = second.needs == Needs::BlendSubtract ? ext.subtract
                             : second.needs == Needs::BlendMinmax ? ext.minmax
                                                                  : ext.both();
        if (present)
            setBlending(second.blending, "EFX::Node::setupDrawMode2ndPass");
        return;
    }
}

void Node::endDrawMode(int32_t) {
    if (!blendExtensions().both())
        return;
    glBlendEquationEXT(GL_FUNC_ADD);
    REND_CHECK_GL("EFX::Node::endDrawMode");
    glDisable(GL_BLEND);
    REND_CHECK_GL("EFX::Node::endDrawMode");
    glBlendFunc(GL_ONE, GL_ZERO);
    REND_CHECK_GL("EFX::Node::endDrawMode");
}

} // namespace EFX
