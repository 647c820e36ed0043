#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Ref.h"
#include "image/Image.h"

namespace Img {

// Limits for picture files, which are untrusted: a file past them is treated
// like a damaged one (no image). Checked after the header is read and before
// any pixel buffer is allocated.
inline constexpr uint32_t kMaxImageSide = 16384;
// Decoded 8-bit pixels (width x height x channels) and the image's own buffer
// (width x height x bytes per pixel) each stay within this, so that a picture
// at the limit and the texture made of it fit the content total together.
inline constexpr uint64_t kMaxImageBytes = 64ull << 20;
// Progressive JPEG files have about ten scans; thousands only cost time.
inline constexpr int kMaxJpegScans = 100;
// Working memory the JPEG library may take (coefficient buffers of progressive
// files).
inline constexpr long kMaxJpegWorkingBytes = 512l << 20;

enum class DecodeShape {
    FirstRow, // an Image1D of the file's width holding its first row
    Whole,    // an Image2D of the whole picture
};

// Decode a PNG or JPEG file held in memory into a new, unnamed image of the
// requested pixel format. A damaged, truncated or over-limit file gives an
// empty reference. A format that no picture can be converted into (the
// compressed formats, "no format", numbers outside the table) throws
// std::runtime_error, since it is a fault of the request, not of the file.
Core::Ref<Image> decodePNG(const uint8_t* data, size_t size, int32_t format, DecodeShape shape);
Core::Ref<Image> decodeJPEG(const uint8_t* data, size_t size, int32_t format, DecodeShape shape);

} // namespace Img
