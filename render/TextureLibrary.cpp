#include "render/TextureLibrary.h"

#include <algorithm>
#include <stdexcept>

#include "core/Factory.h"
#include "platform/GLContext.h"
#include "render/DepthTexture.h"
#include "render/TextureImage.h"

namespace Rend {

namespace {
TextureLibrary* g_textureLibrary = nullptr;
}

TextureLibrary& TextureLibrary::instance() {
    if (!g_textureLibrary)
        g_textureLibrary = new TextureLibrary();
    return *g_textureLibrary;
}

TextureLibrary* TextureLibrary::existingInstance() {
    return g_textureLibrary;
}

void TextureLibrary::destroy() {
    delete g_textureLibrary;
    g_textureLibrary = nullptr;
}

void TextureLibrary::init() {
    if (isGLContextCurrent())
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

void TextureLibrary::add(const Core::Ref<Texture>& texture) {
    m_textures.push_back(texture);
}

void TextureLibrary::remove(const Core::Ref<Texture>& texture) {
    const auto it = std::find(m_textures.begin(), m_textures.end(), texture);
    if (it != m_textures.end())
        m_textures.erase(it);
}

bool TextureLibrary::contains(const Core::Ref<Texture>& texture) const {
    return std::find(m_textures.begin(), m_textures.end(), texture) != m_textures.end();
}

Core::Ref<Texture> TextureLibrary::find(const std::string& name) const {
    for (const auto& t : m_textures)
        if (t && t->hasName(name))
            return t;
    return {};
}

void TextureLibrary::read(std::istream& in) {
    m_textures.clear();
    uint32_t count = 0;
    if (!Core::readUInt32(in, count))
        throw std::runtime_error("unable to read texture list");
    // A typed texture is at least a one-letter class name, its zero byte and the
    // filter mode.
    Core::checkCount(in, count, 6, "texture list");
    const bool upload = isGLContextCurrent();
    for (uint32_t i = 0; i < count; ++i) {
        Core::Ref<Texture> texture = Core::readObject<Texture>(in);
        if (const auto* image = dynamic_cast<const TextureImage*>(texture.get()); image && !image->getImage())
            continue;
        if (dynamic_cast<const DepthTexture*>(texture.get()))
            continue;
        add(texture);
        if (upload) {
            texture->bind();
            texture->unbind();
        }
    }
}

void TextureLibrary::write(std::ostream& out) const {
    Core::writeUInt32(out, uint32_t(m_textures.size()));
    for (const auto& texture : m_textures)
        Core::writeObject(out, texture);
}

} // namespace Rend
