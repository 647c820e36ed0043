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
    // ask for unbounded memory or a frame of unbounded cost.
    static constexpr int64_t kMaxParticles = int64_t(1) << 19;
    // What a particle costs a frame, in cells of the grid effects, besides
    // its fill: the quad sent, set up and binned, on the screen or not.
    // Measured with the caps bench's rate/shape/bitmapexplosion rows (two
    // cores of a loaded machine, three runs): 2^19 particles under a pixel to
    // 4 pixels a side took 1.6 to 3.7 cells each at 1024 x 768 and 1920 x 1080,
    // and spread out, most of them off the screen, 1.6 to 2.5 (charged 2, one
    // run found such a picture at 0.85 of its cost).
    static constexpr double kCellsPerParticle = 3;
    // What a pixel of a particle's quad on the screen costs, the quad grown
    // by kParticleBorderPixels across and down: llvmpipe fills in blocks, and
    // a small quad pays for the part blocks around its edges. Pictures of 1 to
    // 8 columns (64 to 512 quads of a quarter of the screen to the whole of
    // it) took 0.011 to 0.014 cells a pixel at both sizes; 32 to 256 columns
    // (quads 16 to 240 pixels a side) about 0.012 and besides about 0.1 cells
    // for each pixel of a quad's width and height, which the border charges.
    // So charged with 2 cells a particle, every row of 1 to 16384 columns,
    // still and spread out, blended and in two passes, was charged 1.03 to
    // 2.10 of its cost in two runs but that one; with 3, the rows of 64 to
    // 16384 columns were charged 1.23 to 3.12 (the widest picture's frame
    // moving by half from one process to the next).
    static constexpr double kParticleCellsPerPixel = 0.02;
    static constexpr double kParticleBorderPixels = 8;
    // The explosions of a frame share a budget of cells of their own, worth
    // six grid effects' frames at their cap: it holds two explosions at the
    // cap whole, of pictures at least 841 pixels wide at 1024 x 768 and 1394
    // at 1920 x 1080 (where two of 1024 x 512, costing 3.2 to 3.6 reference
    // frames, ask a seventh past it), and one alone of a picture at least 270
    // and 443 pixels wide.
    static constexpr int64_t kFrameCells = 2 * kMaxParticles * 6;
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
    // Where the particles lie at a draw: the picture's centre, its turn in the
    // screen plane in degrees, its width and height (times "Scale") and the
    // explode state.
    struct Placement {
        Math::Vector2 position = Math::Vector2(0.5f, 0.5f);
        float angle = 0, width = 1, height = 1, explode = 0;
    };
    Placement placementAt(float t);
    // Every stride-th particle from the first at explode e as one quad, facing
    // the screen whatever the model-view turn; stores each drawn particle's
    // position.
    void drawParticles(float width, float height, float explode, const Math::Vector4& colour,
                       size_t stride = 1);
    // What drawing every particle placed so costs a frame in a viewport of
    // width x height pixels, in the cells of the frame budget, for the passes
    // the draw mode makes: each particle kCellsPerParticle, and the part of
    // its quad on the screen its pixels (none past the near or far plane).
    double drawCost(const Placement& placement, double width, double height) const;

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
    // Where a particle is drawn at explode, the picture width x height.
    static Math::Vector3 placed(const Particle& p, float width, float height, float explode) {
        return Math::Vector3(p.origin.x * width, p.origin.y * height, p.origin.z) + p.velocity * explode;
    }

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
