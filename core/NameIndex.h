#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Core {

// Finds names that its user keeps in a list, by exact name: the slots behind
// variable maps, registries and node searches. It holds only the positions of
// the names in that list; nameOf(k) gives it the name at position k, which stays
// unchanged while it is placed. A user that builds its index anew often keeps
// no second copy of its names that way, and writes no more than a slot and its
// own entry for each.
//
// Stored names may be crafted to collide, so no lookup or insertion walks more
// than a small window of slots and a search of an ordered index, whatever the
// names.
class NameSlots {
public:
    static constexpr uint32_t kAbsent = UINT32_MAX;

    // Eight bytes per step: names are short and some are looked up every frame.
    // Inline so that the hash of a literal name is computed while compiling.
    // Each word is folded in by a multiplication, which carries a byte's bits
    // only upwards; the closing mix carries every bit into the low ones that
    // pick the slot, so that names differing only in a few digits ("node_17",
    // "Bone.00042") spread over all the slots.
    static constexpr uint64_t hash(std::string_view name) {
        constexpr uint64_t k = 0x9e3779b97f4a7c15ull;
        const size_t n = name.size();
        uint64_t h = n * k;
        for (size_t i = 0; i < n; i += 8) {
            uint64_t chunk = 0;
            for (size_t j = 0; j < 8 && i + j < n; ++j)
                chunk |= uint64_t(static_cast<unsigned char>(name[i + j])) << (8 * j);
            h = (h ^ chunk) * k;
        }
        return mix(h);
    }
    // A bijection of 64-bit words in which each input bit changes about half
    // of the output bits.
    static constexpr uint64_t mix(uint64_t h) {
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 33;
        return h;
    }

    // Position of the name in the user's list; kAbsent when it is not placed.
    template <class NameOf> uint32_t find(std::string_view name, uint64_t hash, const NameOf& nameOf) const {
        if (m_slots.empty())
            return kAbsent;
        const size_t slot = probe(name, hash, nameOf);
        if (slot == kWindowFull)
            return findOverflow(name);
        const Slot s = m_slots[slot];
        return s ? (s & m_keyMask) - 1 : kAbsent;
    }
    // Places the name at position size() unless it is placed already; its
    // position afterwards. When that is the size() before the call, the user
    // appends the name to its list before placing another.
    template <class NameOf> uint32_t insert(std::string_view name, uint64_t hash, const NameOf& nameOf) {
        if ((m_count + 1) * kSlotsPerName > m_slots.size())
            rebuild(slotsFor(m_count + 1), nameOf);
        // One probe finds the name or the slot that takes it.
        const size_t slot = probe(name, hash, nameOf);
        if (slot == kWindowFull)
            return insertOverflow(name);
        Slot& s = m_slots[slot];
        if (s)
            return (s & m_keyMask) - 1;
        s = tagOf(hash) | ++m_count;
        return m_count - 1;
    }
    // Starts fetching the slot where a name of this hash is looked for, so that
    // a walk can ask ahead of its lookups.
    [[gnu::always_inline]] void prefetch(uint64_t hash) const {
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
    }
    // Makes room for count names, so that inserting them places each once.
    template <class NameOf> void reserve(size_t count, const NameOf& nameOf) {
        if (slotsFor(count) > m_slots.size())
            rebuild(slotsFor(count), nameOf);
    }
    // Forgets every name; the memory stays for the names that come next.
    void clear();
    // Forgets every name and gives the memory back.
    void release();
    // Gives back the memory the names placed now do not need. The names are
    // placed in slots of their own, which take the old ones' place only when
    // whole.
    template <class NameOf> void shrinkToFit(const NameOf& nameOf) {
        // Room made ahead for more names than came is given back too: the
        // names are placed anew in as few slots as they need.
        if (slotsFor(m_count) < m_slots.size()) {
            if (m_count == 0) {
                release();
                return;
            }
            std::vector<Slot> slots(slotsFor(m_count));
            Overflow overflow;
            place(slots, nameOf, &overflow);
            m_slots.swap(slots);
            m_overflow.swap(overflow);
            m_keyMask = static_cast<Slot>(m_slots.size() - 1);
            return;
        }
        // A copy holds only the slots in use, which keep their places.
        std::vector<Slot>(m_slots).swap(m_slots);
    }
    // Names placed.
    size_t size() const { return m_count; }
    // The heap memory the slots and the overflow index hold, for diagnostics.
    size_t bytes() const;
    // The slot where a name's probe starts, for diagnostics of the spread.
    size_t homeSlot(std::string_view name) const {
        return m_slots.empty() ? 0 : hash(name) & (m_slots.size() - 1);
    }
    size_t slotCount() const { return m_slots.size(); }
    size_t overflowCount() const { return m_overflow.size(); }

private:
    // The name's position + 1 in the bits of m_keyMask (0 for an empty slot),
    // and above them as many of its hash's highest bits (the low bits pick the
    // slot): four bytes, so that a large index takes few cache lines, and a
    // probe compares a name only when those bits match.
    using Slot = uint32_t;
    Slot tagOf(uint64_t hash) const { return static_cast<Slot>(hash >> 32) & ~m_keyMask; }
    // At most a quarter full: a name's first slot is then most often empty,
    // so that placing a name seldom takes a branch the processor mispredicts.
    // Four bytes a slot keep that to the memory of half-full slots of eight.
    static constexpr size_t kSlotsPerName = 4;
    static size_t slotsFor(size_t count) {
        return std::max<size_t>(16, std::bit_ceil(count * kSlotsPerName));
    }

