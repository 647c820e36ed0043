#include "core/StoredCount.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "core/Streamable.h"

namespace Core {

namespace {

// The first array a list of unknown length gets, in bytes.
constexpr size_t kFirstBytes = 4096;

[[noreturn]] void refuse(const char* what) {
    throw std::runtime_error(std::string("unable to read ") + what);
}

} // namespace

void mapWhole(void* block, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    constexpr size_t kLeast = size_t(1) << 20;
    if (bytes < kLeast)
        return;
    // Only the pages wholly inside the block: the others may hold the
    // allocator's own bookkeeping, which is touched already.
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t begin = (start + page - 1) & ~(page - 1);
    const uintptr_t end = (start + bytes) & ~(page - 1);
    // A kernel without it refuses; the pages then come at first touch.
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)bytes;
#endif
}

void ReadCharge::add(int64_t bytes, const char* what) {
    if (!m_charge.add(bytes, what))
        refuse(what);
}

CountedRead::CountedRead(std::istream& in, uint64_t count, uint64_t minItemBytes, ReadCharge& charge,
                         const char* what)
    : m_in(in), m_count(count), m_sized(false), m_charge(charge), m_what(what) {
    const uint64_t unit = minItemBytes ? minItemBytes : 1;
    if (count > kMaxStoredBytes / unit)
        refuse(what);
    if (count == 0 || minItemBytes == 0)
        return;
    // The cheap refusal, where the stream knows its size.
    const int64_t left = bytesLeft(in);
    if (left >= 0) {
        if (count * minItemBytes > static_cast<uint64_t>(left))
            refuse(what);
        m_sized = true;
    }
}

CountedRead::~CountedRead() {
    if (!m_hush)
        return;
    const int64_t lines = m_hush->hushed();
    m_hush.reset();
    if (lines > 0 && Log::existingInstance())
        try {
            Log::existingInstance()->write(std::to_string(lines) + " more lines of " + m_what + " not written");
        } catch (...) {
            // The line is only a note; a read ending in an error goes on to report it.
        }
}

bool CountedRead::next() {
    if (m_started == m_count || m_in.fail())
        return false;
    if (m_started == kLoggedElements)
        m_hush.emplace();
    ++m_started;
    return true;
}

size_t CountedRead::grownCapacity(size_t size, size_t elementBytes) const {
    // The element being made is one of those left.
    const uint64_t left = m_count - std::min<uint64_t>(m_started ? m_started - 1 : 0, m_count);
    const uint64_t step = m_sized ? left : std::min<uint64_t>(left, std::max<uint64_t>(size, kFirstBytes / std::max<size_t>(elementBytes, 1)));
    return size + static_cast<size_t>(std::max<uint64_t>(step, 1));
}

bool CountedRead::charged(const void* list, size_t capacity) {
    for (const Grown& g : m_grown)
        if (g.list == list && g.capacity == capacity)
            return capacity != 0;
    return false;
}

void CountedRead::remember(const void* list, size_t capacity) {
    for (Grown& g : m_grown)
        if (g.list == list) {
            g.capacity = capacity;
            return;
        }
    m_grown[m_nextSlot] = {list, capacity};
    m_nextSlot = (m_nextSlot + 1) % 2;
}

} // namespace Core
