// The finished frame on the screen through the post effects: tone mapping,
// pixelated and then posterized at the end of the first part. Stays last in Contents.def:
// it shows what everything before it drew into "frame".
#include <tuple>

#include "core/Variable.h"
#include "effects/PostEffects.h"
#include "effects/RenderTargetEffect.h"
#include "math/Envelope.h"
#include "tools/demo/Demo.h"

namespace Demo {

void addPost(Context& demo) {
    for (const char* program : {"tonemapping.glsl", "pixelate.glsl", "posterize.glsl"})
        demo.addProgram(program);
    EFX::Sequence& post = demo.sequence("post", 0, Context::kBeats);
    auto screen = demo.addLayer<EFX::RenderTargetEffect>(post, "select screen", 0, Context::kBeats);
    Context::variable<Core::EnumVariable>(*screen, "ClearMask").setValue(std::string("color, depth"));
    Context::variable<Core::Vector4Variable>(*screen, "Color").setValue(Math::Vector4(0, 0, 0, 1));

    // The frame as it is, apart from the pixelated and posterized end of the
    // first part.
    for (auto [name, begin, end] :
         {std::tuple("tone mapping", 0, 32),
          std::tuple("tone mapping, last part", Context::kFirstPart, Context::kBeats)}) {
        auto tone = demo.addLayer<EFX::TonemappingEffect>(post, name, float(begin), float(end));
        Context::variable<Core::StringVariable>(*tone, "Texture").setValue("frame");
    }

    // Blocks that shrink from 24 pixels to 2.
    auto pixelate = demo.addLayer<EFX::PixelateEffect>(post, "pixelate", 32, 36);
    Context::variable<Core::StringVariable>(*pixelate, "Texture").setValue("frame");
    Core::Ref<Math::Envelope> blocks(new Math::Envelope);
    blocks->addKey(Math::makeLinearKey(24, 32));
    blocks->addKey(Math::makeLinearKey(2, 36));
    Context::variable<Core::FloatVariable>(*pixelate, "PixelateSize").setEnvelope(blocks);

    auto posterize = demo.addLayer<EFX::PosterizeEffect>(post, "posterize", 36, Context::kFirstPart);
    Context::variable<Core::StringVariable>(*posterize, "Texture").setValue("frame");
    Context::variable<Core::FloatVariable>(*posterize, "PosterizeLevel").setValue(6);
}

} // namespace Demo
