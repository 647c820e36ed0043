#pragma once

#include <ios>
#include <streambuf>
#include <string>

namespace BenchSupport {

// Stored bytes read in place, as a file is read through a buffer, so that a
// read adds no copy of them to what a row holds. Seeks within the bytes work,
// so that readers can tell how many bytes are left, as they can in a file.
class StoredBytes : public std::streambuf {
public:
    explicit StoredBytes(const std::string& bytes) {
        char* begin = const_cast<char*>(bytes.data());
        setg(begin, begin, begin + bytes.size());
    }

protected:
    pos_type seekoff(off_type offset, std::ios::seekdir way, std::ios::openmode mode) override {
        const off_type from = way == std::ios::beg ? 0 : way == std::ios::cur ? gptr() - eback() : egptr() - eback();
        return seekpos(pos_type(from + offset), mode);
    }
    pos_type seekpos(pos_type position, std::ios::openmode mode) override {
        if (!(mode & std::ios::in) || off_type(position) < 0 || off_type(position) > egptr() - eback())
            return pos_type(off_type(-1));
        setg(eback(), eback() + off_type(position), egptr());
        return position;
    }
};

} // namespace BenchSupport
