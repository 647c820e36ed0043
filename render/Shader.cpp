#include "render/Shader.h"

#include <algorithm>
#include <stdexcept>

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

bool Shader::isStateEnabled(StateType type) const {
    for (const auto& s : m_states)
        if (s->getType() == type)
            return s->isEnabled();
    return false;
}

void Shader::read(std::istream& in) {
    std::string name = Core::readString(in);
    int32_t count = 0;
    if (!Core::readInt32(in, count))
        throw std::runtime_error("unable to read class Rend::Shader: unexpected end of data");
    m_name = std::move(name);
    // Each state needs at least a class name and its enabled byte.
    if (count > 0)
        Core::checkCount(in, static_cast<uint64_t>(count), 3, "class Rend::Shader");
    for (int32_t i = 0; i < count; ++i)
        addState(Core::readObject<State>(in));
}

void Shader::write(std::ostream& out) const {
    Core::writeString(out, m_name);
    Core::writeInt32(out, static_cast<int32_t>(m_states.size()));
    for (const auto& s : m_states)
        Core::writeObject(out, s);
}

} // namespace Rend
