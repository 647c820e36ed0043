// The timeline's class registration: every class under its short name, each
// made by its own creator and written under that name.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "core/Factory.h"
#include "effects/BlurEffect.h"
#include "effects/BoxBlurEffect.h"
#include "effects/CopTextureEffect.h"
#include "effects/DepthEffects.h"
#include "effects/DissolveEffect.h"
#include "effects/DitherEffect.h"
#include "effects/FilterEffects.h"
#include "effects/ImageEffect.h"
#include "effects/NoiseEffect.h"
#include "effects/PostEffects.h"
#include "effects/RadialBlurEffect.h"
#include "effects/RenderTargetEffect.h"
#include "effects/SceneEffect.h"
#include "effects/TextEffect.h"
#include "effects/Track.h"
#include "effects/TrackResource.h"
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
#include "tests/effects/TimelineSupport.h"

namespace {

// One expected registration: the test creates an object from the name and compares the object's
// type with this one. A std::type_index can be copied and compared, so rows can hold it by value,
// which a std::type_info does not allow.
struct Registration {
    const char* name;
    std::type_index type;
};

// In the order EFX::registerClasses registers them.
const Registration kRegistrations[] = {
    {"Track", typeid(EFX::Track)},
    {"Sequence", typeid(EFX::Sequence)},
    {"ImageEffect", typeid(EFX::ImageEffect)},
    {"TextEffect", typeid(EFX::TextEffect)},
    {"RenderTargetEffect", typeid(EFX::RenderTargetEffect)},
    {"BoxBlurEffect", typeid(EFX::BoxBlurEffect)},
    {"CopyTextureEffect", typeid(EFX::CopyTextureEffect)},
    {"RadialBlurEffect", typeid(EFX::RadialBlurEffect)},
    {"SpiralBlurEffect", typeid(EFX::SpiralBlurEffect)},
    {"DiffusionEffect", typeid(EFX::DiffusionEffect)},
    {"CreationRaysEffect", typeid(EFX::CreationRaysEffect)},
    {"CreationQuadsEffect", typeid(EFX::CreationQuadsEffect)},
    {"BlocksEffect", typeid(EFX::BlocksEffect)},
    {"DistortEffect", typeid(EFX::DistortEffect)},
    {"BitmapExplosionEffect", typeid(EFX::BitmapExplosionEffect)},
    {"KnifeExplosionEffect", typeid(EFX::KnifeExplosionEffect)},
    {"SplineBrushEffect", typeid(EFX::SplineBrushEffect)},
    {"DeformerEffect", typeid(EFX::DeformerEffect)},
    {"TunnelEffect", typeid(EFX::TunnelEffect)},
    {"SceneEffect", typeid(EFX::SceneEffect)},
    {"TrackResource", typeid(EFX::TrackResource)},
    {"TentacleEffect", typeid(EFX::TentacleEffect)},
    {"BlurEffect", typeid(EFX::BlurEffect)},
    {"GlowEffect", typeid(EFX::GlowEffect)},
    {"DisplacementEffect", typeid(EFX::DisplacementEffect)},
    {"TonemappingEffect", typeid(EFX::TonemappingEffect)},
    {"PixelateEffect", typeid(EFX::PixelateEffect)},
    {"PosterizeEffect", typeid(EFX::PosterizeEffect)},
    {"FilterEffect", typeid(EFX::FilterEffect)},
    {"BlendEffect", typeid(EFX::BlendEffect)},
    {"NoiseEffect", typeid(EFX::NoiseEffect)},
    {"DitherEffect", typeid(EFX::DitherEffect)},
    {"DissolveEffect", typeid(EFX::DissolveEffect)},
    {"DepthOfFieldEffect", typeid(EFX::DepthOfFieldEffect)},
    {"SSAOEffect", typeid(EFX::SSAOEffect)},
    {"SSAO2Effect", typeid(EFX::SSAO2Effect)},
};

// Checks each row in both directions, name to object and type to name, then the name at the head
// of the written form.
TEST(TimelineClasses, EveryClassIsMadeAndWrittenUnderItsShortName) {
    // Creation by name depends on the registrations, so they are made before the first lookup.
    TimelineSupport::registerAll();
    Core::Factory& factory = Core::Factory::instance();
    for (const Registration& r : kRegistrations) {
        SCOPED_TRACE(r.name);
        const Core::Ref<Core::Streamable> object = factory.create(r.name);
        // A fatal check, because the lines below dereference the object.
        ASSERT_TRUE(object);
        // Compares the object's exact type, so a creator that made a base or derived class of the
        // expected one would fail here.
        EXPECT_EQ(std::type_index(Core::dynamicType(*object)), r.type);
        EXPECT_EQ(factory.findClassName(Core::dynamicType(*object)), r.name);
        // Objects that are not nodes skip only the writing check; their creation and name have
        // been tested by now.
        if (!dynamic_cast<EFX::Node*>(object.get()))
            continue; // an empty track resource has nothing to write
        std::ostringstream out;
        factory.writeObject(out, object);
        // The written data must begin with the name and its terminating zero. Including the zero
        // rules out longer names with the same start: for "Track" six bytes are compared, and
        // "TrackR" would not match. The zero is added as a character because a string literal's
        // own terminator would not become part of the std::string.
        EXPECT_EQ(out.str().substr(0, std::string(r.name).size() + 1), std::string(r.name) + '\0');
    }
    // Base classes cannot be created by name, and neither can a registered class under its
    // namespace-qualified name. Such a lookup has to give an empty reference.
    for (const char* unregistered : {"Effect", "Node", "EFX::Track"})
        EXPECT_FALSE(factory.create(unregistered)) << unregistered;
}

} // namespace
