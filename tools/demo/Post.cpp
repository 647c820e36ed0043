// The finished frame on the screen through a post effect. Stays last in
// Contents.def: it draws what everything before it drew into "frame".
#include "core/Variable.h"
#include "effects/PostEffects.h"
#include "effects/RenderTargetEffect.h"
#include "tools/demo/Demo.h"

namespace Demo {

void addPost(Context& demo) {
    demo.addProgram("tonemapping.glsl");
    EFX::Sequence& post = demo.sequence("post", 0, Context::kBeats);
    auto screen = demo.addLayer<EFX::RenderTargetEffect>(post, "select screen", 0, Context::kBeats);
    Context::variable<Core::EnumVariable>(*screen, "ClearMask").setValue(std::string("color, depth"));
    Context::variable<Core::Vector4Variable>(*screen, "Color").setValue(Math::Vector4(0, 0, 0, 1));
    auto tone = demo.addLayer<EFX::TonemappingEffect>(post, "tone mapping", 0, Context::kBeats);
    Context::variable<Core::StringVariable>(*tone, "Texture").setValue("frame");
}

} // namespace Demo
