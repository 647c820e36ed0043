/*
 * Builds binary records as strings, one field after another with no padding between them. The free
 * functions give the bytes of a single value, while Bytes chains appends to one string and
 * converts to std::string at the end.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace TestSupport {

// Little-endian fields of hand-written records.
template <class T> std::string rawBytes(T v) {
    // Copies the value as it lies in memory, so the byte order is the host's: on a little-endian
    // machine int32_t 1 becomes 01 00 00 00.
    std::string bytes(sizeof(T), '\0');
    std::memcpy(bytes.data(), &v, sizeof(T));
    return bytes;
}
inline std::string i32(int32_t v) {
    return rawBytes(v);
}
inline std::string u16(uint16_t v) {
    return rawBytes(v);
}
inline std::string f32(float v) {
    return rawBytes(v);
}

// A whole record, spelled out field by field.
struct Bytes {
    std::string s;
    Bytes& u8(uint8_t v) { return s.push_back(char(v)), *this; }
    Bytes& u16(uint16_t v) { return s += rawBytes(v), *this; }
    Bytes& i32(int32_t v) { return s += rawBytes(v), *this; }
    Bytes& u32(uint32_t v) { return s += rawBytes(v), *this; }
    Bytes& f32(float v) { return s += rawBytes(v), *this; }
    Bytes& f32x4(float a, float b, float c, float d) { return f32(a).f32(b).f32(c).f32(d); }
    // The terminator is part of the record, so "ab" adds three bytes; bytes() adds none.
    Bytes& text(const std::string& t) { return s += t, s.push_back('\0'), *this; }
    Bytes& raw(const void* p, size_t n) { return s.append(static_cast<const char*>(p), n), *this; }
    Bytes& bytes(const std::string& more) { return s += more, *this; }
    operator std::string() const { return s; }
};

} // namespace TestSupport
