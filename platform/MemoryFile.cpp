/*
 * Serves a memory block as a file; read and seek both keep position within [0, size], so the
 * subtraction in read cannot wrap.
 */
#include "platform/MemoryFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Platform {

size_t MemoryFile::read(void* out, size_t count) {
    const size_t n = std::min(count, size - position);
    if (n > 0)
        std::memcpy(out, data + position, n);
    position += n;
    return n;
}

bool MemoryFile::seek(int64_t offset, int whence) {
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<int64_t>(position);
    else if (whence == SEEK_END)
        base = static_cast<int64_t>(size);
    else if (whence != SEEK_SET)
        return false;
    // Tests offset alone because base + offset could overflow; with size 10 and base 4, offsets -4
    // to 6 pass.
    if (offset < -base || offset > static_cast<int64_t>(size) - base)
        return false;
    position = static_cast<size_t>(base + offset);
    return true;
}

} // namespace Platform
