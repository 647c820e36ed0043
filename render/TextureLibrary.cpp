#include "render/TextureLibrary.h"

namespace Rend {

namespace {
TextureLibrary* g_textureLibrary = nullptr;
}

TextureLibrary& TextureLibrary::instance() {
    if (!g_textureLibrary)
        g_textureLibrary = new TextureLibrary();
    return *g_textureLibrary;
}

void TextureLibrary::destroy() {
    delete g_textureLibrary;
    g_textureLibrary = nullptr;
}

void TextureLibrary::add(const Core::Ref<Texture>& texture) {
    m_textures.push_back(texture);
}

Core::Ref<Texture> TextureLibrary::find(const std::string& name) const {
    for (const auto& t : m_textures)
        if (t && t->hasName(name))
            return t;
    return {};
}

} // namespace Rend
