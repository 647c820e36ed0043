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
#include "effects/BlurEffect.h"
#include "effects/BoxBlurEffect.h"
#include "effects/RadialBlurEffect.h"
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
    factory.registerClass<BoxBlurEffect>("BoxBlurEffect", new BoxBlurEffectCreator);
    factory.registerClass<RadialBlurEffect>("RadialBlurEffect", new RadialBlurEffectCreator);
    factory.registerClass<SpiralBlurEffect>("SpiralBlurEffect", new SpiralBlurEffectCreator);
    factory.registerClass<BlurEffect>("BlurEffect", new BlurEffectCreator);
    factory.registerClass<GlowEffect>("GlowEffect", new GlowEffectCreator);
    // Post effects
    // Scene effect
    // Geometric effects
}

} // namespace EFX
