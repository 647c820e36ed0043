/*
 * Implements pixel storage for one-, two- and three-dimensional images and the checks on cube-map
 * faces. Allocating or adopting a buffer records extents, format and bytes per pixel together, and
 * the pixel accessors rely on these agreeing with the buffer. An accessor tests its coordinates,
 * computes a byte offset and leaves the channel order to the shared pixel reader or writer. Cube
 * maps hold no pixels themselves, only references to two-dimensional images.
 */
#include "image/Image.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <typeinfo>

namespace Img {

namespace {

// Bytes of a buffer of the given extents; throws before anything wraps around.
size_t bufferBytes(int32_t width, int32_t height, int32_t depth, int32_t bytesPerPixel) {
    // Must come before the casts below: a negative extent converted to size_t would become a huge
    // positive one.
    if (width < 0 || height < 0 || depth < 0)
        throw std::runtime_error("invalid image size");
    size_t bytes = size_t(bytesPerPixel);
    // The product starts from the bytes per pixel, so with 0 there it stays 0 and can't overflow.
    // The setData methods use this to test only the signs of their extents.
    for (int32_t extent : {width, height, depth})
        if (__builtin_mul_overflow(bytes, size_t(extent), &bytes))
            throw std::bad_alloc();
    return bytes;
}

// Gives null for zero bytes, so an empty image, or one whose format has no pixel size, counts as
// having no buffer in the accessors. make_unique clears the array, so new images start with all
// bytes zero.
std::unique_ptr<uint8_t[]> zeroedBuffer(size_t bytes) {
    if (bytes == 0)
        return nullptr;
    return std::make_unique<uint8_t[]>(bytes);
}

// Unpacks one value into the memory order of the format. Formats without a case leave the bytes
// untouched, and float pixels are written only when the caller passes floats as true.
void writePixel(uint8_t* p, int32_t format, uint32_t v, bool floats) {
    switch (format) {
    case PF_RED:
    case PF_GREEN:
    case PF_BLUE:
    case PF_ALPHA:
    case PF_LUMINANCE:
    case PF_INTENSITY:
        p[0] = uint8_t(v);
        break;
    case PF_LUMINANCE_ALPHA:
        p[0] = uint8_t(v >> 8);
        p[1] = uint8_t(v);
        break;
    case PF_RGB:
        p[0] = uint8_t(v >> 16);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v);
        break;
    case PF_RGBA:
        unpackRGBA(v, p[0], p[1], p[2], p[3]);
        break;
    case PF_BGR:
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
        break;
    case PF_BGRA:
        // Red sits in the top byte of the value but third in memory: 0x11223344 is stored as 33 22
        // 11 44.
        p[0] = uint8_t(v >> 8);
        p[1] = uint8_t(v >> 16);
        p[2] = uint8_t(v >> 24);
        p[3] = uint8_t(v);
        break;
    case PF_RGBA_FLOAT:
        if (floats) {
            // Scales each channel from 0..255 to 0..1, so 0xff becomes 1.0 and 0x80 about 0.502.
            // The copy goes through memcpy because p is a plain byte pointer.
            const float f[4] = {float(v >> 24) / 255.0f, float((v >> 16) & 0xff) / 255.0f,
                                float((v >> 8) & 0xff) / 255.0f, float(v & 0xff) / 255.0f};
            std::memcpy(p, f, sizeof f);
        }
        break;
    default:
        break;
    }
}

uint32_t readPixel(const uint8_t* p, int32_t format) {
    switch (format) {
    case PF_RED:
    case PF_GREEN:
    case PF_BLUE:
    case PF_ALPHA:
    case PF_LUMINANCE:
    case PF_INTENSITY:
        return p[0];
    case PF_LUMINANCE_ALPHA:
        return uint32_t(p[0]) << 8 | p[1];
    case PF_RGB:
        return packRGB(p[0], p[1], p[2]);
    case PF_RGBA:
        return packRGBA(p[0], p[1], p[2], p[3]);
    case PF_BGR:
        return packRGB(p[2], p[1], p[0]);
    case PF_BGRA:
        return packRGBA(p[2], p[1], p[0], p[3]);
    // Covers the compressed formats, PF_NONE and also PF_RGBA_FLOAT, whose pixels don't fit a
    // packed value.
    default:
        return 0;
    }
}

bool inside(int32_t c, int32_t extent) {
    return c >= 0 && c < extent;
}

} // namespace

