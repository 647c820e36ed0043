// The last part's caption and closing line, drawn after its scenes and
// effects so that none of them hides the words.
#include "tools/demo/Demo.h"

namespace Demo {

void addCaption(Context& demo) {
    EFX::Sequence& last = demo.sequence("last part", Context::kFirstPart, Context::kBeats - 4);
    demo.addText(last, "scenes, meshes and particles", Context::kFirstPart, Context::kBeats - 4,
                 Math::Vector2(320, 36));
    EFX::Sequence& end = demo.sequence("end", Context::kBeats - 4, Context::kBeats);
    demo.addText(end, "thanks for watching", Context::kBeats - 4, Context::kBeats, Math::Vector2(320, 430));
}

} // namespace Demo
