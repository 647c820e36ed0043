#include "core/Streamable.h"

#include <stdexcept>

namespace Core {

std::string readString(std::istream& in) {
    std::string text;
    std::streambuf* buf = in.rdbuf();
    if (!in.good() || !buf)
        return text;
    // Straight from the buffer: texts are read for every name of every object.
    for (;;) {
        const auto c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit | std::ios::failbit);
            break;
        }
        if (c == 0)
            break;
        // A compressed stream can hold a text far longer than the file itself.
        if (text.size() >= kMaxTextBytes)
            throw std::runtime_error("unable to read text");
        text.push_back(static_cast<char>(c));
    }
    return text;
}

std::ostream& writeString(std::ostream& out, const std::string& text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.put('\0');
    return out;
}

uint32_t readCount(std::istream& in) {
    uint32_t count = 0;
    readUInt32(in, count);
    return count;
}

int64_t bytesLeft(std::istream& in) {
    if (!in.good())
        return 0;
    std::streambuf* buf = in.rdbuf();
    if (!buf)
        return 0;
    const auto here = buf->pubseekoff(0, std::ios::cur, std::ios::in);
    if (here == std::streampos(-1))
        return -1;
    const auto end = buf->pubseekoff(0, std::ios::end, std::ios::in);
    buf->pubseekpos(here, std::ios::in);
    if (end == std::streampos(-1))
        return -1;
    return static_cast<int64_t>(end - here);
}

} // namespace Core