    // The hash is fixed, and each of its steps can be undone, so names can be
    // made to share its value. A name is looked for in a window of
    // kProbeLimit slots from its hash; one whose window was full when it was
    // placed goes to the ordered overflow index instead. Slots are emptied
    // only by a rebuild, which places every name anew, so a name whose window
    // holds an empty slot is not in the overflow index.
    static constexpr size_t kProbeLimit = 16;
    static constexpr size_t kWindowFull = SIZE_MAX;
    // Slot of the name in its window, or of the first empty slot there, or
    // kWindowFull.
    template <class NameOf> size_t probe(std::string_view name, uint64_t hash, const NameOf& nameOf) const {
        const size_t mask = m_slots.size() - 1;
        size_t slot = static_cast<size_t>(hash) & mask;
        const uint32_t tag = tagOf(hash);
        for (size_t step = 0; step < kProbeLimit; ++step, slot = (slot + 1) & mask) {
            const Slot s = m_slots[slot];
            if (s == 0 || ((s & ~m_keyMask) == tag && sameBytes(nameOf((s & m_keyMask) - 1), name)))
                return slot;
        }
        return kWindowFull;
    }
    // Equal bytes, compared a word at a time: the hashes already matched.
    static bool sameBytes(std::string_view a, std::string_view b) {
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
    // The same as find and insert for a name whose window was full.
    uint32_t findOverflow(std::string_view name) const;
    uint32_t insertOverflow(std::string_view name);
    using Overflow = std::map<std::string, uint32_t, std::less<>>;
    // Places the first m_count names anew in capacity slots, in the memory the
    // slots hold when it is large enough. All or nothing: the new overflow
    // index is built aside, and a failure part way places the names back as
    // they were.
    template <class NameOf> void rebuild(size_t capacity, const NameOf& nameOf) {
        const size_t before = m_slots.size();
        Overflow overflow;
        m_slots.assign(capacity, Slot());
        try {
            place(m_slots, nameOf, &overflow);
        } catch (...) {
            // Placing names in position order is how they came to be where
            // they were, so the same slots take them again and the same ones
            // overflow, into the index that still holds them: nothing to
            // allocate. There were slots before whenever there are names.
            m_slots.assign(before, Slot());
            place(m_slots, nameOf, nullptr);
            throw;
        }
        m_keyMask = static_cast<Slot>(capacity - 1);
        m_overflow.swap(overflow);
    }
    // Places the first m_count names, which are distinct, in empty slots (a
    // power of two in number); the names whose window is full go to overflow,
    // or nowhere when it is null.
    template <class NameOf> void place(std::vector<Slot>& slots, const NameOf& nameOf, Overflow* overflow) const {
        const size_t mask = slots.size() - 1;
        const auto keyMask = static_cast<Slot>(mask);
        for (uint32_t k = 0; k < m_count; ++k) {
            const std::string_view name = nameOf(k);
            const uint64_t h = hash(name);
            size_t slot = static_cast<size_t>(h) & mask;
            size_t step = 0;
            while (step < kProbeLimit && slots[slot]) {
                ++step;
                slot = (slot + 1) & mask;
            }
            if (step < kProbeLimit)
                slots[slot] = (static_cast<Slot>(h >> 32) & ~keyMask) | (k + 1);
            else if (overflow)
                overflow->emplace(name, k + 1);
        }
    }

    uint32_t m_count = 0;
    // The slot bits that hold a position + 1: the slot count less one, so that
    // there is room for the positions of all the names the slots take.
    Slot m_keyMask = 0;
    // Open addressing, at most a quarter full; a power of two in size.
    std::vector<Slot> m_slots;
    // Names whose window was full, to their position + 1. Copies: they are
    // few, and the user's list may move its names when it grows.
    Overflow m_overflow;
};

// Names to numbers, with its own copy of each name.
class NameIndex {
public:
    static constexpr uint32_t kAbsent = NameSlots::kAbsent;
    static constexpr uint64_t hash(std::string_view name) { return NameSlots::hash(name); }

