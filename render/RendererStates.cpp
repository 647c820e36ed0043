// The renderer's render states, texture units and program list.
#include <GL/glew.h>

#include <algorithm>

#include "render/GLError.h"
#include "render/GLSLProgram.h"
#include "render/Renderer.h"
#include "render/Texture.h"
#include "render/TextureEnv.h"
#include "scene/Camera.h"

namespace Rend {

// Fills the slot of each state type with an object of the matching class. resetStates casts the
// slots back without checking, so a slot must not be given another class.
void Renderer::createDefaultStates() {
    m_defaultStates[int(StateType::Alpha)] = new AlphaState();
    m_defaultStates[int(StateType::Blend)] = new BlendState();
    m_defaultStates[int(StateType::Cull)] = new CullState();
    m_defaultStates[int(StateType::Dither)] = new DitherState();
    m_defaultStates[int(StateType::Fog)] = new FogState();
    m_defaultStates[int(StateType::LogicOp)] = new LogicOpState();
    m_defaultStates[int(StateType::Material)] = new MaterialState();
    m_defaultStates[int(StateType::Polygon)] = new PolygonState();
    m_defaultStates[int(StateType::Stencil)] = new StencilState();
    m_defaultStates[int(StateType::Texture)] = new TextureState();
    m_defaultStates[int(StateType::ZBuffer)] = new ZBufferState();
    // There is no default program: resetStates unbinds the current one instead.
    m_defaultStates[int(StateType::Program)] = nullptr;
}

// Keeps the answers as flags, which setBlendState and setTextureEnv hand to GLStates, so this has
// to run before those states are sent for the flags to count.
void Renderer::setExtensions(const GLExtensions& extensions) {
    m_extensions = extensions;
    m_stateExtensions.blendMinmax = extensions.has("GL_EXT_blend_minmax");
    m_stateExtensions.blendFuncSeparate = extensions.has("GL_EXT_blend_func_separate");
    m_stateExtensions.textureBorderClamp = extensions.has("GL_ARB_texture_border_clamp");
    // Either extension name is enough.
    m_stateExtensions.textureEdgeClamp =
        extensions.has("GL_EXT_texture_edge_clamp") || extensions.has("GL_SGIS_texture_edge_clamp");
    m_stateExtensions.textureMirrorOnce = extensions.has("GL_ATI_texture_mirror_once");
    m_stateExtensions.texture3D = extensions.has("GL_EXT_texture3D");
}

// Gives null for a type out of range and for the program slot, so callers must be ready for null.
// The renderer keeps its own reference to the object.
State* Renderer::getDefaultState(StateType type) const {
    const int i = static_cast<int>(type);
    return i >= 0 && i < kStateTypeCount ? m_defaultStates[i].get() : nullptr;
}

// A disabled state type or a null state sends nothing and leaves GL as the last state set it. The
// other setters do the same, except setCullState.
void Renderer::setAlphaState(const AlphaState* state) {
    if (!isAlphaStateEnabled() || !state)
        return;
    GLStates::send(*state);
    REND_CHECK_GL("Rend::Renderer::setAlphaState");
}

void Renderer::setBlendState(const BlendState* state) {
    if (!isBlendStateEnabled() || !state)
        return;
    GLStates::send(*state, m_stateExtensions);
    REND_CHECK_GL("Rend::Renderer::setBlendState");
}

// Unlike the other setters, this one sends the cull defaults when the type is disabled or the
// state is null, so culling from an earlier object does not carry over.
void Renderer::setCullState(const CullState* state) {
    if (!isCullStateEnabled() || !state)
        GLStates::sendCullDefaults();
    else
        GLStates::send(*state);
    REND_CHECK_GL("Rend::Renderer::setCullState");
}

void Renderer::setDitherState(const DitherState* state) {
    if (!isDitherStateEnabled() || !state)
        return;
    GLStates::send(*state);
    REND_CHECK_GL("Rend::Renderer::setDitherState");
}

void Renderer::setFogState(const FogState* state) {
    if (!isFogStateEnabled() || !state)
        return;
    GLStates::send(*state);
    REND_CHECK_GL("Rend::Renderer::setFogState");
}

void Renderer::setLogicOpState(const LogicOpState* state) {
    if (!isLogicOpStateEnabled() || !state)
        return;
    GLStates::send(*state);
    REND_CHECK_GL("Rend::Renderer::setLogicOpState");
}

void Renderer::setMaterialState(const MaterialState* state) {
    if (!isMaterialStateEnabled() || !state)
        return;
    GLStates::send(*state);
    REND_CHECK_GL("Rend::Renderer::setMaterialState");
}

void Renderer::setPolygonState(const PolygonState* state) {
    if (!isPolygonStateEnabled() || !state)
        return;
    GLStates::send(*state);
    REND_CHECK_GL("Rend::Renderer::setPolygonState");
}

void Renderer::setStencilState(const StencilState* state) {
    if (!isStencilStateEnabled() || !state)
        return;
    GLStates::send(*state);
    REND_CHECK_GL("Rend::Renderer::setStencilState");
}

void Renderer::setZBufferState(const ZBufferState* state) {
    if (!isZBufferStateEnabled() || !state)
        return;
    GLStates::send(*state);
    REND_CHECK_GL("Rend::Renderer::setZBufferState");
}

// Finds the unit, binds the texture there, then sends its environment. The order matters, because
// GL applies texture settings to the active unit and the texture bound to it.
void Renderer::setTextureState(TextureState* state) {
    if (!isTextureStateEnabled() || !state || !state->isEnabled())
        return;
    int unit = state->getUnit();
    if (m_programBound) {
        // Looked up under every program: two programs may give the same sampler
        // different units.
        const auto* program = dynamic_cast<const GLSLProgram*>(m_currentProgram.get());
        unit = program ? program->getSamplerUnit(state->getSamplerName()) : -1;
        // Stored even when it is -1, so that resetTextureState skips the same state instead of
        // using a unit left from an earlier program.
        state->setSamplerUnit(unit);
    }
    if (unit < 0 || unit >= kTextureUnits)
        return;
    const Core::Ref<Texture> texture = state->getTexture();
    // Called for a null texture too: that empties the unit, where skipping the call would leave
    // the previous texture in place.
    bindTexture(unit, texture);
    if (texture)
        setTextureEnv(texture->getTarget(), state->getTextureEnv());
}

// Undoes setTextureState, and must run while the same program is still bound: once it is unbound,
// the state's own unit would be used instead of the sampler's.
void Renderer::resetTextureState(TextureState* state) {
    if (!isTextureStateEnabled() || !state || !state->isEnabled())
        return;
    // Under a program, the unit the last application bound.
    const int unit = m_programBound ? state->getSamplerUnit() : state->getUnit();
    if (unit < 0 || unit >= kTextureUnits)
        return;
    const Core::Ref<Texture> texture = state->getTexture();
    unbindTexture(unit, texture);
    if (texture)
        resetTextureEnv(texture->getTarget(), state->getTextureEnv());
}

// Programs that are not GLSLProgram objects are passed over, here and in resetProgramState.
void Renderer::setProgramState(const ProgramState* state) {
    if (!isProgramStateEnabled() || !state || !state->isEnabled())
        return;
    const Core::Ref<Program> program = state->getProgram();
    if (dynamic_cast<GLSLProgram*>(program.get()))
        bindProgram(program);
}

// Afterwards no program is current; one that was bound before setProgramState is not brought back.
void Renderer::resetProgramState(const ProgramState* state) {
    if (!isProgramStateEnabled() || !state || !state->isEnabled())
        return;
    const Core::Ref<Program> program = state->getProgram();
    if (dynamic_cast<GLSLProgram*>(program.get()))
        unbindProgram(program);
}

// Goes through the setters, so a disabled state type keeps what GL has, except culling, which gets
// its defaults.
void Renderer::resetStates() {
    setAlphaState(static_cast<const AlphaState*>(getDefaultState(StateType::Alpha)));
    setBlendState(static_cast<const BlendState*>(getDefaultState(StateType::Blend)));
    setCullState(static_cast<const CullState*>(getDefaultState(StateType::Cull)));
    setDitherState(static_cast<const DitherState*>(getDefaultState(StateType::Dither)));
    setFogState(static_cast<const FogState*>(getDefaultState(StateType::Fog)));
    setLogicOpState(static_cast<const LogicOpState*>(getDefaultState(StateType::LogicOp)));
    setMaterialState(static_cast<const MaterialState*>(getDefaultState(StateType::Material)));
    setPolygonState(static_cast<const PolygonState*>(getDefaultState(StateType::Polygon)));
    setStencilState(static_cast<const StencilState*>(getDefaultState(StateType::Stencil)));
    setZBufferState(static_cast<const ZBufferState*>(getDefaultState(StateType::ZBuffer)));
    // Textures and the program are not reset from the default slots: the units are emptied and the
    // current program is unbound.
    resetTextureUnits();
    removeAllLights();
    if (m_currentProgram)
        unbindProgram(m_currentProgram);
}

void Renderer::bindTexture(int unit, const Core::Ref<Texture>& texture) {
    if (unit < 0 || unit >= kTextureUnits)
        return;
    // The argument may be the unit's own reference: hold it while the unit changes.
    const Core::Ref<Texture> keep = texture;
    if (m_textureUnits[unit])
        unbindTexture(unit, m_textureUnits[unit]);
    // unbindTexture selects the unit only when it is called, so a unit that was empty still has to
    // be made active here. It stays the active one on return, which setTextureState relies on.
    glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    REND_CHECK_GL("Rend::Renderer::bindTexture");
    if (keep)
        keep->bind();
    m_textureUnits[unit] = keep;
}

// The texture argument is ignored: whatever the unit holds is released.
void Renderer::unbindTexture(int unit, const Core::Ref<Texture>&) {
    if (unit < 0 || unit >= kTextureUnits)
        return;
    glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    REND_CHECK_GL("Rend::Renderer::unbindTexture");
    // The moved reference keeps the texture alive until its unbind returns, even if the unit held
    // the last one.
    if (const Core::Ref<Texture> held = std::move(m_textureUnits[unit]))
        held->unbind();
}

// Works only under a GLSLProgram. A sampler unit out of range is turned away by bindTexture.
void Renderer::bindSamplerTexture(const std::string& sampler, const Core::Ref<Texture>& texture) {
    if (!m_programBound)
        return;
    if (const auto* program = dynamic_cast<const GLSLProgram*>(m_currentProgram.get()))
        bindTexture(program->getSamplerUnit(sampler), texture);
}

// The unit is looked up again in the current program, so call this before unbinding the program
// that bindSamplerTexture used.
void Renderer::unbindSamplerTexture(const std::string& sampler, const Core::Ref<Texture>& texture) {
    if (!m_programBound)
        return;
    if (const auto* program = dynamic_cast<const GLSLProgram*>(m_currentProgram.get()))
        unbindTexture(program->getSamplerUnit(sampler), texture);
}

void Renderer::resetTextureUnits() {
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        if (!m_textureUnits[unit])
            continue;
        glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        REND_CHECK_GL("Rend::Renderer::resetTextureUnits");
        const Core::Ref<Texture> held = std::move(m_textureUnits[unit]);
        held->unbind();
    }
    // The loop leaves the last occupied unit active: with textures on units 0 and 3, that is unit
    // 3. Unit 0 is selected again for code that expects it.
    glActiveTextureARB(GL_TEXTURE0_ARB);
    REND_CHECK_GL("Rend::Renderer::resetTextureUnits");
}

