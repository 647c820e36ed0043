/*
 * Gives the texture kinds their common base: the stored filter mode, deletion of the OpenGL
 * texture, copies from the read buffer, and the checks that refuse a bad record by throwing. The
 * free functions estimate memory: textureBytes counts plain texels, while the driver functions add
 * padding and overhead through one shared loop over the levels. All of them saturate at UINT64_MAX
 * instead of wrapping, so an absurd size still compares as too large. driverObjectBytes turns such
 * a figure into the signed amount that holdCharge works with.
 */
#include "render/Texture.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <typeinfo>

#include "core/TypeName.h"
#include "platform/GLContext.h"
#include "render/GLStates.h"
#include "render/Renderer.h"

namespace Rend {

// Goes through a local so that a short read leaves the filter mode as it was; refuse throws.
void Texture::read(std::istream& in) {
    int32_t filter = 0;
    if (!Core::readInt32(in, filter))
        refuse("unexpected end of data");
    m_filter = filter;
}

void Texture::write(std::ostream& out) const {
    Core::writeInt32(out, m_filter);
}

void Texture::takeNames(const Core::ListNameIndex::Take& take) const {
    markIndexed();
    take(getName());
}

namespace {

// The mipmap flag must be set before the copy, since OpenGL rebuilds the lower levels when level 0
// changes while the flag is on.
void bindForCopy(Texture& texture, bool generateMipmaps) {
    if (!texture.isUploaded())
        texture.upload();
    glBindTexture(GL_TEXTURE_2D, texture.getId());
    glEnable(GL_TEXTURE_2D);
    if (generateMipmaps)
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
}

} // namespace

// Defines level 0 anew with the given format and size, so the size from the upload need not match.
void Texture::copyImage2D(GLenum internalFormat, bool generateMipmaps, int32_t x, int32_t y, int32_t width,
                          int32_t height) {
    bindForCopy(*this, generateMipmaps);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, internalFormat, x, y, width, height, 0);
    glDisable(GL_TEXTURE_2D);
}

// Overwrites part of the existing level 0, whose size and format stay; the target rectangle must
// lie inside it.
void Texture::copySubImage2D(bool generateMipmaps, int32_t xOffset, int32_t yOffset, int32_t x, int32_t y,
                             int32_t width, int32_t height) {
    bindForCopy(*this, generateMipmaps);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, xOffset, yOffset, x, y, width, height);
    glDisable(GL_TEXTURE_2D);
}

void Texture::unload() {
    // A texture that outlives its context (the renderer's release, a registry
    // destroyed after the window) only forgets its name.
    if (m_id != 0 && isGLContextCurrent())
        glDeleteTextures(1, &m_id);
    m_id = 0;
}

// An unchanged figure succeeds without asking the charge again. The qualified call deletes just
// the name held in m_id and bypasses any override of unload.
bool Texture::holdCharge(Core::ContentCharge& charge, int64_t bytes, const char* what) {
    if (bytes == charge.bytes() || charge.take(bytes, what))
        return true;
    Texture::unload();
    return false;
}

bool Texture::isUploaded() const {
    return m_id != 0 && glIsTexture(m_id);
}

void Texture::applyFilter(GLenum target) const {
    if (Renderer* renderer = Renderer::instance())
        renderer->uploadTextureEnv(target, m_filter);
    else
        GLStates::sendTextureFilter(target, m_filter);
}

