// The frame: everything drawn after this goes into the full-frame render target
// "frame", cleared each frame, until Post shows it on the screen.
#include "core/Variable.h"
#include "effects/RenderTargetEffect.h"
#include "tools/demo/Demo.h"

namespace Demo {

void addFrame(Context& demo) {
    demo.addRenderTarget("frame", Context::kWidth, Context::kHeight);
    EFX::Sequence& frame = demo.sequence("frame", 0, Context::kBeats);
    auto select = demo.addLayer<EFX::RenderTargetEffect>(frame, "select frame", 0, Context::kBeats);
    Context::variable<Core::StringVariable>(*select, "RenderTarget").setValue("frame");
    Context::variable<Core::EnumVariable>(*select, "ClearMask").setValue(std::string("color, depth"));
    Context::variable<Core::Vector4Variable>(*select, "Color").setValue(Math::Vector4(0.12f, 0.1f, 0.22f, 1));
}

} // namespace Demo
