/*
 * Fills "DrawMode" with entries whose values equal their DrawMode indexes, so the integer that
 * copyDrawMode evaluates can go straight into setDrawMode without a translation table.
 */
#include "effects/Effect.h"

#include "core/Value.h"
#include "core/Variable.h"

namespace EFX {

Effect::Effect() {
    Core::Ref<Core::EnumVariable> drawMode(new Core::EnumVariable);
    for (int32_t mode = 0; mode < kDrawModeCount; ++mode)
        drawMode->addEntry(kDrawModeNames[mode], mode);
    drawMode->setFlagA(true);
    drawMode->setFlagC(true);
    add("DrawMode", drawMode, "drawing modes");
    drawMode->setValue(kDrawModeNames[kDrawModeSrcOver]);
}

void Effect::copyDrawMode() {
    Core::IntegerValue mode;
    evaluate("DrawMode", 0.0f, &mode);
    setDrawMode(mode.get());
}

} // namespace EFX
