// From beat 44 to 48, behind that window's scenes: the picture over the whole
// frame, stirred by twirling strokes whose centre circles the middle, four a
// beat, each live for about a beat.
#include <cmath>
#include <numbers>

#include "core/Variable.h"
#include "effects/DrawMode.h"
#include "effects/geometric/DeformerEffect.h"
#include "math/Envelope.h"
#include "math/VectorEnvelope.h"
#include "tools/demo/Demo.h"

namespace Demo {

void addDeformer(Context& demo) {
    constexpr float kBegin = 44, kEnd = 48;
    EFX::Sequence& sequence = demo.sequence("deformer", kBegin, kEnd);
    auto stirred = demo.addLayer<EFX::DeformerEffect>(sequence, "stirred picture", kBegin, kEnd);
    Context::variable<Core::StringVariable>(*stirred, "Texture").setValue("logo");
    Context::variable<Core::Vector4Variable>(*stirred, "Color").setValue(Math::Vector4(0.8f, 0.8f, 1, 0.75f));
    Context::variable<Core::EnumVariable>(*stirred, "DrawMode").setValue(EFX::kDrawModeSrcOver);
    Context::variable<Core::EnumVariable>(*stirred, "Operator").setValue(std::string("twirl"));
    Context::variable<Core::FloatVariable>(*stirred, "Segments").setValue(4);
    Context::variable<Core::FloatVariable>(*stirred, "Duration").setValue(1);
    Context::variable<Core::FloatVariable>(*stirred, "Randomness").setValue(0.2f);
    Context::variable<Core::FloatVariable>(*stirred, "Radius").setValue(0.3f);
    Context::variable<Core::FloatVariable>(*stirred, "Pressure").setValue(0.6f);

    // Once round a circle of radius 0.2 about the middle, in eight keys.
    Core::Ref<Math::Envelope> xs(new Math::Envelope), ys(new Math::Envelope);
    for (int k = 0; k <= 8; ++k) {
        const float a = 2 * std::numbers::pi_v<float> * float(k) / 8;
        const float t = kBegin + (kEnd - kBegin) * float(k) / 8;
        xs->addKey(Math::makeLinearKey(0.5f + 0.2f * std::cos(a), t));
        ys->addKey(Math::makeLinearKey(0.5f + 0.2f * std::sin(a), t));
    }
    Core::Ref<Math::Vector2Envelope> circle(new Math::Vector2Envelope(xs, ys));
    Context::variable<Core::Vector2Variable>(*stirred, "Position").setEnvelope(circle);
}

} // namespace Demo
