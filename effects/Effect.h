#pragma once

#include "effects/Node.h"

namespace EFX {

// Base of every effect: a timeline node with the enumerated variable
// "DrawMode" (the 27 draw modes, "src over" when new). The node's draw-mode
// field, which drawing uses, changes only when an initialize hook copies the
// variable into it (copyDrawMode), so animating "DrawMode" has no effect.
// Concrete effects supply initialize, deinitialize and onDraw.
class Effect : public Node {
public:
    Effect();

protected:
    // "DrawMode" evaluated at time 0 into the draw-mode field: the selected
    // entry's value.
    void copyDrawMode();
};

} // namespace EFX
