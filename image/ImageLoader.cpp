/*
 * Chooses and runs a decoder for a picture resource: the name's extension is compared with a
 * colon-separated list, and the loads pass the resource's bytes to the PNG or JPEG decoder, with
 * the shape telling one row from the whole picture.
 */
#include "image/ImageLoader.h"

#include <string_view>

#include "image/Decode.h"

namespace Img {

bool ImageLoader::matches(const std::string& name) const {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    // Walks the list through a view, copying nothing: with "png:PNG" and "a.PNG" the first round
    // compares "png" and drops four characters, and the second round matches the rest.
    std::string_view list = m_extensions;
    for (;;) {
        const size_t colon = list.find(':');
        if (list.substr(0, colon) == extension)
            return true;
        if (colon == std::string_view::npos)
            return false;
        list.remove_prefix(colon + 1);
    }
}

Core::Ref<Image> ImageLoaderPNG::load1D(const Core::Resource& resource, int32_t format) {
    return decodePNG(resource.getData(), resource.getSize(), format, DecodeShape::FirstRow);
}

Core::Ref<Image> ImageLoaderPNG::load2D(const Core::Resource& resource, int32_t format) {
    return decodePNG(resource.getData(), resource.getSize(), format, DecodeShape::Whole);
}

Core::Ref<Image> ImageLoaderJPEG::load1D(const Core::Resource& resource, int32_t format) {
    return decodeJPEG(resource.getData(), resource.getSize(), format, DecodeShape::FirstRow);
}

Core::Ref<Image> ImageLoaderJPEG::load2D(const Core::Resource& resource, int32_t format) {
    return decodeJPEG(resource.getData(), resource.getSize(), format, DecodeShape::Whole);
}

} // namespace Img