    // The value kept under the name; kAbsent when the name is not indexed.
    uint32_t find(std::string_view name) const { return find(name, hash(name)); }
    uint32_t find(std::string_view name, uint64_t hash) const {
        const uint32_t k = m_slots.find(name, hash, nameOf());
        return k == kAbsent ? kAbsent : m_keys[k].value;
    }
    // Keeps the value under the name unless the name holds one already (the
    // first wins); the value the name holds afterwards.
    uint32_t insert(std::string_view name, uint32_t value) { return insert(name, hash(name), value); }
    uint32_t insert(std::string_view name, uint64_t hash, uint32_t value) {
        // The key goes in first and out again when the name held one already,
        // so that no slot holds a position past the keys, whatever fails.
        const auto next = static_cast<uint32_t>(m_keys.size());
        m_keys.push_back({std::string(name), value});
        uint32_t k = next;
        try {
            k = m_slots.insert(name, hash, nameOf());
        } catch (...) {
            m_keys.pop_back();
            throw;
        }
        if (k != next)
            m_keys.pop_back();
        return m_keys[k].value;
    }
    void prefetch(uint64_t hash) const { m_slots.prefetch(hash); }
    // Makes room for count names, so that inserting them places each once.
    void reserve(size_t count) {
        m_keys.reserve(count);
        m_slots.reserve(count, nameOf());
    }
    // Empties the index; its memory stays for the names that come next.
    void clear() {
        m_keys.clear();
        m_slots.clear();
    }
    // Empties the index and gives its memory back.
    void release();
    // Gives back the memory the names held now do not need.
    void shrinkToFit() {
        m_keys.shrink_to_fit();
        m_slots.shrinkToFit(nameOf());
    }
    size_t size() const { return m_keys.size(); }
    // The heap memory the index holds, for diagnostics.
    size_t bytes() const;
    size_t homeSlot(std::string_view name) const { return m_slots.homeSlot(name); }
    size_t slotCount() const { return m_slots.slotCount(); }
    size_t overflowCount() const { return m_slots.overflowCount(); }

private:
    struct Key {
        std::string name;
        uint32_t value;
    };
    struct NameOf {
        const std::vector<Key>* keys;
        std::string_view operator()(uint32_t k) const { return (*keys)[k].name; }
    };
    NameOf nameOf() const { return {&m_keys}; }

    std::vector<Key> m_keys;
    NameSlots m_slots;
};

// Base of objects that lists find by name through a ListNameIndex. An index
// marks each object whose names it takes (and the objects those names come
// from); changing a name of a marked object makes every such index take the
// names anew before its next lookup. Objects are named before they are added,
// so reading renames nothing that is marked.
class IndexedName {
public:
    void markIndexed() const { m_indexed = true; }
    // Counts the name changes of marked objects.
    static uint64_t renames() { return s_renames; }

protected:
    IndexedName() = default;
    ~IndexedName() = default;
    // Before a name that the object answers to changes.
    void namesChanging() const {
        if (m_indexed)
            ++s_renames;
    }
    // field = value, as a name change when they differ.
    void rename(std::string& field, std::string value) const {
        if (field != value)
            namesChanging();
        field = std::move(value);
    }

private:
    mutable bool m_indexed = false;
    static inline uint64_t s_renames = 0;
};

// Finds the first item of a list that answers to a name. Items appended since
// the last lookup are indexed at the next one; renames of marked items and
// resets start the index anew. The list's owner calls reset whenever it
// changes the list other than by appending.
class ListNameIndex {
public:
    using Take = std::function<void(std::string_view)>;
    // names(i, take) hands take each name that item i answers to, and marks the
    // objects those names come from.
    using Names = std::function<void(size_t, const Take&)>;

    // Position of the first of the list's count items that answers to the name;
    // NameIndex::kAbsent when none does.
    uint32_t find(std::string_view name, size_t count, const Names& names) const;
    void reset() const;

private:
    mutable NameIndex m_index;
    // Items indexed so far, and the rename count they were indexed at.
    mutable size_t m_count = 0;
    mutable uint64_t m_renames = 0;
};

// The names of an object that answers to its one name: marks it and hands take
// the name.
template <class T> void takeName(const T& object, const ListNameIndex::Take& take) {
    object.markIndexed();
    take(object.getName());
}

} // namespace Core
