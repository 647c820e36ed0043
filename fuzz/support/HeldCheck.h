// The heap check every target that reads stored data runs on every input: the
// heap a read takes on this thread, at its height and once it is done, weighed
// against what the content total holds for it then, with the slack the tests
// allow (tests/support/HeldBytes.h). A structure that a record makes and that
// escapes its charge is a finding however small the input.
//
// The count is the sanitizer's: its allocator calls our hooks for every block
// it hands out or takes back (libFuzzer installs hooks of its own beside
// them), and tells a block's size. Each block counts what glibc's allocator,
// which the player runs on, would give that request, so that a record of many
// small blocks pays for their rounding here as the player's heap does. Only
// the reading thread counts: a driver's threads (Mesa's, in the targets that
// draw) allocate for themselves.
#pragma once

#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "core/Budget.h"
#include "core/GzipStream.h"
#include "core/HeapBlock.h"
#include "tests/support/HeldBytes.h"

namespace FuzzSupport {

namespace HeldDetail {

// Plain data, so that the hooks, called inside the allocator, neither allocate
// nor run a constructor.
struct Heap {
    bool counting;
    int64_t now;
    int64_t peak;
};
inline constinit thread_local Heap t_heap{false, 0, 0};

// What glibc's malloc gives a request of size bytes (malloc_usable_size): its
// 16-byte chunks less the 8-byte header, 24 bytes at least. Blocks freed that
// were taken before the count began make it go below zero, which the peak
// ignores.
inline int64_t usableBytes(size_t size) {
    return Core::heapBlockBytes(std::max<size_t>(size, 1)) - 8;
}

// QM_FUZZ_HELD_TRACE=BYTES: the stack of each counted block of BYTES or more,
// and of one block each time BYTES more were counted, to tell what a finding
// holds.
inline int64_t traceBytes() {
    static const int64_t bytes = [] {
        const char* text = std::getenv("QM_FUZZ_HELD_TRACE");
        return text ? std::max<int64_t>(std::atoll(text), 1) : 0;
    }();
    return bytes;
}

inline void tookBlock(const volatile void* block, size_t size) {
    Heap& heap = t_heap;
    if (!heap.counting || !block)
        return;
    const int64_t bytes = usableBytes(size);
    heap.now += bytes;
    if (heap.now > heap.peak)
        heap.peak = heap.now;
    if (const int64_t trace = traceBytes()) {
        static constinit thread_local int64_t t_untraced = 0;
        t_untraced += bytes;
        if (bytes >= trace || t_untraced >= trace) {
            t_untraced = 0;
            std::fprintf(stderr, "heap check: a block of %zu bytes, %lld counted\n", size,
                         (long long)heap.now);
            __sanitizer_print_stack_trace();
        }
    }
}

inline void gaveBlock(const volatile void* block) {
    Heap& heap = t_heap;
    if (heap.counting && block)
        heap.now -= usableBytes(__sanitizer_get_allocated_size(const_cast<const void*>(block)));
}

inline void installHooks() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(tookBlock, gaveBlock) != 0;
    if (!installed) {
        std::fprintf(stderr, "heap check: the sanitizer took no more allocation hooks\n");
        std::abort();
    }
}

} // namespace HeldDetail

// Counts from its making: the heap this thread takes, and the content total's
// height from what it holds now. check() ends the count and stops the process
// with the figures when the heap passes its charge past the slack, at the
// read's height besides the reader's own bookkeeping (ownBytes: the buffers
// of a stream the read opens and closes, which no input pays for).
class HeldCheck {
public:
    HeldCheck() {
        HeldDetail::installHooks();
        Core::ContentTotal& total = Core::contentTotal();
        m_chargedBefore = total.held();
        total.resetPeak();
        HeldDetail::t_heap = {true, 0, 0};
    }
    ~HeldCheck() { HeldDetail::t_heap = {false, 0, 0}; }
    HeldCheck(const HeldCheck&) = delete;
    HeldCheck& operator=(const HeldCheck&) = delete;

    // The heap this thread holds now, counted from the making.
    static int64_t counted() { return HeldDetail::t_heap.now; }

    void check(const char* what, int64_t ownBytes = 0) {
        const HeldDetail::Heap heap = HeldDetail::t_heap;
        HeldDetail::t_heap = {false, 0, 0};
        const Core::ContentTotal& total = Core::contentTotal();
        const int64_t chargedPeak = total.peak() - m_chargedBefore;
        const int64_t chargedEnd = total.held() - m_chargedBefore;
        if (TestSupport::heldWithinCharge(heap.peak - ownBytes, chargedPeak) &&
            TestSupport::heldWithinCharge(heap.now, chargedEnd))
            return;
        std::fprintf(
            stderr,
            "heap check: %s held past its charge: heap peak %lld for %lld charged, heap held %lld for "
            "%lld charged (slack %lld bytes and %.3f of the charge, and %lld for the stream)\n",
            what, (long long)heap.peak, (long long)chargedPeak, (long long)heap.now, (long long)chargedEnd,
            (long long)TestSupport::kHeldSlackBytes, TestSupport::kHeldSlackFraction, (long long)ownBytes);
        std::abort();
    }

private:
    int64_t m_chargedBefore = 0;
};

// What the gzip stream holds for itself once it reads (zlib's buffers and
// window, some 64 KiB whatever the data), measured once on a small member:
// a read through it may hold that beside the slack.
inline int64_t gzipStreamBytes() {
    static const int64_t bytes = [] {
        // More than a window of data, so that the stream holds all it ever
        // holds: written by our own writer before the count begins.
        constexpr size_t kBytes = 96 << 10;
        const std::string data(kBytes, 'x');
        std::string back(kBytes, '\0');
        const int fd = memfd_create("gzip-stream", 0);
        if (fd < 0) {
            std::fprintf(stderr, "heap check: no file in memory to measure the gzip stream\n");
            std::abort();
        }
        {
            Core::gzofstream out(fd, std::ios::out | std::ios::binary);
            out.write(data.data(), std::streamsize(kBytes));
        }
        lseek(fd, 0, SEEK_SET);
        HeldCheck held;
        int64_t taken = 0;
        {
            Core::gzifstream in(fd, std::ios::in | std::ios::binary);
            if (!in.read(back.data(), std::streamsize(kBytes)) || back != data) {
                std::fprintf(stderr, "heap check: the gzip stream read back other bytes\n");
                std::abort();
            }
            taken = HeldCheck::counted();
        }
        close(fd);
        return taken;
    }();
    return bytes;
}

// Runs read, which keeps what it reads in the caller's variables, and checks
// the heap it held, at its height and with what it read still held, ownBytes
// of it the reader's own; an error it throws (a refused record) is thrown on
// after the check.
template <class Read> void checkHeld(const char* what, Read&& read, int64_t ownBytes = 0) {
    HeldCheck held;
    std::exception_ptr error;
    try {
        read();
    } catch (...) {
        error = std::current_exception();
    }
    held.check(what, ownBytes);
    if (error)
        std::rethrow_exception(error);
}

} // namespace FuzzSupport
