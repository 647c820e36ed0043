#include "render/TextureLibrary.h"

#include "platform/GLContext.h"
#include "render/DepthTexture.h"
#include "render/TextureImage.h"

namespace Rend {

void TextureLibrary::init() {
    if (isGLContextCurrent())
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

Core::Ref<Texture> TextureLibrary::find(const std::string& name) const {
    for (const auto& t : m_items)
        if (t && t->hasName(name))
            return t;
    return {};
}

void TextureLibrary::read(std::istream& in) {
    const bool upload = isGLContextCurrent();
    // A typed texture is at least a one-letter class name, its zero byte and the
    // filter mode.
    readList(in, "texture list", 6, [&](const Core::Ref<Texture>& texture) {
        if (const auto* image = dynamic_cast<const TextureImage*>(texture.get()); image && !image->getImage())
            return;
        if (dynamic_cast<const DepthTexture*>(texture.get()))
            return;
        add(texture);
        if (upload) {
            texture->bind();
            texture->unbind();
        }
    });
}

void TextureLibrary::write(std::ostream& out) const {
    writeList(out);
}

} // namespace Rend
