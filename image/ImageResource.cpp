#include "image/ImageResource.h"

#include <stdexcept>

#include "core/Property.h"
#include "image/ImageManager.h"

namespace Img {

ImageResource::ImageResource() {
    add(Core::Ref<Core::Property>(new Core::StringProperty("Type", "2D")));
    add(Core::Ref<Core::Property>(new Core::IntegerProperty("Format", PF_RGB)));
    add(Core::Ref<Core::Property>(new Core::StringProperty("Alias", "alias-name")));
}

void ImageResource::read(std::istream& in) {
    Core::Resource::read(in);
    const auto type = findAs<Core::StringProperty>("Type");
    const auto format = findAs<Core::IntegerProperty>("Format");
    const auto alias = findAs<Core::StringProperty>("Alias");
    // A stored list without these three, or with other kinds under their names,
    // says nothing about what to make: nothing is loaded.
    if (!type || !format || !alias)
        return;
    // The format indexes the texture format tables at upload.
    if (!isPixelFormat(format->getValue()))
        throw std::runtime_error("unable to read ImageResource: unknown pixel format");

    ImageManager::instance().loadResource(*this, type->getValue(), format->getValue(), alias->getValue());
}

} // namespace Img
