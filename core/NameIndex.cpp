#include "core/NameIndex.h"

#include <algorithm>
#include <cstring>

namespace Core {

namespace {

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

size_t NameIndex::probe(std::string_view name, uint64_t hash) const {
    const size_t mask = m_slots.size() - 1;
    size_t slot = static_cast<size_t>(hash) & mask;
    const uint32_t tag = tagOf(hash);
    for (size_t step = 0; step < kProbeLimit; ++step, slot = (slot + 1) & mask) {
        const Slot& s = m_slots[slot];
        if (s.key == 0 || (s.tag == tag && sameBytes(m_keys[s.key - 1].name, name)))
            return slot;
    }
    return kWindowFull;
}

uint32_t NameIndex::keyOf(std::string_view name, uint64_t hash) const {
    return m_slots.empty() ? 0 : keyAt(probe(name, hash), name);
}

uint32_t NameIndex::keyAt(size_t slot, std::string_view name) const {
    if (slot != kWindowFull)
        return m_slots[slot].key;
    const auto it = m_overflow.find(name);
    return it != m_overflow.end() ? it->second : 0;
}

void NameIndex::place(size_t k) {
    put(probe(m_keys[k].name, m_keys[k].hash), k);
}

void NameIndex::put(size_t slot, size_t k) {
    const Key& key = m_keys[k];
    if (slot != kWindowFull)
        m_slots[slot] = {tagOf(key.hash), static_cast<uint32_t>(k + 1)};
    else
        m_overflow.emplace(key.name, static_cast<uint32_t>(k + 1));
}

void NameIndex::rebuild(size_t capacity) {
    m_slots.assign(capacity, Slot());
    m_overflow.clear();
    for (size_t k = 0; k < m_keys.size(); ++k)
        place(k);
}

uint32_t NameIndex::find(std::string_view name, uint64_t hash) const {
    const uint32_t key = keyOf(name, hash);
    return key ? m_keys[key - 1].value : kAbsent;
}

uint32_t NameIndex::insert(std::string_view name, uint64_t hash, uint32_t value) {
    if ((m_keys.size() + 1) * 2 > m_slots.size())
        rebuild(std::max<size_t>(16, m_slots.size() * 2));
    // One probe finds the name or the slot that takes it.
    const size_t slot = probe(name, hash);
    if (const uint32_t key = keyAt(slot, name))
        return m_keys[key - 1].value;
    m_keys.push_back({std::string(name), hash, value});
    put(slot, m_keys.size() - 1);
    return value;
}

void NameIndex::clear() {
    m_keys.clear();
    m_slots.clear();
    m_overflow.clear();
}

void NameIndex::release() {
    std::vector<Key>().swap(m_keys);
    std::vector<Slot>().swap(m_slots);
    m_overflow.clear();
}

void NameIndex::shrinkToFit() {
    m_keys.shrink_to_fit();
    // A copy holds only the slots in use, which keep their places.
    std::vector<Slot>(m_slots).swap(m_slots);
}

size_t NameIndex::bytes() const {
    // A string keeps a short name inside itself.
    const size_t kept = std::string().capacity();
    size_t total = m_keys.capacity() * sizeof(Key) + m_slots.capacity() * sizeof(Slot);
    for (const Key& key : m_keys)
        if (key.name.capacity() > kept)
            total += key.name.capacity() + 1;
    // A tree node of the map: its links and colour, then the entry.
    constexpr size_t kMapNode = 4 * sizeof(void*) + sizeof(std::pair<const std::string, uint32_t>);
    for (const auto& [name, key] : m_overflow)
        total += kMapNode + (name.capacity() > kept ? name.capacity() + 1 : 0);
    return total;
}

uint32_t ListNameIndex::find(std::string_view name, size_t count, const Names& names) const {
    if (m_renames != IndexedName::renames() || count < m_count)
        reset();
    if (m_count < count) {
        size_t item = m_count;
        const Take take = [&](std::string_view n) { m_index.insert(n, static_cast<uint32_t>(item)); };
        for (; item < count; ++item)
            names(item, take);
        m_count = count;
    }
    return m_index.find(name);
}

void ListNameIndex::reset() const {
    m_index.clear();
    m_count = 0;
    m_renames = IndexedName::renames();
}

} // namespace Core
