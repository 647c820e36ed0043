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

class gzifstream : public std::istream {
public:
    gzifstream();
    explicit gzifstream(const char* name, std::ios::openmode mode = std::ios::in);
    gzifstream(int fd, std::ios::openmode mode = std::ios::in);

    gzfilebuf* rdbuf() { return &m_buffer; }
    bool is_open() const { return m_buffer.is_open(); }
    void open(const char* name, std::ios::openmode mode = std::ios::in);
    void attach(int fd, std::ios::openmode mode = std::ios::in);
    void close();

private:
    gzfilebuf m_buffer;
};

class gzofstream : public std::ostream {
public:
    gzofstream();
    explicit gzofstream(const char* name, std::ios::openmode mode = std::ios::out);
    gzofstream(int fd, std::ios::openmode mode = std::ios::out);

    gzfilebuf* rdbuf() { return &m_buffer; }
    bool is_open() const { return m_buffer.is_open(); }
    void open(const char* name, std::ios::openmode mode = std::ios::out);
    void attach(int fd, std::ios::openmode mode = std::ios::out);
    void close();

private:
    gzfilebuf m_buffer;
};

} // namespace Core
