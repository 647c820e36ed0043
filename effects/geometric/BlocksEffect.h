#pragma once

#include <cstddef>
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

    // Most blocks a grid is built with (about 362 x 362); a larger grid is not
    // built. An outlined block costs about ten cells of the other grid effects
    // (its outline is four smooth lines), so a frame at this many costs about
    // what theirs cost at their cap.
    static constexpr int64_t kMaxBlocks = int64_t(1) << 17;
    // Outlined grids of up to this many blocks (64 x 64, far beyond real
    // content) are drawn block by block, each outline right after its quad, so
    // that later blocks lie over earlier outlines. Larger ones, and grids
    // without outlines, are drawn in runs of kRunBlocks blocks: the run's
    // quads, then its outlines, one draw each. Without outlines that is the
    // same picture; with them an outline lies over the later quads of its own
    // run. Block by block costs two draws a block: at this many a frame stays
    // well under what a full-screen grid effect costs at its cap.
    static constexpr size_t kMaxOneByOne = 4096;
    static constexpr size_t kRunBlocks = 4096;

    BlocksEffect();

    // Draw mode, rows, columns, distance, angle, randomness and texture at
    // time 0, then every block anew with two random draws each. No blocks for
    // rows or columns below 1 or more than kMaxBlocks.
    void initialize() override;
    // Drops the texture; the blocks stay until the next initialize.
    void deinitialize() override;
    void onDraw(Rend::Renderer* renderer, float t) override;
    // Every block once, placed at the closure: quads in the colour and, for a
    // line width above 0.5, white outlines of the colour's alpha, in the order
    // kMaxOneByOne describes, from vertex arrays, with one error check.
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
