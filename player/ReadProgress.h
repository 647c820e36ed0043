#pragma once

#include "core/VQCFormat.h"

// The loading bar: each report draws a whole frame, a white bar in a white frame
// on black in a 640 x 480 space stretched over the viewport, and presents it at
// once, since the frame loop has not started yet. Draws on the current context.
class ReadProgress : public Core::ProgressCallback {
public:
    void progress(float fraction) override;
};