int32_t Image::bytesPerPixel(int32_t format) {
    // Indexed by the PixelFormat number, so the order must follow the enum. The last entry, 16, is
    // four floats of four bytes.
    static constexpr int32_t kBytes[kPixelFormatCount] = {1, 1, 1, 1, 1, 1, 2, 3, 4, 3, 4, 0, 0, 0, 0, 16};
    return isPixelFormat(format) ? kBytes[format] : 0;
}

// One dimension.

void Image1D::create(int32_t width, int32_t format) {
    const int32_t bpp = bytesPerPixel(format);
    // Sizing and allocation can throw, so they run before any member changes; a failed create
    // leaves the image as it was.
    auto buffer = zeroedBuffer(bufferBytes(width, 1, 1, bpp));
    setFormat(format);
    m_width = width;
    m_bytesPerPixel = bpp;
    m_data = std::move(buffer);
}

void Image1D::setData(int32_t width, int32_t format, std::unique_ptr<uint8_t[]> buffer) {
    // Called only for its exception on a negative width; the result is dropped. The buffer's real
    // length can't be checked here, so the caller must supply enough bytes.
    bufferBytes(width, 1, 1, 0);
    setFormat(format);
    m_width = width;
    m_bytesPerPixel = bytesPerPixel(format);
    m_data = std::move(buffer);
}

size_t Image1D::getDataSize() const {
    // Derived from the extents, not from the buffer, so it is nonzero even if setData was handed a
    // null pointer.
    return bufferBytes(m_width, 1, 1, m_bytesPerPixel);
}

void Image1D::setPixel(int32_t x, uint32_t value) {
    if (m_data && inside(x, m_width))
        writePixel(m_data.get() + size_t(x) * size_t(m_bytesPerPixel), getFormat(), value, true);
}

uint32_t Image1D::getPixel(int32_t x) const {
    if (!m_data || !inside(x, m_width))
        return 0;
    return readPixel(m_data.get() + size_t(x) * size_t(m_bytesPerPixel), getFormat());
}

// Two dimensions.

void Image2D::create(int32_t width, int32_t height, int32_t format) {
    const int32_t bpp = bytesPerPixel(format);
    auto buffer = zeroedBuffer(bufferBytes(width, height, 1, bpp));
    setFormat(format);
    m_width = width;
    m_height = height;
    m_bytesPerPixel = bpp;
    m_data = std::move(buffer);
}

void Image2D::setData(int32_t width, int32_t height, int32_t format, std::unique_ptr<uint8_t[]> buffer) {
    bufferBytes(width, height, 1, 0);
    setFormat(format);
    m_width = width;
    m_height = height;
    m_bytesPerPixel = bytesPerPixel(format);
    m_data = std::move(buffer);
}

size_t Image2D::getDataSize() const {
    return bufferBytes(m_width, m_height, 1, m_bytesPerPixel);
}

void Image2D::setPixel(int32_t x, int32_t y, uint32_t value) {
    if (m_data && inside(x, m_width) && inside(y, m_height))
        writePixel(m_data.get() + (size_t(x) + size_t(y) * size_t(m_width)) * size_t(m_bytesPerPixel),
                   getFormat(), value, true);
}

uint32_t Image2D::getPixel(int32_t x, int32_t y) const {
    if (!m_data || !inside(x, m_width) || !inside(y, m_height))
        return 0;
    return readPixel(m_data.get() + (size_t(x) + size_t(y) * size_t(m_width)) * size_t(m_bytesPerPixel),
                     getFormat());
}

