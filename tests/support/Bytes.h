#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace TestSupport {

// Little-endian fields of hand-written records.
template <class T> std::string rawBytes(T v) {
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

} // namespace TestSupport
