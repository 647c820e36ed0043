#include "effects/geometric/CreationRaysEffect.h"

#include <GL/glew.h>

#include <algorithm>

#include "core/Value.h"
#include "effects/Parameters.h"
#include "effects/geometric/CreationPlanner.h"

namespace EFX {

CreationRaysEffect::CreationRaysEffect() {
    declareCreationVariables(*this, true);
}

void CreationRaysEffect::initialize() {
    copyDrawMode();
    m_texture = findTexture(valueAt<Core::StringValue>(*this, "Texture", 0));
    m_rays.clear();
    for (const CreationParticle& p : planCreation(*this, kMaxCreationRays))
        m_rays.push_back({p.start, p.end, {p.start, p.end}, p.size, p.spawn, p.duration});
    std::stable_sort(m_rays.begin(), m_rays.end(), spawnsBefore);
}

void CreationRaysEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!m_texture || m_rays.empty())
        return;
    const float lineWidth = valueAt<Core::FloatValue>(*this, "LineSize", t);
    const Math::Vector4 colour = valueAt<Core::Vector4Value>(*this, "Color", t);
    drawInUnitSquare(renderer, *this, m_texture, creationFrame(lineWidth, false), [&] {
        glBegin(GL_LINES);
        for (const Ray& ray : m_rays) {
            const std::optional<float> f = lifeProgress(ray.spawn, ray.duration, t);
            if (!f)
                continue;
            const Math::Vector2 m = Math::lerp(ray.start, ray.end, *f);
            Math::Vector2 axis = ray.end - ray.start;
            const Math::Vector2 h = axis.normalize() * 0.5f * ray.size;
            glColor4f(colour.x, colour.y, colour.z, (1.0f - *f) * colour.w);
            glTexCoord2f(ray.textureCoordinates[0].x, ray.textureCoordinates[0].y);
            glVertex2f(m.x - h.x, m.y - h.y);
            glTexCoord2f(ray.textureCoordinates[1].x, ray.textureCoordinates[1].y);
            glVertex2f(m.x + h.x, m.y + h.y);
        }
        glEnd();
    });
}

} // namespace EFX
