#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform {

// A read-only file over a block of memory, for decoder libraries that read
// through callbacks. Seeks outside the block fail and leave the position.
struct MemoryFile {
    const unsigned char* data = nullptr;
    size_t size = 0;
    size_t position = 0;

    // Copies up to `count` bytes and returns how many.
    size_t read(void* out, size_t count);
    // `whence` as for fseek; false (position kept) outside [0, size].
    bool seek(int64_t offset, int whence);
};

} // namespace Platform
