#include "core/VariableMap.h"

#include <algorithm>
#include <cstring>

namespace Core {

namespace {

// The smallest stored variable: a one-letter class name and its zero byte,
// empty name and description, three flags and an empty text.
constexpr uint64_t kMinVariableBytes = 2 + 1 + 1 + 3 + 1;

// Equal bytes, compared a word at a time: the hashes already matched.
bool sameBytes(std::string_view a, std::string_view b) {
    const size_t n = a.size();
    if (n != b.size())
        return false;
    auto word = [](const char* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    };
    auto half = [](const char* p) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    };
    if (n >= 8) {
        for (size_t i = 0; i + 8 <= n; i += 8)
            if (word(a.data() + i) != word(b.data() + i))
                return false;
        return word(a.data() + n - 8) == word(b.data() + n - 8);
    }
    if (n >= 4)
        return half(a.data()) == half(b.data()) && half(a.data() + n - 4) == half(b.data() + n - 4);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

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

size_t VariableMap::probe(std::string_view name, uint64_t hash) const {
    const size_t mask = m_index.size() - 1;
    size_t slot = static_cast<size_t>(hash) & mask;
    for (size_t step = 0; step < kProbeLimit; ++step, slot = (slot + 1) & mask) {
        const Slot& s = m_index[slot];
        if (s.entry == 0 || (s.hash == hash && sameBytes(m_entries[s.entry - 1].name, name)))
            return slot;
    }
    return kWindowFull;
}

// Slots are only emptied by a rebuild, which indexes every name anew: a name
// whose window holds an empty slot cannot be in the overflow index.
uint32_t VariableMap::entryOf(std::string_view name, uint64_t hash) const {
    if (m_index.empty())
        return 0;
    const size_t slot = probe(name, hash);
    if (slot != kWindowFull)
        return m_index[slot].entry;
    const auto it = m_overflow.find(name);
    return it != m_overflow.end() ? it->second : 0;
}

void VariableMap::indexEntry(size_t i) {
    const Entry& entry = m_entries[i];
    const size_t slot = probe(entry.name, entry.hash);
    if (slot != kWindowFull)
        m_index[slot] = {entry.hash, static_cast<uint32_t>(i + 1)};
    else
        m_overflow.emplace(entry.name, static_cast<uint32_t>(i + 1));
}

void VariableMap::rebuildIndex(size_t capacity) {
    m_index.assign(capacity, Slot());
    m_overflow.clear();
    for (size_t i = 0; i < m_entries.size(); ++i)
        indexEntry(i);
}

Variable* VariableMap::findHashed(std::string_view name, uint64_t hash) const {
    const uint32_t at = entryOf(name, hash);
    return at ? m_entries[at - 1].variable.get() : nullptr;
}

void VariableMap::add(const std::string& name, const Ref<Variable>& variable,
                      const std::string& description) {
    if (!variable)
        return;
    variable->setName(name);
    variable->setDescription(description);
    addVariable(variable);
}

void VariableMap::addVariable(const Ref<Variable>& variable) {
    if (!variable)
        return;
    variable->setOwner(m_owner);
    const std::string& name = variable->getName();
    const uint64_t hash = hashName(name);
    if ((m_entries.size() + 1) * 2 > m_index.size())
        rebuildIndex(std::max<size_t>(16, m_index.size() * 2));
    if (const uint32_t at = entryOf(name, hash)) {
        Ref<Variable>& place = m_entries[at - 1].variable;
        if (place != variable) {
            place->setOwner(nullptr);
            place = variable;
        }
        return;
    }
    m_entries.push_back({name, hash, variable});
    indexEntry(m_entries.size() - 1);
}

void VariableMap::remove(const Ref<Variable>& variable) {
    if (!variable || m_entries.empty())
        return;
    const std::string& name = variable->getName();
    const uint32_t at = entryOf(name, hashName(name));
    if (!at)
        return;
    // Keep the erased variable alive until its link is cleared and the entry gone.
    const Ref<Variable> erased = m_entries[at - 1].variable;
    m_entries.erase(m_entries.begin() + (at - 1));
    rebuildIndex(m_index.size());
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
    const uint32_t count = readCount(in);
    checkCount(in, count, kMinVariableBytes, "variable map");
    for (uint32_t i = 0; i < count; ++i)
        addVariable(readObject<Variable>(in));
}

void VariableMap::write(std::ostream& out) const {
    writeUInt32(out, static_cast<uint32_t>(m_entries.size()));
    for (const Entry& entry : m_entries)
        writeObject(out, entry.variable);
}

} // namespace Core
