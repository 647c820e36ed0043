// Decodes arbitrary bytes as PNG and as JPEG, and builds a cube map from them
// as cube-map text. The first byte picks the pixel format and the shape; the
// rest is the file.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/Resource.h"
#include "fuzz/support/HeldCheck.h"
#include "fuzz/support/Images.h"
#include "image/Decode.h"
#include "image/ImageManager.h"

namespace {

const int32_t kFormats[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15};

void checkImage(const Core::Ref<Img::Image>& image, int32_t format) {
    if (!image)
        return;
    if (!dynamic_cast<Img::Image2D*>(image.get()) && !dynamic_cast<Img::Image1D*>(image.get()))
        __builtin_trap(); // decoders make lines and planes only
    FuzzSupport::checkImage(*image);
    if (image->getFormat() != format)
        __builtin_trap();
}

// Six faces named "0" to "5" (aliases "a" to "f"), and a 1D and a smaller
// face to trip the size and kind checks.
Img::ImageManager& managerWithFaces() {
    static Img::ImageManager& manager = []() -> Img::ImageManager& {
        auto& m = Img::ImageManager::instance();
        for (int i = 0; i < 8; ++i) {
            Core::Ref<Img::Image> image;
            if (i == 7) {
                Core::Ref<Img::Image1D> line(new Img::Image1D);
                line->create(2, Img::PF_RGB);
                image = line;
            } else {
                Core::Ref<Img::Image2D> plane(new Img::Image2D);
                plane->create(i == 6 ? 1 : 2, 2, Img::PF_RGB);
                image = plane;
            }
            image->setName(std::to_string(i));
            image->setAlias(std::string(1, char('a' + i)));
            m.add(image);
        }
        return m;
    }();
    return manager;
}

void buildCubeMap(const uint8_t* data, size_t size) {
    Img::ImageManager& manager = managerWithFaces();
    Core::Resource text;
    text.setName("fuzz.cube");
    text.setData(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        const auto cube = manager.loadCubeMap(text, 0);
        if (cube) {
            for (int i = 0; i < 6; ++i)
                if (!static_cast<Img::ImageCubeMap&>(*cube).getFace(i))
                    __builtin_trap(); // six statements always set six faces
            manager.remove(cube);
        }
    } catch (const std::runtime_error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const int32_t format = kFormats[(data[0] >> 1) % (sizeof kFormats / sizeof kFormats[0])];
    const auto shape = data[0] & 1 ? Img::DecodeShape::FirstRow : Img::DecodeShape::Whole;
    Core::Ref<Img::Image> png, jpeg;
    FuzzSupport::checkHeld("PNG picture", [&] { png = Img::decodePNG(data + 1, size - 1, format, shape); });
    FuzzSupport::checkHeld("JPEG picture",
                           [&] { jpeg = Img::decodeJPEG(data + 1, size - 1, format, shape); });
    checkImage(png, format);
    checkImage(jpeg, format);
    buildCubeMap(data + 1, size - 1);
    return 0;
}
