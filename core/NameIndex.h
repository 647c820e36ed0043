#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Core {

// Names to numbers, looked up by exact name: the index behind variable maps,
// registries and node searches. Stored names may be crafted to collide, so no
// lookup or insertion walks more than a small window of slots and a search of
// an ordered index, whatever the names.
//
// Name is std::string, for an index that keeps its own copy of each name, or
// std::string_view, for one that points at names its user holds: that user
// keeps every name alive and unchanged while it is indexed, and clears the
// index after any change before its next lookup. Copying the names costs more
// than the rest of an insertion where the index is built anew often.
template <class Name> class BasicNameIndex {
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

    // The value kept under the name; kAbsent when the name is not indexed.
    uint32_t find(std::string_view name) const { return find(name, hash(name)); }
    uint32_t find(std::string_view name, uint64_t hash) const;
    // Keeps the value under the name unless the name holds one already (the
    // first wins); the value the name holds afterwards.
    uint32_t insert(std::string_view name, uint32_t value) { return insert(name, hash(name), value); }
    uint32_t insert(std::string_view name, uint64_t hash, uint32_t value) {
        // Inline for a name whose first slot is empty, the most common case by
        // far (the slots are at most half full): the name cannot be in the
        // index then, and a build of a large index spends most of its time here.
        if ((m_keys.size() + 1) * 2 <= m_slots.size()) {
            Slot& first = m_slots[hash & (m_slots.size() - 1)];
            if (first.key == 0) {
                m_keys.push_back({Name(name), value});
                first = {tagOf(hash), static_cast<uint32_t>(m_keys.size())};
                return value;
            }
        }
        return insertProbing(name, hash, value);
    }
    // Starts fetching the slot where a name of this hash is looked for, so that
    // a walk can ask ahead of its lookups.
    [[gnu::always_inline]] void prefetch(uint64_t hash) const {
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
    }
    // Makes room for count names, so that inserting them places each once.
    void reserve(size_t count);
    // Empties the index; its memory stays for the names that come next.
    void clear();
    // Empties the index and gives its memory back.
    void release();
    // Gives back the memory the names held now do not need.
    void shrinkToFit();
    size_t size() const { return m_keys.size(); }
    // The heap memory the index holds, for diagnostics.
    size_t bytes() const;
    // The slot where a name's probe starts, for diagnostics of the spread.
    size_t homeSlot(std::string_view name) const {
        return m_slots.empty() ? 0 : hash(name) & (m_slots.size() - 1);
    }
    size_t slotCount() const { return m_slots.size(); }
    size_t overflowCount() const { return m_overflow.size(); }

private:
    // A rebuild hashes the names again: it is rare, and a smaller key is
    // quicker to write on every insertion.
    struct Key {
        Name name;
        uint32_t value;
    };
    // The high half of the name's hash (the low bits pick the slot) and the
    // position + 1 of its key (0 for an empty slot): eight bytes, so that a
    // large index takes half the cache lines.
    struct Slot {
        uint32_t tag = 0;
        uint32_t key = 0;
    };
    static constexpr uint32_t tagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }
    // Slots for count names: at most half full.
    static size_t slotsFor(size_t count) { return std::max<size_t>(16, std::bit_ceil(count * 2)); }

    // The hash is fixed, and each of its steps can be undone, so names can be
    // made to share its value. A name is looked for in a window of
    // kProbeLimit slots from its hash; one whose window
    // was full when it was placed goes to the ordered overflow index instead.
    // Slots are emptied only by a rebuild, which places every key anew, so a
    // name whose window holds an empty slot is not in the overflow index.
    static constexpr size_t kProbeLimit = 16;
    static constexpr size_t kWindowFull = SIZE_MAX;
    // Slot of the name in its window, or of the first empty slot there, or
    // kWindowFull.
    size_t probe(std::string_view name, uint64_t hash) const;
    // Position + 1 of the name's key; 0 when absent.
    uint32_t keyOf(std::string_view name, uint64_t hash) const;
    // The same from the probe's result.
    uint32_t keyAt(size_t slot, std::string_view name) const;
    // Places key k, whose name is not placed yet.
    void place(size_t k);
    // The same in the slot its probe gave (kWindowFull: the overflow index).
    void put(size_t slot, size_t k, uint64_t hash);
    void rebuild(size_t capacity);
    uint32_t insertProbing(std::string_view name, uint64_t hash, uint32_t value);

    std::vector<Key> m_keys;
    // Open addressing, at most half full; a power of two in size.
    std::vector<Slot> m_slots;
    // Names whose window was full, to their key's position + 1.
    std::map<Name, uint32_t, std::less<>> m_overflow;
};

extern template class BasicNameIndex<std::string>;
extern template class BasicNameIndex<std::string_view>;
// Keeps its own copies of the names.
using NameIndex = BasicNameIndex<std::string>;
// Points at names that its user holds.
using NameViewIndex = BasicNameIndex<std::string_view>;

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
    void rename(std::string& field, const std::string& value) const {
        if (field != value)
            namesChanging();
        field = value;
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
