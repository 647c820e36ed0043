#pragma once

#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Ref.h"
#include "effects/Effect.h"
#include "effects/geometric/FillBudget.h"
#include "math/Vector.h"
#include "render/Texture.h"

namespace EFX {

// Short-lived streaks through "Position", planned over the node's whole
// interval when the effect is initialised (see CreationPlanner.h): each ray is
// a textured line segment of its size that moves along its path and fades out.
// Drawn in one pass whatever the draw mode. At most kMaxCreationRays are
// planned, and a frame draws its rays within the fill budget (FillBudget.h),
// their lines counted with their width.
class CreationRaysEffect : public Effect {
public:
    struct Ray {
        Math::Vector2 start, end;
        // Of the segment's back end and front end.
        Math::Vector2 textureCoordinates[2];
        float size = 0.0f;
        float spawn = 0.0f;
        float duration = 0.0f;
    };

    CreationRaysEffect();

    // Draw mode and texture at time 0, then a new plan from the interval.
    void initialize() override;
    void deinitialize() override {}
    // Draws the rays alive at t within the fill budget, the frame's share
    // taken from the budget of the geometric effects.
    void onDraw(Rend::Renderer* renderer, float t) override;
    // However short and thin, a ray on the screen costs a frame its setup
    // beside its pixels, the same at any window size. On two cores, at the
    // ray cap thinned to the budget, rays the whole screen long 1 and 4 pixels
    // wide took 1.8 and 1.4 reference frames at 1024 x 768 for the same
    // pixels, 21,000 and 10,600 rays: about 42 cells a ray at cost, and the
    // pixels at about the rate (the caps bench's rate/shape/creationrays
    // rows); charged at this, each such spread is charged about 1.2 of it.
    static constexpr double kRaySetupCells = 48;
    // The rays a frame at t draws, by index, as lines of the width on a
    // viewport of width x height pixels: those alive then that fill any of
    // it, thinned to an even spread that keeps the newest once the area of
    // their lines on the screen, and kRaySetupCells each besides (in the
    // screens of the kind's rate, FrameCost.h), passes budget screens.
    // filled, when given, is set to the screens they fill.
    std::vector<size_t> raysToDraw(float t, float lineWidth, double width, double height,
                                   double budget = kMaxFilledScreens, double* filled = nullptr) const;

    static bool spawnsBefore(const Ray& a, const Ray& b) { return a.spawn < b.spawn; }

    const std::vector<Ray>& getRays() const { return m_rays; }
    const Core::Ref<Rend::Texture>& getTexture() const { return m_texture; }

private:
    Core::Ref<Rend::Texture> m_texture;
    std::vector<Ray> m_rays;
    Core::ContentCharge m_charge;
    // The plan's share of the creation effects' planned particles.
    Core::ContentCharge m_planned;
};

CORE_CREATOR(CreationRaysEffect);

} // namespace EFX
