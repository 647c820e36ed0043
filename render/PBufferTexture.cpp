/*
 * Shows a render target as a texture and stores it as a name, a size and a mipmap byte. With a
 * target, these values come from it; without one, they are the ones last read. read drops the old
 * target before it asks the renderer for a new one. bind and unbind pass on to the target and flip
 * or reset the texture matrix, so they belong in pairs.
 */
#include "render/PBufferTexture.h"

#include "render/Renderer.h"

namespace Rend {

PBufferTexture::PBufferTexture() {
    m_target = GL_TEXTURE_2D;
}

void PBufferTexture::setPBuffer(const Core::Ref<PBuffer>& pbuffer) {
    // A different target can bring a different name, so the change is announced while the old one
    // still stands.
    if (pbuffer != m_pbuffer)
        namesChanging();
    m_pbuffer = pbuffer;
    m_name.clear();
    m_width = m_height = 0;
    m_mipmap = false;
}

bool PBufferTexture::hasName(const std::string& name) const {
    return m_pbuffer && m_pbuffer->getName() == name;
}

void PBufferTexture::takeNames(const Core::ListNameIndex::Take& take) const {
    // Marked even without a target, because setPBuffer can give this texture a name later. The
    // target is marked too, since renaming it changes the name found here.
    markIndexed();
    if (!m_pbuffer)
        return;
    m_pbuffer->markIndexed();
    take(m_pbuffer->getName());
}

std::string PBufferTexture::getName() const {
    return m_pbuffer ? m_pbuffer->getName() : m_name;
}

void PBufferTexture::bind() {
    if (!m_pbuffer)
        return;
    m_pbuffer->bindTexture();
    flipTextureMatrix();
}

void PBufferTexture::unbind() {
    if (!m_pbuffer)
        return;
    m_pbuffer->unbindTexture();
    resetTextureMatrix();
}

void PBufferTexture::read(std::istream& in) {
    Texture::read(in);
    std::string name = readName(in);
    int32_t width = 0, height = 0;
    uint8_t mipmap = 0;
    Core::readInt32(in, width);
    Core::readInt32(in, height);
    Core::readUInt8(in, mipmap);
    checkRecord(in);
    // A record without a name asks for no target, so its size goes unchecked.
    if (!name.empty()) {
        checkSize(width, height, 1);
        checkBytes(PBuffer::targetBytes(width, height, mipmap != 0));
    }
    setPBuffer(nullptr);
    if (Renderer* renderer = Renderer::instance(); renderer && !name.empty()) {
        // Made where it is first drawn into or shown: a library replaced by the
        // next read never makes its targets.
        setPBuffer(renderer->createRenderTarget(name, width, height, mipmap != 0, true));
    } else {
        m_name = std::move(name);
        m_width = width;
        m_height = height;
        m_mipmap = mipmap != 0;
    }
}

void PBufferTexture::write(std::ostream& out) const {
    Texture::write(out);
    Core::writeString(out, getName());
    Core::writeInt32(out, m_pbuffer ? m_pbuffer->getWidth() : m_width);
    Core::writeInt32(out, m_pbuffer ? m_pbuffer->getHeight() : m_height);
    // A mipmap byte of 5 reads as true and is written back as 1.
    Core::writeUInt8(out, (m_pbuffer ? m_pbuffer->getMipmap() : m_mipmap) ? 1 : 0);
}

} // namespace Rend
