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
// "Rows" x "Cols" cells whose texture coordinates are pushed about by timed
// strokes. The build lays "Segments" strokes per beat evenly over the node's
// interval; each samples "Position", "Radius", "Pressure", "Duration" and
// "Operator" at its own start time and keeps, for the grid points it covers,
// the offset its operator gives. Every update puts the grid back at rest and
// adds the offsets of the strokes live at that time.
class DeformerEffect : public Effect {
public:
    // The values of "Operator".
    enum Operator { kNothing, kTwirl, kExpand, kTrumpet, kReflect, kCenterOut, kWave };

    struct Stroke {
        float time = 0.0f;     // start, in beats
        float duration = 0.0f; // live from time to time + duration
        int32_t x0 = 0;        // first covered column
        int32_t y0 = 0;        // first covered row
        int32_t height = 0;    // covered rows - 1
        int32_t width = 0;     // covered columns - 1
        // (height + 1) x (width + 1), row by row: covered row k, column l at
        // (width + 1) k + l.
        std::vector<Math::Vector2> offsets;
    };

    // Strokes one build lays out at most, and covered points all its strokes
    // hold together (32 MiB of offsets): far beyond real content. A build that
    // would go past either lays out no strokes.
    static constexpr int32_t kMaxStrokes = 1 << 16;
    static constexpr int64_t kMaxStrokePoints = int64_t(1) << 22;

    // Most cells a grid may have (1024 x 512, far beyond real content). With
    // the driver's copy of what it draws from client memory a grid at the cap
    // holds 36 MiB, and with its strokes at their caps under 80 MiB, so that
    // two fit the content total together.
    static constexpr int64_t kMaxCells = int64_t(1) << 19;

    // Declares the parameters; nothing is built.
    DeformerEffect();

    // Texture, draw mode, rows, columns, "Segments" and "Randomness" at time 0,
    // then grid and strokes anew (one random draw per stroke). Rows or columns
    // below 1, or more cells than kMaxCells, build neither grid nor strokes;
    // so does a negative stroke count.
    void initialize() override;
    // Frees grid and strokes; the texture stays, so the next update rebuilds.
    void deinitialize() override;
    // The grid at rest plus the offsets of every stroke with time <= t <= time
    // + duration; nothing without a texture. Neither updates nor draws in a
    // frame whose geometric effects have spent its cells.
    void onUpdate(float t) override;
    void onDraw(Rend::Renderer* renderer, float t) override;
    // What a frame costs, in the cells of the frame budget: the grid over the
    // renderer's viewport (gridFrameCost) in each pass of the draw mode, and
    // every stroke and its points as if live.
    int64_t frameCost(const Rend::Renderer* renderer) const;
    // The textured cells, in one quad batch.
    void drawGrid() const;

    // The offset the operator gives o = c - g for a point at distance d of the
    // centre, before the falloff; column w and row v of a stroke rectangle of
    // width x height, g the point's rest position and r the stroke's radius.
    static Math::Vector2 transform(int32_t op, const Math::Vector2& o, float d, float r, int32_t w, int32_t v,
                                   int32_t width, int32_t height, const Math::Vector2& g);

    int32_t getRows() const { return m_rows; }
    int32_t getCols() const { return m_cols; }
    bool hasGrid() const { return !m_grid.empty(); }
    // Point (row i, column j) at (cols + 1) i + j; its rest place is (j / cols,
    // i / rows).
    const std::vector<Math::Vector2>& getGrid() const { return m_grid; }
    // In ascending order of start time.
    const std::vector<Stroke>& getStrokes() const { return m_strokes; }
    const Core::Ref<Rend::Texture>& getTexture() const { return m_texture; }

private:
    void dropBuild();

    int32_t m_rows = 0;
    int32_t m_cols = 0;
    // Whether initialize ran since construction or the last deinitialize: an
    // update builds only then, not in every frame a grid cannot be built.
    bool m_built = false;
    Core::Ref<Rend::Texture> m_texture;
    std::vector<Math::Vector2> m_grid;
    std::vector<Stroke> m_strokes;
    Core::ContentCharge m_charge;
    // The build's share of builtCells().
    Core::ContentCharge m_cells;
    int64_t m_strokePoints = 0;
    Core::FrameShare m_share{frameCells()};
};

CORE_CREATOR(DeformerEffect);

} // namespace EFX
