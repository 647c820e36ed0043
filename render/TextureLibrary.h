#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "render/Registry.h"
#include "render/Texture.h"

namespace Rend {

// The process-wide registry of textures, found by the names they answer to.
// Framebuffers add and remove their depth textures here. Stored as the texture
// list of the renderer resource.
class TextureLibrary : public Registry<TextureLibrary, Texture> {
public:
    // Start-up hook: rows of pixels are uploaded as the images hold them, without
    // padding (an unpack alignment of 1).
    void init();

    // The first texture in order of addition that answers to the name; empty
    // when none does.
    Core::Ref<Texture> find(const std::string& name) const;
    const std::vector<Core::Ref<Texture>>& getTextures() const { return m_items; }

    // Replaces the content by a stored list: a count, then typed textures. Depth
    // textures (they belong to their framebuffers) are dropped; texture images whose
    // image is not loaded are kept and bind nothing. An entry naming a picture
    // that the list before uploaded with the same filters shares that upload;
    // what that list alone named is given back. Then each texture image kept is
    // bound and unbound once, which uploads it (once for all entries naming one
    // picture with the same filters), when an OpenGL context is current;
    // internal textures and render targets, and every texture without a context,
    // are made at their first use.
    void read(std::istream& in);
    // Every texture but the depth textures, which come back with their targets.
    void write(std::ostream& out) const;

private:
    friend class Registry<TextureLibrary, Texture>;
    TextureLibrary() = default;
};

} // namespace Rend
