// Image and text layers: the title with the font, the logo picture.
#include "core/Property.h"
#include "core/Variable.h"
#include "effects/ImageEffect.h"
#include "effects/TextEffect.h"
#include "image/Image.h"
#include "render/FontResource.h"
#include "tools/demo/Demo.h"

namespace Demo {

void addLayers(Context& demo) {
    Core::Ref<Rend::FontResource> font(new Rend::FontResource);
    font->setName("DejaVuSans.ttf");
    font->setData(demo.readFile(demo.fontFile()));
    font->findAs<Core::IntegerProperty>("Height")->setValue(24);
    demo.addResource(font);

    demo.addImage("launcher.png", "logo", Img::PF_RGB);
    demo.addTexture("logo");

    EFX::Sequence& intro = demo.sequence("intro", 0, Context::kBeats / 2.0f);
    auto logo = demo.addLayer<EFX::ImageEffect>(intro, "logo", 0, Context::kBeats / 2.0f);
    Context::variable<Core::StringVariable>(*logo, "Texture").setValue("logo");

    auto title = demo.addLayer<EFX::TextEffect>(intro, "title", 0, Context::kBeats / 2.0f);
    Context::variable<Core::StringVariable>(*title, "Font").setValue("DejaVuSans.ttf");
    Context::variable<Core::StringVariable>(*title, "Text").setValue("Quillmere");
    Context::variable<Core::Vector2Variable>(*title, "Position").setValue(Math::Vector2(320, 420));
}

} // namespace Demo
