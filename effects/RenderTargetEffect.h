#pragma once

#include <string>

#include "core/Factory.h"
#include "effects/Effect.h"

namespace EFX {

// Sends all later drawing, in this frame and the following ones, into the
// render target named by "RenderTarget" ("screen", or a name no target has:
// the back buffer) until the next selection, then clears the buffers that
// "ClearMask" selects in what is now current, with "Color", "Depth" and
// "Stencil" (which stay the renderer's clear values). "Accum" only updates the
// renderer's stored accumulation colour. Draws no geometry and has no draw
// mode; nothing happens without a renderer.
class RenderTargetEffect : public Effect {
public:
    RenderTargetEffect();

    // Takes the target name from "RenderTarget" at time 0.
    void initialize() override;
    void deinitialize() override {}
    void onDraw(Rend::Renderer* renderer, float t) override;

    const std::string& getTargetName() const { return m_targetName; }

private:
    std::string m_targetName = "screen";
};

CORE_CREATOR(RenderTargetEffect);

} // namespace EFX
