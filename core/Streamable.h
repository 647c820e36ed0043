#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <type_traits>

#include "core/Ref.h"

namespace Core {

// Interface of every stored class. A derived class reads and writes its stored
// base class's record first, then its own fields.
class Streamable : public virtual Countable {
public:
    virtual void read(std::istream& in) = 0;
    virtual void write(std::ostream& out) const = 0;
};

// Longest text a read accepts (names, expressions, text variables).
inline constexpr size_t kMaxTextBytes = 16u << 20;

class ReadCharge;

// Texts are stored as their bytes followed by one zero byte. A text longer than
// kMaxTextBytes throws std::runtime_error("unable to read text").
std::string readString(std::istream& in);
// The same for a text that its reader keeps: what the text holds is added to
// charge as it grows, before each step, and stays there for the text read. A
// step past the content total throws std::runtime_error("unable to read " +
// what), and a failed read takes back what it added.
std::string readString(std::istream& in, ReadCharge& charge, const char* what);
// The same for a text only a short start of which is of use (a class name):
// the bytes past the first kept are read and dropped, so that a long text
// holds no memory; cut tells whether any were.
std::string readStringStart(std::istream& in, size_t kept, bool& cut);
std::ostream& writeString(std::ostream& out, const std::string& text);

// Little-endian fixed-width fields. A short read leaves the target as it was
// (never half-filled) and leaves the stream failed.
template <class T>
requires std::is_trivially_copyable_v<T>
bool readRaw(std::istream& in, T& value) {
    char bytes[sizeof(T)];
    if (!in.read(bytes, sizeof(T)))
        return false;
    std::memcpy(&value, bytes, sizeof(T));
    return true;
}

template <class T>
requires std::is_trivially_copyable_v<T>
void writeRaw(std::ostream& out, const T& value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.write(bytes, sizeof(T));
}

inline bool readInt32(std::istream& in, int32_t& v) {
    return readRaw(in, v);
}
inline bool readUInt32(std::istream& in, uint32_t& v) {
    return readRaw(in, v);
}
inline bool readUInt16(std::istream& in, uint16_t& v) {
    return readRaw(in, v);
}
inline bool readUInt8(std::istream& in, uint8_t& v) {
    return readRaw(in, v);
}
inline bool readFloat(std::istream& in, float& v) {
    return readRaw(in, v);
}
inline void writeInt32(std::ostream& out, int32_t v) {
    writeRaw(out, v);
}
inline void writeUInt32(std::ostream& out, uint32_t v) {
    writeRaw(out, v);
}
inline void writeUInt16(std::ostream& out, uint16_t v) {
    writeRaw(out, v);
}
inline void writeUInt8(std::ostream& out, uint8_t v) {
    writeRaw(out, v);
}
inline void writeFloat(std::ostream& out, float v) {
    writeRaw(out, v);
}

// Counts read from a stream: 0 when the count cannot be read.
uint32_t readCount(std::istream& in);

// Largest block any reader allocates from a count or size found in stored data.
inline constexpr uint64_t kMaxStoredBytes = 256ull << 20;

// Bytes left between the read position and the end of a seekable stream, or -1
// when the stream cannot tell (a pipe, a gzip stream).
int64_t bytesLeft(std::istream& in);

// Counts read from stored data are checked, and their elements made and
// charged, by Core::CountedRead (core/StoredCount.h).

} // namespace Core
