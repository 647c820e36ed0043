#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>

namespace Rend {

// How one pixel format of the images goes to OpenGL. Every pair given here is
// one OpenGL accepts: formats without an internal format of their own (green,
// blue, BGR, BGRA) are kept in RGB or RGBA textures, whose other channels come
// out as OpenGL fills them (0 for colours, 1 for alpha), and intensity pixels
// are sent as luminance, which intensity textures take as their value.
struct GLPixelFormat {
    GLint internalFormat = 0; // 0: nothing can be uploaded in this format
    GLenum format = 0;
    GLenum type = 0;
    int32_t blockBytes = 0; // compressed formats: bytes per block of 4 x 4 pixels
};

// Empty textures filled from the frame buffer. The compressed formats and "no
// format" stand in as the uncompressed RGB (DXT1) or RGBA textures they mean.
GLPixelFormat internalTextureFormat(int32_t pixelFormat);

// Textures made from images, of any dimension. "No format" and numbers outside
// the table have no internal format; the compressed formats only upload as
// two-dimensional images.
GLPixelFormat textureImageFormat(int32_t pixelFormat);

// Bytes a texel of an uncompressed internal format takes, as the GPU is asked
// for it (one byte a channel, four a channel for float).
uint64_t texelBytes(GLint internalFormat);

// Bytes of a compressed two-dimensional image: whole blocks of 4 x 4 pixels.
size_t compressedImageSize(int32_t width, int32_t height, int32_t blockBytes);

} // namespace Rend
