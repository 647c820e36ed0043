/*
 * Makes moving, fading squares from a creation plan and draws those alive at a given time within a
 * shared fill budget. Initialising builds the squares once, with corners already turned, so a
 * frame only has to shift and fade them. A frame first picks the indices it can afford, then
 * charges their cost, then sends that same selection in each pass. The indices point into the
 * stored squares, so these must not change between picking and drawing.
 */
#include "effects/geometric/CreationQuadsEffect.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "core/Value.h"
#include "effects/Parameters.h"
#include "effects/geometric/CreationPlanner.h"
#include "effects/geometric/FillBudget.h"
#include "effects/geometric/FrameCost.h"
#include "render/DriverQueue.h"

namespace EFX {

CreationQuadsEffect::CreationQuadsEffect() {
    declareCreationVariables(*this, false);
}

namespace {

// The square of a planned particle: its size along and across its direction.
CreationQuadsEffect::Quad quadOf(const CreationParticle& p) {
    CreationQuadsEffect::Quad quad;
    quad.start = p.start;
    quad.end = p.end;
    const float half = p.size * 0.5f;
    const Math::Vector2 &u = p.along, &v = p.across;
    // The corners go round the square in order, as GL_QUADS needs; swapping two neighbours would
    // cross its edges. For size 0.2 with along (1, 0) and across (0, 1) they are (-0.1, 0.1),
    // (0.1, 0.1), (0.1, -0.1) and (-0.1, -0.1).
    quad.offsets[0] = (-u + v) * half;
    quad.offsets[1] = (u + v) * half;
    quad.offsets[2] = (u - v) * half;
    quad.offsets[3] = (-u - v) * half;
    for (int k = 0; k < 4; ++k)
        quad.textureCoordinates[k] = p.start + quad.offsets[k];
    quad.size = p.size;
    quad.spawn = p.spawn;
    quad.duration = p.duration;
    return quad;
}

} // namespace

void CreationQuadsEffect::initialize() {
    copyDrawMode();
    m_texture = findTexture(valueAt<Core::StringValue>(*this, "Texture", 0));
    // The old squares go before the new ones are made.
    m_quads = {};
    // When either charge is refused the list comes back empty, and onDraw then returns before
    // touching any GL state.
    m_quads = makeFromPlan<Quad>(*this, m_charge, m_planned, "creation squares", kMaxCreationParticles,
                                 quadOf, spawnsBefore);
}

void CreationQuadsEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!m_texture || m_quads.empty())
        return;
    const Math::Vector4 colour = valueAt<Core::Vector4Value>(*this, "Color", t);
    const int passes = drawModePasses();
    if (!renderer)
        return;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int64_t each = cellsPerScreen(kSquareCellsPerPixel, viewport[2], viewport[3]);
    const double frame = kSquareFrameCells / double(each);
    const double budget = fillBudgetInFrame(t, each, passes, frame);
    // Written as a negated comparison so that a NaN budget stops the draw too.
    if (!(budget > 0.0))
        return;
    double filled = 0.0;
    const std::vector<size_t> drawn = quadsToDraw(t, viewport[2], viewport[3], budget, &filled);
    // The selection's cost covers one pass, so it is multiplied here: 0.5 screens of squares and
    // 0.1 for the frame over two passes charge 1.2. The frame's part is charged even when no
    // square was picked.
    chargeFill((filled + frame) * passes, t, each);
    drawInUnitSquare(renderer, *this, m_texture, creationFrame(2.0f, true),
                     [&] { drawQuads(drawn, t, colour.w, colour); });
}

std::vector<size_t> CreationQuadsEffect::quadsToDraw(float t, double width, double height, double budget,
                                                     double* filled) const {
    std::vector<size_t> alive;
    std::vector<double> areas;
    const double setup = kSquareSetupCells / double(cellsPerScreen(kSquareCellsPerPixel, width, height));
    // A square's side in pixels, of a side of the unit square.
    const double pixels = std::sqrt(std::max(width * height, 0.0));
    for (size_t i = 0; i < m_quads.size(); ++i) {
        const Quad& quad = m_quads[i];
        const std::optional<float> f = lifeProgress(quad.spawn, quad.duration, t);
        if (!f)
            continue;
        const Math::Vector2 m = Math::lerp(quad.start, quad.end, *f);
        // Its corners' bound, turned as drawn: one of no size, or whose bound
        // lies off the unit square, fills no pixel and is not sent.
        float reachX = 0.0f, reachY = 0.0f;
        // A turned square reaches further than half its size: at 45 degrees one of size 0.2
        // reaches about 0.14 from its centre, so testing against 0.1 would drop squares whose
        // corners still show.
        for (const Math::Vector2& offset : quad.offsets) {
            reachX = std::max(reachX, std::fabs(offset.x));
            reachY = std::max(reachY, std::fabs(offset.y));
        }
        if ((reachX == 0.0f && reachY == 0.0f) || m.x + reachX < 0.0f || m.x - reachX > 1.0f ||
            m.y + reachY < 0.0f || m.y - reachY > 1.0f)
            continue;
        // Pushed together with its area below, so that entry k of both lists means the same square
        // when the budget thins them.
        alive.push_back(i);
        // The unit square is the screen; the square's turn is left out.
        const double area = areaInside(m, 0.5 * double(quad.size), 1, 1);
        areas.push_back(area * squarePixelCost(std::fabs(double(quad.size)) * pixels) + setup);
    }
    // The plan is in spawn order: the last alive is the newest.
    const double sum = keepWithinBudget(alive, areas, budget);
    if (filled)
        *filled = sum;
    return alive;
}

void CreationQuadsEffect::drawQuads(const std::vector<size_t>& drawn, float t, float baseAlpha,
                                    const Math::Vector4& c) const {
    using Rend::DriverQueue::kQuadUnits;
    // Every part opens and closes its own glBegin block and takes whole squares, so no square is
    // split between two parts.
    Rend::DriverQueue::inParts(int64_t(drawn.size()), kQuadUnits, [&](int64_t first, int64_t n) {
        glBegin(GL_QUADS);
        for (int64_t j = first; j < first + n; ++j) {
            const Quad& quad = m_quads[drawn[size_t(j)]];
            const std::optional<float> f = lifeProgress(quad.spawn, quad.duration, t);
            if (!f)
                continue;
            const Math::Vector2 m = Math::lerp(quad.start, quad.end, *f);
            // Fades linearly to nothing at the end of life: a quarter of the way through, a base
            // alpha of 0.8 gives 0.6.
            glColor4f(c.x, c.y, c.z, (1.0f - *f) * baseAlpha);
            for (int k = 0; k < 4; ++k) {
                glTexCoord2f(quad.textureCoordinates[k].x, quad.textureCoordinates[k].y);
                // The position follows the moving centre while the texture coordinates stay fixed;
                // at progress 0 the two are equal, so the square starts exactly over its own piece
                // of the picture.
                glVertex2f(m.x + quad.offsets[k].x, m.y + quad.offsets[k].y);
            }
        }
        glEnd();
    });
}

} // namespace EFX
