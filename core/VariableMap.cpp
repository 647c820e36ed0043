#include "core/VariableMap.h"

#include <utility>

namespace Core {

namespace {

// The smallest stored variable: a one-letter class name and its zero byte,
// empty name and description, three flags and an empty text.
constexpr uint64_t kMinVariableBytes = 2 + 1 + 1 + 3 + 1;

} // namespace

VariableMap::~VariableMap() {
    for (const Entry& entry : m_entries)
        entry.variable->setOwner(nullptr);
}

void VariableMap::detachOwner() {
    for (const Entry& entry : m_entries)
        if (entry.variable->getOwner() == m_owner)
            entry.variable->setOwner(nullptr);
    m_owner = nullptr;
}

Variable* VariableMap::findHashed(std::string_view name, uint64_t hash) const {
    const uint32_t at = m_index.find(name, hash);
    return at != NameIndex::kAbsent ? m_entries[at].variable.get() : nullptr;
}

void VariableMap::add(const std::string& name, const Ref<Variable>& variable,
                      const std::string& description) {
    if (!variable)
        return;
    variable->setName(name);
    variable->setDescription(description);
    addVariable(variable);
}

bool VariableMap::replaceHeld(const Ref<Variable>& variable, uint64_t hash) {
    const uint32_t at = m_index.find(variable->getName(), hash);
    if (at == NameIndex::kAbsent)
        return false;
    Ref<Variable>& place = m_entries[at].variable;
    if (place != variable) {
        place->setOwner(nullptr);
        place = variable;
    }
    variable->setOwner(m_owner);
    return true;
}

void VariableMap::appendNew(const Ref<Variable>& variable, uint64_t hash) {
    // The entry goes in before its name, and out again when the name could
    // not be placed, so that no position in the index is past the entries.
    // The owner changes only once nothing can fail.
    const std::string& name = variable->getName();
    const auto next = static_cast<uint32_t>(m_entries.size());
    m_entries.push_back({name, variable});
    try {
        m_index.insert(name, hash, next);
    } catch (...) {
        m_entries.pop_back();
        throw;
    }
    variable->setOwner(m_owner);
}

void VariableMap::addVariable(const Ref<Variable>& variable) {
    if (!variable)
        return;
    const uint64_t hash = NameIndex::hash(variable->getName());
    // A name held already changes only its entry: nothing grows.
    if (!replaceHeld(variable, hash))
        appendNew(variable, hash);
}

void VariableMap::remove(const Ref<Variable>& variable) {
    if (!variable || m_entries.empty())
        return;
    const uint32_t at = m_index.find(variable->getName());
    if (at == NameIndex::kAbsent)
        return;
    // The entries after it move up one place: their names are placed anew in
    // an index of their own, which takes the old one's place only when whole.
    NameIndex index;
    index.reserve(m_entries.size() - 1);
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (i != at)
            index.insert(m_entries[i].name, static_cast<uint32_t>(i < at ? i : i - 1));
    // Keep the erased variable alive until its link is cleared and the entry gone.
    const Ref<Variable> erased = m_entries[at].variable;
    m_entries.erase(m_entries.begin() + at);
    m_index = std::move(index);
    erased->setOwner(nullptr);
    variable->setOwner(nullptr);
}

void VariableMap::shiftTime(float dt) {
    for (const Entry& entry : m_entries)
        entry.variable->shiftTime(dt);
}

void VariableMap::scaleTime(float origin, float factor) {
    for (const Entry& entry : m_entries)
        entry.variable->scaleTime(origin, factor);
}

std::vector<Ref<Variable>> VariableMap::getVariables() const {
    std::vector<Ref<Variable>> variables;
    variables.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        variables.push_back(entry.variable);
    return variables;
}

void VariableMap::read(std::istream& in) {
    // Variables read join those held, and so does their charge.
    CountedRead items(in, readCount(in), kMinVariableBytes, m_charge, "variable map");
    while (items.next()) {
        // The variable and its place in the index; the variable holds its
        // own texts.
        Ref<Variable> variable = items.readTyped<Variable>(in, int64_t(sizeof(uint64_t)));
        // Records store the variables their class makes: those replace the
        // made ones in place.
        const uint64_t hash = NameIndex::hash(variable->getName());
        if (replaceHeld(variable, hash))
            continue;
        items.room(m_entries);
        // The entry's copy of the name.
        items.charge(textHeapBytes(variable->getName().size()));
        appendNew(variable, hash);
    }
}

void VariableMap::write(std::ostream& out) const {
    writeUInt32(out, static_cast<uint32_t>(m_entries.size()));
    for (const Entry& entry : m_entries)
        writeObject(out, entry.variable);
}

} // namespace Core
