// The example production's content many times over (twelve: the test was
// first written for eight): copies of every scene (with its systems) and of
// every effect, in one track. Far more than one production holds, yet still
// ordinary content: no budget may change a pixel of it, so its frames are the
// same with every budget and content total lifted. Played a beat a frame in a
// small window, every frame compared, with the generator seeded as the
// reference frames are.
//
// Twelve is the largest factor measured whose frames drawn with the budgets
// lifted cost under the reference frame (one diffusion effect at its cap) at
// 320 x 240, 1024 x 768 and 1920 x 1080: the player's bench
// (BM_Multiplied, two idle cores, five rounds beside the reference) put the
// slowest lifted frame of twelve copies at 0.57, 0.71 and 0.94 of the
// reference's, of thirteen at 0.68, 0.70 and 1.22 (beats 40 to 42, where the
// most scenes and effects overlap).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "effects/SceneEffect.h"
#include "platform/AudioDevice.h"
#include "scene/SceneLibrary.h"
#include "tests/player/Eightfold.h"
#include "tests/player/SteppedPlayer.h"
#include "tests/support/Audio.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr int kCopies = 12;
constexpr double kStepSeconds = 0.5; // a beat at 120 BPM
constexpr int kLastBeat = 58;

using Picture = TestSupport::SteppedPlayer::Picture;

// The scene effects below node, and how many of them found their scene.
void countSceneEffects(const Core::Node& node, size_t& effects, size_t& found) {
    if (const auto* effect = dynamic_cast<const EFX::SceneEffect*>(&node)) {
        ++effects;
        found += bool(effect->getScene());
    }
    for (const Core::Ref<Core::Node>& child : node.getChildren())
        countSceneEffects(*child, effects, found);
}

class EightfoldPlayer : public TestSupport::SteppedPlayer {
public:
    explicit EightfoldPlayer(TestSupport::FakeClock& clock)
        : SteppedPlayer(clock, kWidth, kHeight, kStepSeconds, kLastBeat) {}

    std::vector<std::pair<int, Picture>> frames;
    size_t scenes = 0, layers = 0, sceneEffects = 0, shown = 0;

protected:
    void prepareTrack() override {
        ASSERT_TRUE(getTrack());
        TestSupport::multiplyProduction(*getTrack(), kCopies);
        scenes = SG::SceneLibrary::instance().getScenes().size();
        layers = getTrack()->getChildren().size();
    }
    void onFrame(int step) override {
        if (step == 0)
            countSceneEffects(*getTrack(), sceneEffects, shown);
        frames.emplace_back(step, backBuffer());
    }
};

struct Played {
    std::vector<std::pair<int, Picture>> frames;
    size_t scenes = 0, layers = 0, sceneEffects = 0, shown = 0;
};

Played play(bool lifted) {
    Core::setBudgetsLifted(lifted);
    TestSupport::FakeClock clock;
    Platform::forceNoSoundDevice(clock.clock());
    EightfoldPlayer player(clock);
    player.run();
    Core::setBudgetsLifted(false);
    return {player.frames, player.scenes, player.layers, player.sceneEffects, player.shown};
}

TEST(EightfoldProduction, FramesAreTheSameWithEveryBudgetLifted) {
    std::filesystem::copy_file(QM_DEMO_PACKAGE, "demo.vqz");
    const Played budgeted = play(false);
    const Played lifted = play(true);
    ASSERT_GT(budgeted.scenes, 0u);
    EXPECT_EQ(budgeted.scenes % kCopies, 0u);
    EXPECT_EQ(budgeted.layers % kCopies, 0u);
    // Every copy shows scenes of its own.
    ASSERT_GT(budgeted.sceneEffects, 0u);
    EXPECT_EQ(budgeted.sceneEffects % kCopies, 0u);
    EXPECT_EQ(budgeted.shown, budgeted.sceneEffects);
    ASSERT_EQ(budgeted.frames.size(), size_t(kLastBeat + 1));
    ASSERT_EQ(lifted.frames.size(), budgeted.frames.size());
    for (size_t k = 0; k < budgeted.frames.size(); ++k) {
        SCOPED_TRACE("beat " + std::to_string(budgeted.frames[k].first));
        const Picture& a = budgeted.frames[k].second;
        const Picture& b = lifted.frames[k].second;
        // Where they differ, in pixels from the window's top left corner.
        size_t differing = 0;
        int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
        for (size_t i = 0; i < a.size(); i += 3)
            if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) {
                ++differing;
                const int x = int(i / 3) % kWidth, y = int(i / 3) / kWidth;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        EXPECT_EQ(differing, 0u) << "within x " << x0 << ".." << x1 << ", y " << y0 << ".." << y1;
        std::set<uint32_t> colours;
        for (size_t i = 0; i < a.size(); i += 3)
            colours.insert(uint32_t(a[i]) << 16 | uint32_t(a[i + 1]) << 8 | a[i + 2]);
        EXPECT_GT(colours.size(), 4u) << "content, not an empty screen";
    }
}

} // namespace
