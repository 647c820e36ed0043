#include "render/FontLibrary.h"

namespace Rend {

void FontLibrary::add(const Core::Ref<Font>& font) {
    if (font && !contains(font))
        Registry::add(font);
}

Core::Ref<Font> FontLibrary::find(const std::string& name) const {
    for (const auto& font : m_items)
        if (font->getName() == name)
            return font;
    return {};
}

} // namespace Rend
