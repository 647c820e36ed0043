// A rippling tunnel of the picture behind the scenes of beats 48 to 52: the
// view swings gently while the texture turns about the axis and streams
// toward the viewer, the far end fading into the background.
#include "core/Variable.h"
#include "effects/DrawMode.h"
#include "effects/geometric/TunnelEffect.h"
#include "tools/demo/Demo.h"

namespace Demo {

void addTunnel(Context& demo) {
    constexpr float kBegin = 48, kEnd = 52;
    EFX::Sequence& sequence = demo.sequence("tunnel", kBegin, kEnd);
    auto tunnel = demo.addLayer<EFX::TunnelEffect>(sequence, "tunnel", kBegin, kEnd);
    Context::variable<Core::StringVariable>(*tunnel, "Texture").setValue("logo");
    // Added to the background, so the caption above stays readable; additive
    // drawing also leaves the depth buffer to the scenes drawn over it.
    Context::variable<Core::EnumVariable>(*tunnel, "DrawMode").setValue(EFX::kDrawModeAdditive);
    // A coarser mesh than the default keeps the software renderer quick.
    Context::variable<Core::IntegerVariable>(*tunnel, "Rows").setValue(32);
    Context::variable<Core::IntegerVariable>(*tunnel, "Cols").setValue(24);
    Context::variable<Core::FloatVariable>(*tunnel, "Length").setValue(60);
    Context::variable<Core::FloatVariable>(*tunnel, "Linear Amplitude").setValue(0.35f);
    Context::variable<Core::FloatVariable>(*tunnel, "Circular Amplitude").setValue(0.3f);
    Context::variable<Core::FloatVariable>(*tunnel, "Rotation")
        .setEnvelope(linear({{kBegin, -8}, {kEnd, 8}}));
    Context::variable<Core::FloatVariable>(*tunnel, "Param 5")
        .setEnvelope(linear({{kBegin, 0}, {kEnd, 0.5f}}));
    Context::variable<Core::FloatVariable>(*tunnel, "Param 6").setEnvelope(linear({{kBegin, 0}, {kEnd, -3}}));
}

} // namespace Demo
