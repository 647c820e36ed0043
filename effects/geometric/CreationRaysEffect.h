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
    // However short and thin, a ray on the screen costs a frame its setup,
    // which outweighs its few pixels and is the same at any window size: at
    // the ray cap thinned to the budget, rays 1 pixel wide and a fifth of the
    // screen long took 14 cells each at 1024 x 768 and 23 at 1920 x 1080,
    // their pixels included (the caps bench's rate/shapes-creationrays rows,
    // a loaded machine).
    static constexpr double kLeastRayCells = 24;
    // The rays a frame at t draws, by index, as lines of the width on a
    // viewport of width x height pixels: those alive then that fill any of
    // it, thinned to an even
    // spread that keeps the newest once the area of their lines (each on the
    // screen at least kLeastRayCells, in the screens of the kind's rate,
    // FrameCost.h) passes budget screens. filled, when given, is set to the
    // screens they fill.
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
