/*
 * Adds fonts without duplicates and looks them up, both through the shared registry base.
 */
#include "render/FontLibrary.h"

namespace Rend {

void FontLibrary::add(const Core::Ref<Font>& font) {
    if (font && !contains(font))
        Registry::add(font);
}

Core::Ref<Font> FontLibrary::find(const std::string& name) const {
    return findFirst(name);
}

} // namespace Rend
