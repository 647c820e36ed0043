#include "render/Shader.h"

#include <algorithm>
#include <stdexcept>

#include "core/HeapBlock.h"
#include "core/StoredCount.h"
#include "render/Renderer.h"
#include "render/ShaderLibrary.h"

namespace Rend {

void Shader::addState(const Core::Ref<State>& state) {
    if (!state)
        return;
    if (state->getType() != StateType::Program) {
        m_states.push_back(state);
        return;
    }
    const auto firstOther = std::find_if(m_states.begin(), m_states.end(), [](const Core::Ref<State>& s) {
        return s->getType() != StateType::Program;
    });
    m_states.insert(firstOther, state);
}

void Shader::removeState(const Core::Ref<State>& state) {
    const auto it = std::find(m_states.begin(), m_states.end(), state);
    if (it != m_states.end())
        m_states.erase(it);
}

bool Shader::containsState(const Core::Ref<State>& state) const {
    return std::find(m_states.begin(), m_states.end(), state) != m_states.end();
}

bool Shader::chargeMade(const char* what, bool inLibrary) {
    const int64_t place = inLibrary ? ShaderLibrary::placeBytes(m_name) : 0;
    return m_madeCharge.take(Core::heapBlockBytes(sizeof(Shader)) + Core::heapBlockBytes(m_name) + place, what);
}

bool Shader::isStateEnabled(StateType type) const {
    for (const auto& s : m_states)
        if (s->getType() == type)
            return s->isEnabled();
    return false;
}

namespace {

// Sends a state (or, with none, what the kind's setter does without one) through
// the renderer's setter of its kind.
void send(Renderer& r, StateType type, State* s) {
    switch (type) {
    case StateType::Alpha:
        r.setAlphaState(static_cast<const AlphaState*>(s));
        break;
    case StateType::Blend:
        r.setBlendState(static_cast<const BlendState*>(s));
        break;
    case StateType::Cull:
        r.setCullState(static_cast<const CullState*>(s));
        break;
    case StateType::Dither:
        r.setDitherState(static_cast<const DitherState*>(s));
        break;
    case StateType::Fog:
        r.setFogState(static_cast<const FogState*>(s));
        break;
    case StateType::LogicOp:
        r.setLogicOpState(static_cast<const LogicOpState*>(s));
        break;
    case StateType::Material:
        r.setMaterialState(static_cast<const MaterialState*>(s));
        break;
    case StateType::Polygon:
        r.setPolygonState(static_cast<const PolygonState*>(s));
        break;
    case StateType::Stencil:
        r.setStencilState(static_cast<const StencilState*>(s));
        break;
    case StateType::Texture:
        r.setTextureState(static_cast<TextureState*>(s));
        break;
    case StateType::ZBuffer:
        r.setZBufferState(static_cast<const ZBufferState*>(s));
        break;
    case StateType::Program:
        r.setProgramState(static_cast<const ProgramState*>(s));
        break;
    }
}

} // namespace

void Shader::apply(Renderer& r) const {
    for (const auto& s : m_states)
        send(r, s->getType(), s.get());
}

void Shader::restore(Renderer& r) const {
    for (const auto& s : m_states) {
        const StateType type = s->getType();
        if (type == StateType::Texture)
            r.resetTextureState(static_cast<TextureState*>(s.get()));
        else if (type != StateType::Program) // reset after the textures
            send(r, type, r.getDefaultState(type));
    }
    // However many there are: a second pass, nothing remembered in between.
    for (const auto& s : m_states)
        if (s->getType() == StateType::Program)
            r.resetProgramState(static_cast<const ProgramState*>(s.get()));
}

void Shader::read(std::istream& in) {
    // The name is charged as it is read and moved, never copied: a stored
    // name may be as long as the text cap.
    std::string name = Core::readString(in, m_readCharge, "class Rend::Shader");
    int32_t count = 0;
    if (!Core::readInt32(in, count))
        throw std::runtime_error("unable to read class Rend::Shader: unexpected end of data");
    rename(m_name, std::move(name));
    // Each state needs at least a class name and its enabled byte. States
    // read join those held, and so does their charge.
    Core::CountedRead items(in, count > 0 ? static_cast<uint64_t>(count) : 0, 3, m_readCharge,
                            "class Rend::Shader");
    // Where addState would put each state, without a search per state: the
    // states read go to the back, then the program states among them move in
    // front of the other states held (a stable partition keeps both orders),
    // also when a state cannot be read and the error ends the read.
    const auto isProgram = [](const Core::Ref<State>& s) { return s->getType() == StateType::Program; };
    const size_t firstOther =
        static_cast<size_t>(std::find_if_not(m_states.begin(), m_states.end(), isProgram) - m_states.begin());
    const auto placePrograms = [&] {
        std::stable_partition(m_states.begin() + firstOther, m_states.end(), isProgram);
    };
    try {
        while (items.next()) {
            Core::Ref<State> state = Core::readObject<State>(in);
            items.charge(sizeof(State));
            items.room(m_states);
            m_states.push_back(std::move(state));
        }
    } catch (...) {
        placePrograms();
        throw;
    }
    placePrograms();
}

void Shader::write(std::ostream& out) const {
    Core::writeString(out, m_name);
    Core::writeInt32(out, static_cast<int32_t>(m_states.size()));
    for (const auto& s : m_states)
        Core::writeObject(out, s);
}

} // namespace Rend
