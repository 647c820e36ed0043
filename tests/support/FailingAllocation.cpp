#include "tests/support/FailingAllocation.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// Plain data, so that reading it in operator new neither allocates nor runs
// a constructor: the allocator also serves the runtime before main.
struct Counter {
    bool active;
    size_t count;
    size_t failAt;
};
constinit thread_local Counter t_counter{false, 0, 0};

// Whether this allocation is the one to fail.
bool failsNow() {
    Counter& c = t_counter;
    return c.active && ++c.count == c.failAt;
}

void* allocate(std::size_t size) {
    if (failsNow())
        throw std::bad_alloc();
    if (size == 0)
        size = 1;
    for (;;) {
        if (void* p = std::malloc(size))
            return p;
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    if (failsNow())
        throw std::bad_alloc();
    const auto align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    for (;;) {
        void* p = nullptr;
        if (posix_memalign(&p, align, size ? size : 1) == 0)
            return p;
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

} // namespace

namespace TestSupport {

FailingAllocation::FailingAllocation(size_t failAt) { t_counter = {true, 0, failAt}; }

FailingAllocation::~FailingAllocation() { t_counter = {false, 0, 0}; }

size_t FailingAllocation::count() const { return t_counter.count; }

bool FailingAllocation::failed() const { return t_counter.failAt != 0 && t_counter.count >= t_counter.failAt; }

} // namespace TestSupport

// Every form of the global allocator, so that memory always goes back to the
// allocator it came from (the sanitizers' runtime replaces them all as well).
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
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

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
