#include "effects/TextureEffect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Convert.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "effects/Parameters.h"

namespace EFX {

void addTextureVariables(Core::VariableMap& map) {
    const auto add = [&](const char* key, const char* description) {
        Core::Ref<Core::StringVariable> v(new Core::StringVariable);
        v->setFlagA(true);
        v->setReinitializeOwner(true);
        map.add(key, v, description);
    };
    add("Source", "texture");
    add("Destination", "internal texture");
}

Core::Ref<Rend::Texture> findTexture(Core::VariableMap& map, const std::string& key) {
    Core::StringValue name;
    map.evaluate(key, 0.0f, &name);
    return findTexture(name.get());
}

Core::FrameBudget& framePasses() {
    static Core::FrameBudget budget("texture passes", kFramePasses);
    return budget;
}

int32_t TexturePassEffect::grantedPasses(int32_t steps, int32_t passesPerStep, double t) {
    if (steps <= 0)
        return 0;
    return int32_t(m_passes.grantedUpTo(int64_t(steps) * passesPerStep, t) / passesPerStep);
}

void TexturePassEffect::findTextures() {
    m_source = findTexture(*this, "Source");
    m_destination = findTexture(*this, "Destination");
}

int32_t floorPowerOfTwo(float r) {
    // Each step is kept in a float on purpose: the rounding decides the counts.
    const float logR = std::log10(r);
    const float logTwo = std::log10(2.0f);
    const float quotient = logR / logTwo;
    const float power = std::pow(2.0f, std::floor(quotient));
    if (std::isnan(power))
        return std::numeric_limits<int32_t>::min();
    return Core::saturateToInt(power);
}

int32_t blurPasses(int32_t radius) {
    return floorPowerOfTwo(static_cast<float>(std::min(radius, kMaxBlurRadius)));
}

int32_t doublings(int32_t passes) {
    int32_t steps = 0;
    for (int64_t k = 1; k <= passes; k *= 2)
        ++steps;
    return steps;
}

PassFrame::PassFrame(const Rend::InternalTexture& destination, Axis axis)
    : m_width(destination.getWidth()), m_height(destination.getHeight()) {
    glGetIntegerv(GL_VIEWPORT, m_viewport);
    glViewport(m_viewport[0], m_viewport[1], m_width, m_height);
    glScissor(m_viewport[0], m_viewport[1], m_width, m_height);
    glEnable(GL_SCISSOR_TEST);
    const double w = m_width, h = m_height;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    if (axis == kYUp)
        glOrtho(0.0, w, 0.0, h, -1.0, 1.0);
    else
        glOrtho(0.0, w, h, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void PassFrame::end() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
    glScissor(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
}

void PassFrame::copyBack(Rend::InternalTexture& destination) const {
    destination.copySubFromFramebuffer(0, 0, m_viewport[0], m_viewport[1], m_width, m_height);
}

void disablePassStates() {
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
}

} // namespace EFX
