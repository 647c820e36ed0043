#pragma once

#include <cstdint>

namespace EFX {

// How an effect's pixels are combined with what earlier layers drew: the index
// of "DrawMode"'s entries and of the blending tables. Each mode is one blend
// equation and factor pair; two-pass modes draw the geometry twice, with the
// blending changed in between (see Node::beginDrawMode).
enum DrawMode : int32_t {
    kDrawModeSrc = 0,
    kDrawModeSrcOver,
    kDrawModeDstOver,
    kDrawModeSrcIn,
    kDrawModeDstIn,
    kDrawModeMultiply,
    kDrawModeScreen,
    kDrawModeDarken,
    kDrawModeLighten,
    kDrawModeAdditive,
    kDrawModeSubtractive,
    kDrawModeInvert,
    kDrawModeInverseSubtract,
    kDrawModeOpaque,
    kDrawModeDst,
    kDrawModeSrcOut,
    kDrawModeDstOut,
    kDrawModeSrcAtop,
    kDrawModeDstAtop,
    kDrawModeXor,
    kDrawModeOverlay,
    kDrawModeColorDodge,
    kDrawModeColorBurn,
    kDrawModeHardLight,
    kDrawModeSoftLight,
    kDrawModeDifference,
    kDrawModeExclusion,
    kDrawModeCount
};

// The entry text of each mode, as stored in "DrawMode".
extern const char* const kDrawModeNames[kDrawModeCount];

} // namespace EFX
