#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/WindowSettings.h"

// The viewer's display choice, filled with the player's defaults and changed in
// place by the launcher dialog.
struct LauncherSettings {
    int32_t width = 1024;
    int32_t height = 768;
    int32_t bitsPerPixel = 32; // only modes of this depth are offered; the dialog never changes it
    int32_t windowed = 0;      // 0 full screen, 1 in a window
    int32_t verticalSync = 1;
    int32_t multisampling = 0; // samples per pixel: 0, 2, 4, 8, 16 or 32
    int32_t alwaysOnTop = 1;

    bool operator==(const LauncherSettings&) const = default;
};

// One display mode as the platform lists it.
struct DisplayMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};

// What the dialog shows and what its controls hold, without any window system:
// the dialog builds its controls from this record and hands every change back,
// and tests drive the same logic directly. Indices of -1 mean no selected item.
struct LauncherForm {
    static constexpr int kMaxModes = 4096;
    static constexpr int kSampleCounts[] = {0, 2, 4, 8, 16, 32};

    struct Size {
        int width;
        int height;
    };

    std::vector<Size> modes; // the mode table, one entry per resolution item
    std::vector<std::string> resolutionItems;
    int selectedResolution = -1;
    bool fullscreen = false;
    bool alwaysOnTop = false;
    bool alwaysOnTopEnabled = true;
    bool verticalSync = false;
    std::vector<std::string> sampleItems;
    int selectedSamples = -1;

    // The dialog's initialisation: the modes of the record's depth in the
    // platform's order (a mode of the same size as the one kept just before it
    // collapses into it), the record's size and sample count selected, and the
    // check boxes from the record.
    LauncherForm(const LauncherSettings& settings, const std::vector<DisplayMode>& displayModes);

    // "Fullscreen" clicked, now in the given state: checked disables and unchecks
    // "Always on top", unchecked enables it.
    void setFullscreen(bool checked);

    // Run: the controls into the record. A list without a selected item keeps the
    // record's value.
    void apply(LauncherSettings& settings) const;
};

// Results of the launcher: Run, Cancel (also Escape and the close box), and no
// dialog at all (no display), which runs with the record's values.
enum LauncherResult : int { kLauncherCancel = 0, kLauncherRun = 1, kLauncherNotShown = -1 };

// The renderer's settings for the record and the launcher's result.
Rend::WindowSettings windowSettingsFromLauncher(const LauncherSettings& settings, int result);
