/*
 * Translates image pixel formats into OpenGL formats and works out texture sizes in bytes. One
 * table serves both lookups: the one for empty textures replaces compressed and missing formats
 * with uncompressed ones, while the one for images hands compressed entries and empty results on
 * to the caller.
 */
#include "render/TextureFormat.h"

#include "image/Image.h"

namespace Rend {

namespace {

constexpr GLenum UB = GL_UNSIGNED_BYTE;

// Indexed by Img::PixelFormat.
constexpr GLPixelFormat kTextureImage[Img::kPixelFormatCount] = {
    {GL_RED, GL_RED, UB},
    {GL_RGB, GL_GREEN, UB},
    {GL_RGB, GL_BLUE, UB},
    {GL_ALPHA, GL_ALPHA, UB},
    {GL_LUMINANCE, GL_LUMINANCE, UB},
    {GL_INTENSITY, GL_LUMINANCE, UB},
    {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, UB},
    {GL_RGB, GL_RGB, UB},
    {GL_RGBA, GL_RGBA, UB},
    {GL_RGB, GL_BGR, UB},
    {GL_RGBA, GL_BGRA, UB},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, 8},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 16},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16},
    {},
    {GL_RGBA32F_ARB, GL_RGBA, GL_FLOAT},
};

} // namespace

GLPixelFormat internalTextureFormat(int32_t pixelFormat) {
    switch (pixelFormat) {
    case Img::PF_DXT1:
        return {GL_RGB, GL_RGB, UB};
    case Img::PF_DXT3:
    case Img::PF_DXT5:
    case Img::PF_NONE:
        return {GL_RGBA, GL_RGBA, UB};
    default:
        return Img::isPixelFormat(pixelFormat) ? kTextureImage[pixelFormat] : kTextureImage[Img::PF_RGBA];
    }
}

GLPixelFormat textureImageFormat(int32_t pixelFormat) {
    return Img::isPixelFormat(pixelFormat) ? kTextureImage[pixelFormat] : GLPixelFormat{};
}

uint64_t texelBytes(GLint internalFormat) {
    switch (internalFormat) {
    case GL_LUMINANCE_ALPHA:
        return 2;
    case GL_RGB:
        return 3;
    case GL_RGBA:
        return 4;
    case GL_RGBA32F_ARB:
        return 16;
    // Compressed formats land here too, so their size has to come from compressedImageSize
    // instead.
    default: // one channel
        return 1;
    }
}

size_t compressedImageSize(int32_t width, int32_t height, int32_t blockBytes) {
    if (width <= 0 || height <= 0)
        return 0;
    // Rounds each side up to whole blocks, widened first so that adding 3 cannot overflow: 5 x 4
    // pixels at 8 bytes a block take 2 * 1 * 8 = 16 bytes.
    return ((size_t(width) + 3) / 4) * ((size_t(height) + 3) / 4) * size_t(blockBytes);
}

} // namespace Rend
