#include "effects/Classes.h"

#include "core/Factory.h"
// Each group below gains the classes of its kind, one line per class.
// Timeline
// Layers
// Texture copy
// Noise and dissolve overlays
// Blurs and glow
// Post effects
// Scene effect
// Geometric effects

namespace EFX {

void registerClasses() {
    [[maybe_unused]] Core::Factory& factory = Core::Factory::instance();
    // Timeline
    // Layers
    // Texture copy
    // Noise and dissolve overlays
    // Blurs and glow
    // Post effects
    // Scene effect
    // Geometric effects
}

} // namespace EFX
