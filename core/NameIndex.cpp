/*
 * Handles the rarer side of name lookup: names whose probe window was full go to an ordered map,
 * and memory is released or measured. ListNameIndex builds on NameIndex and catches up with its
 * list at each lookup, so appended items need no announcement.
 */
#include "core/NameIndex.h"

#include <utility>

namespace Core {

uint32_t NameSlots::findOverflow(std::string_view name) const {
    const auto it = m_overflow.find(name);
    return it != m_overflow.end() ? it->second - 1 : kAbsent;
}

uint32_t NameSlots::insertOverflow(std::string_view name) {
    const auto it = m_overflow.lower_bound(name);
    if (it != m_overflow.end() && it->first == name)
        return it->second - 1;
    // The count rises only once the entry is in, so a failed allocation changes nothing. With 40
    // names placed, the entry holds 41 and the caller gets 40.
    m_overflow.emplace_hint(it, name, m_count + 1);
    return m_count++;
}

void NameSlots::clear() {
    m_count = 0;
    // With no slots left, the next insert must rebuild, which sets m_keyMask anew.
    m_slots.clear();
    m_overflow.clear();
}

void NameSlots::release() {
    m_count = 0;
    std::vector<Slot>().swap(m_slots);
    m_overflow.clear();
}

namespace {

// The heap memory of a string beyond the string itself: a short one is kept
// inside.
size_t heapOf(const std::string& name) {
    return name.capacity() > std::string().capacity() ? name.capacity() + 1 : 0;
}

} // namespace

size_t NameSlots::bytes() const {
    // A tree node of the map: its links and colour, then the entry.
    constexpr size_t kMapNode = 4 * sizeof(void*) + sizeof(std::pair<const std::string, uint32_t>);
    size_t total = m_slots.capacity() * sizeof(Slot) + m_overflow.size() * kMapNode;
    for (const auto& [name, key] : m_overflow)
        total += heapOf(name);
    return total;
}

void NameIndex::release() {
    std::vector<Key>().swap(m_keys);
    m_slots.release();
}

size_t NameIndex::bytes() const {
    size_t total = m_keys.capacity() * sizeof(Key) + m_slots.bytes();
    for (const Key& key : m_keys)
        total += heapOf(key.name);
    return total;
}

uint32_t ListNameIndex::find(std::string_view name, size_t count, const Names& names) const {
    if (m_renames != IndexedName::renames() || count < m_count)
        reset();
    if (m_count < count) {
        size_t item = m_count;
        // The first value wins: if items 0 and 2 share a name, it stays at 0.
        const Take take = [&](std::string_view n) { m_index.insert(n, static_cast<uint32_t>(item)); };
        for (; item < count; ++item)
            names(item, take);
        // Set last: if names throws part way, the next lookup takes these items again, and names
        // already in keep their positions.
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
