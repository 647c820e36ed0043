#pragma once

#include "core/Factory.h"
#include "core/Ref.h"
#include "effects/Effect.h"
#include "render/Texture.h"

namespace EFX {

// Grabs what has been drawn so far into the internal texture named by
// "Destination", for later layers to show or process: a rectangle of the
// texture's own pixel size, whatever the viewport, centred on the window pixel
// of the layer-screen point "Position" (640 x 480 over the current viewport).
// Read from the current read buffer: the back buffer, or the selected render
// target. Draws nothing and has no draw mode; a destination of another kind,
// or none, is left alone.
class CopyTextureEffect : public Effect {
public:
    CopyTextureEffect();

    // Looks up "Destination" (at time 0) in the texture library.
    void initialize() override;
    void deinitialize() override;
    void onDraw(Rend::Renderer* renderer, float t) override;

    const Core::Ref<Rend::Texture>& getDestination() const { return m_destination; }

private:
    Core::Ref<Rend::Texture> m_destination;
};

CORE_CREATOR(CopyTextureEffect);

} // namespace EFX