Core::Ref<Texture> Renderer::getUnitTexture(int unit) const {
    return unit >= 0 && unit < kTextureUnits ? m_textureUnits[unit] : Core::Ref<Texture>();
}

void Renderer::setTextureEnv(GLenum target, const Core::Ref<TextureEnv>& env) {
    if (!env)
        return;
    GLStates::sendTextureEnv(target, *env, m_stateExtensions);
    REND_CHECK_GL("Rend::Renderer::setTextureEnv");
}

// Sends nothing, so settings from setTextureEnv outlast resetTextureState until others replace
// them.
void Renderer::resetTextureEnv(GLenum, const Core::Ref<TextureEnv>&) {}

void Renderer::uploadTextureEnv(GLenum target, int32_t filter) {
    GLStates::sendTextureFilter(target, filter);
    REND_CHECK_GL("Rend::Renderer::uploadTextureEnv");
}

// Neither null nor a duplicate is refused: findProgram gives no name for a null entry, and
// removeProgram takes out the first match only.
void Renderer::addProgram(const Core::Ref<Program>& program) {
    m_programs.push_back(program);
}

void Renderer::removeProgram(const Core::Ref<Program>& program) {
    const auto it = std::find(m_programs.begin(), m_programs.end(), program);
    if (it != m_programs.end()) {
        m_programs.erase(it);
        // Erasing shifts the later entries, so positions in the index no longer hold: removing
        // entry 1 of four moves entries 2 and 3 to 1 and 2.
        m_programIndex.reset();
    }
}

