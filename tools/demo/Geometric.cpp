// The grid and creation effects over the frame, each in its own stretch of
// the production and blended lightly so the layers beneath stay in view: rays
// out of the middle at the start, a spiralling copy of the picture, squares
// flying off it, a jittering grid, and at the end the picture breaking into
// blocks.
#include "core/Variable.h"
#include "effects/DrawMode.h"
#include "effects/geometric/BlocksEffect.h"
#include "effects/geometric/CreationQuadsEffect.h"
#include "effects/geometric/CreationRaysEffect.h"
#include "effects/geometric/DiffusionEffect.h"
#include "effects/geometric/DistortEffect.h"
#include "math/Envelope.h"
#include "math/VectorEnvelope.h"
#include "tools/demo/Demo.h"

namespace Demo {

namespace {

Core::Ref<Math::Envelope> line(float t0, float v0, float t1, float v1) {
    Core::Ref<Math::Envelope> envelope(new Math::Envelope);
    envelope->addKey(Math::makeLinearKey(v0, t0));
    envelope->addKey(Math::makeLinearKey(v1, t1));
    return envelope;
}

// The picture as the effect's texture, tinted, in a draw mode.
void look(EFX::Effect& effect, const Math::Vector4& colour, int32_t mode) {
    Context::variable<Core::StringVariable>(effect, "Texture").setValue("logo");
    Context::variable<Core::Vector4Variable>(effect, "Color").setValue(colour);
    Context::variable<Core::EnumVariable>(effect, "DrawMode").setValue(mode);
}

} // namespace

void addGeometric(Context& demo) {
    EFX::Sequence& geometric = demo.sequence("geometric", 0, Context::kBeats);

    auto rays = demo.addLayer<EFX::CreationRaysEffect>(geometric, "rays", 0, 8);
    look(*rays, Math::Vector4(1, 0.9f, 0.6f, 0.8f), EFX::kDrawModeAdditive);
    Context::variable<Core::FloatVariable>(*rays, "Frequency").setValue(8);
    Context::variable<Core::FloatVariable>(*rays, "LineSize").setValue(2);
    Context::variable<Core::FloatVariable>(*rays, "Duration").setValue(1);

    // The spiral winds up and back down.
    auto diffusion = demo.addLayer<EFX::DiffusionEffect>(geometric, "spiral", 4, 14);
    look(*diffusion, Math::Vector4(0.6f, 0.7f, 1, 0.35f), EFX::kDrawModeAdditive);
    Context::variable<Core::IntegerVariable>(*diffusion, "Resolution").setValue(24);
    Context::variable<Core::EnumVariable>(*diffusion, "Type").setValue(std::string("spiral center"));
    Core::Ref<Math::Vector2Envelope> wind(new Math::Vector2Envelope);
    wind->setChannel(0, line(4, 0, 14, 4));
    wind->setChannel(1, line(4, 0, 14, -4));
    Context::variable<Core::Vector2Variable>(*diffusion, "Scale").setEnvelope(wind);

    auto quads = demo.addLayer<EFX::CreationQuadsEffect>(geometric, "squares", 16, 24);
    look(*quads, Math::Vector4(1, 1, 1, 0.9f), EFX::kDrawModeSrcOver);
    Context::variable<Core::FloatVariable>(*quads, "Frequency").setValue(12);
    Context::variable<Core::FloatVariable>(*quads, "Size").setValue(0.1f);
    Context::variable<Core::FloatVariable>(*quads, "Duration").setValue(1.5f);
    Context::variable<Core::FloatVariable>(*quads, "Radius").setValue(0.8f);

    auto distort = demo.addLayer<EFX::DistortEffect>(geometric, "jitter", 24, 30);
    look(*distort, Math::Vector4(1, 0.8f, 0.8f, 0.3f), EFX::kDrawModeAdditive);
    Context::variable<Core::IntegerVariable>(*distort, "Rows").setValue(12);
    Context::variable<Core::IntegerVariable>(*distort, "Cols").setValue(16);
    Context::variable<Core::FloatVariable>(*distort, "Distort").setValue(0.04f);
    Context::variable<Core::FloatVariable>(*distort, "Frequency").setValue(2);

    // Apart from the bottom right corner, turning as they go.
    auto blocks = demo.addLayer<EFX::BlocksEffect>(geometric, "blocks", 32, Context::kFirstPart);
    look(*blocks, Math::Vector4(1, 1, 1, 0.7f), EFX::kDrawModeSrcOver);
    Context::variable<Core::IntegerVariable>(*blocks, "Rows").setValue(6);
    Context::variable<Core::IntegerVariable>(*blocks, "Cols").setValue(8);
    Context::variable<Core::Vector2Variable>(*blocks, "Position").setValue(Math::Vector2(0.8f, 0.8f));
    Context::variable<Core::FloatVariable>(*blocks, "Angle").setValue(120);
    Context::variable<Core::FloatVariable>(*blocks, "Randomness").setValue(0.5f);
    Context::variable<Core::FloatVariable>(*blocks, "Outline").setValue(1.5f);
    Context::variable<Core::FloatVariable>(*blocks, "Closure").setEnvelope(line(32, 0, 40, 0.8f));
}

} // namespace Demo
