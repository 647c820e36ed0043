// The launcher's logic on its record, without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/LauncherSettings.h"
#include "tests/player/LauncherPrint.h"

namespace {

using Strings = std::vector<std::string>;

// A display listing sizes largest first, each at a few refresh rates in a row, in
// 32 and 16 bits, with one size repeated further down.
const std::vector<DisplayMode> kModes = {
    {1280, 1024, 32}, {1280, 1024, 32}, {1024, 768, 32}, {1024, 768, 32}, {1024, 768, 32}, {1024, 768, 16},
    {800, 600, 32},   {800, 600, 32},   {800, 600, 32},  {640, 480, 16},  {1024, 768, 32},
};

TEST(LauncherForm, ModesOfTheRecordsDepthWithRunsCollapsed) {
    struct Case {
        const char* name;
        int bitsPerPixel;
        Strings items;
        int selected; // the record's 1024 x 768
    };
    // With 32 bits, the two 1280 x 1024 entries become one item, the three 1024 x 768 one and the
    // three 800 x 600 one; the 16-bit entries drop out before runs are compared. The record's size
    // then stands at indices 1 and 3, and the last match is selected. A depth without modes leaves
    // the list empty and the selection at -1.
    const Case cases[] = {
        // 1024 x 768 stands twice: the repeat at the end is not next to its twin.
        {"32 bits", 32, {"1280 * 1024", "1024 * 768", "800 * 600", "1024 * 768"}, 3},
        {"16 bits", 16, {"1024 * 768", "640 * 480"}, 0},
        {"no such depth", 24, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherSettings settings;
        settings.bitsPerPixel = c.bitsPerPixel;
        const LauncherForm form(settings, kModes);
        EXPECT_EQ(form.resolutionItems, c.items);
        // Modes and item texts run in parallel, so one index serves both.
        EXPECT_EQ(form.modes.size(), c.items.size());
        EXPECT_EQ(form.selectedResolution, c.selected);
    }
}

TEST(LauncherForm, ModeTableStopsWhenFull) {
    std::vector<DisplayMode> many;
    // Each width differs, so no run collapses and the cap alone limits the table.
    for (int i = 0; i < LauncherForm::kMaxModes + 10; ++i)
        many.push_back({100 + i, 100, 32});
    const LauncherForm form(LauncherSettings(), many);
    ASSERT_EQ(form.modes.size(), size_t(LauncherForm::kMaxModes));
    // The first kMaxModes entries are kept and the later ones dropped, so the last item has the
    // width made at i = kMaxModes - 1.
    EXPECT_EQ(form.resolutionItems.back(), std::to_string(100 + LauncherForm::kMaxModes - 1) + " * 100");
}

TEST(LauncherForm, ChecksAndSamplesFromTheRecord) {
    struct Case {
        const char* name;
        LauncherSettings settings;
        bool fullscreen, alwaysOnTop, alwaysOnTopEnabled, verticalSync;
        int selectedSamples;
    };
    // The settings are given by position: width, height, bits per pixel, windowed, always on top,
    // samples, vertical sync. A sample count is turned into its index in sampleItems, so 8 selects
    // 3 and 32 selects 5, while 3 is not listed and gives -1.
    const Case cases[] = {
        {"defaults", {}, true, true, false, true, 0},
        {"windowed, on top", {1024, 768, 32, 1, 1, 8, 1}, false, true, true, true, 3},
        {"windowed, not on top, no sync", {1024, 768, 32, 1, 0, 32, 0}, false, false, true, false, 5},
        {"full screen keeps on top unchecked", {1024, 768, 32, 0, 1, 2, 0}, true, false, false, true, 1},
        {"a sample count not offered", {1024, 768, 32, 0, 1, 3, 1}, true, true, false, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LauncherForm form(c.settings, kModes);
        EXPECT_EQ(form.fullscreen, c.fullscreen);
        EXPECT_EQ(form.alwaysOnTop, c.alwaysOnTop);
        EXPECT_EQ(form.alwaysOnTopEnabled, c.alwaysOnTopEnabled);
        EXPECT_EQ(form.verticalSync, c.verticalSync);
        EXPECT_EQ(form.sampleItems, (Strings{"0x", "2x", "4x", "8x", "16x", "32x"}));
        EXPECT_EQ(form.selectedSamples, c.selectedSamples);
    }
}

// Checking full screen both disables and clears always-on-top. Unchecking it enables the box again
// but does not bring the earlier tick back, so the order of the clicks matters.
TEST(LauncherForm, FullscreenClicksSwitchAlwaysOnTop) {
    LauncherForm form(LauncherSettings(), kModes);
    ASSERT_TRUE(form.alwaysOnTop);
    form.setFullscreen(false);
    EXPECT_TRUE(form.alwaysOnTopEnabled);
    EXPECT_TRUE(form.alwaysOnTop) << "unchecking full screen leaves always-on-top as it was";
    form.setFullscreen(true);
    EXPECT_FALSE(form.alwaysOnTopEnabled);
    EXPECT_FALSE(form.alwaysOnTop);
    form.setFullscreen(false);
    EXPECT_TRUE(form.alwaysOnTopEnabled);
    EXPECT_FALSE(form.alwaysOnTop);
}

TEST(LauncherForm, RunWritesTheControlsAndAnEmptySelectionKeepsTheRecord) {
    // Untouched: the record's own values come back.
    LauncherSettings untouched;
    // The form is built from the same record it writes to, and kModes lists the default size and
    // depth, so this is a full round trip through the controls.
    LauncherForm(untouched, kModes).apply(untouched);
    EXPECT_EQ(untouched, LauncherSettings());

    LauncherSettings changed;
    LauncherForm form(changed, kModes);
    // Counts in the collapsed list of the form, not in kModes, where index 2 is still 1024 x 768.
    form.selectedResolution = 2; // 800 * 600
    form.setFullscreen(false);
    form.alwaysOnTop = false;
    form.verticalSync = false;
    form.selectedSamples = 4; // 16x
    form.apply(changed);
    // Windowed is the inverse of the full screen check, and the sample index 4 comes back as the
    // count 16.
    const LauncherSettings expected{800, 600, 32, 1, 0, 16, 0};
    EXPECT_EQ(changed, expected);

    // No size of the display matches the record and nothing was chosen; the sample
    // box holds typed text.
    LauncherSettings unlisted;
    // kModes has no 1920 x 1080, so the form starts with no resolution selected.
    unlisted.width = 1920;
    unlisted.height = 1080;
    unlisted.multisampling = 4;
    const LauncherSettings before = unlisted;
    LauncherForm none(unlisted, kModes);
    ASSERT_EQ(none.selectedResolution, -1);
    // The record's 4 samples would select index 2; clearing it makes both selections empty.
    none.selectedSamples = -1;
    none.apply(unlisted);
    // An index of -1 means "leave the record alone": width, height and sample count survive, and
    // the untouched checks write back what they were read from.
    EXPECT_EQ(unlisted, before);
}

TEST(LauncherForm, WindowSettingsForRunAndCancel) {
    LauncherSettings settings;
    settings.width = 800;
    settings.height = 600;
    settings.multisampling = 4;
    settings.verticalSync = 0;
    struct Case {
        int result;
        bool skipRun;
    };
    // The launcher's result decides skipRun and nothing else checked here. A launcher that could
    // not be shown counts as a run with the record as it stands; a cancel still fills in the other
    // window settings.
    for (const Case c :
         {Case{kLauncherRun, false}, Case{kLauncherCancel, true}, Case{kLauncherNotShown, false}}) {
        SCOPED_TRACE(c.result);
        const Rend::WindowSettings w = windowSettingsFromLauncher(settings, c.result);
        EXPECT_EQ(w.skipRun, c.skipRun);
        EXPECT_EQ(w.title, "Quillmere");
        EXPECT_EQ(w.width, 800);
        EXPECT_EQ(w.height, 600);
        EXPECT_EQ(w.colorBits, 32);
        EXPECT_EQ(w.samples, 4);
        EXPECT_TRUE(w.fullscreen);
        EXPECT_FALSE(w.vsync);
        EXPECT_TRUE(w.alwaysOnTop);
        EXPECT_FALSE(w.waitForEvents);
        EXPECT_FALSE(w.resizable);
        EXPECT_EQ(w.depthBits, 24);
        EXPECT_EQ(w.stencilBits, 8);
        EXPECT_EQ(w.accumBits, 0);
        EXPECT_EQ(w.refreshRate, -1);
    }
    // Flips the flags that the loop saw at their defaults, and shows that 0 samples is passed on
    // as 0 rather than raised to 1.
    settings.windowed = 1;
    settings.alwaysOnTop = 0;
    settings.multisampling = 0;
    const Rend::WindowSettings windowed = windowSettingsFromLauncher(settings, kLauncherRun);
    EXPECT_FALSE(windowed.fullscreen);
    EXPECT_FALSE(windowed.alwaysOnTop);
    EXPECT_EQ(windowed.samples, 0);
}

} // namespace
