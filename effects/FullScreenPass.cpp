#include "effects/FullScreenPass.h"

#include <GL/glew.h>

#include "core/Value.h"
#include "core/Variable.h"
#include "effects/Parameters.h"
#include "render/GLError.h"
#include "render/Renderer.h"

namespace EFX {

namespace {

void drawQuad(float x1, float y1, const char* checkedBy) {
    glBegin(GL_QUADS);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(0.0f, y1);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(x1, y1);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(x1, 0.0f);
    glEnd();
    if (checkedBy)
        REND_CHECK_GL(checkedBy);
}

} // namespace

void drawFullScreenPass(Rend::Renderer* renderer, const Core::Ref<Rend::GLSLProgram>& program,
                        int32_t drawMode, const PassSettings& s) {
    if (!renderer || !program || s.width == 0.0f || s.height == 0.0f)
        return;
    const char* checked = s.checkedBy;
    // The check after each of the pass's own calls, when the effect asks for them.
    const auto check = [checked](int line) {
        if (checked)
            Rend::checkGLError(__FILE__, checked, line);
    };
    if (s.pushEnables) {
        glPushAttrib(GL_ENABLE_BIT);
        check(__LINE__);
    }
    glDisable(GL_LIGHTING);
    check(__LINE__);
    glDisable(GL_DEPTH_TEST);
    check(__LINE__);
    glDepthMask(GL_FALSE);
    check(__LINE__);
    glDisable(GL_CULL_FACE);
    check(__LINE__);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    check(__LINE__);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, s.width, 0.0, s.height, -1.0, 1.0);
    check(__LINE__);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    if (s.modelView)
        s.modelView();
    check(__LINE__);

    Node::beginDrawMode(drawMode);
    renderer->bindProgram(program);
    if (s.uniforms)
        s.uniforms(*program);

    std::vector<int32_t> units;
    units.reserve(s.bindings.size());
    for (const PassBinding& b : s.bindings)
        units.push_back(program->getSamplerUnit(b.sampler));
    const auto bound = [&](size_t i) { return units[i] >= 0 && units[i] < Rend::Renderer::kTextureUnits; };
    for (size_t i = 0; i < s.bindings.size(); ++i) {
        // A sampler the program lacks: no bind, so nothing below may touch the active unit.
        if (!bound(i))
            continue;
        renderer->bindTexture(units[i], s.bindings[i].texture);
        if (s.bindings[i].settings)
            s.bindings[i].settings();
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        check(__LINE__);
        for (GLenum gen : {GL_TEXTURE_GEN_Q, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T}) {
            glDisable(gen);
            check(__LINE__);
        }
    }

    if (Node::drawModeNeeds2ndPass(drawMode)) {
        Node::setupDrawMode1stPass(drawMode);
        drawQuad(s.width, s.height, checked);
        Node::setupDrawMode2ndPass(drawMode);
    }
    drawQuad(s.width, s.height, checked);

    for (size_t i = s.bindings.size(); i-- > 0;)
        if (bound(i))
            renderer->unbindTexture(units[i], s.bindings[i].texture);
    renderer->unbindProgram(program);
    Node::endDrawMode(drawMode);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    check(__LINE__);
    glDepthMask(GL_TRUE);
    check(__LINE__);
    if (s.pushEnables) {
        glPopAttrib();
        check(__LINE__);
    }
}

PostEffect::PostEffect(std::string programName) : m_programName(std::move(programName)) {
    Core::Variable* drawMode = findVariable("DrawMode");
    drawMode->setReinitializeOwner(true);
    drawMode->setFlagC(false);
}

PostEffect::~PostEffect() {
    m_program = nullptr;
    while (!m_textures.empty())
        m_textures.pop_back();
}

void PostEffect::addTextureName(const std::string& key) {
    Core::Ref<Core::StringVariable> name(new Core::StringVariable);
    add(key, name, "texture");
    name->setFlagA(true);
    name->setReinitializeOwner(true);
    m_textureKeys.push_back(key);
    m_textures.emplace_back();
}

void PostEffect::addColor() {
    Core::Ref<Core::Vector4Variable> color(new Core::Vector4Variable);
    add("Color", color, "color");
    color->setValue(Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
}

void PostEffect::addFloat(const std::string& key, const std::string& description, float value) {
    Core::Ref<Core::FloatVariable> v(new Core::FloatVariable);
    add(key, v, description);
    v->setValue(value);
}

void PostEffect::addVector2(const std::string& key, const std::string& description, float x, float y) {
    Core::Ref<Core::Vector2Variable> v(new Core::Vector2Variable);
    add(key, v, description);
    v->setValue(Math::Vector2(x, y));
}

void PostEffect::initialize() {
    for (size_t i = 0; i < m_textureKeys.size(); ++i) {
        Core::StringValue name;
        evaluate(m_textureKeys[i], 0.0f, &name);
        // An empty name stands for no texture, whatever a texture without a name answers to.
        m_textures[i] = findTexture(name.get());
    }
    Rend::Renderer* renderer = Rend::Renderer::instance();
    m_program = renderer ? Core::refCast<Rend::GLSLProgram>(renderer->findProgram(m_programName)) : nullptr;
    copyDrawMode();
}

void PostEffect::deinitialize() {
    m_program = nullptr;
}

bool PostEffect::isReady() const {
    if (!m_program)
        return false;
    for (const Core::Ref<Rend::Texture>& texture : m_textures)
        if (!texture)
            return false;
    return true;
}

float PostEffect::floatAt(std::string_view key, float t) {
    Core::FloatValue v;
    evaluate(key, t, &v);
    return v.get();
}

Math::Vector2 PostEffect::vector2At(std::string_view key, float t) {
    Core::Vector2Value v;
    evaluate(key, t, &v);
    return v.get();
}

Math::Vector4 PostEffect::vector4At(std::string_view key, float t) {
    Core::Vector4Value v;
    evaluate(key, t, &v);
    return v.get();
}

} // namespace EFX
