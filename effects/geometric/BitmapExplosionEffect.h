#pragma once

#include <cstdint>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Ref.h"
#include "effects/Effect.h"
#include "effects/geometric/FrameCost.h"
#include "math/Vector.h"
#include "render/Texture.h"

namespace EFX {

// Every pixel of the picture behind the texture named by "Texture" as one
// particle: a screen-facing quad of the "Particle" texture tinted with the
// pixel's colour. At "Explode" 0 the particles form the picture; as it grows
// each moves along its own direction, mostly away from the viewer and
// slightly outwards. The particles are made once per initialize, with fresh
// random directions; drawing only places them. Drawn in the unit square (y
// down) with depth, the picture in the plane z = -5.
class BitmapExplosionEffect : public Effect {
public:
    // Most particles an explosion makes (1024 x 512, far beyond real content):
    // a larger picture makes an even spread of its pixels, so no picture can
    // ask for unbounded memory or a frame of unbounded cost. Each particle is a
    // quad of its own, about five cells of the grid effects: twice as many took
    // a frame six of theirs at their cap.
    static constexpr int64_t kMaxParticles = int64_t(1) << 19;
    // The explosions of a frame share a budget of cells of their own, which
    // holds two at the cap whole, of pictures at least 410 pixels wide (a
    // particle then fills at most one cell): drawn alone, one explosion at or
    // below the cap is not thinned (at the cap, of a picture at least 155
    // pixels wide).
    static constexpr double kCellsPerParticle = 5;
    static constexpr int64_t kFrameCells = 2 * kMaxParticles * (int64_t(kCellsPerParticle) + 1);
    static Core::FrameBudget& frameCells();

    struct Particle {
        Math::Vector3 origin;   // x and y from -0.5 to 0.5, z = -5
        Math::Vector3 position; // where the last draw put it
        Math::Vector3 velocity; // per unit of "Explode"
        Math::Vector4 colour = Math::Vector4(0, 0, 0, 1);
        float size = 0.0f; // half the quad's side
    };

    BitmapExplosionEffect();

    // Both textures and the draw mode at time 0; then, for a two-dimensional
    // picture in a format with byte channels, one particle per pixel in image
    // order. A picture of more than kMaxParticles pixels is taken at fewer
    // columns and rows in its proportions (at most kMaxParticles of them), each
    // particle the pixel in the middle of its part of the picture and as large
    // as that part.
    void initialize() override;
    // The columns and rows of particles a picture of w x h pixels makes.
    static void particleGrid(int32_t w, int32_t h, int32_t& columns, int32_t& rows);
    // Drops the particles and both textures.
    void deinitialize() override;
    // Past what the frame's explosions have left of their cells, an even
    // spread of the particles that fits (none when not one does).
    void onDraw(Rend::Renderer* renderer, float t) override;
    // Every stride-th particle from the first at explode e as one quad, facing
    // the screen whatever the model-view turn; stores each drawn particle's
    // position.
    void drawParticles(float width, float height, float explode, const Math::Vector4& colour,
                       size_t stride = 1);
    // What one particle costs a frame, in the cells of the frame budget, for the
    // passes the draw mode makes.
    double particleCost() const;

    // The colour of a packed pixel of the format (each channel byte / 255):
    // four channels as 0xRRGGBBAA, luminance-alpha as 0xLLAA, three as
    // 0x00RRGGBB, one channel into the channel it names (luminance into red,
    // green and blue, intensity into all four) with the others as in a new
    // particle. False for formats without byte channels (float, compressed,
    // none), which make no particles.
    static bool pixelColour(int32_t format, uint32_t packed, Math::Vector4& colour);

    const std::vector<Particle>& getParticles() const { return m_particles; }
    const Core::Ref<Rend::Texture>& getTexture() const { return m_texture; }
    const Core::Ref<Rend::Texture>& getParticleTexture() const { return m_particleTexture; }

private:
    Core::Ref<Rend::Texture> m_texture;
    Core::Ref<Rend::Texture> m_particleTexture;
    std::vector<Particle> m_particles;
    Core::ContentCharge m_charge;
    // The build's share of builtCells().
    Core::ContentCharge m_cells;
    Core::FrameShare m_share{BitmapExplosionEffect::frameCells()};
};

CORE_CREATOR(BitmapExplosionEffect);

} // namespace EFX
