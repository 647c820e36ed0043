#pragma once

#include <cstddef>
#include <cstdint>

namespace TestSupport {

// Counts the allocations through operator new that this thread makes while the
// scope lives, and makes the failAt-th of them (from 1) throw std::bad_alloc,
// as a full heap would; 0 fails none. Other threads, and this one outside the
// scope, allocate as usual. Scopes do not nest.
//
// The program that uses it gets the global operator new and delete of
// FailingAllocation.cpp, which take memory from malloc.
class FailingAllocation {
public:
    explicit FailingAllocation(size_t failAt = 0);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Allocations asked for so far in the scope, the failed one included.
    size_t count() const;
    // Whether the failAt-th allocation came, and failed.
    bool failed() const;
};

// Measures the most heap memory that this thread's operator new held at once
// while the scope lives, beyond what it held when the scope began (blocks as
// malloc sized them). Other threads are not counted. Scopes do not nest.
class HeapPeak {
public:
    HeapPeak();
    ~HeapPeak();
    HeapPeak(const HeapPeak&) = delete;
    HeapPeak& operator=(const HeapPeak&) = delete;

    size_t peakBytes() const;
    // What this thread's operator new holds now beyond what it held when the
    // scope began (below zero once blocks taken before it are freed).
    int64_t heldBytes() const;
};

} // namespace TestSupport
