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
    return findFirst(name, [](const Texture& texture, const Core::ListNameIndex::Take& take) {
        texture.takeNames(take);
    });
}

void TextureLibrary::read(std::istream& in) {
    const bool upload = isGLContextCurrent();
    // A typed texture is at least a one-letter class name, its zero byte and the
    // filter mode.
    readList(in, "texture list", 6, [&](const Core::Ref<Texture>& texture) {
        // A texture image whose image is missing is kept, to be written back; it
        // binds nothing.
        if (dynamic_cast<const DepthTexture*>(texture.get()))
            return;
        add(texture);
        // Only pictures read from stored images are uploaded now. Internal
        // textures and render targets are asked for in a few bytes and filled
        // by drawing anyway: they wait for their first use, so that a library
        // replaced by the next read never made them.
        if (upload && dynamic_cast<const TextureImage*>(texture.get())) {
            texture->bind();
            texture->unbind();
        }
    });
}

void TextureLibrary::write(std::ostream& out) const {
    // Depth textures are their framebuffers' (each comes back with its target),
    // and read back they would be dropped: none is written.
    writeList(out, [](const Core::Ref<Texture>& texture) {
        return dynamic_cast<const DepthTexture*>(texture.get()) == nullptr;
    });
}

} // namespace Rend
