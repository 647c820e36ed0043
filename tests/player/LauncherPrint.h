#pragma once

#include <ostream>

#include "player/LauncherSettings.h"

// Failure messages show the whole record.
inline void PrintTo(const LauncherSettings& s, std::ostream* out) {
    *out << "{" << s.width << " x " << s.height << " x " << s.bitsPerPixel << ", windowed " << s.windowed
         << ", sync " << s.verticalSync << ", samples " << s.multisampling << ", on top " << s.alwaysOnTop
         << "}";
}
