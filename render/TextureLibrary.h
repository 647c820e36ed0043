#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "render/Texture.h"

namespace Rend {

// The process-wide registry of textures, in order of addition, found by the
// names they answer to. Framebuffers add and remove their depth textures here.
// Stored as the texture list of the renderer resource.
class TextureLibrary {
public:
    // Created empty on the first call, also after destroy.
    static TextureLibrary& instance();
    // The registry if it exists; never creates one.
    static TextureLibrary* existingInstance();
    static void destroy();

    // Start-up hook: rows of pixels are uploaded as the images hold them, without
    // padding (an unpack alignment of 1).
    void init();

    // Appends, also a texture already held.
    void add(const Core::Ref<Texture>& texture);
    // Removes the first entry holding this very texture.
    void remove(const Core::Ref<Texture>& texture);
    bool contains(const Core::Ref<Texture>& texture) const;
    // The first texture in order of addition that answers to the name; empty
    // when none does.
    Core::Ref<Texture> find(const std::string& name) const;
    const std::vector<Core::Ref<Texture>>& getTextures() const { return m_textures; }

    // Replaces the content by a stored list: a count, then typed textures. Texture
    // images whose image is not loaded and depth textures (they belong to their
    // framebuffers) are dropped; each texture kept is bound and unbound once, which
    // uploads it, when an OpenGL context is current (otherwise at its first use).
    void read(std::istream& in);
    // Every texture, depth textures included.
    void write(std::ostream& out) const;

private:
    TextureLibrary() = default;

    std::vector<Core::Ref<Texture>> m_textures;
};

} // namespace Rend
