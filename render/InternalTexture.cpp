/*
 * Holds an OpenGL texture whose pixels come from frame buffer copies, and puts off making it until
 * bind or a copy needs it. Both go through made, which calls upload, and upload first has charged
 * reserve the size in the content total. When the reservation fails there is no texture, so bind,
 * unbind and the copies test for one. setSize has to come before the texture is made.
 */
#include "render/InternalTexture.h"

#include "image/Image.h"
#include "render/TextureFormat.h"

namespace Rend {

InternalTexture::InternalTexture() {
    m_target = GL_TEXTURE_2D;
}

InternalTexture::~InternalTexture() {
    Texture::unload();
}

void InternalTexture::setSize(int32_t width, int32_t height, int32_t format) {
    if (isUploaded())
        return;
    m_width = width;
    m_height = height;
    m_format = format;
}

bool InternalTexture::charged(int32_t width, int32_t height) {
    return holdCharge(
        m_charge,
        driverObjectBytes(driverTextureBytes(texelBytes(internalTextureFormat(m_format).internalFormat),
                                             width, height, hasMipmaps())),
        "internal texture");
}

// Asks isUploaded again after upload, which returns without a texture when the charge fails. While
// UnmadeUntilDrawn is active, a texture not yet made stays unmade.
bool InternalTexture::made() {
    if (!isUploaded() && !UnmadeUntilDrawn::active())
        upload();
    return isUploaded();
}

void InternalTexture::upload() {
    if (!charged(m_width, m_height))
        return;
    if (!isUploaded())
        glGenTextures(1, &m_id);
    const GLPixelFormat gl = internalTextureFormat(m_format);
    glBindTexture(GL_TEXTURE_2D, m_id);
    glEnable(GL_TEXTURE_2D);
    applyFilter(GL_TEXTURE_2D);
    // Set before the image is defined, so that later changes to level 0 rebuild the smaller
    // levels.
    if (hasMipmaps())
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glTexImage2D(GL_TEXTURE_2D, 0, gl.internalFormat, m_width, m_height, 0, gl.format, gl.type, nullptr);
    glDisable(GL_TEXTURE_2D);
}

void InternalTexture::unload() {
    Texture::unload();
    m_charge.release();
}

void InternalTexture::bind() {
    if (!made()) {
        // Nothing of another texture's stays bound for the states set after.
        glBindTexture(GL_TEXTURE_2D, 0);
        return;
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_id);
    flipTextureMatrix();
}

void InternalTexture::unbind() {
    if (!isUploaded())
        return;
    resetTextureMatrix();
    glDisable(GL_TEXTURE_2D);
}

// A texture of size 0 x 0 is made first, then charged and defined again at the copied size, say
// 256 x 256. m_width and m_height keep the values from setSize, and write stores those.
void InternalTexture::copyFromFramebuffer(int32_t x, int32_t y, int32_t width, int32_t height) {
    // The copy sizes the texture anew.
    if (!made() || !charged(width, height))
        return;
    copyImage2D(internalTextureFormat(m_format).internalFormat, hasMipmaps(), x, y, width, height);
}

void InternalTexture::copySubFromFramebuffer(int32_t xOffset, int32_t yOffset, int32_t x, int32_t y,
                                             int32_t width, int32_t height) {
    if (!made())
        return;
    copySubImage2D(hasMipmaps(), xOffset, yOffset, x, y, width, height);
}

void InternalTexture::read(std::istream& in) {
    Texture::read(in);
    std::string name = readName(in);
    int32_t width = 0, height = 0, format = 0;
    Core::readInt32(in, width);
    Core::readInt32(in, height);
    Core::readInt32(in, format);
    checkRecord(in);
    // Size 0 is the default: the first copy from the frame buffer sizes the texture.
    checkSize(width, height, 0);
    // Comes before the byte count below, which looks the format up. The name and size change after
    // the last check, so a refused record leaves them as they were.
    if (!Img::isPixelFormat(format))
        refuse("pixel format out of range");
    checkBytes(textureBytes(texelBytes(internalTextureFormat(format).internalFormat), width, height, 1,
                            hasMipmaps()));
    rename(m_name, std::move(name));
    setSize(width, height, format);
}

void InternalTexture::write(std::ostream& out) const {
    Texture::write(out);
    Core::writeString(out, m_name);
    Core::writeInt32(out, m_width);
    Core::writeInt32(out, m_height);
    Core::writeInt32(out, m_format);
}

} // namespace Rend
