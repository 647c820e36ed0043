#pragma once

#include <string>
#include <vector>

#include "core/Ref.h"
#include "render/Font.h"
#include "render/Registry.h"

namespace Rend {

// The process-wide registry of fonts, found by name; a font stands in it at most
// once. Not stored: fonts enter it from their resources.
class FontLibrary : public Registry<FontLibrary, Font> {
public:
    // Start-up hook; nothing to do.
    void init() {}

    // Appends unless this very font is already held.
    void add(const Core::Ref<Font>& font);
    // Appends a font just made, which cannot be held yet, without the search.
    void addNew(const Core::Ref<Font>& font) { Registry::add(font); }
    // The first font in order of addition whose name equals the text exactly; empty
    // when none does.
    Core::Ref<Font> find(const std::string& name) const;
    const std::vector<Core::Ref<Font>>& getFonts() const { return m_items; }

private:
    friend class Registry<FontLibrary, Font>;
    FontLibrary() = default;
};

} // namespace Rend
