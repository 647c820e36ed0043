#include "core/Streamable.h"

#include <algorithm>
#include <stdexcept>

#include "core/StoredCount.h"

namespace Core {

namespace {

// A text up to its zero byte; grow(text, size) makes room for size bytes
// before the text would pass its capacity.
template <class Grow>
std::string readText(std::istream& in, Grow&& grow, size_t kept = kMaxTextBytes, bool* cut = nullptr) {
    std::string text;
    size_t read = 0;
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
        if (++read > kMaxTextBytes)
            throw std::runtime_error("unable to read text");
        if (text.size() >= kept) {
            *cut = true;
            continue;
        }
        if (text.size() == text.capacity())
            grow(text, text.size() + 1);
        text.push_back(static_cast<char>(c));
    }
    return text;
}

} // namespace

std::string readString(std::istream& in) {
    return readText(in, [](std::string&, size_t) {});
}

std::string readStringStart(std::istream& in, size_t kept, bool& cut) {
    cut = false;
    return readText(
        in, [](std::string&, size_t) {}, kept, &cut);
}

std::string readString(std::istream& in, ReadCharge& charge, const char* what) {
    // What the text's buffer holds in charge.
    int64_t held = 0;
    try {
        std::string text = readText(in, [&](std::string& grown, size_t size) {
            const size_t capacity = std::max(size, 2 * grown.capacity());
            // Old and new buffers are both held while the bytes move.
            const int64_t bytes = textHeapBytes(capacity);
            charge.add(bytes, what);
            grown.reserve(capacity);
            charge.add(-held, what);
            held = bytes;
        });
        // Doubling leaves up to half the buffer unused: a long text keeps
        // only its bytes.
        if (text.capacity() - text.size() <= text.size() / 8 + 64)
            return text;
        const int64_t bytes = textHeapBytes(text.size());
        charge.add(bytes, what);
        std::string exact(text);
        charge.add(-held, what);
        held = bytes;
        return exact;
    } catch (...) {
        charge.add(-held, what);
        throw;
    }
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
