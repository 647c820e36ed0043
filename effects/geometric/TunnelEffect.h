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

// A textured tube seen from inside, looking down its axis (+z) in a 45-degree
// perspective: "Rows" rings of "Cols" vertices, radius 10 at rest, whose
// radius, twist and texture coordinates are rewritten every update from
// travelling sine waves. The tube fades from opaque at its near end to
// transparent at its far end.
class TunnelEffect : public Effect {
public:
    // Interleaved, as handed to OpenGL (48 bytes).
    struct Vertex {
        Math::Vector3 position;
        Math::Vector3 normal;
        Math::Vector2 uv;
        Math::Vector4 colour{0, 0, 0, 1};
    };

    // Most vertices a mesh may have (1024 x 512, far beyond real content). With
    // the driver's copy of what it draws from client memory a mesh at the cap
    // holds 64 MiB, so that two fit the content total beside the rest of the
    // content; each costs a frame about 0.6 of a grid effect at its cell cap.
    static constexpr int64_t kMaxVertices = int64_t(1) << 19;

    TunnelEffect();

    // Draw mode, texture, then "Rows", "Cols" and "Length" at time 0 into a
    // fresh mesh. Without the texture the mesh stays as it was; rows or columns
    // below 1, or more vertices than kMaxVertices, build none.
    void initialize() override;
    void deinitialize() override;
    // Rewrites positions x and y, normals and texture coordinates for t, over
    // the rows and columns the mesh was built with.
    // Nothing is rewritten or drawn in a frame whose geometric effects have
    // spent its cells.
    void onUpdate(float t) override;
    void onDraw(Rend::Renderer* renderer, float t) override;
    // What a frame of the mesh costs, in the cells of the frame budget: its
    // vertices rewritten and drawn, and a screen of the renderer's viewport
    // filled, asked by the update.
    int64_t frameCost(const Rend::Renderer* renderer) const;
    // And what the screens past the first cost to fill, asked by the draw: a
    // tunnel that does not fit is not drawn.
    static int64_t furtherFillCost(double screens, const Rend::Renderer* renderer);
    // The screens the quads of the mesh as it stands cover drawn at t, hidden
    // layers too (the depth test rejects them little cheaper than it draws
    // them).
    double coveredScreens(float t);

    int32_t getRows() const { return m_rows; }
    int32_t getCols() const { return m_cols; }
    float getLength() const { return m_length; }
    // Row j, column i at j * cols + i.
    const std::vector<Vertex>& getVertices() const { return m_vertices; }
    // Four per quad.
    const std::vector<uint32_t>& getIndices() const { return m_indices; }
    const Core::Ref<Rend::Texture>& getTexture() const { return m_texture; }
    // "Param 1" to "Param 6" as the last update used them ("Param 1" to
    // "Param 4" times "Speed").
    const float* getParams() const { return m_params; }

private:
    Core::Ref<Rend::Texture> m_texture;
    std::vector<Vertex> m_vertices;
    std::vector<uint32_t> m_indices;
    Core::ContentCharge m_charge;
    // The build's share of builtCells().
    Core::ContentCharge m_cells;
    // The mesh's own sizes: the variables may say otherwise by now.
    int32_t m_rows = 0;
    int32_t m_cols = 0;
    float m_length = 0.0f;
    float m_params[6] = {};
    Core::FrameShare m_share{frameCells()};
    Core::FrameShare m_fillShare{frameCells()};
};

CORE_CREATOR(TunnelEffect);

} // namespace EFX