// The index answers with a position in m_programs, asking the callback for the name of entry i.
Core::Ref<Program> Renderer::findProgram(const std::string& name) const {
    const uint32_t at = m_programIndex.find(name, m_programs.size(), [this](size_t i, const auto& take) {
        if (m_programs[i])
            Core::takeName(*m_programs[i], take);
    });
    return at == Core::NameIndex::kAbsent ? Core::Ref<Program>() : m_programs[at];
}

// Null is ignored and does not unbind the current program. Binding the current program again
// unbinds and rebinds it, which also refreshes the uniforms below.
void Renderer::bindProgram(const Core::Ref<Program>& program) {
    if (!program)
        return;
    const Core::Ref<Program> keep = program;
    if (m_currentProgram)
        m_currentProgram->unbind();
    m_currentProgram = keep;
    keep->bind();
    // GL writes uniforms to the program in use, so these follow the bind. They are set at binding
    // only; without a camera, the "camera" uniform keeps its earlier value.
    if (auto* glsl = dynamic_cast<GLSLProgram*>(keep.get())) {
        glsl->setUniform1f("time", m_animationTime);
        if (m_camera) {
            const Math::Vector3& p = m_camera->getWorldPosition();
            glsl->setUniform3f("camera", p.x, p.y, p.z);
        }
    }
    // From here on, texture states take their unit from the program's samplers instead of their
    // own number.
    m_programBound = true;
}

void Renderer::unbindProgram(const Core::Ref<Program>& program) {
    if (!program)
        return;
    // The argument may be the current program's own reference.
    const Core::Ref<Program> keep = program;
    m_currentProgram = nullptr;
    keep->unbind();
    m_programBound = false;
}

Core::Ref<Program> Renderer::getCurrentProgram() const {
    return m_currentProgram;
}

} // namespace Rend
