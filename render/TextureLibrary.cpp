#include "render/TextureLibrary.h"

#include <memory>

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
    // What the list before uploaded stays until this one is read: an entry
    // naming a picture that it uploaded with the same filters takes that upload
    // as it is read, so a package uploads each picture once however many lists
    // name it. What only the list before named is given back before this list
    // uploads anything.
    std::vector<std::shared_ptr<const void>> uploads;
    for (const Core::Ref<Texture>& texture : m_items)
        if (const auto* image = dynamic_cast<const TextureImage*>(texture.get()))
            uploads.push_back(image->holdTexture());
    // A typed texture is at least a one-letter class name, its zero byte and the
    // filter mode.
    readList(in, "texture list", 6, [&](const Core::Ref<Texture>& texture) {
        // A texture image whose image is missing is kept, to be written back; it
        // binds nothing.
        if (!dynamic_cast<const DepthTexture*>(texture.get()))
            add(texture);
    });
    uploads.clear();
    if (!isGLContextCurrent())
        return;
    // Only pictures read from stored images are uploaded now. Internal
    // textures and render targets are asked for in a few bytes and filled by
    // drawing anyway: they wait for their first use, so that a library replaced
    // by the next read never made them.
    for (const Core::Ref<Texture>& texture : m_items)
        if (dynamic_cast<const TextureImage*>(texture.get())) {
            texture->bind();
            texture->unbind();
        }
}

void TextureLibrary::write(std::ostream& out) const {
    // Depth textures are their framebuffers' (each comes back with its target),
    // and read back they would be dropped: none is written.
    writeList(out, [](const Core::Ref<Texture>& texture) {
        return dynamic_cast<const DepthTexture*>(texture.get()) == nullptr;
    });
}

} // namespace Rend
