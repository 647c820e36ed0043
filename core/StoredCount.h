#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/HeapBlock.h"
#include "core/Log.h"

namespace Core {

// What an owner holds in the content total for the elements it made from
// stored counts. It lives beside those elements: a new read restarts it, and
// what it holds goes back when the owner goes.
class ReadCharge {
public:
    // A new read: gives back what the last one held.
    void restart() { m_charge.release(); }
    // Holds bytes more (less for a negative amount). Past the content total it
    // throws std::runtime_error("unable to read " + what).
    void add(int64_t bytes, const char* what);
    int64_t bytes() const { return m_charge.bytes(); }

private:
    ContentCharge m_charge;
};

// Maps the pages of a fresh block that is about to be written whole in one
// call, where the system offers it, instead of one fault at each page's first
// touch: on a virtual machine those faults cost a large record's read more
// than the reading does. Small blocks are left as they are.
void mapWhole(void* block, size_t bytes);

// What a stored element holds on the heap besides its own object. A type that
// holds heap memory (a text, a list) has its own overload, so that a read of
// elements of a type without one does not compile rather than charging too little.
inline int64_t heapBytes(const std::string& text) {
    return textHeapBytes(text.capacity());
}
template <class T>
requires std::is_trivially_copyable_v<T>
int64_t heapBytes(const T&) {
    return 0;
}

// One count read from stored data, and the making of its elements: every
// reader of a stored count goes through it. The count is checked first
// (elements of at least minItemBytes each must fit in the bytes left, where
// the stream can tell them, and under kMaxStoredBytes); then the elements are
// made as they are read, lists growing in steps that what was read justifies,
// and what they hold is charged to the owner's ReadCharge as it is made. A
// count the data does not hold thus costs only what was read, through any
// stream (a gzip stream cannot tell its bytes left). Every refusal throws
// std::runtime_error("unable to read " + what).
//
//     Core::CountedRead items(in, Core::readCount(in), 1, m_charge, "names");
//     while (items.next()) {
//         items.room(m_names);
//         m_names.push_back(Core::readString(in));
//         items.charge(m_names.back());
//     }
class CountedRead {
public:
    CountedRead(std::istream& in, uint64_t count, uint64_t minItemBytes, ReadCharge& charge, const char* what);
    // Ends the read: the log lines its elements' reads left out, as one.
    ~CountedRead();
    CountedRead(const CountedRead&) = delete;
    CountedRead& operator=(const CountedRead&) = delete;

    uint64_t count() const { return m_count; }
    // Whether another element is to be read: false after the last one, and as
    // soon as the stream has failed, so that a count past the data stops where
    // the data does (the caller reports the short read as it would). The
    // reads of the first kLoggedElements elements write their log lines;
    // those of the rest are counted, and one line tells how many.
    bool next();
    static constexpr uint64_t kLoggedElements = 256;

    // Charges what the element being made holds besides its place in a list.
    void charge(int64_t bytes) { m_charge.add(bytes, m_what); }
    template <class T> void chargeHeld(const T& element) { charge(heapBytes(element)); }

    // Room in list for one more element, charged before it is made.
    template <class T> void room(std::vector<T>& list);

    // The element: one typed object of class T, charged what its class holds
    // (Factory::footprint, at least sizeof(T)) and extra bytes once it is made
    // and before its record is read, so that what it builds as it is read,
    // which it charges itself, comes after its share and cannot get it refused.
    template <class T> Ref<T> readTyped(std::istream& in, int64_t extra = 0);

    // The capacity a store of elementBytes-sized elements holding size of them
    // grows to for one more: all that is left of the count where the stream
    // told its bytes left (the count was checked against them), otherwise
    // double what it holds from a few KiB on, never past the count.
    size_t grownCapacity(size_t size, size_t elementBytes) const;

private:
    // Whether this read charged list's present capacity; remembers it.
    bool charged(const void* list, size_t capacity);
    void remember(const void* list, size_t capacity);

    std::istream& m_in;
    uint64_t m_count;
    uint64_t m_started = 0;
    bool m_sized;
    ReadCharge& m_charge;
    const char* m_what;
    // The lists this read grew (a reader may fill two side by side).
    struct Grown {
        const void* list = nullptr;
        size_t capacity = 0;
    };
    Grown m_grown[2];
    unsigned m_nextSlot = 0;
    std::optional<LogHush> m_hush;
};

template <class T> void CountedRead::room(std::vector<T>& list) {
    const size_t capacity = list.capacity();
    if (list.size() < capacity)
        return;
    const bool wasCharged = charged(&list, capacity);
    const size_t target = grownCapacity(list.size(), sizeof(T));
    // Old and new arrays are both held while the elements move.
    charge(int64_t(target * sizeof(T)));
    list.reserve(target);
    if (wasCharged)
        charge(-int64_t(capacity * sizeof(T)));
    remember(&list, list.capacity());
}

template <class T> Ref<T> CountedRead::readTyped(std::istream& in, int64_t extra) {
    return readObject<T>(
        in, [this, extra](const Streamable& made) { charge(Factory::instance().footprint(made, sizeof(T)) + extra); });
}

// A stored list of count elements, each made by readOne() as it is read and
// appended to list.
template <class T, class ReadOne>
void readCountedList(std::istream& in, uint64_t count, uint64_t minItemBytes, ReadCharge& charge,
                     const char* what, std::vector<T>& list, ReadOne readOne) {
    CountedRead items(in, count, minItemBytes, charge, what);
    while (items.next()) {
        items.room(list);
        list.push_back(readOne());
        items.chargeHeld(list.back());
    }
}

} // namespace Core
