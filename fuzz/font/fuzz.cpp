// Builds a font from arbitrary bytes (no context: rasterising and measuring only).
// The first byte picks the height; the rest is the font file.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "core/Resource.h"
#include "fuzz/support/HeldCheck.h"
#include "render/Font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    Core::Resource resource;
    resource.setData(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    Core::Ref<Rend::Font> font(new Rend::Font);
    try {
        FuzzSupport::checkHeld("font", [&] { font->load(resource, 1u + data[0] % 48u); });
    } catch (const std::runtime_error&) {
        return 0;
    }
    int width = 0, height = 0;
    font->getTextSize("Quillmere\n\tAV\xC8", width, height);
    if (height <= 0)
        __builtin_trap();
    return 0;
}
