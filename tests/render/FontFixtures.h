#pragma once

#include <sstream>
#include <string>

#include "core/Factory.h"
#include "core/Property.h"
#include "core/Resource.h"
#include "render/FontResource.h"
#include "tests/support/TestFiles.h"

namespace FontFixtures {

// From fonts-dejavu-core (scripts/setup).
inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A bitmap font (1 bit per pixel) with one 16-pixel strike, which is 12 points at
// 96 dpi: the blank and an 'A' of 5 x 3 pixels, rows 10001, 01010, 11111, whose
// top row stands 5 pixels above the baseline. Other codes take the blank.
inline const std::string kBitmapFont = R"(STARTFONT 2.1
FONT -test-fixture-medium-r-normal--16-120-96-96-c-80-iso8859-1
SIZE 12 96 96
FONTBOUNDINGBOX 8 16 0 -4
STARTPROPERTIES 3
FONT_ASCENT 12
FONT_DESCENT 4
DEFAULT_CHAR 32
ENDPROPERTIES
CHARS 2
STARTCHAR space
ENCODING 32
SWIDTH 500 0
DWIDTH 8 0
BBX 1 1 0 0
BITMAP
00
ENDCHAR
STARTCHAR A
ENCODING 65
SWIDTH 500 0
DWIDTH 9 0
BBX 5 3 1 2
BITMAP
88
50
F8
ENDCHAR
ENDFONT
)";

// The bitmap font with its 'A' made one row of this many pixels.
inline std::string bitmapFontWithWideGlyph(unsigned width) {
    std::string font = kBitmapFont;
    const std::string glyph = "BBX 5 3 1 2\nBITMAP\n88\n50\nF8\n";
    font.replace(font.find(glyph), glyph.size(),
                 "BBX " + std::to_string(width) + " 1 0 0\nBITMAP\n" + std::string((width + 7) / 8 * 2, 'F') +
                     "\n");
    return font;
}

// The stored record of a font resource with these bytes and height. Registers
// the classes its property list needs.
inline std::string storedFontResource(const std::string& name, const std::string& bytes, int height) {
    Core::registerClasses();
    Rend::FontResource resource;
    resource.setName(name);
    resource.setData(bytes);
    resource.findAs<Core::IntegerProperty>("Height")->setValue(height);
    std::ostringstream out;
    resource.write(out);
    return out.str();
}

// Reads a stored font resource, which builds its font and adds it to the library.
inline void readFontResource(const std::string& record) {
    std::istringstream in(record);
    Core::Ref<Rend::FontResource> resource(new Rend::FontResource);
    resource->read(in);
}

} // namespace FontFixtures
