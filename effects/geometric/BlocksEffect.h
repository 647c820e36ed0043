#pragma once

#include <cstdint>
#include <vector>

#include "core/Factory.h"
#include "core/Ref.h"
#include "effects/Effect.h"
#include "math/Vector.h"
#include "render/Texture.h"

namespace EFX {

// The texture named by "Texture" cut into "Rows" x "Cols" blocks that fly away
// from "Position", each by its own random distance and turn, both scaled by
// "Closure": at 0 the blocks tile the picture exactly, at 1 they have gone
// their whole way. Blocks may carry a white outline ("Outline" above 0.5 is
// its width). Without a texture the blocks are drawn in the colour alone.
class BlocksEffect : public Effect {
public:
    // One block, in unit-square coordinates (y down).
    struct Block {
        Math::Vector2 centre;
        // Texture coordinates of the cell's corners: top right, top left,
        // bottom left, bottom right.
        Math::Vector2 corners[4];
        float angle = 0.0f; // full turn in degrees
        float distance = 0.0f;
    };
    // Where a block is drawn at a closure, and its turn in degrees.
    struct Placement {
        Math::Vector2 position;
        float angle = 0.0f;
    };

    BlocksEffect();

    // Draw mode, rows, columns, distance, angle, randomness and texture at
    // time 0, then every block anew with two random draws each. No blocks for
    // rows or columns below 1 or more cells than kMaxGridCells.
    void initialize() override;
    // Drops the texture; the blocks stay until the next initialize.
    void deinitialize() override;
    void onDraw(Rend::Renderer* renderer, float t) override;
    // Every block once, each in its own batch under its own matrix.
    void drawBlocks(float closure, float lineWidth, const Math::Vector2& position,
                    const Math::Vector4& colour) const;

    // The block moved along the line from position through its centre by
    // distance x closure, and turned by angle x closure.
    static Placement place(const Block& block, float closure, const Math::Vector2& position);

    float getHalfWidth() const { return m_halfWidth; }
    float getHalfHeight() const { return m_halfHeight; }
    const std::vector<Block>& getBlocks() const { return m_blocks; }
    const Core::Ref<Rend::Texture>& getTexture() const { return m_texture; }

private:
    float m_halfWidth = 0.0f;
    float m_halfHeight = 0.0f;
    Core::Ref<Rend::Texture> m_texture;
    std::vector<Block> m_blocks;
};

CORE_CREATOR(BlocksEffect);

} // namespace EFX
