/*
 * Replaces the global operator new and delete so that a test can make a chosen allocation fail or
 * measure the heap its thread holds. The new forms go through allocate or allocateAligned, which
 * first ask failsNow and then report the block to tookBlock; the delete forms end in freeBlock.
 * The scope classes only set and clear two thread-local records, so a scope must be created, read
 * and destroyed on the thread it observes.
 */
#include "tests/support/FailingAllocation.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

// Plain data, so that reading it in operator new neither allocates nor runs
// a constructor: the allocator also serves the runtime before main.
struct Counter {
    bool active;
    size_t count;
    size_t failAt;
};
// constinit guarantees that no dynamic initialisation is needed, so an allocation made before main
// finds the record ready and inactive.
constinit thread_local Counter t_counter{false, 0, 0};

// What this thread's blocks hold while a HeapPeak scope lives: blocks freed
// that were taken before the scope make it go below zero, which the peak
// ignores.
struct Held {
    bool active;
    int64_t now;
    int64_t peak;
};
constinit thread_local Held t_held{false, 0, 0};

void tookBlock(void* p) {
    Held& h = t_held;
    if (h.active && p) {
        // Counts the usable size, not the requested one, because freeBlock can ask malloc for the
        // same figure again and the two then cancel out.
        h.now += static_cast<int64_t>(malloc_usable_size(p));
        // With usable sizes 104 and 40 taken, 104 freed and 24 taken, now runs 104, 144, 40, 64
        // and peak stays at 144.
        h.peak = std::max(h.peak, h.now);
    }
}

void freeBlock(void* p) noexcept {
    // The size must be read before the block is freed. It is charged to the thread that frees,
    // whichever thread took the block.
    if (t_held.active && p)
        t_held.now -= static_cast<int64_t>(malloc_usable_size(p));
    std::free(p);
}

// Whether this allocation is the one to fail.
bool failsNow() {
    Counter& c = t_counter;
    // The count moves only in an active scope. It is incremented before the comparison, so failAt
    // 0 never matches, and failAt 3 fails the third allocation but lets the fourth through.
    return c.active && ++c.count == c.failAt;
}

void* allocate(std::size_t size) {
    // An injected failure throws at once, without consulting the new-handler, and no memory has
    // been taken yet.
    if (failsNow())
        throw std::bad_alloc();
    // malloc(0) may return null, which would be mistaken for exhausted memory, whereas operator
    // new must return a non-null pointer even for size 0.
    if (size == 0)
        size = 1;
    // As the standard asks, the handler is called and malloc tried again until it succeeds, no
    // handler is set or the handler throws. Retries are not counted as further allocations.
    for (;;) {
        if (void* p = std::malloc(size)) {
            tookBlock(p);
            return p;
        }
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    if (failsNow())
        throw std::bad_alloc();
    // posix_memalign rejects alignments smaller than a pointer, so on a 64-bit system a request
    // for 4 is raised to 8.
    const auto align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    for (;;) {
        void* p = nullptr;
        if (posix_memalign(&p, align, size ? size : 1) == 0) {
            tookBlock(p);
            return p;
        }
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

} // namespace

namespace TestSupport {

FailingAllocation::FailingAllocation(size_t failAt) { t_counter = {true, 0, failAt}; }

// Clears the counter too, so count() and failed() must be read while the scope lives.
FailingAllocation::~FailingAllocation() { t_counter = {false, 0, 0}; }

size_t FailingAllocation::count() const { return t_counter.count; }

// Uses >= so that it stays true when further allocations follow the failed one.
bool FailingAllocation::failed() const { return t_counter.failAt != 0 && t_counter.count >= t_counter.failAt; }

HeapPeak::HeapPeak() { t_held = {true, 0, 0}; }

HeapPeak::~HeapPeak() { t_held = {false, 0, 0}; }

// The peak starts at 0 and is only ever raised, so the cast to unsigned cannot wrap.
size_t HeapPeak::peakBytes() const { return static_cast<size_t>(t_held.peak); }

int64_t HeapPeak::heldBytes() const { return t_held.now; }

} // namespace TestSupport

// Every form of the global allocator, so that memory always goes back to the
// allocator it came from (the sanitizers' runtime replaces them all as well).
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The nothrow forms are counted and failed like the others; the exception becomes the null
    // pointer their callers check for.
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* p) noexcept { freeBlock(p); }
void operator delete[](void* p) noexcept { freeBlock(p); }
void operator delete(void* p, std::size_t) noexcept { freeBlock(p); }
void operator delete[](void* p, std::size_t) noexcept { freeBlock(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { freeBlock(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { freeBlock(p); }
// Memory from posix_memalign is released with free as well, so aligned blocks need no separate
// path.
void operator delete(void* p, std::align_val_t) noexcept { freeBlock(p); }
void operator delete[](void* p, std::align_val_t) noexcept { freeBlock(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { freeBlock(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { freeBlock(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { freeBlock(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { freeBlock(p); }
