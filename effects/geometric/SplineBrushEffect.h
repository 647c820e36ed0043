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
    // stamps, the two screens the effect fills besides and the trail's points
    // of the path) taken from the budget of the geometric effects; nothing at
    // all when that has not those besides left.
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
    // However small, a stamp on the screen costs a frame its setup beside its
    // pixels, the same at any window size. On two cores, at the stamp cap,
    // stamps 3 to 5 pixels across took 3.2 to 4.7 cells each piled at one
    // spot and 2.3 to 3.4 along a path (the caps bench's
    // rate/shape/splinebrush rows, four runs), where their pixels are charged
    // a fifth to a half of a cell: charged this, 1.2 to 1.9 and 1.8 to 2.3 of
    // their cost.
    static constexpr double kStampSetupCells = 5;
    // Each stamp of the trail, drawn or not, is a point of "Position" found
    // at every frame. Stamps of no size, which are not sent, at the cap (at
    // one spot or along an envelope of 400 keys) took 0.029 to 0.037 of the
    // reference with the two screens besides at 1024 x 768 and 0.051 to 0.061
    // at 1920 x 1080, charged 0.89 to 1.14 and 1.4 to 1.7 of that for the
    // screens alone: a quarter of a cell a point besides puts them at 1.4 to
    // 1.9.
    static constexpr double kStampPathCells = 0.25;
    // The stamps of a trail (in order) that a frame draws on a viewport of
    // width x height pixels: those that fill any of the screen (the others
    // fill no pixel and are not sent), all of them while their area on the
    // screen, each pixel at squarePixelCost of a stamp's side, and
    // kStampSetupCells each besides (in the screens of the kind's rate,
    // FrameCost.h) come to at most budget screens together
    // (kMaxFilledScreens, FillBudget.h); past that an even spread of them,
    // taken from the newest (always drawn) back, within the budget and one
    // stamp, in the trail's order. The thinned trail is lighter where stamps
    // overlap short of opaque. filled, when given, is set to the screens they
    // come to.
    static std::vector<Math::Vector2> stampsToDraw(std::vector<Math::Vector2> trail, float size, double width,
                                                   double height, double budget = kMaxFilledScreens,
                                                   double* filled = nullptr);

    const Core::Ref<Rend::Texture>& getTexture() const { return m_texture; }
    const Core::Ref<Rend::Texture>& getBrush() const { return m_brush; }

private:
    Core::Ref<Rend::Texture> m_brush;
    Core::Ref<Rend::Texture> m_texture;
};

CORE_CREATOR(SplineBrushEffect);

} // namespace EFX
