// The picture's middle copied out of the frame, softened by the blur, then
// glowing, and laid back over the frame in the "screen" draw mode. The passes
// run in a render target of their own: they draw in the lower-left corner of
// whatever is current.
#include "core/Variable.h"
#include "effects/BlurEffect.h"
#include "effects/CopTextureEffect.h"
#include "effects/DrawMode.h"
#include "effects/ImageEffect.h"
#include "effects/RenderTargetEffect.h"
#include "tools/demo/Demo.h"

namespace Demo {

namespace {

constexpr int kSize = 256;

void overlay(Context& demo, EFX::Node& parent, const std::string& texture, float begin, float end) {
    auto layer = demo.addLayer<EFX::ImageEffect>(parent, "show " + texture, begin, end);
    Context::variable<Core::StringVariable>(*layer, "Texture").setValue(texture);
    Context::variable<Core::IntegerVariable>(*layer, "Width").setValue(kSize);
    Context::variable<Core::IntegerVariable>(*layer, "Height").setValue(kSize);
    Context::variable<Core::Vector2Variable>(*layer, "Scale").setValue(Math::Vector2(1.4f, 1.4f));
    Context::variable<Core::EnumVariable>(*layer, "DrawMode").setValue(EFX::kDrawModeScreen);
}

// Later layers draw into that target; nothing is cleared.
void select(Context& demo, EFX::Node& parent, const std::string& target) {
    auto layer = demo.addLayer<EFX::RenderTargetEffect>(parent, "select " + target, 16, 32);
    Context::variable<Core::StringVariable>(*layer, "RenderTarget").setValue(target);
    Context::variable<Core::EnumVariable>(*layer, "ClearMask").setValue(std::string("(none)"));
}

} // namespace

void addGlow(Context& demo) {
    demo.addProgram("blur.glsl");
    demo.addProgram("glow.glsl");
    for (const char* name : {"copy", "blur", "glow"})
        demo.addInternalTexture(name, kSize, kSize);

    demo.addRenderTarget("passes", kSize, kSize);

    EFX::Sequence& glowing = demo.sequence("glowing", 16, 32);
    auto copy = demo.addLayer<EFX::CopyTextureEffect>(glowing, "copy", 16, 32);
    Context::variable<Core::StringVariable>(*copy, "Destination").setValue("copy");
    select(demo, glowing, "passes");

    auto blur = demo.addLayer<EFX::BlurEffect>(glowing, "blur", 16, 24);
    Context::variable<Core::StringVariable>(*blur, "Source").setValue("copy");
    Context::variable<Core::StringVariable>(*blur, "Destination").setValue("blur");
    Context::variable<Core::IntegerVariable>(*blur, "Iterations").setValue(2);

    auto glow = demo.addLayer<EFX::GlowEffect>(glowing, "glow", 24, 32);
    Context::variable<Core::StringVariable>(*glow, "Source").setValue("copy");
    Context::variable<Core::StringVariable>(*glow, "Destination").setValue("glow");
    Context::variable<Core::FloatVariable>(*glow, "Multiply").setValue(0.6f);
    Context::variable<Core::Vector4Variable>(*glow, "Color").setValue(Math::Vector4(0.1f, 0.05f, 0.2f, 0));

    select(demo, glowing, "frame");
    overlay(demo, glowing, "blur", 16, 24);
    overlay(demo, glowing, "glow", 24, 32);
}

} // namespace Demo
