#pragma once

#include <vector>

#include "player/LauncherSettings.h"

// The primary display's modes in the platform's order, with the colour depth as
// the renderer counts it (a 24-bit mode in 4 bytes per pixel counts as 32); empty
// when the display cannot be asked.
std::vector<DisplayMode> listDisplayModes();

// Runs the modal launcher dialog "Quillmere" on the record, changed in place by
// Run. Returns kLauncherRun, kLauncherCancel (Cancel, Escape, the close box), or
// kLauncherNotShown when no dialog can be shown (no display), the record left as
// it was. The process locale is left alone, and the dialog is gone from the
// display when this returns.
int showLauncherDialog(LauncherSettings& settings);
