/*
 * Joins the standard stream buffer calls to a zlib file handle, with one buffer that serves as get
 * or put area according to the open mode. Both open and attach end in openWith, which sets up the
 * buffer; after that, underflow and xsgetn pull data from zlib, while overflow and xsputn push it
 * there. Pending output leaves through writePending, which sync reaches by calling overflow with
 * eof. Calling close flushes, finishes the stream and releases the buffer, in that order.
 */
#include "core/GzipStream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace Core {

namespace {

// zlib's mode text for the open-mode flags: "r", "w" or "a", with "b" for byte
// mode; false for the combinations a gzip file cannot have.
bool modeText(std::ios::openmode mode, char text[3]) {
    const bool in = (mode & std::ios::in) != 0;
    const bool out = (mode & std::ios::out) != 0;
    const bool trunc = (mode & std::ios::trunc) != 0;
    const bool app = (mode & std::ios::app) != 0;
    if (in && !out && !trunc && !app)
        text[0] = 'r';
    else if (out && !in && !(trunc && app))
        text[0] = app ? 'a' : 'w';
    else
        return false;
    text[1] = (mode & std::ios::binary) ? 'b' : '\0';
    text[2] = '\0';
    return true;
}

// zlib takes unsigned lengths; larger requests go in pieces.
constexpr std::streamsize kMaxPiece = 1 << 30;

} // namespace

gzfilebuf::~gzfilebuf() {
    if (m_file)
        close();
    else
        releaseBuffer();
}

gzfilebuf* gzfilebuf::open(const char* name, std::ios::openmode mode) {
    char text[3];
    if (m_file || !name || !modeText(mode, text))
        return nullptr;
    return openWith(gzopen(name, text), mode);
}

gzfilebuf* gzfilebuf::attach(int fd, std::ios::openmode mode) {
    char text[3];
    if (m_file || fd < 0 || !modeText(mode, text))
        return nullptr;
    // zlib closes the descriptor it is given; it gets a copy.
    const int copy = dup(fd);
    if (copy < 0)
        return nullptr;
    gzFile file = gzdopen(copy, text);
    if (!file)
        ::close(copy);
    return openWith(file, mode);
}

gzfilebuf* gzfilebuf::openWith(gzFile file, std::ios::openmode mode) {
    if (!file)
        return nullptr;
    m_file = file;
    m_mode = mode;
    m_readError = false;
    setupBuffer();
    return this;
}

gzfilebuf* gzfilebuf::close() {
    if (!m_file)
        return nullptr;
    // Pending characters go out first. Finishing the stream can then bring up further errors,
    // which must be asked for while the handle still exists.
    bool ok = sync() != -1;
    if (writing()) {
        gzflush(m_file, Z_FINISH);
        int error = Z_OK;
        gzerror(m_file, &error);
        ok = ok && error == Z_OK;
    }
    // gzclose stands first in the condition so that an earlier failure cannot skip it.
    ok = gzclose(m_file) == Z_OK && ok;
    m_file = nullptr;
    releaseBuffer();
    return ok ? this : nullptr;
}

int gzfilebuf::setcompression(int level, int strategy) {
    return m_file ? gzsetparams(m_file, level, strategy) : Z_STREAM_ERROR;
}

bool gzfilebuf::damaged() const {
    if (m_readError)
        return true;
    if (!reading())
        return false;
    // A truncated stream can end without a negative gzread, so zlib's own error state is asked
    // too. After close there is no handle to ask, and only m_readError still tells, until the next
    // open resets it.
    int error = Z_OK;
    gzerror(m_file, &error);
    return error != Z_OK;
}

void gzfilebuf::setupBuffer() {
    if (m_ownsBuffer && !m_buffer) {
        // Unbuffered mode still gets one character, since underflow needs a place for it; writing
        // then has no put area and goes through overflow one character at a time.
        if (m_bufferSize > 0 && !m_unbuffered) {
            m_buffer = new char[static_cast<size_t>(m_bufferSize)];
        } else {
            m_buffer = new char[1];
            m_bufferSize = 1;
            m_unbuffered = true;
        }
    }
    setg(m_buffer, m_buffer, m_buffer);
    // The last character is kept for the one overflow is handed.
    if (m_unbuffered || !m_buffer)
        setp(nullptr, nullptr);
    else
        setp(m_buffer, m_buffer + m_bufferSize - 1);
}

