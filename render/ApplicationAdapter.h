#pragma once

#include "platform/RendererSDL.h"

namespace Rend {

// The application base class: every hook does nothing except update, which each
// application supplies.
class ApplicationAdapter : public RendererSDL {
public:
    void onInit() override {}
    void onExit() override {}
    void render() override {}
    void onMouseMove(int, int) override {}
    void onMouseDown(int, int, int) override {}
    void onMouseUp(int, int, int) override {}
    void onKeyDown(int) override {}
    void onKeyUp(int) override {}
    void onActivate() override {}
    void onDeactivate() override {}
    void onResize(int, int) override {}
};

} // namespace Rend
