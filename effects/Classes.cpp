/*
 * Hands the shared class factory one creator for each timeline class, so that objects can be made
 * through the factory. The work is a single straight run of 36 registrations, and nothing is kept
 * here afterwards. Each call ties together a class, its name as text and a newly allocated
 * creator. The sequence of the calls is data in its own right: it fixes each class's place in the
 * table, so the calls can't be sorted or regrouped the way the includes are.
 */
#include "effects/Classes.h"

#include "core/Factory.h"
// The headers by kind; the registrations below keep the class table's order.
// Timeline
#include "effects/Track.h"
#include "effects/TrackResource.h"
// Layers
#include "effects/ImageEffect.h"
#include "effects/RenderTargetEffect.h"
#include "effects/TextEffect.h"
// Texture copy
#include "effects/CopTextureEffect.h"
// Noise and dissolve overlays
#include "effects/DissolveEffect.h"
#include "effects/NoiseEffect.h"
// Blurs and glow
#include "effects/BlurEffect.h"
#include "effects/BoxBlurEffect.h"
#include "effects/RadialBlurEffect.h"
// Post effects
#include "effects/DepthEffects.h"
#include "effects/DitherEffect.h"
#include "effects/FilterEffects.h"
#include "effects/PostEffects.h"
// Scene effect
#include "effects/SceneEffect.h"
// Geometric effects
#include "effects/geometric/BitmapExplosionEffect.h"
#include "effects/geometric/BlocksEffect.h"
#include "effects/geometric/CreationQuadsEffect.h"
#include "effects/geometric/CreationRaysEffect.h"
#include "effects/geometric/DeformerEffect.h"
#include "effects/geometric/DiffusionEffect.h"
#include "effects/geometric/DistortEffect.h"
#include "effects/geometric/KnifeExplosionEffect.h"
#include "effects/geometric/SplineBrushEffect.h"
#include "effects/geometric/TentacleEffect.h"
#include "effects/geometric/TunnelEffect.h"

namespace EFX {

// Has to run before the factory is asked for one of these classes, since these calls are what give
// it their creators. A second run would allocate a fresh set of creators and pass every name
// again.
void registerClasses() {
    Core::Factory& factory = Core::Factory::instance();
    // In the order of the timeline's class table: a class's place never
    // changes, so new classes go at the end.
    factory.registerClass<Track>("Track", new TrackCreator);
    // The compiler does not compare the text with the class, so a misspelt name would still build.
    // Every entry repeats its class name exactly.
    factory.registerClass<Sequence>("Sequence", new SequenceCreator);
    factory.registerClass<ImageEffect>("ImageEffect", new ImageEffectCreator);
    factory.registerClass<TextEffect>("TextEffect", new TextEffectCreator);
    factory.registerClass<RenderTargetEffect>("RenderTargetEffect", new RenderTargetEffectCreator);
    // Sixth call, so place 5 counting from 0, while BlurEffect, its neighbour among the includes,
    // comes 23rd at place 22. Swapping or inserting lines to bring the blurs together would
    // renumber everything between them.
    factory.registerClass<BoxBlurEffect>("BoxBlurEffect", new BoxBlurEffectCreator);
    factory.registerClass<CopyTextureEffect>("CopyTextureEffect", new CopyTextureEffectCreator);
    factory.registerClass<RadialBlurEffect>("RadialBlurEffect", new RadialBlurEffectCreator);
    factory.registerClass<SpiralBlurEffect>("SpiralBlurEffect", new SpiralBlurEffectCreator);
    factory.registerClass<DiffusionEffect>("DiffusionEffect", new DiffusionEffectCreator);
    factory.registerClass<CreationRaysEffect>("CreationRaysEffect", new CreationRaysEffectCreator);
    factory.registerClass<CreationQuadsEffect>("CreationQuadsEffect", new CreationQuadsEffectCreator);
    factory.registerClass<BlocksEffect>("BlocksEffect", new BlocksEffectCreator);
    factory.registerClass<DistortEffect>("DistortEffect", new DistortEffectCreator);
    factory.registerClass<BitmapExplosionEffect>("BitmapExplosionEffect", new BitmapExplosionEffectCreator);
    factory.registerClass<KnifeExplosionEffect>("KnifeExplosionEffect", new KnifeExplosionEffectCreator);
    factory.registerClass<SplineBrushEffect>("SplineBrushEffect", new SplineBrushEffectCreator);
    factory.registerClass<DeformerEffect>("DeformerEffect", new DeformerEffectCreator);
    factory.registerClass<TunnelEffect>("TunnelEffect", new TunnelEffectCreator);
    factory.registerClass<SceneEffect>("SceneEffect", new SceneEffectCreator);
    factory.registerClass<TrackResource>("TrackResource", new TrackResourceCreator);
    // Stands apart from the other geometric effects, which run from DiffusionEffect to
    // TunnelEffect. Moving it up to join them would push SceneEffect and TrackResource one place
    // down.
    factory.registerClass<TentacleEffect>("TentacleEffect", new TentacleEffectCreator);
    factory.registerClass<BlurEffect>("BlurEffect", new BlurEffectCreator);
    factory.registerClass<GlowEffect>("GlowEffect", new GlowEffectCreator);
    factory.registerClass<DisplacementEffect>("DisplacementEffect", new DisplacementEffectCreator);
    factory.registerClass<TonemappingEffect>("TonemappingEffect", new TonemappingEffectCreator);
    factory.registerClass<PixelateEffect>("PixelateEffect", new PixelateEffectCreator);
    factory.registerClass<PosterizeEffect>("PosterizeEffect", new PosterizeEffectCreator);
    factory.registerClass<FilterEffect>("FilterEffect", new FilterEffectCreator);
    factory.registerClass<BlendEffect>("BlendEffect", new BlendEffectCreator);
    factory.registerClass<NoiseEffect>("NoiseEffect", new NoiseEffectCreator);
    factory.registerClass<DitherEffect>("DitherEffect", new DitherEffectCreator);
    factory.registerClass<DissolveEffect>("DissolveEffect", new DissolveEffectCreator);
    // This class and the two after it share one header. Their common base OcclusionEffect has no
    // entry, as its constructor is protected and only the derived classes can be created.
    factory.registerClass<DepthOfFieldEffect>("DepthOfFieldEffect", new DepthOfFieldEffectCreator);
    factory.registerClass<SSAOEffect>("SSAOEffect", new SSAOEffectCreator);
    // The 36th entry, at place 35; the next class added below it takes place 36.
    factory.registerClass<SSAO2Effect>("SSAO2Effect", new SSAO2EffectCreator);
}

} // namespace EFX
