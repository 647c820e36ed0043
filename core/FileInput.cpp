/*
 * Serves stream reads and seeks on a regular file through positioned reads into one small buffer.
 * The read position lives either in the get area or, while detached, in m_position; moveTo
 * switches between the two and position reads whichever holds. Underflow refills through fill,
 * xsgetn sends long reads past the buffer to readAt, and a seek just moves the position, leaving
 * the file untouched until the next read.
 */
#include "core/FileInput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Core {

namespace {

// Small, so that most of a large block is read straight into its destination.
constexpr uint64_t kBufferSize = 8192;

} // namespace

FileInputBuffer::FileInputBuffer() : m_buffer(new char[kBufferSize]) {
    setg(m_buffer.get(), m_buffer.get(), m_buffer.get());
}

FileInputBuffer::~FileInputBuffer() {
    close();
}

bool FileInputBuffer::open(const std::string& path) {
    if (m_fd >= 0)
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // Sizes and positions need a regular file, so a pipe, device or directory is closed again and
    // refused.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_size = static_cast<uint64_t>(info.st_size);
    m_bufferStart = m_bufferLength = 0;
    moveTo(0);
    return true;
}

void FileInputBuffer::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // Clearing the length before moveTo forces its detached branch, so no byte of the closed file
    // stays readable.
    m_size = m_bufferStart = m_bufferLength = 0;
    moveTo(0);
}

uint64_t FileInputBuffer::position() const {
    return m_detached ? m_position : m_bufferStart + static_cast<uint64_t>(gptr() - eback());
}

void FileInputBuffer::moveTo(uint64_t position) {
    char* base = m_buffer.get();
    // The end position counts as inside: the get area is then empty, yet position still works out
    // right. With 8192 bytes buffered from 8192 on, moving to 10000 sets the read pointer 1808
    // bytes in.
    if (m_bufferLength && position >= m_bufferStart && position <= m_bufferStart + m_bufferLength) {
        setg(base, base + (position - m_bufferStart), base + m_bufferLength);
        m_detached = false;
    } else {
        setg(base, base, base);
        m_detached = true;
        m_position = position;
    }
}

int64_t FileInputBuffer::readAt(uint64_t position, char* to, uint64_t count) {
    if (m_fd < 0 || position >= m_size)
        return 0;
    count = std::min(count, m_size - position);
    uint64_t done = 0;
    // pread may give less than asked, hence the loop; an error after some bytes still returns
    // those.
    while (done < count) {
        const ssize_t n = pread(m_fd, to + done, count - done, static_cast<off_t>(position + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<uint64_t>(n);
    }
    return static_cast<int64_t>(done);
}

bool FileInputBuffer::fill() {
    // Taken before the buffer's range changes, since the position may be derived from
    // m_bufferStart.
    const uint64_t at = position();
    const int64_t n = readAt(at, m_buffer.get(), kBufferSize);
    if (n <= 0) {
        moveTo(at);
        return false;
    }
    m_bufferStart = at;
    m_bufferLength = static_cast<uint64_t>(n);
    moveTo(at);
    return true;
}

FileInputBuffer::int_type FileInputBuffer::underflow() {
    if (gptr() < egptr() || fill())
        return traits_type::to_int_type(*gptr());
    return traits_type::eof();
}

std::streamsize FileInputBuffer::xsgetn(char* to, std::streamsize count) {
    std::streamsize done = 0;
    while (done < count) {
        const std::streamsize buffered = std::min<std::streamsize>(egptr() - gptr(), count - done);
        if (buffered > 0) {
            std::memcpy(to + done, gptr(), static_cast<size_t>(buffered));
            gbump(static_cast<int>(buffered));
            done += buffered;
            continue;
        }
        const uint64_t wanted = static_cast<uint64_t>(count - done);
        // With 100 bytes buffered, a request for 20000 copies those and reads the other 19900
        // straight into the destination; a remainder under 8192 goes through the buffer instead.
        if (wanted < kBufferSize) {
            if (!fill())
                break;
            continue;
        }
        const uint64_t at = position();
        const int64_t n = readAt(at, to + done, wanted);
        if (n <= 0)
            break;
        done += n;
        moveTo(at + static_cast<uint64_t>(n));
    }
    return done;
}

std::streamsize FileInputBuffer::showmanyc() {
    const uint64_t at = position();
    return m_fd >= 0 && at < m_size ? static_cast<std::streamsize>(m_size - at) : -1;
}

FileInputBuffer::pos_type FileInputBuffer::seekoff(off_type offset, std::ios::seekdir dir,
                                                   std::ios::openmode which) {
    if (m_fd < 0 || !(which & std::ios::in))
        return pos_type(off_type(-1));
    const int64_t base = dir == std::ios::beg   ? 0
                         : dir == std::ios::cur ? static_cast<int64_t>(position())
                                                : static_cast<int64_t>(m_size);
    int64_t target = 0;
    // A target beyond the end is accepted, and reads there report end of file; a negative or
    // overflowing one leaves the position as it was.
    if (__builtin_add_overflow(base, static_cast<int64_t>(offset), &target) || target < 0)
        return pos_type(off_type(-1));
    moveTo(static_cast<uint64_t>(target));
    return pos_type(target);
}

FileInputBuffer::pos_type FileInputBuffer::seekpos(pos_type position, std::ios::openmode which) {
    return seekoff(off_type(position), std::ios::beg, which);
}

} // namespace Core
