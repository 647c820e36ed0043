#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/Factory.h"
#include "core/HeapBlock.h"
#include "core/NameIndex.h"
#include "core/Ref.h"
#include "core/StoredCount.h"
#include "core/Streamable.h"

namespace Rend {

// A process-wide registry of shared objects, in order of addition: created
// empty on the first instance() (also after destroy), deleted with the
// references it holds by destroy(). Derived is the registry's own class, which
// makes Registry a friend so that only instance() constructs it.
//
// An item's clean-up may call back into the registry that frees it (a render
// target's removes its depth texture from the texture library): items are let
// go from a list of their own while the registry is still whole and empty.
template <class Derived, class T> class Registry {
public:
    static Derived& instance() {
        if (!s_instance)
            s_instance = new Derived();
        return *s_instance;
    }
    // The registry if it exists; never creates one.
    static Derived* existingInstance() { return s_instance; }
    static void destroy() {
        if (!s_instance)
            return;
        s_instance->releaseItems();
        delete s_instance;
        s_instance = nullptr;
    }

    // Appends, also an object already held.
    void add(const Core::Ref<T>& item) { m_items.push_back(item); }
    // Removes the first entry holding this very object.
    void remove(const Core::Ref<T>& item) {
        const auto it = std::find(m_items.begin(), m_items.end(), item);
        if (it != m_items.end()) {
            // The caller's reference may be the entry itself, and the entry the
            // last one: the item is let go once the list is whole again.
            const Core::Ref<T> removed = *it;
            m_items.erase(it);
            m_index.reset();
        }
    }
    bool contains(const Core::Ref<T>& item) const {
        return std::find(m_items.begin(), m_items.end(), item) != m_items.end();
    }

    // What the objects of the last stored list hold of the content total.
    int64_t listedBytes() const { return m_readCharge.bytes(); }

    // What an item's place holds besides the item: its entry in the list and,
    // in the name index, a key (a copy of its name and a position, 40 bytes)
    // and its slots; the lists grow by doubling, so each is held up to three
    // times while it grows. Readers that make items by name charge it.
    static int64_t placeBytes(const std::string& name) {
        return 3 * int64_t(sizeof(Core::Ref<T>)) + 3 * 40 + 32 + Core::heapBlockBytes(name);
    }

protected:
    // A stored list: a 4-byte count, then that many typed objects. Empties the
    // registry, then hands each object read to take (which adds what it keeps).
    // A count that the data cannot hold throws "unable to read " + what.
    template <class Take>
    void readList(std::istream& in, const char* what, uint64_t minItemBytes, Take take) {
        releaseItems();
        m_readCharge.restart();
        uint32_t count = 0;
        if (!Core::readUInt32(in, count))
            throw std::runtime_error(std::string("unable to read ") + what);
        Core::CountedRead items(in, count, minItemBytes, m_readCharge, what);
        // Each object and its place are charged what its class holds while
        // the registry holds the list; what it builds later (a texture's
        // upload) it charges itself.
        while (items.next()) {
            // Its place in the list and in the name index, which the first
            // look-up builds, comes before what the object builds as it is
            // read; only its name's copy, known once read, after.
            Core::Ref<T> item = items.readTyped<T>(in, placeBytes(std::string()));
            items.charge(Core::heapBlockBytes(item->getName()));
            take(std::move(item));
        }
    }
    void writeList(std::ostream& out) const {
        writeList(out, [](const Core::Ref<T>&) { return true; });
    }
    // Only the entries for which stored is true.
    template <class Stored> void writeList(std::ostream& out, Stored stored) const {
        const auto count = std::count_if(m_items.begin(), m_items.end(), stored);
        Core::writeUInt32(out, uint32_t(count));
        for (const auto& item : m_items)
            if (stored(item))
                Core::writeObject(out, item);
    }

    using Names = std::function<void(const T&, const Core::ListNameIndex::Take&)>;
    // The first entry that answers to the name; empty when none does.
    // names(item, take) hands take each name the item answers to and marks the
    // objects those names come from (IndexedName); by default the item's name.
    Core::Ref<T> findFirst(std::string_view name, const Names& names = Core::takeName<T>) const {
        const uint32_t at =
            m_index.find(name, m_items.size(), [&](size_t i, const Core::ListNameIndex::Take& take) {
                if (m_items[i])
                    names(*m_items[i], take);
            });
        return at == Core::NameIndex::kAbsent ? Core::Ref<T>() : m_items[at];
    }

    Registry() = default;
    ~Registry() { releaseItems(); }
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // Entries change only through add, remove and readList, which keep the
    // index in step.
    std::vector<Core::Ref<T>> m_items;

private:
    // Until a round of clean-ups adds nothing more.
    void releaseItems() {
        while (!m_items.empty()) {
            std::vector<Core::Ref<T>> items;
            items.swap(m_items);
            m_index.reset();
            items.clear();
        }
        m_index.reset();
        m_readCharge.restart();
    }

    Core::ListNameIndex m_index;
    // What the objects of the last stored list hold, while the registry holds them.
    Core::ReadCharge m_readCharge;
    static inline Derived* s_instance = nullptr;
};

} // namespace Rend
