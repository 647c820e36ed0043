// Input that may be gzip data: read through the gzip stream, as a ".vqz"
// production is, so that the readers meet a stream that cannot tell how many
// bytes are left; other bytes are read as they stand.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "core/GzipStream.h"

namespace FuzzSupport {

inline bool isGzip(const std::string& bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
           static_cast<unsigned char>(bytes[1]) == 0x8b;
}

// read(std::istream&) over the bytes, gunzipped through a file in memory when
// they are gzip data.
template <class Read> auto readMaybeGzipped(const std::string& bytes, Read read) {
    if (!isGzip(bytes)) {
        std::istringstream in(bytes);
        return read(static_cast<std::istream&>(in));
    }
    struct Descriptor {
        int fd = memfd_create("gzipped-input", 0);
        ~Descriptor() {
            if (fd >= 0)
                close(fd);
        }
    } file;
    if (file.fd < 0 || write(file.fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) ||
        lseek(file.fd, 0, SEEK_SET) != 0) {
        std::istringstream none;
        none.setstate(std::ios::failbit);
        return read(static_cast<std::istream&>(none));
    }
    // The stream reads from its own copy of the descriptor.
    Core::gzifstream in(file.fd, std::ios::in | std::ios::binary);
    return read(static_cast<std::istream&>(in));
}

} // namespace FuzzSupport
