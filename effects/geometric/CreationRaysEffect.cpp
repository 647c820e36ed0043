/*
 * Draws each planned streak as a textured GL line that slides from its start to its end while it
 * fades. initialize fills m_rays from the plan. For each frame onDraw gets a budget, lets
 * raysToDraw pick the indices of the rays to send, charges what they fill and then issues the
 * lines. segmentAt serves both the area estimate and the vertices, so the charge is for the
 * segments really drawn. Rays live in unit-square coordinates; only the line width is in pixels.
 */
#include "effects/geometric/CreationRaysEffect.h"

#include <GL/glew.h>

#include <algorithm>

#include "core/Value.h"
#include "effects/Parameters.h"
#include "effects/geometric/CreationPlanner.h"
#include "effects/geometric/FillBudget.h"
#include "effects/geometric/FrameCost.h"
#include "render/DriverQueue.h"

namespace EFX {

CreationRaysEffect::CreationRaysEffect() {
    declareCreationVariables(*this, true);
}

void CreationRaysEffect::initialize() {
    copyDrawMode();
    m_texture = findTexture(valueAt<Core::StringValue>(*this, "Texture", 0));
    // The old rays go before the new ones are made.
    m_rays = {};
    m_rays = makeFromPlan<Ray>(
        *this, m_charge, m_planned, "creation rays", kMaxCreationRays,
        [](const CreationParticle& p) {
            // The texture coordinates are the ends of the whole path, so a ray carries the same
            // strip of texture while its shorter segment moves.
            return Ray{p.start, p.end, {p.start, p.end}, p.size, p.spawn, p.duration};
        },
        spawnsBefore);
}

namespace {


// Where a ray's segment lies at progress f: its ends, in the unit square.
void segmentAt(const CreationRaysEffect::Ray& ray, float f, Math::Vector2& back, Math::Vector2& front) {
    const Math::Vector2 m = Math::lerp(ray.start, ray.end, f);
    Math::Vector2 axis = ray.end - ray.start;
    // Half the size to either side of the midpoint, along the path. From (0.2, 0.5) to (0.6, 0.5)
    // with size 0.1, f = 0.5 gives ends at x = 0.35 and 0.45.
    const Math::Vector2 h = axis.normalize() * 0.5f * ray.size;
    back = Math::Vector2(m.x - h.x, m.y - h.y);
    front = Math::Vector2(m.x + h.x, m.y + h.y);
}

} // namespace

std::vector<size_t> CreationRaysEffect::raysToDraw(float t, float lineWidth, double width, double height,
                                                   double budget, double* filled) const {
    std::vector<size_t> alive;
    std::vector<double> areas;
    const double screen = width * height;
    // A wide ray's pixels cost less than a thin one's, for which the rate is.
    const double perPixel = smoothLineCost(lineWidth);
    // Turned from cells into screens, the unit of the areas it is added to below.
    const double setup = kRaySetupCells / double(cellsPerScreen(kRayCellsPerPixel, width, height));
    for (size_t i = 0; i < m_rays.size(); ++i) {
        const std::optional<float> f = lifeProgress(m_rays[i].spawn, m_rays[i].duration, t);
        if (!f)
            continue;
        Math::Vector2 back, front;
        segmentAt(m_rays[i], *f, back, front);
        // The ends are scaled to pixels first, because the line width is in pixels too.
        const double area = lineAreaInside(Math::Vector2(float(back.x * width), float(back.y * height)),
                                           Math::Vector2(float(front.x * width), float(front.y * height)),
                                           lineWidth, width, height);
        // A ray that fills nothing (off the screen, or a segment the
        // rasteriser clips away whatever its width) is not sent at all.
        if (!(screen > 0.0 && area > 0.0))
            continue;
        // alive and areas grow together: entry k of one belongs to entry k of the other.
        alive.push_back(i);
        areas.push_back(area * perPixel / screen + setup);
    }
    // The plan is in spawn order: the last alive is the newest.
    const double sum = keepWithinBudget(alive, areas, budget);
    if (filled)
        *filled = sum;
    return alive;
}

void CreationRaysEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!m_texture || m_rays.empty())
        return;
    const float lineWidth = valueAt<Core::FloatValue>(*this, "LineSize", t);
    const Math::Vector4 colour = valueAt<Core::Vector4Value>(*this, "Color", t);
    if (!renderer)
        return;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int64_t each = cellsPerScreen(kRayCellsPerPixel, viewport[2], viewport[3]);
    const double budget = fillBudgetInFrame(t, each);
    // Written as a negation so that a budget that is not a number also draws nothing.
    if (!(budget > 0.0))
        return;
    double filled = 0.0;
    const std::vector<size_t> drawn = raysToDraw(t, lineWidth, viewport[2], viewport[3], budget, &filled);
    chargeFill(filled, t, each);
    drawInUnitSquare(renderer, *this, m_texture, creationFrame(lineWidth, false), [&] {
        // Each part opens and closes its own GL_LINES batch, so the split has to fall between
        // rays, never between a ray's two vertices.
        Rend::DriverQueue::inParts(int64_t(drawn.size()), 2, [&](int64_t first, int64_t n) {
            glBegin(GL_LINES);
            for (int64_t j = first; j < first + n; ++j) {
                const Ray& ray = m_rays[drawn[size_t(j)]];
                // Dereferenced unchecked: raysToDraw kept only rays that have a progress at this
                // same t.
                const float f = *lifeProgress(ray.spawn, ray.duration, t);
                Math::Vector2 back, front;
                segmentAt(ray, f, back, front);
                // Alpha falls linearly over the life: a colour alpha of 0.8 is 0.6 at f = 0.25.
                glColor4f(colour.x, colour.y, colour.z, (1.0f - f) * colour.w);
                glTexCoord2f(ray.textureCoordinates[0].x, ray.textureCoordinates[0].y);
                glVertex2f(back.x, back.y);
                glTexCoord2f(ray.textureCoordinates[1].x, ray.textureCoordinates[1].y);
                glVertex2f(front.x, front.y);
            }
            glEnd();
        });
    });
}

} // namespace EFX
