#include "effects/geometric/CreationQuadsEffect.h"

#include <GL/glew.h>

#include <algorithm>

#include "core/Value.h"
#include "effects/Parameters.h"
#include "effects/geometric/CreationPlanner.h"

namespace EFX {

CreationQuadsEffect::CreationQuadsEffect() {
    declareCreationVariables(*this, false);
}

void CreationQuadsEffect::initialize() {
    copyDrawMode();
    m_texture = findTexture(valueAt<Core::StringValue>(*this, "Texture", 0));
    m_quads.clear();
    for (const CreationParticle& p : planCreation(*this)) {
        Quad quad;
        quad.start = p.start;
        quad.end = p.end;
        const float half = p.size * 0.5f;
        const Math::Vector2 &u = p.along, &v = p.across;
        quad.offsets[0] = (-u + v) * half;
        quad.offsets[1] = (u + v) * half;
        quad.offsets[2] = (u - v) * half;
        quad.offsets[3] = (-u - v) * half;
        for (int k = 0; k < 4; ++k)
            quad.textureCoordinates[k] = p.start + quad.offsets[k];
        quad.size = p.size;
        quad.spawn = p.spawn;
        quad.duration = p.duration;
        m_quads.push_back(quad);
    }
    std::stable_sort(m_quads.begin(), m_quads.end(), spawnsBefore);
}

void CreationQuadsEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!m_texture || m_quads.empty())
        return;
    const Math::Vector4 colour = valueAt<Core::Vector4Value>(*this, "Color", t);
    drawInUnitSquare(renderer, *this, m_texture, creationFrame(2.0f, true),
                     [&] { drawQuads(t, colour.w, colour); });
}

void CreationQuadsEffect::drawQuads(float t, float baseAlpha, const Math::Vector4& c) const {
    glBegin(GL_QUADS);
    for (const Quad& quad : m_quads) {
        const std::optional<float> f = lifeProgress(quad.spawn, quad.duration, t);
        if (!f)
            continue;
        const Math::Vector2 m = Math::lerp(quad.start, quad.end, *f);
        glColor4f(c.x, c.y, c.z, (1.0f - *f) * baseAlpha);
        for (int k = 0; k < 4; ++k) {
            glTexCoord2f(quad.textureCoordinates[k].x, quad.textureCoordinates[k].y);
            glVertex2f(m.x + quad.offsets[k].x, m.y + quad.offsets[k].y);
        }
    }
    glEnd();
}

} // namespace EFX
