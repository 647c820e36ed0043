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

// Planned like the creation rays (see CreationPlanner.h), but each particle is
// a small textured square sliding along its path, showing the piece of the
// texture that lay under it at its start, and fading out. It never turns.
class CreationQuadsEffect : public Effect {
public:
    struct Quad {
        Math::Vector2 start, end;
        // The corners relative to the centre, and their texture coordinates
        // (start plus the offset).
        Math::Vector2 offsets[4];
        Math::Vector2 textureCoordinates[4];
        float size = 0.0f;
        float spawn = 0.0f;
        float duration = 0.0f;
    };

    CreationQuadsEffect();

    // Draw mode and texture at time 0, then a new plan from the interval.
    void initialize() override;
    void deinitialize() override {}
    // Draws the squares alive at t within the fill budget, the frame's share
    // (the squares and kSquareFrameCells, each pass) taken from the budget of
    // the geometric effects (FillBudget.h); nothing at all when that has not
    // the frame's own cells left.
    void onDraw(Rend::Renderer* renderer, float t) override;
    // However small, a square on the screen costs a frame its setup beside
    // its pixels, the same at any window size. On two cores, at the particle
    // cap, squares 2 to 3 pixels across took 2.2 to 2.9 cells each spread
    // over the screen and 2.7 to 3.8 piled at its centre (the caps bench's
    // rate/shape/creationquads rows, four runs), where their pixels are
    // charged a tenth of a cell or less: charged this, the piled ones are
    // charged 1.2 to 1.8 of their cost and the spread ones 1.7 to 2.1.
    static constexpr double kSquareSetupCells = 4.5;
    // And a frame of the effect costs its own setup, each pass, whatever it
    // draws: 4096 squares of 10 pixels took 0.031 to 0.058 of the reference
    // over seven runs, up to twice what as many cost at the cap, and the
    // cap's squares of no size, none of them sent, 0.012 to 0.016; so
    // charged, 1.0 to 1.9 and 1.7 to 2.3 of their cost.
    static constexpr double kSquareFrameCells = 28672;
    // The squares a frame at t draws on a viewport of width x height pixels,
    // by index: those alive then that reach the screen (a square of no size
    // fills nothing and is not sent), thinned to an even spread that keeps
    // the newest once their area on the screen, each pixel at
    // squarePixelCost of its side, and kSquareSetupCells each besides (in the
    // screens of the kind's rate, FrameCost.h), passes budget screens.
    // filled, when given, is set to the screens they fill.
    std::vector<size_t> quadsToDraw(float t, double width, double height, double budget = kMaxFilledScreens,
                                    double* filled = nullptr) const;
    // The squares drawn (by index) at t, in one quad batch, colour c with
    // alpha (1 - progress) x baseAlpha; called once per pass.
    void drawQuads(const std::vector<size_t>& drawn, float t, float baseAlpha, const Math::Vector4& c) const;

    static bool spawnsBefore(const Quad& a, const Quad& b) { return a.spawn < b.spawn; }

    const std::vector<Quad>& getQuads() const { return m_quads; }
    const Core::Ref<Rend::Texture>& getTexture() const { return m_texture; }

private:
    Core::Ref<Rend::Texture> m_texture;
    std::vector<Quad> m_quads;
    Core::ContentCharge m_charge;
    // The plan's share of the creation effects' planned particles.
    Core::ContentCharge m_planned;
};

CORE_CREATOR(CreationQuadsEffect);

} // namespace EFX