void Texture::flipTextureMatrix() {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(0.0f, 1.0f, 0.0f);
    glScalef(1.0f, -1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
}

void Texture::resetTextureMatrix() {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

void Texture::checkRecord(const std::istream& in) const {
    if (!in)
        refuse("unexpected end of data");
}

// Both bounds are inclusive: with a minimum of 1, sizes 1 and 16384 pass while 0 and 16385 are
// refused.
void Texture::checkSize(int32_t width, int32_t height, int32_t minimum) const {
    if (width < minimum || width > kMaxSize || height < minimum || height > kMaxSize)
        refuse("size out of range");
}

// Four-byte texels at 256 x 256 give 262144 bytes, and with mipmaps 262144 + 87381 = 349525.
// Extents are clamped to 0 before the cast, as a negative one would turn into a huge unsigned
// number.
uint64_t textureBytes(uint64_t texelBytes, int64_t width, int64_t height, int64_t layers, bool mipmaps) {
    uint64_t bytes = texelBytes;
    for (const int64_t extent : {width, height, layers})
        if (__builtin_mul_overflow(bytes, uint64_t(std::max<int64_t>(extent, 0)), &bytes))
            return UINT64_MAX;
    // The levels below the first add at most a third of it.
    if (mipmaps && __builtin_add_overflow(bytes, bytes / 3, &bytes))
        return UINT64_MAX;
    return bytes;
}

namespace {

// Rounds up to a multiple of the second argument: 5 to a multiple of 4 gives (5 + 3) / 4 * 4 = 8.
int64_t paddedTo(int64_t extent, int64_t to) {
    return (std::max<int64_t>(extent, 0) + to - 1) / to * to;
}

// The driver's bytes for the levels of width x height x depth texels (a
// line's height is not rounded up), from the first level down to 1 x 1 when
// mipmapped; saturates.
uint64_t driverLevelsBytes(uint64_t texelBytes, int64_t width, int64_t height, int64_t depth, bool line,
                           bool mipmaps) {
    // An image without texels costs nothing, not even the fixed image bytes;
    // driverLineTextureBytes relies on this 0.
    if (width <= 0 || height <= 0 || depth <= 0)
        return 0;
    const int64_t texel = texelBytes == 3 ? 4 : int64_t(texelBytes);
    uint64_t bytes = kDriverImageBytes;
    // For 5 x 3 four-byte texels, mipmapped: a row is 8 * 4 = 32 bytes padded to 64, times 4 rows
    // is 256, and with the 688 image bytes 944. Levels 2 x 1 and 1 x 1 add 256 + 256 each, which
    // makes 1968.
    for (bool first = true;; first = false) {
        const uint64_t row = uint64_t(paddedTo(paddedTo(width, kDriverTexelBlock) * texel, kDriverRowBytes));
        const uint64_t rows = uint64_t(line ? height : paddedTo(height, kDriverTexelBlock));
        uint64_t level = 0;
        if (__builtin_mul_overflow(row, rows, &level) ||
            __builtin_mul_overflow(level, uint64_t(depth), &level) ||
            __builtin_add_overflow(level, first ? 0 : uint64_t(kDriverLevelBytes), &level) ||
            __builtin_add_overflow(bytes, level, &bytes))
            return UINT64_MAX;
        // Tested after the level is added, so the 1 x 1 level is counted too.
        if (!mipmaps || (width <= 1 && height <= 1))
            return bytes;
        // The shorter side stays at 1 while the longer one goes on halving; without that floor it
        // would reach 0.
        width = std::max<int64_t>(width / 2, 1);
        height = std::max<int64_t>(height / 2, 1);
    }
}

} // namespace

uint64_t driverTextureBytes(uint64_t texelBytes, int64_t width, int64_t height, bool mipmaps) {
    return driverLevelsBytes(texelBytes, width, height, 1, false, mipmaps);
}

uint64_t driverLineTextureBytes(uint64_t texelBytes, int64_t width, bool mipmaps) {
    const uint64_t bytes = driverLevelsBytes(texelBytes, width, 1, 1, true, mipmaps);
    // Mipmapped: twice the levels, the image's own bytes once.
    uint64_t twice = 0;
    // The early return for 0 also keeps the subtraction below from wrapping. Width 2 with
    // four-byte texels, mipmapped, gives 688 + 64 + 320 = 1072, and doubling the levels makes 1072
    // + 384 = 1456.
    if (!mipmaps || bytes == 0)
        return bytes;
    return __builtin_add_overflow(bytes, bytes - kDriverImageBytes, &twice) ? UINT64_MAX : twice;
}

uint64_t driverVolumeTextureBytes(uint64_t texelBytes, int64_t width, int64_t height, int64_t depth) {
    return driverLevelsBytes(texelBytes, width, height, depth, false, false);
}

int64_t driverObjectBytes(uint64_t imageBytes) {
    // Far past any total, and room to add several without wrapping.
    constexpr uint64_t kMost = uint64_t(1) << 56;
    // The cap comes before the conversion, because a saturated UINT64_MAX would otherwise turn
    // negative.
    return kDriverObjectBytes + int64_t(std::min(imageBytes, kMost));
}

void refuseRecord(const std::type_info& type, const char* what) {
    throw std::runtime_error("unable to read " + Core::typeName(type) + ": " + what);
}

// Exactly kMaxTextureBytes is still accepted, and a saturated figure is refused.
void checkTextureBytes(const std::type_info& type, uint64_t bytes) {
    if (bytes > kMaxTextureBytes)
        refuseRecord(type, "texture too large");
}

// A major version of 0 is taken to mean that the renderer has not read its extensions. The
// fallback asks the current context on each call, so one must be current then.
bool hasContextExtension(const char* name) {
    const Renderer* renderer = Renderer::instance();
    if (renderer && renderer->getExtensions().getMajorVersion() > 0)
        return renderer->hasExtension(name);
    return GLExtensions::fromCurrentContext().has(name);
}

} // namespace Rend
