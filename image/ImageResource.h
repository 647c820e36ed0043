#pragma once

#include <istream>

#include "core/Factory.h"
#include "core/Resource.h"

namespace Img {

// The package entry of a picture file: its name is the file name, its data the
// file, and its properties "Type" ("1D", "2D", "3D" or "CubeMap"), "Format"
// (the pixel format) and "Alias" say what to make of it. Reading it loads the
// image into the image manager at once; the resource keeps no reference to it.
// Its record is exactly the resource record.
class ImageResource : public Core::Resource {
public:
    ImageResource();

    // Throws std::runtime_error for a "Format" outside the pixel formats.
    void read(std::istream& in) override;
};

CORE_CREATOR(ImageResource);

} // namespace Img
