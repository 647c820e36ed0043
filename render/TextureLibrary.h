#pragma once

#include <string>
#include <vector>

#include "core/Ref.h"
#include "render/Texture.h"

namespace Rend {

// The process-wide registry of textures, found by the names they answer to.
class TextureLibrary {
public:
    static TextureLibrary& instance();
    static void destroy();

    void add(const Core::Ref<Texture>& texture);
    // The first texture in order of addition that answers to the name; empty
    // when none does.
    Core::Ref<Texture> find(const std::string& name) const;

private:
    TextureLibrary() = default;

    std::vector<Core::Ref<Texture>> m_textures;
};

} // namespace Rend
