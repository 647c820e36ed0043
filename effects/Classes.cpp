#include "effects/Classes.h"

#include "core/Factory.h"
// Each group below gains the classes of its kind, one line per class.
// Timeline
#include "effects/Track.h"
#include "effects/TrackResource.h"
// Layers
// Texture copy
// Noise and dissolve overlays
// Blurs and glow
// Post effects
// Scene effect
// Geometric effects

namespace EFX {

void registerClasses() {
    Core::Factory& factory = Core::Factory::instance();
    // Timeline
    factory.registerClass<Track>("Track", new TrackCreator);
    factory.registerClass<Sequence>("Sequence", new SequenceCreator);
    factory.registerClass<TrackResource>("TrackResource", new TrackResourceCreator);
    // Layers
    // Texture copy
    // Noise and dissolve overlays
    // Blurs and glow
    // Post effects
    // Scene effect
    // Geometric effects
}

} // namespace EFX
