#pragma once

// Shared by the PNG and JPEG decoders: conversion of decoded 8-bit rows into
// the pixel formats, and the checks done before decoding allocates.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/Image.h"

namespace Img {

enum class RowSource { PNG, JPEG };

// Throws std::runtime_error for a format that a picture cannot be decoded into.
void checkDecodableFormat(int32_t format);

// Whether a picture of these sides, decoded to `channels` bytes per pixel, fits
// the limits in the given image format.
bool withinImageLimits(uint64_t width, uint64_t height, int channels, int32_t format);

// Converts one row of `width` pixels of 3 (red, green, blue) or 4 (with alpha)
// bytes into the memory layout of `format`. Gives the same bytes as setting each
// pixel's packed value, with L = (54 R + 182 G + 19 B) / 255:
//   red, green, blue: that channel; alpha: A when the row has one, else L;
//   luminance and intensity: B for PNG rows, L for JPEG rows;
//   luminance-alpha: (L A / 255, A) with alpha, else (L, L);
//   RGB and BGR: the colour; RGBA, BGRA and RGBA float: the colour and A or 255.
void convertRow(RowSource source, const uint8_t* in, int channels, uint8_t* out, int32_t width,
                int32_t format);

// A buffer for an image whose every byte the decoder writes: not cleared first.
inline std::unique_ptr<uint8_t[]> pixelBuffer(size_t bytes) {
    return std::make_unique_for_overwrite<uint8_t[]>(bytes);
}

// Whether decoded rows already are in the layout of `format` (a plain copy).
inline bool sameLayout(int channels, int32_t format) {
    return (channels == 3 && format == PF_RGB) || (channels == 4 && format == PF_RGBA);
}

} // namespace Img
