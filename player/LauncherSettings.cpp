/*
 * Holds the launcher's logic apart from its widgets. The constructor turns a record and the
 * display's modes into list items and selections, setFullscreen applies the rule linking two check
 * boxes, and apply writes the choices back. The finished record then becomes the renderer's window
 * settings.
 */
#include "player/LauncherSettings.h"

#include <iterator>

LauncherForm::LauncherForm(const LauncherSettings& settings, const std::vector<DisplayMode>& displayModes) {
    for (const DisplayMode& mode : displayModes) {
        if (static_cast<int>(modes.size()) >= kMaxModes)
            break;
        if (mode.bitsPerPixel != settings.bitsPerPixel)
            continue;
        // Only the entry kept last is compared: the same size at several refresh
        // rates in a row collapses, repeats further apart stay.
        if (!modes.empty() && modes.back().width == mode.width && modes.back().height == mode.height)
            continue;
        // Both lists grow together, so a combo box index is also an index into the modes.
        modes.push_back({mode.width, mode.height});
        resolutionItems.push_back(std::to_string(mode.width) + " * " + std::to_string(mode.height));
    }
    // The search runs to the end, so the last match wins: with 1024 * 768, 800 * 600, 1024 * 768
    // and a record of 1024 by 768, item 2 is selected.
    for (int i = 0; i < static_cast<int>(modes.size()); ++i) {
        if (modes[i].width == settings.width && modes[i].height == settings.height)
            selectedResolution = i;
    }

    // A full-screen record keeps its tick here and only loses the enabling. The defaults therefore
    // show a ticked, greyed box, and Run writes 1 back unless "Fullscreen" is clicked.
    alwaysOnTop = settings.alwaysOnTop != 0;
    if (settings.windowed == 0) {
        fullscreen = true;
        alwaysOnTopEnabled = false;
    }
    verticalSync = settings.verticalSync != 0;

    for (int i = 0; i < static_cast<int>(std::size(kSampleCounts)); ++i) {
        sampleItems.push_back(std::to_string(kSampleCounts[i]) + "x");
        if (kSampleCounts[i] == settings.multisampling)
            selectedSamples = i;
    }
}

void LauncherForm::setFullscreen(bool checked) {
    fullscreen = checked;
    if (checked)
        alwaysOnTop = false;
    // Unchecking enables the box but does not bring back a tick cleared earlier.
    alwaysOnTopEnabled = !checked;
}

void LauncherForm::apply(LauncherSettings& settings) const {
    if (selectedResolution >= 0 && selectedResolution < static_cast<int>(modes.size())) {
        settings.width = modes[selectedResolution].width;
        settings.height = modes[selectedResolution].height;
    }
    settings.windowed = fullscreen ? 0 : 1;
    settings.alwaysOnTop = alwaysOnTop ? 1 : 0;
    settings.verticalSync = verticalSync ? 1 : 0;
    if (selectedSamples >= 0 && selectedSamples < static_cast<int>(std::size(kSampleCounts)))
        settings.multisampling = kSampleCounts[selectedSamples];
}

Rend::WindowSettings windowSettingsFromLauncher(const LauncherSettings& settings, int result) {
    Rend::WindowSettings window;
    window.title = "Quillmere";
    window.width = settings.width;
    window.height = settings.height;
    window.colorBits = settings.bitsPerPixel;
    window.samples = settings.multisampling;
    window.fullscreen = settings.windowed == 0;
    window.vsync = settings.verticalSync != 0;
    window.waitForEvents = false;
    window.alwaysOnTop = settings.alwaysOnTop != 0;
    // Only a cancel skips the run; kLauncherNotShown (-1) goes on with the record's values.
    window.skipRun = result == kLauncherCancel;
    window.resizable = false;
    return window;
}
