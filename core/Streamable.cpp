#include "core/Streamable.h"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

#include "core/StoredCount.h"

namespace Core {

namespace {

// The next byte of a text, straight from the buffer (texts are read for every
// name of every object), or -1 at its end: its zero byte, or the end of the
// data, which marks the stream as a short read.
int nextTextByte(std::istream& in, std::streambuf& buf) {
    const auto c = buf.sbumpc();
    if (c == std::char_traits<char>::eof()) {
        in.setstate(std::ios::eofbit | std::ios::failbit);
        return -1;
    }
    return c == 0 ? -1 : int(c);
}

// A text up to its zero byte, of which the first kept bytes are kept.
std::string readText(std::istream& in, size_t kept = kMaxTextBytes, bool* cut = nullptr) {
    std::string text;
    size_t read = 0;
    std::streambuf* buf = in.rdbuf();
    if (!in.good() || !buf)
        return text;
    for (int c; (c = nextTextByte(in, *buf)) >= 0;) {
        // A compressed stream can hold a text far longer than the file itself.
        if (++read > kMaxTextBytes)
            throw std::runtime_error("unable to read text");
        if (text.size() >= kept) {
            *cut = true;
            continue;
        }
        text.push_back(static_cast<char>(c));
    }
    return text;
}

} // namespace

std::string readString(std::istream& in) {
    return readText(in);
}

std::string readStringStart(std::istream& in, size_t kept, bool& cut) {
    cut = false;
    return readText(in, kept, &cut);
}

namespace {

// The first piece of a charged text: most texts are names, which it holds
// whole.
constexpr size_t kFirstPiece = 256;

// The rest of a text whose first piece, first[0, firstLength), is full: read in
// pieces, each scanned for the zero byte a buffer at a time, and put together
// once its length is known, so that a long text is copied once and never held
// in a half-empty buffer.
std::string readLongString(std::istream& in, ReadCharge& charge, const char* what, const char* first,
                           size_t firstLength) {
    constexpr size_t kPiece = size_t(64) << 10;
    constexpr size_t kPieces = kMaxTextBytes / kPiece + 2;
    std::string text;
    std::array<std::unique_ptr<char[]>, kPieces> pieces;
    std::array<size_t, kPieces> lengths{};
    lengths[0] = firstLength;
    size_t count = 1, size = firstLength;
    // What the pieces and the text hold in charge.
    int64_t piecesHeld = 0, textHeld = 0;
    try {
        for (bool more = true; more;) {
            const int64_t bytes = heapBlockBytes(kPiece + 1);
            charge.add(bytes, what);
            piecesHeld += bytes;
            pieces[count].reset(new char[kPiece + 1]);
            char* piece = pieces[count].get();
            size_t room = kPiece;
            // A compressed stream can hold a text far longer than the file
            // itself: no more than one byte past the cap is read.
            room = std::min(room, kMaxTextBytes + 1 - size);
            in.getline(piece, std::streamsize(room + 1), '\0');
            size_t got = size_t(in.gcount());
            if (in.bad()) {
                more = false;
            } else if (in.eof()) {
                // The data ended before the zero byte: a short read.
                in.setstate(std::ios::failbit);
                more = false;
            } else if (in.fail()) {
                // The piece is full and the text goes on.
                in.clear();
            } else {
                --got; // the zero byte
                more = false;
            }
            lengths[count++] = got;
            size += got;
            if (size > kMaxTextBytes)
                throw std::runtime_error("unable to read text");
        }
        textHeld = textHeapBytes(size);
        charge.add(textHeld, what);
        text.reserve(size);
        mapWhole(text.data(), size);
        text.append(first, lengths[0]);
        for (size_t i = 1; i < count; ++i)
            text.append(pieces[i].get(), lengths[i]);
    } catch (...) {
        charge.add(-piecesHeld - textHeld, what);
        throw;
    }
    for (size_t i = 1; i < count; ++i)
        pieces[i].reset();
    charge.add(-piecesHeld, what);
    return text;
}

} // namespace

std::string readString(std::istream& in, ReadCharge& charge, const char* what) {
    std::streambuf* buf = in.rdbuf();
    if (!in.good() || !buf)
        return std::string();
    // Byte by byte while the text fits the first piece: most are names of a
    // few bytes.
    char first[kFirstPiece];
    size_t got = 0;
    for (int c; (c = nextTextByte(in, *buf)) >= 0;) {
        first[got++] = char(c);
        if (got == sizeof first)
            return readLongString(in, charge, what, first, got);
    }
    // A short name is held within the string itself, and asks nothing.
    if (const int64_t held = textHeapBytes(got))
        charge.add(held, what);
    return std::string(first, got);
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
