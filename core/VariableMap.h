#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/Factory.h"
#include "core/Ref.h"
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
    Variable* findVariable(std::string_view name) const { return findHashed(name, hashName(name)); }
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
        uint64_t hash;
        Ref<Variable> variable;
    };

    // Eight bytes per step: names are short and looked up for every parameter
    // every frame.
    static constexpr uint64_t hashName(std::string_view name) {
        constexpr uint64_t k = 0x9e3779b97f4a7c15ull;
        const size_t n = name.size();
        uint64_t h = n * k;
        for (size_t i = 0; i < n; i += 8) {
            uint64_t chunk = 0;
            for (size_t j = 0; j < 8 && i + j < n; ++j)
                chunk |= uint64_t(static_cast<unsigned char>(name[i + j])) << (8 * j);
            h = (h ^ chunk) * k;
        }
        return h ^ (h >> 32);
    }
    Variable* findHashed(std::string_view name, uint64_t hash) const;

    // The hash is fixed, so names can be made to share its value. A name is
    // looked for in a window of kProbeLimit slots from its hash; one whose window
    // was full when it was added goes to an ordered overflow index instead, so no
    // lookup walks more than the window and a search of that index, whatever
    // the names.
    static constexpr size_t kProbeLimit = 16;
    static constexpr size_t kWindowFull = SIZE_MAX;
    // Slot of the name in its window, or of the first empty slot there, or
    // kWindowFull.
    size_t probe(std::string_view name, uint64_t hash) const;
    // Position + 1 of the name's entry; 0 when the map does not hold it.
    uint32_t entryOf(std::string_view name, uint64_t hash) const;
    // Indexes entry i, whose name is not indexed yet.
    void indexEntry(size_t i);
    void rebuildIndex(size_t capacity);

    // The name's hash and the entry's position + 1 (0 for an empty slot).
    struct Slot {
        uint64_t hash = 0;
        uint32_t entry = 0;
    };

    Node* m_owner = nullptr;
    std::vector<Entry> m_entries;
    // Open addressing, at most half full; a power of two in size.
    std::vector<Slot> m_index;
    // Names whose window was full, to their entry's position + 1.
    std::map<std::string, uint32_t, std::less<>> m_overflow;
};

CORE_CREATOR(VariableMap);

} // namespace Core
