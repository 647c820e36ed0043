#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace Core {

// What the heap holds for one block of bytes asked of it: the allocator keeps
// 8 bytes of its own beside each block, rounds it up to 16 bytes and makes
// none smaller than 32. Charges for structures of many small blocks (lists of
// short lists, nodes of maps) count this, since it is large against them.
constexpr int64_t heapBlockBytes(uint64_t bytes) {
    return bytes == 0 ? 0 : std::max<int64_t>(32, int64_t((bytes + 8 + 15) & ~uint64_t(15)));
}

// The array behind a list.
template <class T> int64_t heapBlockBytes(const std::vector<T>& list) {
    return heapBlockBytes(uint64_t(list.capacity()) * sizeof(T));
}

// What a text of that capacity holds: none while it fits the small-text buffer.
inline int64_t textHeapBytes(size_t capacity) {
    return capacity > std::string().capacity() ? heapBlockBytes(capacity + 1) : 0;
}
// The text's own block.
inline int64_t heapBlockBytes(const std::string& text) {
    return textHeapBytes(text.capacity());
}

// The bytes the process's heap has in use, all arenas and mapped blocks
// together; under the address sanitizer, whose allocator the C library's
// tally does not see, the sanitizer's own count. Walks the allocator's free
// lists: for measuring what one step leaves held, not for every read.
int64_t heapInUse();

} // namespace Core
