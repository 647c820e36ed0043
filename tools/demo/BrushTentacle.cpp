// Behind the scenes of beats 52 to 56: a soft brush paints a zigzag trail
// through the picture, which covers the screen, showing the background along
// it, while a tentacle reaches out from the left edge after a point circling
// the screen.
#include "core/Variable.h"
#include "effects/DrawMode.h"
#include "effects/geometric/SplineBrushEffect.h"
#include "effects/geometric/TentacleEffect.h"
#include "image/Image.h"
#include "math/VectorEnvelope.h"
#include "tools/demo/Demo.h"

namespace Demo {

// Both layers last the whole sequence, and the envelope keys are set relative to kBegin, so moving
// it moves everything together. The inner keys reach kBegin + 3, so kEnd has to stay later than
// that.
void addBrushTentacle(Context& demo) {
    constexpr float kBegin = Context::kFirstPart + 12, kEnd = kBegin + 4;
    // Both layers find this texture by its name: the trail uses it as its brush, the tentacle as
    // its picture.
    demo.addImage("brush-disc.png", "brush disc", Img::PF_RGBA);
    demo.addTexture("brush disc");
    EFX::Sequence& sequence = demo.sequence("brush and tentacle", kBegin, kEnd);

    auto brush = demo.addLayer<EFX::SplineBrushEffect>(sequence, "brush trail", kBegin, kEnd);
    Context::variable<Core::StringVariable>(*brush, "Texture").setValue("logo");
    Context::variable<Core::StringVariable>(*brush, "Brush").setValue("brush disc");
    Context::variable<Core::FloatVariable>(*brush, "BrushSize").setValue(40);
    Context::variable<Core::FloatVariable>(*brush, "Dissolve").setValue(1.0f);
    Context::variable<Core::FloatVariable>(*brush, "Segments").setValue(24);
    Context::variable<Core::Vector4Variable>(*brush, "Color").setValue(Math::Vector4(1, 0.85f, 0.7f, 1));
    // Channel 0 is x and swings from side to side once a beat, while y sinks steadily, which makes
    // the zigzag. One beat in, the brush is at x = 580 and y = 90 + 330 / 4 = 172.5.
    Core::Ref<Math::Vector2Envelope> path(new Math::Vector2Envelope);
    path->setChannel(
        0, linear({{kBegin, 60}, {kBegin + 1, 580}, {kBegin + 2, 80}, {kBegin + 3, 560}, {kEnd, 320}}));
    path->setChannel(1, linear({{kBegin, 90}, {kEnd, 420}}));
    Context::variable<Core::Vector2Variable>(*brush, "Position").setEnvelope(path);

    auto tentacle = demo.addLayer<EFX::TentacleEffect>(sequence, "tentacle", kBegin, kEnd);
    Context::variable<Core::StringVariable>(*tentacle, "Texture").setValue("brush disc");
    Context::variable<Core::IntegerVariable>(*tentacle, "Num. Joints").setValue(14);
    Context::variable<Core::FloatVariable>(*tentacle, "Length").setValue(420);
    Context::variable<Core::FloatVariable>(*tentacle, "Start Size").setValue(56);
    Context::variable<Core::FloatVariable>(*tentacle, "End Size").setValue(12);
    Context::variable<Core::FloatVariable>(*tentacle, "Width").setValue(1.6f);
    Context::variable<Core::FloatVariable>(*tentacle, "Max. Change").setValue(0.004f);
    // The root stays fixed at x = 0; only the effector below moves.
    Context::variable<Core::Vector2Variable>(*tentacle, "Position").setValue(Math::Vector2(0, 300));
    Context::variable<Core::Vector4Variable>(*tentacle, "Color").setValue(Math::Vector4(0.6f, 1, 0.7f, 0.9f));
    // Additive drawing can brighten the picture beneath but not darken it.
    Context::variable<Core::EnumVariable>(*tentacle, "DrawMode").setValue(EFX::kDrawModeAdditive);
    Core::Ref<Math::Vector2Envelope> target(new Math::Vector2Envelope);
    target->setChannel(
        0, linear({{kBegin, 500}, {kBegin + 1, 420}, {kBegin + 2, 300}, {kBegin + 3, 420}, {kEnd, 540}}));
    // The keys fall on the same beats as those of x, so each pair is one point: (500, 380), (420,
    // 120), (300, 240), (420, 420), (540, 160). From the root these are about 506, 457, 306, 437
    // and 558 away, so only the middle one is nearer than the Length of 420.
    target->setChannel(
        1, linear({{kBegin, 380}, {kBegin + 1, 120}, {kBegin + 2, 240}, {kBegin + 3, 420}, {kEnd, 160}}));
    Context::variable<Core::Vector2Variable>(*tentacle, "Effector").setEnvelope(target);
}

} // namespace Demo
