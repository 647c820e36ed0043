#include "effects/geometric/FrameCost.h"

namespace EFX {

Core::FrameBudget& frameCells() {
    static Core::FrameBudget budget("geometric effects' cells", kFrameCells);
    return budget;
}

} // namespace EFX
