/*
 * Draws a repeated horizontal and vertical blur, and a glow built on the same passes, with a GLSL
 * program looked up by name. The constructor declares the parameters, initialize fetches the
 * textures and the program, and onDraw leads into drawPasses, which evaluates the parameters at
 * time t and draws pairs of textured quads. What a quad leaves is copied into the destination,
 * which is the input of the next pass. The two effects share that loop and differ in program,
 * uniforms and the GL state they leave. Until initialize has found the textures and the program,
 * drawing returns early.
 */
#include "effects/BlurEffect.h"

#include <GL/glew.h>

#include <algorithm>

#include "core/Value.h"
#include "core/Variable.h"
#include "effects/TextureEffect.h"
#include "render/GLError.h"
#include "render/InternalTexture.h"
#include "render/Renderer.h"

namespace EFX {

BlurEffect::BlurEffect() : BlurEffect(false) {}

// The order of the add calls is the order of the stored record, so moving one changes what is
// written. The glow puts "Multiply" before "Factor" and "Color" last.
BlurEffect::BlurEffect(bool glowing) {
    addTextureVariables(*this);
    const auto addFloat = [&](const char* key, const char* description) {
        Core::Ref<Core::FloatVariable> v(new Core::FloatVariable);
        v->setValue(1.0f);
        add(key, v, description);
    };
    if (glowing)
        addFloat("Multiply", "multiply");
    addFloat("Factor", "factor");
    Core::Ref<Core::IntegerVariable> iterations(new Core::IntegerVariable);
    iterations->setValue(1);
    iterations->setFlagA(true);
    add("Iterations", iterations, "iterations");
    if (glowing) {
        Core::Ref<Core::Vector4Variable> color(new Core::Vector4Variable);
        color->setValue(Math::Vector4(0.0f, 0.0f, 0.0f, 0.0f));
        color->setFlagA(true);
        add("Color", color, "color");
    }
}

BlurEffect::~BlurEffect() = default;

namespace {

// Null without a renderer; drawPasses then finds no program and draws nothing.
Core::Ref<Rend::GLSLProgram> findProgram(const char* name) {
    Rend::Renderer* renderer = Rend::Renderer::instance();
    return renderer ? Core::refCast<Rend::GLSLProgram>(renderer->findProgram(name)) : nullptr;
}

} // namespace

void BlurEffect::initialize() {
    findTextures();
    m_program = findProgram("blur.glsl");
}

void BlurEffect::deinitialize() {
    m_program = nullptr;
    m_source = nullptr;
    m_destination = nullptr;
}

void BlurEffect::onDraw(Rend::Renderer* renderer, float t) {
    drawPasses(renderer, t, false);
}

GlowEffect::GlowEffect() : BlurEffect(true) {}

void GlowEffect::initialize() {
    findTextures();
    m_program = findProgram("glow.glsl");
}

// Unlike the base version this keeps both texture references; the missing program alone stops
// later draws.
void GlowEffect::deinitialize() {
    m_program = nullptr;
}

void GlowEffect::onDraw(Rend::Renderer* renderer, float t) {
    drawPasses(renderer, t, true);
}

void BlurEffect::drawPasses(Rend::Renderer* renderer, float t, bool glowing) {
    const char* const source = glowing ? "GlowEffect" : "BlurEffect";
    const char* const function = glowing ? "EFX::GlowEffect::onDraw" : "EFX::BlurEffect::onDraw";
    // The line is a parameter so that an error is reported at the calling line, not at this
    // lambda.
    const auto check = [&](int line) { Rend::checkGLError(source, function, line); };
    Rend::InternalTexture* const destination = passDestination();
    if (!renderer)
        renderer = Rend::Renderer::instance();
    // Must stay ahead of glPushAttrib: a return after it would leave the attribute stack one level
    // too deep.
    if (!m_source || !destination || !m_program || !renderer)
        return;

    Core::Vector4Value color;
    Core::FloatValue multiply, factor;
    Core::IntegerValue iterations;
    if (glowing) {
        evaluate("Color", t, &color);
        evaluate("Multiply", t, &multiply);
    }
    evaluate("Factor", t, &factor);
    evaluate("Iterations", t, &iterations);
    // The cap bounds the cost from above only; a zero or negative count goes on unchanged.
    const int32_t passPairs = std::min(iterations.get(), kMaxBlurIterations);

    // Paired with the glPopAttrib at the end. The glow saves nothing and sets fixed states there
    // instead, so both conditions must stay in step.
    if (!glowing)
        glPushAttrib(GL_ENABLE_BIT);
    disablePassStates();
    if (!glowing)
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    PassFrame frame(*destination, PassFrame::kYDown);
    check(__LINE__);
    const float w = static_cast<float>(frame.width()), h = static_cast<float>(frame.height());

    renderer->bindProgram(m_program);
    // Values for the first pass. In the glow that pass takes "Multiply" and "Color", and the loop
    // switches to "Factor" and black after it.
    if (glowing) {
        m_program->setUniform1f("factor", multiply.get());
        const Math::Vector4& c = color.get();
        m_program->setUniform3f("color", c.x, c.y, c.z);
    } else {
        m_program->setUniform1f("factor", factor.get());
    }
    const int32_t unit = m_program->getSamplerUnit("Texture0");
    check(__LINE__);

    // Draws the texture over the whole w by h area and copies the result into the destination. The
    // texture is unbound before the copy, since from the second pass on it is the destination
    // itself.
    const auto pass = [&](const Core::Ref<Rend::Texture>& texture, float scaleX, float scaleY) {
        m_program->setUniform2f("scale", scaleX, scaleY);
        renderer->bindTexture(unit, texture);
        // Clamping keeps samples taken beyond an edge from bringing in colours of the opposite
        // edge.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (glowing) {
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glDisable(GL_TEXTURE_GEN_Q);
            glDisable(GL_TEXTURE_GEN_R);
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
        }
        check(__LINE__);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(0.0f, 0.0f);
        glTexCoord2f(0.0f, 1.0f);
        glVertex2f(0.0f, h);
        glTexCoord2f(1.0f, 1.0f);
        glVertex2f(w, h);
        glTexCoord2f(1.0f, 0.0f);
        glVertex2f(w, 0.0f);
        glEnd();
        renderer->unbindTexture(unit, texture);
        frame.copyBack(*destination);
        check(__LINE__);
    };
    // Without the sampler, or on a unit the renderer does not bind, the passes
    // would read no texture and set the wrap modes of whatever the active unit
    // holds: none is drawn.
    if (Rend::Renderer::isTextureUnit(unit)) {
        // The grant counts pairs, not single passes. With three granted, six quads are drawn: the
        // first reads the source, the other five the destination.
        const int32_t granted = grantedPasses(passPairs, 2, frame, t);
        for (int32_t i = 0; i < granted; ++i) {
            // The scale is one texel along the pass and zero across it: at w = 512 the horizontal
            // pass gets (1/512, 0).
            pass(i == 0 ? m_source : m_destination, 1.0f / w, 0.0f);
            // Runs once, between the first horizontal and the first vertical pass, so that the
            // colour is added a single time however many pairs follow.
            if (glowing && i == 0) {
                m_program->setUniform1f("factor", factor.get());
                m_program->setUniform3f("color", 0.0f, 0.0f, 0.0f);
            }
            pass(m_destination, 0.0f, 1.0f / h);
        }
    }

    renderer->unbindProgram(m_program);
    passesDone(frame, *destination, false, t);
    frame.end();
    if (glowing) {
        glDisable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
    } else {
        // The depth write mask is not part of GL_ENABLE_BIT, so the pop would not bring it back;
        // it is set by hand.
        glDepthMask(GL_TRUE);
        glPopAttrib();
    }
    check(__LINE__);
}

} // namespace EFX
