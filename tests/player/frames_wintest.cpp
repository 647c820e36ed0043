// Reference frames of the example production: the player in a 640 x 480 window
// on the music's fake clock, stepped from the first beat a quarter beat per
// frame with the generator seeded and the frame time fixed, the back buffer read
// before each swap at the chosen beats and compared with the pictures in
// tests/player/frames/.
//
// After a change to the production's content, regenerate the pictures with
//   scripts/regen-frames
// (the test run with QM_REGEN_FRAMES=1, which writes them instead of comparing),
// look at them, and commit them.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/AudioDevice.h"
#include "player/Music.h"
#include "tests/player/SteppedPlayer.h"
#include "tests/support/Audio.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kStepsPerBeat = 4;
// At 120 BPM: seconds per step.
constexpr double kStepSeconds = 0.5 / kStepsPerBeat;
// Spread over the production's sequences.
const std::vector<int> kBeats = {2, 10, 18, 26, 34, 38, 42, 46, 50, 54, 58};
// Per colour channel; rasterisers may round edges differently.
constexpr int kTolerance = 8;
// Pixels past the tolerance allowed per frame (antialiased glyph edges).
constexpr size_t kOutliers = kWidth * kHeight / 1000;

using Picture = std::vector<uint8_t>; // RGB, rows from the top

std::string referenceFile(int beat) {
    return std::string(QM_SOURCE_DIR) + "/tests/player/frames/beat" + std::to_string(beat) + ".png";
}

void writePNG(const std::string& file, const Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, picture.data(), 0, nullptr)) << file;
}

Picture readPNG(const std::string& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return {};
    image.format = PNG_FORMAT_RGB;
    Picture picture(PNG_IMAGE_SIZE(image));
    if (image.width != kWidth || image.height != kHeight ||
        !png_image_finish_read(&image, nullptr, picture.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    return picture;
}

// The player capturing the frames at the chosen beats.
class FramePlayer : public TestSupport::SteppedPlayer {
public:
    FramePlayer(TestSupport::FakeClock& clock)
        : SteppedPlayer(clock, kWidth, kHeight, kStepSeconds, kBeats.back() * kStepsPerBeat) {}

    std::vector<std::pair<int, Picture>> frames;

protected:
    void onFrame(int step) override {
        const int beat = step / kStepsPerBeat;
        if (step % kStepsPerBeat == 0 && std::find(kBeats.begin(), kBeats.end(), beat) != kBeats.end())
            frames.emplace_back(beat, backBuffer());
    }
};

TEST(ExampleProductionFrames, MatchTheReferencePictures) {
    std::filesystem::copy_file(QM_DEMO_PACKAGE, "demo.vqz");
    TestSupport::FakeClock clock;
    Platform::forceNoSoundDevice(clock.clock());
    FramePlayer player(clock);
    player.run();
    ASSERT_EQ(player.frames.size(), kBeats.size());

    const bool regenerate = std::getenv("QM_REGEN_FRAMES") != nullptr;
    for (const auto& [beat, picture] : player.frames) {
        SCOPED_TRACE("beat " + std::to_string(beat));
        // Content, not an empty screen: many colours, few pixels black.
        std::set<uint32_t> colours;
        size_t black = 0;
        for (size_t i = 0; i < picture.size(); i += 3) {
            colours.insert(uint32_t(picture[i]) << 16 | uint32_t(picture[i + 1]) << 8 | picture[i + 2]);
            black += picture[i] < 8 && picture[i + 1] < 8 && picture[i + 2] < 8;
        }
        EXPECT_GT(colours.size(), 16u);
        EXPECT_LT(black, picture.size() / 3 / 2);

        const std::string file = referenceFile(beat);
        if (regenerate) {
            writePNG(file, picture);
            continue;
        }
        const Picture reference = readPNG(file);
        ASSERT_EQ(reference.size(), picture.size())
            << "no reference " << file << ": run scripts/regen-frames";
        size_t outliers = 0;
        int worst = 0;
        for (size_t i = 0; i < picture.size(); i += 3) {
            int difference = 0;
            for (size_t c = 0; c < 3; ++c)
                difference = std::max(difference, std::abs(int(picture[i + c]) - int(reference[i + c])));
            worst = std::max(worst, difference);
            outliers += difference > kTolerance;
        }
        EXPECT_LE(outliers, kOutliers) << "largest difference " << worst << "; " << file;
        if (outliers > kOutliers)
            writePNG(std::filesystem::absolute("beat" + std::to_string(beat) + ".png").string(), picture);
    }
}

} // namespace
