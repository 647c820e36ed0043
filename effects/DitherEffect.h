#pragma once

#include "core/Factory.h"
#include "effects/FullScreenPass.h"

namespace EFX {

// "Texture" redrawn through one of five programs chosen by "Dither" at time 0,
// with up to two repeating pattern textures, over a rectangle of "Rect. Width" x
// "Rect. Height" centred on "Position". Saves no enables: it ends with lighting
// off and depth test, depth writes and face culling on. An empty viewport draws
// nothing, since the programs' "Size" follows the viewport.
class DitherEffect : public PostEffect {
public:
    DitherEffect();
    // Drops the program and the three textures; the method stays.
    void deinitialize() override;
    void onDraw(Rend::Renderer* renderer, float t) override;

    // The method chosen by the last initialize, 0 ("Average") to 4 ("Pencil").
    int32_t getMethod() const { return m_method; }

protected:
    std::optional<std::string> programToFind() override;

private:
    int32_t m_method = 0;
};

CORE_CREATOR(DitherEffect);

} // namespace EFX
