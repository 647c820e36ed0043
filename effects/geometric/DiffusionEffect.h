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

// The texture named by "Texture" over the whole unit square, seen through a
// grid of "Resolution" x "Resolution" cells whose texture coordinates are
// displaced every frame by one of ten fixed fields ("Type", scaled by "Scale"),
// tinted with "Color". Nothing accumulates between frames.
class DiffusionEffect : public Effect {
public:
    // Resolutions above this are held to it: (1025)^2 grid points, far beyond
    // any real content, so no evaluated value can allocate without bound.
    static constexpr int32_t kMaxResolution = 1024;

    DiffusionEffect();

    // Draw mode, texture and resolution at time 0; then the grid is built anew
    // (none below resolution 1), replacing any earlier one.
    void initialize() override;
    // Releases the grid; the resolution and the texture stay.
    void deinitialize() override;
    // Draws nothing in a frame whose geometric effects have spent its cells.
    void onDraw(Rend::Renderer* renderer, float t) override;

    // Every grid point's texture coordinate for time t.
    void computeField(float t);
    // The textured cells, in one quad batch.
    void drawGrid() const;

    int32_t getResolution() const { return m_resolution; }
    bool hasGrid() const { return !m_grid.empty(); }
    // Texture coordinate of grid point (i, j), column i along x, row j along y;
    // both from 0 to the resolution the grid was built with.
    const Math::Vector2& gridPoint(int32_t i, int32_t j) const {
        return m_grid[size_t(i) * size_t(m_gridResolution + 1) + size_t(j)];
    }
    const Core::Ref<Rend::Texture>& getTexture() const { return m_texture; }

private:
    void releaseGrid();

    int32_t m_resolution = 0;
    // Column by column; (m_gridResolution + 1)^2 points, empty without a grid.
    std::vector<Math::Vector2> m_grid;
    Core::ContentCharge m_charge;
    // The build's share of builtCells().
    Core::ContentCharge m_cells;
    int32_t m_gridResolution = 0;
    Core::Ref<Rend::Texture> m_texture;
    Core::FrameShare m_share{frameCells()};
};

CORE_CREATOR(DiffusionEffect);

} // namespace EFX
