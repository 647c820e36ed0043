/*
 * Runs one textured quad through a GLSL program over the picture, and gives post effects the
 * shared steps around it. A PostEffect declares its variables in its constructor, initialize
 * resolves texture names and program into references, and onDraw fills a PassSettings whose
 * callbacks drawFullScreenPass invokes at fixed points. That function changes OpenGL state in a
 * set order, so a callback depends on what is bound when it runs. The lookup mode decides whether
 * the program is held between frames or found by name in each one.
 */
#include "effects/FullScreenPass.h"

#include <GL/glew.h>

#include "core/Value.h"
#include "core/Variable.h"
#include "effects/Parameters.h"
#include "render/GLError.h"
#include "render/Renderer.h"

namespace EFX {

namespace {

void drawQuad(const PassRect& r) {
    glBegin(GL_QUADS);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(r.x0, r.y0);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(r.x0, r.y1);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(r.x1, r.y1);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(r.x1, r.y0);
    glEnd();
}

} // namespace

void centreQuad(PassSettings& settings, const Math::Vector2& position, int32_t width, int32_t height) {
    // The corners are relative to the origin and the translation moves them: 640 x 480 at (320,
    // 240) gives -320 to 320 and -240 to 240, landing on 0 to 640 and 0 to 480.
    const float hw = float(width) / 2.0f, hh = float(height) / 2.0f;
    settings.modelView = [position] { glTranslatef(position.x, position.y, 0.0f); };
    settings.quad = PassRect{-hw, -hh, hw, hh};
}

bool drawFullScreenPass(Rend::Renderer* renderer, const Core::Ref<Rend::GLSLProgram>& program,
                        int32_t drawMode, const PassSettings& s) {
    // Returning before the first OpenGL call means a refused pass leaves no state to undo.
    if (!renderer || !program || s.width == 0.0f || s.height == 0.0f)
        return false;
    const char* checked = s.checkedBy;
    const char* source = s.checkedIn ? s.checkedIn : __FILE__;
    // The check after each of the pass's own calls, when the effect asks for them.
    const auto check = [checked, source](int line) {
        if (checked)
            Rend::checkGLError(source, checked, line);
    };
    const PassRect quad = s.quad ? *s.quad : PassRect{0.0f, 0.0f, s.width, s.height};
    if (s.pushEnables) {
        // GL_ENABLE_BIT covers the lighting, depth test and culling switches but not the depth
        // mask, which is why the mask is set by hand at the end.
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

    // Units are asked for once, so that the unbinding loop uses exactly the ones that were bound.
    std::vector<int32_t> units;
    units.reserve(s.bindings.size());
    for (const PassBinding& b : s.bindings)
        units.push_back(program->getSamplerUnit(b.sampler));
    const auto bound = [&](size_t i) { return Rend::Renderer::isTextureUnit(units[i]); };
    for (size_t i = 0; i < s.bindings.size(); ++i) {
        // A sampler the program lacks: no bind, so nothing below may touch the active unit.
        if (!bound(i))
            continue;
        renderer->bindTexture(units[i], s.bindings[i].texture);
        if (s.bindings[i].settings)
            s.bindings[i].settings();
        if (!s.textureEnv)
            continue;
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        check(__LINE__);
        for (GLenum gen : {GL_TEXTURE_GEN_Q, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T}) {
            glDisable(gen);
            check(__LINE__);
        }
    }

    if (Node::drawModeNeeds2ndPass(drawMode)) {
        // In a two-pass mode this extra quad is drawn with the first blending; the quad after the
        // branch is then the second pass, or the single pass of other modes.
        Node::setupDrawMode1stPass(drawMode);
        drawQuad(quad);
        check(__LINE__);
        Node::setupDrawMode2ndPass(drawMode);
    }
    drawQuad(quad);
    check(__LINE__);
    if (s.afterQuad)
        s.afterQuad();

    // Counts down without the unsigned index wrapping inside the body: two bindings visit 1, then
    // 0, and none skips the loop. The bound test mirrors the bind loop, so a sampler without a
    // unit is not unbound.
    for (size_t i = s.bindings.size(); i-- > 0;)
        if (bound(i))
            renderer->unbindTexture(units[i], s.bindings[i].texture);
    if (s.activateUnit0) {
        glActiveTextureARB(GL_TEXTURE0_ARB);
        check(__LINE__);
    }
    renderer->unbindProgram(program);
    Node::endDrawMode(drawMode);

    // The projection goes first so that model-view is the matrix mode left current.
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
    return true;
}

PostEffect::PostEffect(std::string programName, Lookup lookup)
    : m_programName(std::move(programName)), m_lookup(lookup) {
    if (m_lookup == Lookup::EveryFrame)
        return;
    Core::Variable* drawMode = findVariable("DrawMode");
    // The draw mode used for drawing is a copy made in initialize, so a new value must
    // re-initialize the effect to be seen.
    drawMode->setReinitializeOwner(true);
    drawMode->setFlagC(false);
}

// Releases the program first and then the textures from last to first; a vector's own destructor
// does not promise that order.
PostEffect::~PostEffect() {
    m_program = nullptr;
    while (!m_textures.empty())
        m_textures.pop_back();
}

void PostEffect::addTextureName(const std::string& key, bool required) {
    Core::Ref<Core::StringVariable> name(new Core::StringVariable);
    add(key, name, "texture");
    name->setFlagA(true);
    name->setReinitializeOwner(true);
    // Keys, required flags and textures are parallel lists sharing one index, so each declaration
    // must grow all three.
    m_textureKeys.push_back(key);
    m_required.push_back(required);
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

void PostEffect::addRectSize() {
    declareVariable<Core::IntegerVariable>(*this, "Rect. Width", "width (in pixels)", int32_t(640), kFlagA);
    declareVariable<Core::IntegerVariable>(*this, "Rect. Height", "height (in pixels)", int32_t(480), kFlagA);
}

void PostEffect::initialize() {
    for (size_t i = 0; i < m_textureKeys.size(); ++i) {
        Core::StringValue name;
        evaluate(m_textureKeys[i], 0.0f, &name);
        // An empty name stands for no texture, whatever a texture without a name answers to.
        m_textures[i] = findTexture(name.get());
    }
    if (m_lookup == Lookup::EveryFrame)
        return;
    // No name keeps the present program, while a name without a renderer clears it.
    if (const std::optional<std::string> name = programToFind()) {
        Rend::Renderer* renderer = Rend::Renderer::instance();
        m_program = renderer ? Core::refCast<Rend::GLSLProgram>(renderer->findProgram(*name)) : nullptr;
    }
    copyDrawMode();
}

void PostEffect::deinitialize() {
    m_program = nullptr;
    // Under AtInitialize the textures stay referenced until the next initialize replaces them or
    // dropTextures is called.
    if (m_lookup == Lookup::EveryFrame)
        dropTextures();
}

void PostEffect::dropTextures() {
    for (Core::Ref<Rend::Texture>& texture : m_textures)
        texture = nullptr;
}

bool PostEffect::isReady() const {
    // A program found in every frame is not judged here; drawFullScreenPass refuses an empty one.
    if (m_lookup == Lookup::AtInitialize && !m_program)
        return false;
    for (size_t i = 0; i < m_textures.size(); ++i)
        if (m_required[i] && !m_textures[i])
            return false;
    return true;
}

Core::Ref<Rend::GLSLProgram> PostEffect::programFor(const Rend::Renderer* renderer) const {
    if (m_lookup == Lookup::AtInitialize)
        return m_program;
    return renderer ? Core::refCast<Rend::GLSLProgram>(renderer->findProgram(m_programName)) : nullptr;
}

int32_t PostEffect::integerAt(std::string_view key, float t) {
    Core::IntegerValue v;
    evaluate(key, t, &v);
    return v.get();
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
