#pragma once

#include <ios>
#include <istream>
#include <ostream>
#include <streambuf>

#include <zlib.h>

namespace Core {

// Stream buffer over zlib's gzip file functions. Opened either for reading or
// for writing, never both; positions cannot be told or changed. Input that is
// not gzip data is read as it stands.
class gzfilebuf : public std::streambuf {
public:
    gzfilebuf() = default;
    ~gzfilebuf() override;
    gzfilebuf(const gzfilebuf&) = delete;
    gzfilebuf& operator=(const gzfilebuf&) = delete;

    // Null when a file is already open, when the flags give no gzip mode (read
    // together with write, read with truncate or append) or zlib fails.
    gzfilebuf* open(const char* name, std::ios::openmode mode);
    // The same on a copy of the descriptor; the caller's descriptor stays its own.
    gzfilebuf* attach(int fd, std::ios::openmode mode);
    // Finishes the gzip stream and closes the file; null when nothing was open,
    // when pending output could not be written or zlib reports an error.
    gzfilebuf* close();
    bool is_open() const { return m_file != nullptr; }

    int setcompression(int level, int strategy = Z_DEFAULT_STRATEGY);
    // True when zlib reported an error while reading (damaged or truncated data,
    // a bad trailer, a device error).
    bool damaged() const;

protected:
    int_type overflow(int_type c) override;
    int_type underflow() override;
    std::streamsize xsgetn(char* to, std::streamsize count) override;
    std::streamsize xsputn(const char* from, std::streamsize count) override;
    std::streamsize showmanyc() override;
    std::streambuf* setbuf(char* buffer, std::streamsize size) override;
    int sync() override;

private:
    gzfilebuf* openWith(gzFile file, std::ios::openmode mode);
    void setupBuffer();
    void releaseBuffer();
    bool reading() const { return m_file && (m_mode & std::ios::in); }
    bool writing() const { return m_file && (m_mode & std::ios::out); }
    bool writePending();

    gzFile m_file = nullptr;
    std::ios::openmode m_mode{};
    char* m_buffer = nullptr;
    std::streamsize m_bufferSize = 512;
    bool m_ownsBuffer = true;
    bool m_unbuffered = false;
    bool m_readError = false;
};

// An input or output stream that owns its gzfilebuf; Direction is added to the
// flags of every open.
template <class Stream, std::ios::openmode Direction> class gzstream : public Stream {
public:
    gzstream() : Stream(nullptr) { this->init(&m_buffer); }
    explicit gzstream(const char* name, std::ios::openmode mode = Direction) : gzstream() {
        open(name, mode);
    }
    gzstream(int fd, std::ios::openmode mode = Direction) : gzstream() { attach(fd, mode); }

    gzfilebuf* rdbuf() { return &m_buffer; }
    bool is_open() const { return m_buffer.is_open(); }
    void open(const char* name, std::ios::openmode mode = Direction) {
        opened(m_buffer.open(name, mode | Direction));
    }
    void attach(int fd, std::ios::openmode mode = Direction) {
        opened(m_buffer.attach(fd, mode | Direction));
    }
    void close() {
        if (!m_buffer.close())
            this->setstate(std::ios::failbit);
    }

private:
    void opened(const gzfilebuf* result) {
        if (result)
            this->clear();
        else
            this->setstate(std::ios::failbit);
    }

    gzfilebuf m_buffer;
};

class gzifstream : public gzstream<std::istream, std::ios::in> {
public:
    using gzstream::gzstream;
};

class gzofstream : public gzstream<std::ostream, std::ios::out> {
public:
    using gzstream::gzstream;
};

} // namespace Core
