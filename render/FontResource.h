#pragma once

#include <istream>
#include <ostream>

#include "core/Factory.h"
#include "core/Resource.h"

namespace Rend {

// A font file in the package. Reading it builds a Font from its bytes at its
// integer property "Height" (12 when the stored list has none) and adds the font,
// named as the resource, to the font library. Nothing is stored beyond the
// resource record.
class FontResource : public Core::Resource {
public:
    static constexpr int kDefaultHeight = 12;

    FontResource();

    // Throws what Font::load throws; the library is then unchanged.
    void read(std::istream& in) override;
};

CORE_CREATOR(FontResource);

} // namespace Rend
