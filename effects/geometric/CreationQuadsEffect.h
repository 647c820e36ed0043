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
    // taken from the budget of the geometric effects (FillBudget.h).
    void onDraw(Rend::Renderer* renderer, float t) override;
    // The squares a frame at t draws, by index: those alive then, thinned to
    // an even spread that keeps the newest once their area passes budget
    // screens (FillBudget.h). filled, when given, is set to the screens they
    // fill.
    std::vector<size_t> quadsToDraw(float t, double budget = kMaxFilledScreens, double* filled = nullptr) const;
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
