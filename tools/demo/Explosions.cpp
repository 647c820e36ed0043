// Behind the scenes of beats 40 to 44: the picture cut by ten knives flies
// apart over the whole screen, while the title, one soft dot per pixel of a
// small picture of it, bursts into a cloud of sparks in front of it.
#include "core/Variable.h"
#include "effects/DrawMode.h"
#include "effects/geometric/BitmapExplosionEffect.h"
#include "effects/geometric/KnifeExplosionEffect.h"
#include "image/Image.h"
#include "tools/demo/Demo.h"

namespace Demo {

void addExplosions(Context& demo) {
    constexpr float kBegin = Context::kFirstPart, kEnd = kBegin + 4;
    demo.addImage("particle-dot.png", "dot", Img::PF_RGBA);
    demo.addTexture("dot");
    // 88 x 24 pixels: the title, transparent around its letters.
    demo.addImage("title-mosaic.png", "title mosaic", Img::PF_RGBA);
    demo.addTexture("title mosaic");
    EFX::Sequence& explosions = demo.sequence("explosions", kBegin, kEnd);

    // Whole for two beats, then apart, the pieces falling and turning.
    auto knife = demo.addLayer<EFX::KnifeExplosionEffect>(explosions, "cut picture", kBegin, kEnd);
    Context::variable<Core::StringVariable>(*knife, "Texture").setValue("logo");
    Context::variable<Core::IntegerVariable>(*knife, "Knives").setValue(10);
    Context::variable<Core::FloatVariable>(*knife, "Randomness").setValue(0.05f);
    Context::variable<Core::FloatVariable>(*knife, "Gravity").setValue(0.4f);
    Context::variable<Core::FloatVariable>(*knife, "Outline").setValue(1.5f);
    Context::variable<Core::Vector4Variable>(*knife, "Color").setValue(Math::Vector4(0.9f, 0.85f, 1, 0.9f));
    Context::variable<Core::FloatVariable>(*knife, "Explode")
        .setEnvelope(linear({{kBegin, 0}, {kBegin + 1.8f, 0}, {kEnd, 0.5f}}));

    // The title in a band across the middle, bursting halfway.
    auto sparks = demo.addLayer<EFX::BitmapExplosionEffect>(explosions, "title sparks", kBegin, kEnd);
    Context::variable<Core::StringVariable>(*sparks, "Texture").setValue("title mosaic");
    Context::variable<Core::StringVariable>(*sparks, "Particle").setValue("dot");
    Context::variable<Core::FloatVariable>(*sparks, "Width").setValue(0.9f);
    Context::variable<Core::FloatVariable>(*sparks, "Height").setValue(0.3f);
    Context::variable<Core::Vector4Variable>(*sparks, "Color").setValue(Math::Vector4(1, 0.95f, 0.8f, 1));
    Context::variable<Core::EnumVariable>(*sparks, "DrawMode").setValue(EFX::kDrawModeAdditive);
    Context::variable<Core::FloatVariable>(*sparks, "Explode")
        .setEnvelope(linear({{kBegin, 0}, {kBegin + 2, 0}, {kEnd, 1.2f}}));
    Context::variable<Core::FloatVariable>(*sparks, "Angle").setEnvelope(linear({{kBegin, 0}, {kEnd, 20}}));
}

} // namespace Demo
