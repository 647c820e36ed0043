#pragma once

#include <cstdint>
#include <vector>

#include "core/Factory.h"
#include "core/Ref.h"
#include "effects/Effect.h"
#include "effects/geometric/FillBudget.h"
#include "math/Vector.h"
#include "render/Texture.h"

namespace EFX {

// Paints a trail with the "Brush" texture along the path of "Position" (a
// two-component vector variable, usually an envelope) into the frame
// buffer's alpha, stamping "Segments" times per beat from the interval's
// begin up to the current time, then lays the texture named by "Texture"
// over the screen where the trail is not: the picture beneath shows through
// the trail. The whole trail is redrawn each frame. Draws in the 640 x 480
// screen (y down) and needs a frame buffer with destination alpha.
class SplineBrushEffect : public Effect {
public:
    // Most stamps a frame draws, each an evaluation of "Position".
    static constexpr int32_t kMaxStamps = 65536;
    SplineBrushEffect();

    // The draw mode (unused by drawing) and both textures, at time 0.
    void initialize() override;
    // Keeps the textures until the next initialize.
    void deinitialize() override;
    // Draws the trail at t within the fill budget, the frame's share (the
    // stamps and the two screens the effect fills besides) taken from the
    // budget of the geometric effects; nothing at all when that has not two
    // screens left.
    void onDraw(Rend::Renderer* renderer, float t) override;

    // How many stamps a frame at t draws: k = 0 .. floor((t - begin) x
    // segments), none before begin, only the first for segments of 0 or below
    // (or not a number), at most kMaxStamps.
    static int32_t stampCount(float begin, float t, float segments);
    // When stamp k falls: begin + k / segments.
    static float stampTime(float begin, int32_t k, float segments);
    // The area of the stamp at p of half side size that lies on the screen; 0
    // for a stamp that is not a number.
    static double filledArea(const Math::Vector2& p, float size);
    // The stamps of a trail (in order) that a frame draws: all of them while
    // they fill at most budget screens together (kMaxFilledScreens, FillBudget.h);
    // past that an even spread of them, taken from the newest (always drawn)
    // back, whose filled area stays within the budget and one stamp, in the
    // trail's order. The thinned trail is lighter where stamps overlap short of
    // opaque. filled, when given, is set to the screens they fill.
    static std::vector<Math::Vector2> stampsToDraw(std::vector<Math::Vector2> trail, float size,
                                                   double budget = kMaxFilledScreens, double* filled = nullptr);

    const Core::Ref<Rend::Texture>& getTexture() const { return m_texture; }
    const Core::Ref<Rend::Texture>& getBrush() const { return m_brush; }

private:
    Core::Ref<Rend::Texture> m_brush;
    Core::Ref<Rend::Texture> m_texture;
};

CORE_CREATOR(SplineBrushEffect);

} // namespace EFX
