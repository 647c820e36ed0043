// The example production as the build made it: small, and everything in it
// reads back and resolves.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/Factory.h"
#include "core/VQCFormat.h"
#include "effects/Classes.h"
#include "effects/TrackResource.h"
#include "image/ImageManager.h"
#include "math/Classes.h"
#include "player/Music.h"
#include "render/Classes.h"
#include "render/FontLibrary.h"
#include "render/ShaderLibrary.h"
#include "render/TextureLibrary.h"
#include "scene/Classes.h"

namespace {

TEST(ExampleProduction, ReadsBackWithEveryNameResolved) {
    ASSERT_TRUE(std::filesystem::exists(QM_DEMO_PACKAGE));
    EXPECT_LT(std::filesystem::file_size(QM_DEMO_PACKAGE), 5u << 20);

    Core::registerClasses();
    Math::registerClasses();
    SG::registerClasses();
    EFX::registerClasses();
    Rend::registerClasses();
    Img::ImageManager::instance();
    Core::Ref<Core::VQCFormat> package(new Core::VQCFormat);
    package->load(QM_DEMO_PACKAGE);

    std::vector<std::string> names;
    package->forEachResource([&](const Core::Ref<Core::Resource>& r) { names.push_back(r->getName()); });
    EXPECT_EQ(names, (std::vector<std::string>{"music.ogg", "DejaVuSans.ttf", "logo.png", "track.efx"}));

    const auto& fonts = Rend::FontLibrary::instance().getFonts();
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_GT(fonts.front()->getTextWidth("Quillmere"), 0);
    EXPECT_TRUE(Img::ImageManager::instance().find("logo.png"));
    EXPECT_TRUE(Img::ImageManager::instance().find("logo"));
    const auto* trackResource = dynamic_cast<const EFX::TrackResource*>(package->find("track.efx").get());
    ASSERT_TRUE(trackResource && trackResource->getTrack());
    const EFX::Track& track = *trackResource->getTrack();
    EXPECT_EQ(track.getBPM(), 120);
    EXPECT_EQ(track.getInterval().getBegin(), 0.0f);
    EXPECT_EQ(track.getInterval().getEnd(), 32.0f);
    ASSERT_EQ(track.getChildren().size(), 2u);

    // Long enough for the whole track, 15 to 30 seconds.
    Music::setBPM(track.getBPM());
    ASSERT_TRUE(Music::load(package->find("music.ogg")));
    EXPECT_NEAR(Music::getLength(), 32.0f, 0.01f);
    EXPECT_GE(Music::beatsToSeconds(Music::getLength()), 15.0f);
    EXPECT_LE(Music::beatsToSeconds(Music::getLength()), 30.0f);
}

} // namespace
