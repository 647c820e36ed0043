/*
 * Builds the fixed scene that frame benches draw and reduces a list of figures to its median. The
 * picture and the effect are tied by the texture name "picture", written in both functions, so a
 * change to one needs the same change in the other.
 */
#include "bench/support/Reference.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/Variable.h"
#include "image/Image.h"
#include "render/TextureImage.h"
#include "render/TextureLibrary.h"

namespace BenchSupport {

void addReferencePicture() {
    Core::Ref<Img::Image2D> image(new Img::Image2D);
    image->create(256, 256, Img::PF_RGBA);
    image->setName("picture");
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            image->setPixel(x, y, Img::packRGBA(uint8_t(x), uint8_t(y), uint8_t(255 - x), 255));
    Core::Ref<Rend::TextureImage> texture(new Rend::TextureImage);
    texture->setImage(image);
    Rend::TextureLibrary::instance().add(Core::Ref<Rend::Texture>(texture.get()));
}

Core::Ref<EFX::DiffusionEffect> referenceEffect() {
    Core::Ref<EFX::DiffusionEffect> effect(new EFX::DiffusionEffect);
    dynamic_cast<Core::StringVariable&>(*effect->findVariable("Texture")).setValue(std::string("picture"));
    dynamic_cast<Core::IntegerVariable&>(*effect->findVariable("Resolution"))
        .setValue(EFX::DiffusionEffect::kMaxResolution);
    return effect;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // For 4, 1, 3, 2 the sorted list is 1, 2, 3, 4 and half is 2, so the result is (2 + 3) / 2 =
    // 2.5; with three values half is 1, the middle one.
    const size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

} // namespace BenchSupport
