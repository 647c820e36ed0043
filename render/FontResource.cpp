/*
 * Turns a font resource read from a stream into a Font of the stored height and hands it to the
 * library.
 */
#include "render/FontResource.h"

#include "core/Property.h"
#include "render/Font.h"
#include "render/FontLibrary.h"

namespace Rend {

FontResource::FontResource() {
    setPriority(0);
    add(Core::Ref<Core::Property>(new Core::IntegerProperty("Height", kDefaultHeight)));
}

void FontResource::read(std::istream& in) {
    // Comes first because the height lookup below searches the list this call reads.
    Core::Resource::read(in);
    const auto stored = findAs<Core::IntegerProperty>("Height");
    const int32_t height = stored ? stored->getValue() : kDefaultHeight;
    Core::Ref<Font> font(new Font);
    // A negative height must not wrap into a valid one.
    font->load(*this, height < 0 ? 0u : static_cast<unsigned>(height));
    FontLibrary::instance().addNew(font);
}

} // namespace Rend
