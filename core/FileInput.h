#pragma once

#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>

namespace Core {

// Read-only stream buffer over a regular file. It knows the file's size, so it
// tells positions and the bytes left without touching the file (readers ask
// before every count they trust), and reads at least one buffer long go straight
// into the caller's memory.
class FileInputBuffer : public std::streambuf {
public:
    FileInputBuffer();
    ~FileInputBuffer() override;
    FileInputBuffer(const FileInputBuffer&) = delete;
    FileInputBuffer& operator=(const FileInputBuffer&) = delete;

    // False when the file cannot be opened or is not a regular file.
    bool open(const std::string& path);
    void close();
    bool is_open() const { return m_fd >= 0; }
    // The size when the file was opened.
    uint64_t size() const { return m_size; }

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char* to, std::streamsize count) override;
    std::streamsize showmanyc() override;
    pos_type seekoff(off_type offset, std::ios::seekdir dir, std::ios::openmode which) override;
    pos_type seekpos(pos_type position, std::ios::openmode which) override;

private:
    uint64_t position() const;
    // Moves the read position; the buffer's bytes stay for a later seek back.
    void moveTo(uint64_t position);
    bool fill();
    int64_t readAt(uint64_t position, char* to, uint64_t count);

    int m_fd = -1;
    uint64_t m_size = 0;
    std::unique_ptr<char[]> m_buffer;
    uint64_t m_bufferStart = 0; // file position of the buffer's first byte
    uint64_t m_bufferLength = 0;
    // Set while the read position lies outside the buffer (the get area is then
    // empty and m_position holds it).
    bool m_detached = false;
    uint64_t m_position = 0;
};

} // namespace Core
