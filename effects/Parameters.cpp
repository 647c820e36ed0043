/*
 * Resolves texture names through the shared library, with an empty name giving none.
 */
#include "effects/Parameters.h"

#include "render/TextureLibrary.h"

namespace EFX {

Core::Ref<Rend::Texture> findTexture(const std::string& name) {
    if (name.empty())
        return {};
    return Rend::TextureLibrary::instance().find(name);
}

} // namespace EFX
