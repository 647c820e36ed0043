// Image and text layers over the whole production, with parameters of every
// kind: constants, key-frame envelopes, periodic functions, expressions and the
// music's spectrum.
#include "core/Property.h"
#include "core/SEL.h"
#include "core/Variable.h"
#include "effects/DrawMode.h"
#include "effects/ImageEffect.h"
#include "effects/TextEffect.h"
#include "image/Image.h"
#include "math/Envelope.h"
#include "math/Functions.h"
#include "math/SpectrumFunctions.h"
#include "math/VectorEnvelope.h"
#include "render/FontResource.h"
#include "tools/demo/Demo.h"

namespace Demo {

namespace {

Core::Ref<Math::Envelope> curve(std::initializer_list<std::pair<float, float>> keys) {
    Core::Ref<Math::Envelope> envelope(new Math::Envelope);
    for (const auto& [time, value] : keys)
        envelope->addKey(Math::makeTCBKey(value, time, 0, 0, 0));
    return envelope;
}

Core::Ref<Core::Function> expression(const std::string& text, int32_t mode) {
    Core::Ref<Core::SEL> function(new Core::SEL);
    function->setSource(text);
    function->setMode(mode);
    return Core::Ref<Core::Function>(function.get());
}

} // namespace

void addLayers(Context& demo) {
    Core::Ref<Rend::FontResource> font(new Rend::FontResource);
    font->setName("DejaVuSans.ttf");
    font->setData(demo.readFile(demo.fontFile()));
    font->findAs<Core::IntegerProperty>("Height")->setValue(24);
    demo.addResource(font);

    demo.addImage("launcher.png", "logo", Img::PF_RGB);
    demo.addTexture("logo");

    // The intro: the picture grows in (a key-framed scale), the title bobs on
    // the beat (an expression).
    EFX::Sequence& intro = demo.sequence("intro", 0, 16);
    auto logo = demo.addLayer<EFX::ImageEffect>(intro, "logo", 0, 16);
    Context::variable<Core::StringVariable>(*logo, "Texture").setValue("logo");
    Core::Ref<Math::Vector2Envelope> grow(new Math::Vector2Envelope);
    grow->setChannel(0, curve({{0, 0.2f}, {4, 1.1f}, {6, 1.0f}}));
    grow->setChannel(1, curve({{0, 0.2f}, {4, 1.1f}, {6, 1.0f}}));
    Context::variable<Core::Vector2Variable>(*logo, "Scale").setEnvelope(grow);
    auto title = demo.addText(intro, "Quillmere", 0, 16, Math::Vector2(320, 420));
    Context::variable<Core::Vector2Variable>(*title, "Position")
        .setFunction(1, expression("abs(sin(beat*pi))*-12", Core::Function::Add));

    // The main part: the picture turns to and fro (a periodic function) under
    // a line of text.
    EFX::Sequence& main = demo.sequence("main", 16, 32);
    auto turning = demo.addLayer<EFX::ImageEffect>(main, "turning logo", 16, 32);
    Context::variable<Core::StringVariable>(*turning, "Texture").setValue("logo");
    Core::Ref<Math::TriangleFunction> sway(new Math::TriangleFunction);
    sway->setMin(-15);
    sway->setMax(15);
    sway->setFrequency(0.25f);
    Context::variable<Core::FloatVariable>(*turning, "Angle")
        .setFunction(Core::Ref<Core::Function>(sway.get()));
    demo.addText(main, "made in code, played on the beat", 16, 32, Math::Vector2(320, 430));

    // The end of the first part: the picture fades out (a key-framed colour).
    EFX::Sequence& outro = demo.sequence("outro", 32, Context::kFirstPart);
    auto fading = demo.addLayer<EFX::ImageEffect>(outro, "fading logo", 32, Context::kFirstPart);
    Context::variable<Core::StringVariable>(*fading, "Texture").setValue("logo");
    Core::Ref<Math::Vector4Envelope> fade(new Math::Vector4Envelope);
    fade->setChannel(0, curve({{32, 1}}));
    fade->setChannel(1, curve({{32, 1}}));
    fade->setChannel(2, curve({{32, 1}}));
    fade->setChannel(3, curve({{32, 1}, {39, 0.1f}}));
    Context::variable<Core::Vector4Variable>(*fading, "Color").setEnvelope(fade);

    // All along, a bar at the bottom that follows the bass in the spectrum,
    // added onto the picture (a draw mode other than the default).
    EFX::Sequence& meter = demo.sequence("meter", 0, Context::kBeats);
    auto bar = demo.addLayer<EFX::ImageEffect>(meter, "bass bar", 0, Context::kBeats);
    Context::variable<Core::IntegerVariable>(*bar, "Height").setValue(12);
    Context::variable<Core::IntegerVariable>(*bar, "Width").setValue(40);
    Context::variable<Core::Vector2Variable>(*bar, "Position").setValue(Math::Vector2(320, 470));
    Context::variable<Core::Vector4Variable>(*bar, "Color").setValue(Math::Vector4(0.2f, 0.6f, 1.0f, 1));
    Core::Ref<Math::FFTFunction> bass(new Math::FFTFunction);
    bass->setBin(3);
    bass->setScale(4000);
    bass->setMode(Core::Function::Add);
    Context::variable<Core::IntegerVariable>(*bar, "Width")
        .setFunction(Core::Ref<Core::Function>(bass.get()));
    Context::variable<Core::EnumVariable>(*bar, "DrawMode").setValue(EFX::kDrawModeAdditive);
}

} // namespace Demo
