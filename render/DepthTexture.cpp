/*
 * Keeps a depth texture whose OpenGL object is made on demand: setSize, bind and both framebuffer
 * copies lead to upload, which does nothing once the texture exists. A stored texture must get its
 * charge first, and a refused one is tried again at the next use. read takes the name and size and
 * ends in setSize; write puts out the same fields in the same order.
 */
#include "render/DepthTexture.h"

#include "platform/GLContext.h"

namespace Rend {

// Always two-dimensional, also when made by the class factory, so that the
// renderer sends its wrap modes to the right target.
DepthTexture::DepthTexture() {
    m_target = GL_TEXTURE_2D;
}

DepthTexture::DepthTexture(const std::string& name, int32_t width, int32_t height)
    : m_name(name), m_width(width), m_height(height) {
    m_target = GL_TEXTURE_2D;
}

DepthTexture::~DepthTexture() {
    Texture::unload();
}

void DepthTexture::setSize(int32_t width, int32_t height) {
    // The size is fixed once the texture is made; to change it, unload comes first.
    if (isUploaded())
        return;
    m_width = width;
    m_height = height;
    if (isGLContextCurrent())
        upload();
}

bool DepthTexture::charged(int32_t width, int32_t height) {
    return !m_stored ||
           holdCharge(m_charge, driverObjectBytes(driverTextureBytes(kTexelBytes, width, height)),
                      "depth texture");
}

void DepthTexture::upload() {
    if (isUploaded() || !charged(m_width, m_height))
        return;
    glGenTextures(1, &m_id);
    glBindTexture(GL_TEXTURE_2D, m_id);
    glEnable(GL_TEXTURE_2D);
    // The null pointer only reserves storage: the depths are undefined until a framebuffer copy
    // fills them.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, m_width, m_height, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glDisable(GL_TEXTURE_2D);
}

void DepthTexture::unload() {
    Texture::unload();
    m_charge.release();
}

void DepthTexture::bind() {
    if (!isUploaded())
        upload();
    glBindTexture(GL_TEXTURE_2D, m_id);
    glEnable(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    // Replaces the GL_CLAMP set by upload, which with linear filtering can blend the border colour
    // in at the edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void DepthTexture::unbind() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

void DepthTexture::copyFromFramebuffer(int32_t x, int32_t y, int32_t width, int32_t height) {
    // The copy sizes the texture anew; one not made takes none.
    upload();
    // A stored texture made at 256 x 256 and copied from 512 x 512 pixels is charged at the larger
    // size before the copy allocates it.
    if (!isUploaded() || !charged(width, height))
        return;
    copyImage2D(GL_DEPTH_COMPONENT, false, x, y, width, height);
}

void DepthTexture::copySubFromFramebuffer(int32_t xOffset, int32_t yOffset, int32_t x, int32_t y,
                                          int32_t width, int32_t height) {
    upload();
    if (!isUploaded())
        return;
    copySubImage2D(false, xOffset, yOffset, x, y, width, height);
}

void DepthTexture::read(std::istream& in) {
    Texture::read(in);
    // Name and size stay in locals until the checks are through, so a check that throws leaves
    // these members unchanged.
    std::string name = readName(in);
    int32_t width = 0, height = 0;
    Core::readInt32(in, width);
    Core::readInt32(in, height);
    checkRecord(in);
    checkSize(width, height, 0);
    checkBytes(textureBytes(kTexelBytes, width, height));
    rename(m_name, std::move(name));
    // Set before setSize, which may upload at once: charged would otherwise skip the charge.
    m_stored = true;
    setSize(width, height);
}

void DepthTexture::write(std::ostream& out) const {
    Texture::write(out);
    Core::writeString(out, m_name);
    Core::writeInt32(out, m_width);
    Core::writeInt32(out, m_height);
}

} // namespace Rend
