#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Ref.h"
#include "effects/Effect.h"
#include "effects/geometric/FrameCost.h"
#include "math/Plane.h"
#include "math/Vector.h"
#include "render/Texture.h"

namespace EFX {

// Which side of a plane a signed distance lies on: 0 on it (|d| < epsilon),
// 1 behind it, 2 in front.
int planeSide(float distance, float epsilon);

// The texture named by "Texture" as a full-screen quad cut by "Knives" random
// straight cuts into convex pieces, which fly apart as "Explode" grows: each
// along its own direction, dropping by "Gravity" and spinning about its centre.
// The pieces are cut once per initialize, with fresh random values; drawing
// never changes them. Drawn in the unit square (y down) with depth: the picture
// lies in the plane z = -5 of an orthographic view from depth -1 to -10.
class KnifeExplosionEffect : public Effect {
public:
    // Most cuts a build makes: n cuts give at most 1 + n (n + 1) / 2 pieces,
    // and the build walks every piece once per cut.
    static constexpr int32_t kMaxKnives = 256;
    // Cutting takes more time than the pieces' bytes tell (every cut visits
    // every piece made so far), so the cuts of every knife explosion together
    // may make at most as many pieces as two builds at the cap, which
    // productions show (a build at the cap, about 6000 pieces, took 12 to
    // 20 ms on one core of a loaded machine, under a tenth of the diffusion
    // effect's frame at its cap); a build whose cuts could pass that cuts
    // nothing.
    static constexpr int64_t maxPieces(int64_t knives) { return 1 + knives * (knives + 1) / 2; }
    static constexpr int64_t kMaxCutPieces = 2 * (1 + int64_t(kMaxKnives) * (kMaxKnives + 1) / 2);
    static Core::ContentTotal& cuttingTotal();

    struct Vertex {
        Math::Vector3 position;
        Math::Vector2 uv;
    };
    struct Piece {
        Math::Vector3 centre;
        Math::Vector3 direction;
        Math::Vector3 spin; // degrees per unit of "Explode" about x, y and z
        Math::Plane plane;
        std::vector<Vertex> vertices;
    };
    // Cutting inserts pieces at the front and erases the one it split during
    // one walk, which a list allows without moving the others.
    using PieceList = std::list<Piece>;

    KnifeExplosionEffect();

    // Texture and draw mode at time 0; with a texture, the whole quad cut by
    // "Knives" (at most kMaxKnives) and every piece given its motion.
    void initialize() override;
    // Drops the texture and every piece.
    void deinitialize() override;
    // Draws nothing in a frame whose geometric effects have spent its cells.
    void onDraw(Rend::Renderer* renderer, float t) override;
    // Where a frame shows the pieces: the picture's centre ("Position") and
    // turn about the vertical axis ("Angle", degrees), and how far its pieces
    // have flown ("Explode") and dropped ("Gravity").
    struct Pose {
        Math::Vector2 position{0.5f, 0.5f};
        float angle = 0.0f, explode = 0.0f, gravity = 1.0f;
    };
    // What a frame costs, in the cells of the frame budget: every piece, and
    // the pixels filledPixels counts, for the passes the draw mode makes.
    int64_t frameCost(const Pose& pose, float outline, int32_t viewportWidth, int32_t viewportHeight) const;
    // What a frame fills on a viewport of the given size, the pieces lying as
    // the pose puts them: the pixels of each piece's polygon where it falls
    // on the viewport, and of each of its edges as a smooth line of width
    // outline fills them (lineAreaInside in FillBudget.h), and how many of
    // those lines reach the viewport (no lines for an outline of half a pixel
    // or less, which is not drawn).
    struct Filled {
        double pieces = 0, outlines = 0;
        int64_t lines = 0;
    };
    Filled filledPixels(const Pose& pose, float outline, int32_t viewportWidth, int32_t viewportHeight) const;

    // One cut through every piece of the list, as one walk from the front.
    void cutPieces(const Math::Plane& plane);
    // Splits the piece by the plane: each half of 3 or more vertices goes to
    // the front of the list (the front half first). True when either did, and
    // the caller then erases the piece.
    bool splitPiece(const Piece& piece, const Math::Plane& plane);
    // Every piece at explode e under its own matrix, outlined when w > 0.5.
    void drawPieces(const Math::Vector4& colour, float explode, float gravity, float outline) const;

    // The unit quad at depth -5, as the first piece of every build.
    static Piece wholeQuad();

    const PieceList& getPieces() const { return m_pieces; }
    PieceList& pieces() { return m_pieces; }
    const Core::Ref<Rend::Texture>& getTexture() const { return m_texture; }

private:
    Core::Ref<Rend::Texture> m_texture;
    PieceList m_pieces;
    Core::ContentCharge m_charge;
    // This build's share of cuttingTotal().
    Core::ContentCharge m_cut;
    Core::FrameShare m_share{frameCells()};
};

CORE_CREATOR(KnifeExplosionEffect);

} // namespace EFX
