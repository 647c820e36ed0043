#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Budget.h"
#include "core/NameIndex.h"
#include "core/Ref.h"

namespace Img {

// Pixel formats of images and textures. The numbers are stored in image
// resources and index the texture format tables, so they never change.
enum PixelFormat : int32_t {
    PF_RED = 0,
    PF_GREEN = 1,
    PF_BLUE = 2,
    PF_ALPHA = 3,
    PF_LUMINANCE = 4,
    PF_INTENSITY = 5,
    PF_LUMINANCE_ALPHA = 6,
    PF_RGB = 7,
    PF_RGBA = 8,
    PF_BGR = 9,
    PF_BGRA = 10,
    PF_DXT1 = 11,
    PF_DXT3 = 12,
    PF_DXT5 = 13,
    PF_NONE = 14,
    PF_RGBA_FLOAT = 15,
};

inline constexpr int32_t kPixelFormatCount = 16;

constexpr bool isPixelFormat(int32_t format) {
    return format >= 0 && format < kPixelFormatCount;
}

// Packed pixel values: one pixel in an unsigned 32-bit value whose layout
// depends only on the number of channels, never on their order in memory.
// One channel in the low byte, luminance-alpha as 0xLLAA, three channels as
// 0xRRGGBB, four as 0xRRGGBBAA.
constexpr uint32_t packRGB(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}
constexpr uint32_t packRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | a;
}
// Splits a four-channel packed value, most significant byte first.
inline void unpackRGBA(uint32_t value, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) {
    r = uint8_t(value >> 24);
    g = uint8_t(value >> 16);
    b = uint8_t(value >> 8);
    a = uint8_t(value);
}

// Decoded pixels in memory. Images are not stored objects; loaders build them
// and the image manager keeps them by name and alias.
class Image : public Core::Countable, public Core::IndexedName {
public:
    ~Image() override = default;

    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { rename(m_name, name); }
    const std::string& getAlias() const { return m_alias; }
    void setAlias(const std::string& alias) { rename(m_alias, alias); }
    PixelFormat getFormat() const { return m_format; }
    void setFormat(int32_t format) { m_format = PixelFormat(format); }

    // 0 for the compressed formats, "no format" and numbers outside the table.
    static int32_t bytesPerPixel(int32_t format);

    // Decoded pictures hold their pixels' bytes of the content total, taken
    // before the pixels are made and given back when the image goes. False,
    // holding nothing, when they do not fit: the loader then makes no image.
    bool chargeContent(int64_t bytes) { return m_charge.take(bytes, "decoded picture"); }
    int64_t contentBytes() const { return m_charge.bytes(); }

private:
    std::string m_name;
    std::string m_alias;
    PixelFormat m_format = PF_RED;
    Core::ContentCharge m_charge;
};

// Buffers are width x height x depth x bytes per pixel, rows from the top of
// the picture, each directly after the previous (unpack alignment 1). Sizes
// must not be negative; a buffer too large to address throws std::bad_alloc.
// Pixel writes outside the image or without a buffer are ignored, reads give 0.
class Image1D : public Image {
public:
    void create(int32_t width, int32_t format);
    // Takes ownership of a buffer of width x bytes per pixel bytes.
    void setData(int32_t width, int32_t format, std::unique_ptr<uint8_t[]> buffer);
    void setPixel(int32_t x, uint32_t value);
    uint32_t getPixel(int32_t x) const;

    int32_t getWidth() const { return m_width; }
    int32_t getBytesPerPixel() const { return m_bytesPerPixel; }
    uint8_t* getData() const { return m_data.get(); }
    size_t getDataSize() const;

private:
    int32_t m_width = 0;
    int32_t m_bytesPerPixel = 0;
    std::unique_ptr<uint8_t[]> m_data;
};

class Image2D : public Image {
public:
    void create(int32_t width, int32_t height, int32_t format);
    void setData(int32_t width, int32_t height, int32_t format, std::unique_ptr<uint8_t[]> buffer);
    void setPixel(int32_t x, int32_t y, uint32_t value);
    uint32_t getPixel(int32_t x, int32_t y) const;

    int32_t getWidth() const { return m_width; }
    int32_t getHeight() const { return m_height; }
    int32_t getBytesPerPixel() const { return m_bytesPerPixel; }
    uint8_t* getData() const { return m_data.get(); }
    size_t getDataSize() const;

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_bytesPerPixel = 0;
    std::unique_ptr<uint8_t[]> m_data;
};

// Three-dimensional images hold the byte formats 0 to 10 pixel by pixel; other
// formats are ignored by setPixel.
class Image3D : public Image {
public:
    void create(int32_t width, int32_t height, int32_t depth, int32_t format);
    void setData(int32_t width, int32_t height, int32_t depth, int32_t format,
                 std::unique_ptr<uint8_t[]> buffer);
    void setPixel(int32_t x, int32_t y, int32_t z, uint32_t value);
    uint32_t getPixel(int32_t x, int32_t y, int32_t z) const;

    int32_t getWidth() const { return m_width; }
    int32_t getHeight() const { return m_height; }
    int32_t getDepth() const { return m_depth; }
    int32_t getBytesPerPixel() const { return m_bytesPerPixel; }
    uint8_t* getData() const { return m_data.get(); }
    size_t getDataSize() const;

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_depth = 0;
    int32_t m_bytesPerPixel = 0;
    std::unique_ptr<uint8_t[]> m_data;
};

// Six two-dimensional faces of one size and format, indexed in the order of the
// OpenGL face targets: +x, -x, +y, -y, +z, -z. The faces stay shared with the
// image manager.
class ImageCubeMap : public Image {
public:
    static constexpr int kFaceCount = 6;

    void setSize(int32_t width, int32_t height, int32_t format);
    // The first face sets size and format; later faces must match both.
    void setFace(int index, const Core::Ref<Image>& image);
    Core::Ref<Image> getFace(int index) const;

    int32_t getWidth() const { return m_width; }
    int32_t getHeight() const { return m_height; }

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    Core::Ref<Image> m_faces[kFaceCount];
};

} // namespace Img