void gzfilebuf::releaseBuffer() {
    if (m_ownsBuffer) {
        delete[] m_buffer;
        m_buffer = nullptr;
        if (m_unbuffered)
            m_bufferSize = 0;
        setg(nullptr, nullptr, nullptr);
        setp(nullptr, nullptr);
    } else {
        // A caller's buffer is kept for the next open; only the pointers into it are reset.
        setupBuffer();
    }
}

bool gzfilebuf::writePending() {
    const std::streamsize pending = pptr() - pbase();
    if (pending <= 0)
        return true;
    // The put area is emptied before the write, so characters that fail to go out are not tried
    // again.
    setp(pbase(), epptr());
    return writing() && gzwrite(m_file, pbase(), static_cast<unsigned>(pending)) == pending;
}

gzfilebuf::int_type gzfilebuf::overflow(int_type c) {
    const bool eof = traits_type::eq_int_type(c, traits_type::eof());
    // With 512 bytes the put area ends after 511; the 512th character takes the spare slot, and
    // all 512 are written together.
    if (pbase()) {
        if (pptr() < pbase() || pptr() > epptr())
            return traits_type::eof();
        if (!eof) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        if (!writePending())
            return traits_type::eof();
    } else if (!eof) {
        const char ch = traits_type::to_char_type(c);
        if (!writing() || gzwrite(m_file, &ch, 1) != 1)
            return traits_type::eof();
    }
    // A flush is asked for with eof, so success must return something else; not_eof provides it.
    return eof ? traits_type::not_eof(c) : c;
}

std::streamsize gzfilebuf::xsputn(const char* from, std::streamsize count) {
    // Blocks at least a buffer long go to zlib directly, after what is pending.
    if (!pbase() || count < m_bufferSize)
        return std::streambuf::xsputn(from, count);
    if (!writePending())
        return 0;
    std::streamsize done = 0;
    while (done < count && writing()) {
        const std::streamsize piece = std::min(count - done, kMaxPiece);
        if (gzwrite(m_file, from + done, static_cast<unsigned>(piece)) != piece)
            break;
        done += piece;
    }
    return done;
}

gzfilebuf::int_type gzfilebuf::underflow() {
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (!reading() || !m_buffer)
        return traits_type::eof();
    const int n = gzread(m_file, m_buffer, static_cast<unsigned>(m_bufferSize));
    if (n <= 0) {
        m_readError = m_readError || n < 0;
        setg(m_buffer, m_buffer, m_buffer);
        return traits_type::eof();
    }
    setg(m_buffer, m_buffer, m_buffer + n);
    return traits_type::to_int_type(*gptr());
}

// With a 512-byte buffer holding 100 unread bytes, a request for 700 copies those and reads 600
// directly, while a request for 500 leaves the remaining 400 to the base class and underflow.
std::streamsize gzfilebuf::xsgetn(char* to, std::streamsize count) {
    std::streamsize done = std::min<std::streamsize>(egptr() - gptr(), count);
    if (done > 0) {
        std::memcpy(to, gptr(), static_cast<size_t>(done));
        gbump(static_cast<int>(done));
    }
    // What is left of a request at least a buffer long goes straight to zlib.
    if (count - done < m_bufferSize || m_unbuffered || !reading())
        return done + std::streambuf::xsgetn(to + done, count - done);
    while (done < count) {
        const std::streamsize piece = std::min(count - done, kMaxPiece);
        // gzread returns an int, which a piece of at most 1 << 30 bytes fits.
        const int n = gzread(m_file, to + done, static_cast<unsigned>(piece));
        if (n <= 0) {
            m_readError = m_readError || n < 0;
            break;
        }
        done += n;
    }
    return done;
}

std::streamsize gzfilebuf::showmanyc() {
    if (!reading())
        return -1;
    // Zero means that nothing is buffered, not that the input has ended.
    return egptr() - gptr();
}

std::streambuf* gzfilebuf::setbuf(char* buffer, std::streamsize size) {
    // Waiting output must leave before its buffer is deleted or replaced; if that fails, the old
    // buffer stays.
    if (sync() == -1)
        return nullptr;
    if (m_ownsBuffer)
        delete[] m_buffer;
    if (!buffer || size <= 0) {
        m_buffer = nullptr;
        m_ownsBuffer = true;
        m_bufferSize = 0;
        m_unbuffered = true;
    } else {
        m_buffer = buffer;
        m_ownsBuffer = false;
        m_bufferSize = size;
        m_unbuffered = false;
    }
    setupBuffer();
    return this;
}

int gzfilebuf::sync() {
    return traits_type::eq_int_type(overflow(traits_type::eof()), traits_type::eof()) ? -1 : 0;
}

} // namespace Core