// Three dimensions.

void Image3D::create(int32_t width, int32_t height, int32_t depth, int32_t format) {
    const int32_t bpp = bytesPerPixel(format);
    auto buffer = zeroedBuffer(bufferBytes(width, height, depth, bpp));
    setFormat(format);
    m_width = width;
    m_height = height;
    m_depth = depth;
    m_bytesPerPixel = bpp;
    m_data = std::move(buffer);
}

void Image3D::setData(int32_t width, int32_t height, int32_t depth, int32_t format,
                      std::unique_ptr<uint8_t[]> buffer) {
    bufferBytes(width, height, depth, 0);
    setFormat(format);
    m_width = width;
    m_height = height;
    m_depth = depth;
    m_bytesPerPixel = bytesPerPixel(format);
    m_data = std::move(buffer);
}

size_t Image3D::getDataSize() const {
    return bufferBytes(m_width, m_height, m_depth, m_bytesPerPixel);
}

void Image3D::setPixel(int32_t x, int32_t y, int32_t z, uint32_t value) {
    if (!m_data || !inside(x, m_width) || !inside(y, m_height) || !inside(z, m_depth))
        return;
    // Slices of width x height pixels follow one another: in a 4 x 3 slice, x 1, y 2, z 1 is pixel
    // 1 + 8 + 12 = 21.
    const size_t index =
        size_t(x) + size_t(y) * size_t(m_width) + size_t(z) * size_t(m_width) * size_t(m_height);
    // Passing false makes float pixels a no-op here, unlike in the other two image classes.
    writePixel(m_data.get() + index * size_t(m_bytesPerPixel), getFormat(), value, false);
}

uint32_t Image3D::getPixel(int32_t x, int32_t y, int32_t z) const {
    if (!m_data || !inside(x, m_width) || !inside(y, m_height) || !inside(z, m_depth))
        return 0;
    const size_t index =
        size_t(x) + size_t(y) * size_t(m_width) + size_t(z) * size_t(m_width) * size_t(m_height);
    return readPixel(m_data.get() + index * size_t(m_bytesPerPixel), getFormat());
}

// Cube maps.

void ImageCubeMap::setSize(int32_t width, int32_t height, int32_t format) {
    // Faces already stored are not compared with the new values.
    m_width = width;
    m_height = height;
    setFormat(format);
}

void ImageCubeMap::setFace(int index, const Core::Ref<Image>& image) {
    if (index < 0 || index >= kFaceCount)
        throw std::runtime_error("CubeMap face index out of range");
    // Exactly a two-dimensional image, not a subclass of one.
    const Image* candidate = image.get();
    // The null test must come first, because typeid on a dereferenced null pointer throws
    // std::bad_typeid.
    if (!candidate || typeid(*candidate) != typeid(Image2D))
        throw std::runtime_error("CubeMap can only use 2D images");
    const auto& face = static_cast<const Image2D&>(*candidate);
    // A size set beforehand through setSize is kept, and then even the first face has to match it.
    // Otherwise the face's own values are adopted and the checks below pass.
    if (m_width == 0 || m_height == 0)
        setSize(face.getWidth(), face.getHeight(), face.getFormat());
    if (face.getWidth() != m_width || face.getHeight() != m_height)
        throw std::runtime_error("CubeMap sides must have same size");
    // The upload reads every face with the first face's format and size.
    if (face.getFormat() != getFormat())
        throw std::runtime_error("CubeMap sides must have same format");
    // Reached only after every check, so a rejected face leaves the slot's earlier image in place.
    m_faces[index] = image;
}

Core::Ref<Image> ImageCubeMap::getFace(int index) const {
    if (index < 0 || index >= kFaceCount)
        return {};
    return m_faces[index];
}

} // namespace Img
