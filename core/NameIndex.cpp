#include "core/NameIndex.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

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

template <class Name> size_t BasicNameIndex<Name>::probe(std::string_view name, uint64_t hash) const {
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

template <class Name> uint32_t BasicNameIndex<Name>::keyOf(std::string_view name, uint64_t hash) const {
    return m_slots.empty() ? 0 : keyAt(probe(name, hash), name);
}

template <class Name> uint32_t BasicNameIndex<Name>::keyAt(size_t slot, std::string_view name) const {
    if (slot != kWindowFull)
        return m_slots[slot].key;
    const auto it = m_overflow.find(name);
    return it != m_overflow.end() ? it->second : 0;
}

template <class Name> void BasicNameIndex<Name>::place(size_t k) {
    const uint64_t h = hash(m_keys[k].name);
    put(probe(m_keys[k].name, h), k, h);
}

template <class Name> void BasicNameIndex<Name>::put(size_t slot, size_t k, uint64_t hash) {
    if (slot != kWindowFull)
        m_slots[slot] = {tagOf(hash), static_cast<uint32_t>(k + 1)};
    else
        m_overflow.emplace(m_keys[k].name, static_cast<uint32_t>(k + 1));
}

template <class Name> void BasicNameIndex<Name>::rebuild(size_t capacity) {
    m_slots.assign(capacity, Slot());
    m_overflow.clear();
    for (size_t k = 0; k < m_keys.size(); ++k)
        place(k);
}

template <class Name> uint32_t BasicNameIndex<Name>::find(std::string_view name, uint64_t hash) const {
    const uint32_t key = keyOf(name, hash);
    return key ? m_keys[key - 1].value : kAbsent;
}

template <class Name>
uint32_t BasicNameIndex<Name>::insertProbing(std::string_view name, uint64_t hash, uint32_t value) {
    if ((m_keys.size() + 1) * 2 > m_slots.size())
        rebuild(slotsFor(m_keys.size() + 1));
    // One probe finds the name or the slot that takes it.
    const size_t slot = probe(name, hash);
    if (const uint32_t key = keyAt(slot, name))
        return m_keys[key - 1].value;
    m_keys.push_back({Name(name), value});
    put(slot, m_keys.size() - 1, hash);
    return value;
}

template <class Name> void BasicNameIndex<Name>::reserve(size_t count) {
    m_keys.reserve(count);
    if (slotsFor(count) > m_slots.size())
        rebuild(slotsFor(count));
}

template <class Name> void BasicNameIndex<Name>::clear() {
    m_keys.clear();
    m_slots.clear();
    m_overflow.clear();
}

template <class Name> void BasicNameIndex<Name>::release() {
    std::vector<Key>().swap(m_keys);
    std::vector<Slot>().swap(m_slots);
    m_overflow.clear();
}

template <class Name> void BasicNameIndex<Name>::shrinkToFit() {
    m_keys.shrink_to_fit();
    // Room made ahead for more names than came is given back too: the keys
    // are placed anew in as few slots as they need.
    if (slotsFor(m_keys.size()) < m_slots.size()) {
        std::vector<Slot>().swap(m_slots);
        if (!m_keys.empty())
            rebuild(slotsFor(m_keys.size()));
        return;
    }
    // A copy holds only the slots in use, which keep their places.
    std::vector<Slot>(m_slots).swap(m_slots);
}

template <class Name> size_t BasicNameIndex<Name>::bytes() const {
    size_t total = m_keys.capacity() * sizeof(Key) + m_slots.capacity() * sizeof(Slot);
    // A tree node of the map: its links and colour, then the entry.
    constexpr size_t kMapNode = 4 * sizeof(void*) + sizeof(std::pair<const Name, uint32_t>);
    total += m_overflow.size() * kMapNode;
    if constexpr (std::is_same_v<Name, std::string>) {
        // A string keeps a short name inside itself.
        const size_t kept = std::string().capacity();
        auto heap = [kept](const std::string& name) { return name.capacity() > kept ? name.capacity() + 1 : 0; };
        for (const Key& key : m_keys)
            total += heap(key.name);
        for (const auto& [name, key] : m_overflow)
            total += heap(name);
    }
    return total;
}

template class BasicNameIndex<std::string>;
template class BasicNameIndex<std::string_view>;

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
