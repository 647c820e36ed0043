#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/Factory.h"
#include "core/NameIndex.h"
#include "core/Ref.h"
#include "core/StoredCount.h"
#include "core/Streamable.h"
#include "core/Variable.h"

namespace Core {

class Node;
class Value;

// The named parameters of one controller or timeline node, looked up by exact
// name every frame. Variables keep the order in which their names were first
// added; that is the order of the stored record.
class VariableMap : public virtual Streamable {
public:
    VariableMap() = default;
    VariableMap(const VariableMap&) = delete;
    VariableMap& operator=(const VariableMap&) = delete;
    // Variables that outlive the map lose their owner link.
    ~VariableMap() override;

    // Only variables added afterwards receive the owner.
    void setOwner(Node* owner) { m_owner = owner; }
    Node* getOwner() const { return m_owner; }
    // The owner is going away: the map and its variables forget it.
    void detachOwner();

    // Names and describes the variable, then adds it.
    void add(const std::string& name, const Ref<Variable>& variable, const std::string& description);
    // Adds the variable under its own name with the map's owner, replacing a
    // variable of that name (which loses its owner link).
    void addVariable(const Ref<Variable>& variable);
    // Erases the entry of the variable's name, whichever variable it holds;
    // both lose their owner link. Nothing happens when the name is absent.
    void remove(const Ref<Variable>& variable);

    Ref<Variable> get(std::string_view name) const { return Ref<Variable>(findVariable(name)); }
    // The variable of that name without taking a reference; null when absent.
    // Inline so that the hash of a literal name is computed while compiling.
    Variable* findVariable(std::string_view name) const { return findHashed(name, NameIndex::hash(name)); }
    // The named variable's value at the time into the record; nothing happens
    // when the name is absent.
    void evaluate(std::string_view name, float time, Value* value) {
        if (Variable* variable = findVariable(name))
            variable->evaluate(time, value);
    }

    void shiftTime(float dt);
    void scaleTime(float origin, float factor);

    size_t size() const { return m_entries.size(); }
    // In stored order.
    std::vector<Ref<Variable>> getVariables() const;

    // Count, then typed variables. Reading adds to the map without clearing it;
    // a stored variable replaces the one of its name.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    struct Entry {
        std::string name;
        Ref<Variable> variable;
    };

    Variable* findHashed(std::string_view name, uint64_t hash) const;
    // Puts the variable in the place of the one of its name (hash is the
    // name's): false, changing nothing, when the name is not held.
    bool replaceHeld(const Ref<Variable>& variable, uint64_t hash);
    // Adds the variable, whose name (of that hash) is not held, at the end.
    void appendNew(const Ref<Variable>& variable, uint64_t hash);

    Node* m_owner = nullptr;
    std::vector<Entry> m_entries;
    // Names to their entry's position.
    NameIndex m_index;
    // What the variables read hold.
    ReadCharge m_charge;
};

CORE_CREATOR(VariableMap);

} // namespace Core
