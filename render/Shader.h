#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/NameIndex.h"
#include "core/Ref.h"
#include "core/StoredCount.h"
#include "core/Streamable.h"
#include "render/State.h"

namespace Rend {

class Renderer;

// A material: a named, ordered list of render states applied around a draw.
// Program states stand before all others, so that the program is current when
// the texture states look up their samplers' units.
class Shader : public Core::Streamable, public Core::IndexedName {
public:
    Shader() = default;
    explicit Shader(const std::string& name) : m_name(name) {}

    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { rename(m_name, name); }

    // A program state goes after the program states already held (so their
    // stored order survives a read and a write), any other state to the back.
    void addState(const Core::Ref<State>& state);
    void removeState(const Core::Ref<State>& state);
    bool containsState(const Core::Ref<State>& state) const;
    const std::vector<Core::Ref<State>>& getStates() const { return m_states; }
    // The enabled flag of the first state of that type; false when there is none.
    bool isStateEnabled(StateType type) const;

    // Sends every state in list order through the renderer's setter of its kind.
    void apply(Renderer& renderer) const;
    // Puts back what apply changed: the renderer's default state for each kind the
    // material holds, its texture states undone, and only then its programs
    // unbound, so that textures leave the units of the program's samplers.
    void restore(Renderer& renderer) const;

    // A material that a reader makes because stored data names it holds its
    // share of the content total while it lives: itself, its name and, once
    // placed there, its place in the material library. False, holding
    // nothing, past the total.
    bool chargeMade(const char* what, bool inLibrary);
    int64_t madeBytes() const { return m_madeCharge.bytes(); }

    // Adds the stored states to those already held.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    std::string m_name;
    std::vector<Core::Ref<State>> m_states;
    // What the states read hold.
    Core::ReadCharge m_readCharge;
    Core::ContentCharge m_madeCharge;
};

CORE_CREATOR(Shader);

} // namespace Rend
