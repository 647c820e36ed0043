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

// The texture named by "Texture" over the whole unit square through a grid of
// "Rows" x "Cols" cells whose texture coordinates jump to fresh random offsets
// (sized by "Distort") once more than 1 / "Frequency" beats have passed since
// the last jump, in either direction of time; the picture holds still between
// jumps. A negative frequency jumps at every update, 0 almost never.
class DistortEffect : public Effect {
public:
    DistortEffect();

    // Draw mode, rows, columns and texture at time 0; every point back at its
    // undisplaced place. No grid for rows or columns below 1 or more cells
    // than kMaxGridCells. The last jump time stays.
    void initialize() override;
    void deinitialize() override {}
    // Both do nothing in a frame whose geometric effects have spent its cells.
    void onUpdate(float t) override;
    void onDraw(Rend::Renderer* renderer, float t) override;
    // What a frame costs, in the cells of the frame budget, over the
    // renderer's viewport (gridFrameCells), in each pass of the draw mode.
    int64_t frameCost(const Rend::Renderer* renderer) const;
    // The textured cells, in one quad batch.
    void drawGrid() const;

    int32_t getRows() const { return m_rows; }
    int32_t getCols() const { return m_cols; }
    float getLastJumpTime() const { return m_lastJumpTime; }
    // Point (r, c) at r (cols + 1) + c, rows from the top, at (c / cols, r /
    // rows): made on each call, since nothing keeps them (none without a grid).
    std::vector<Math::Vector2> getPositions() const;
    const std::vector<Math::Vector2>& getTextureCoordinates() const { return m_textureCoordinates; }
    const Core::Ref<Rend::Texture>& getTexture() const { return m_texture; }

private:
    // Every point's rest place, for a grid of the built rows and columns.
    std::vector<Math::Vector2> restPlaces() const;

    int32_t m_rows = 0;
    int32_t m_cols = 0;
    float m_lastJumpTime = 0.0f;
    Core::Ref<Rend::Texture> m_texture;
    std::vector<Math::Vector2> m_textureCoordinates;
    Core::ContentCharge m_charge;
    // The build's share of builtCells().
    Core::ContentCharge m_cells;
    Core::FrameShare m_share{frameCells()};
};

CORE_CREATOR(DistortEffect);

} // namespace EFX
