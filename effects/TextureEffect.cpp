/*
 * Supports effects that filter one texture into another by drawing passes in the frame buffer.
 * findTextures resolves the two names, a PassFrame sets up the drawing area and measures what a
 * pass fills, grantedPasses buys steps from a budget the pass effects share, and passesDone
 * settles what the destination shows when nothing was granted. The order matters: grantedPasses
 * needs the frame's pixel counts, and passesDone needs its result and the frame still open.
 */
#include "effects/TextureEffect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/Convert.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "effects/Parameters.h"
#include "render/PBuffer.h"
#include "render/Renderer.h"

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
    // The one-argument call is the lookup by name, another overload, not a recursion.
    return findTexture(name.get());
}

Core::FrameBudget& framePasses() {
    // Built on first use, so the FrameShare member of a pass effect can refer to it however early
    // that effect is made.
    static Core::FrameBudget budget("texture passes", kFramePassUnits);
    return budget;
}

// For a 1024 x 768 pass in a window of that size, size is about 0.379 and perUnit about 0.752, so
// 786,432 + 16,384 pixels cost some 1,068,000 units.
int64_t passUnits(double pixels, double windowPixels) {
    const double size = windowPixels > 0.0 ? std::min(windowPixels / kPassFullRatePixels, 1.0) : 1.0;
    const double perUnit = kPassSmallestRate + (1.0 - kPassSmallestRate) * size;
    // A pass costs one unit at least; none asks more than the budget holds.
    const double units = std::ceil((std::max(pixels, 0.0) + double(kPassOwnPixels)) / perUnit);
    return int64_t(std::clamp(units, 1.0, double(kFramePassUnits) + 1.0));
}

int32_t TexturePassEffect::grantedPasses(int32_t steps, int32_t passesPerStep, const PassFrame& frame,
                                         double t) {
    // Both counts are kept for passesDone, which has to tell an effect that asked for nothing from
    // one that was refused.
    m_asked = std::max(steps, 0);
    m_granted = 0;
    if (steps <= 0)
        return 0;
    const int64_t step = int64_t(passesPerStep) * passUnits(frame.pixels(), frame.windowPixels());
    // The division rounds down to whole steps, so a pair is never half drawn: 5,000,000 units at
    // 2,136,000 a step give 2 steps. passesPerStep must be at least 1.
    m_granted = int32_t(m_passes.grantedUpTo(int64_t(steps) * step, t) / step);
    return m_granted;
}

namespace {

// The destinations pass effects wrote in the frame (told apart as the
// budgets tell frames): only compared within the frame, so a texture gone
// since leaves nothing behind that counts.
struct Written {
    Core::FrameStamp stamp;
    std::vector<const Rend::Texture*> textures;
};

Written& writtenInFrame(double t) {
    static Written written;
    // One list serves all pass effects; the first call in a new frame empties it.
    if (written.stamp.enter(t))
        written.textures.clear();
    return written;
}

} // namespace

void TexturePassEffect::passesDone(PassFrame& frame, Rend::InternalTexture& destination, bool flipped,
                                   double t) {
    const int32_t asked = m_asked;
    // Reset so that a later call without a new grantedPasses does not copy the source again.
    m_asked = 0;
    Written& written = writtenInFrame(t);
    const bool writtenByOther =
        std::find(written.textures.begin(), written.textures.end(), &destination) != written.textures.end();
    if (m_granted > 0) {
        m_wrote = &destination;
        if (!writtenByOther)
            written.textures.push_back(&destination);
        return;
    }
    // m_wrote holds an address, so naming a different destination makes the copy due again.
    if (asked <= 0 || m_wrote == &destination || writtenByOther || !m_source)
        return;
    Rend::Renderer* renderer = Rend::Renderer::instance();
    if (!renderer)
        return;
    // The copy costs a pass, once in the effect's life and only while its
    // destination shows nothing written, so it is drawn whatever is left.
    // The texture environment and blending come back as they were.
    renderer->bindTexture(0, m_source);
    GLint mode = GL_MODULATE;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    const GLboolean blend = glIsEnabled(GL_BLEND);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glDisable(GL_BLEND);
    const float w = static_cast<float>(frame.width()), h = static_cast<float>(frame.height());
    // Flipped, t is 1 at y = 0 and 0 at y = h; otherwise it runs from 0 to 1 with y.
    const float t0 = flipped ? 1.0f : 0.0f, t1 = 1.0f - t0;
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, t0);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(0.0f, t1);
    glVertex2f(0.0f, h);
    glTexCoord2f(1.0f, t1);
    glVertex2f(w, h);
    glTexCoord2f(1.0f, t0);
    glVertex2f(w, 0.0f);
    glEnd();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
    if (blend)
        glEnable(GL_BLEND);
    renderer->unbindTexture(0, m_source);
    frame.copyBack(destination);
    m_wrote = &destination;
    written.textures.push_back(&destination);
}

Rend::InternalTexture* TexturePassEffect::passDestination() const {
    // The cast also gives null for an empty reference. The pointer returned is borrowed from
    // m_destination and must not outlive it.
    auto* destination = dynamic_cast<Rend::InternalTexture*>(m_destination.get());
    if (!destination || destination->getWidth() <= 0 || destination->getHeight() <= 0)
        return nullptr;
    return destination;
}

void TexturePassEffect::findTextures() {
    m_source = findTexture(*this, "Source");
    m_destination = findTexture(*this, "Destination");
}

// For 100 the quotient is about 6.64, so the result is 64. At 0 the logarithm is minus infinity
// and the power 0; a negative r gives NaN, which is caught before the conversion to an integer.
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
    // Only the upper end is held: a negative radius passes through, and its negative result makes
    // doublings return 0.
    return floorPowerOfTwo(static_cast<float>(std::min(radius, kMaxBlurRadius)));
}

int32_t doublings(int32_t passes) {
    int32_t steps = 0;
    // For 64 passes k runs 1, 2, 4 to 64, which is 7 steps. It is 64 bits wide because doubling
    // past 2^30 would overflow 32 bits and the loop might not end.
    for (int64_t k = 1; k <= passes; k *= 2)
        ++steps;
    return steps;
}

PassFrame::PassFrame(const Rend::InternalTexture& destination, Axis axis)
    : m_width(destination.getWidth()), m_height(destination.getHeight()) {
    // The viewport is read before it is changed below: its corner places the passes and copyBack,
    // and end restores it.
    glGetIntegerv(GL_VIEWPORT, m_viewport);
    // The pixels filled: the rectangle at the viewport's corner, cut to what
    // is drawn on.
    double across = std::max(m_width, 0), up = std::max(m_height, 0);
    m_windowPixels = double(std::max(m_viewport[2], 0)) * double(std::max(m_viewport[3], 0));
    if (const Rend::Renderer* renderer = Rend::Renderer::instance()) {
        int32_t drawnW = renderer->getWindowWidth(), drawnH = renderer->getWindowHeight();
        if (drawnW > 0 && drawnH > 0)
            m_windowPixels = double(drawnW) * double(drawnH);
        // A render target replaces only the limits for the cut; m_windowPixels stays the window's,
        // since it sets the budget's rate.
        if (const Core::Ref<Rend::PBuffer>& target = renderer->getCurrentRenderTarget()) {
            drawnW = target->getWidth();
            drawnH = target->getHeight();
        }
        if (drawnW > 0 && drawnH > 0) {
            const auto cut = [](double origin, double extent, double limit) {
                // With origin 700, extent 512 and limit 1024 this leaves 324; an origin of -100
                // leaves 412. The outer max gives 0 when the rectangle lies wholly outside.
                return std::max(0.0, std::min(origin + extent, limit) - std::max(origin, 0.0));
            };
            across = cut(m_viewport[0], across, drawnW);
            up = cut(m_viewport[1], up, drawnH);
        }
    }
    m_pixels = across * up;
    glViewport(m_viewport[0], m_viewport[1], m_width, m_height);
    // The viewport alone does not confine clears, so the scissor box covers the same rectangle.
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

// Call it once for each PassFrame, after the last pass: it undoes the constructor's two pushes,
// and a missed call leaves the matrix stacks one deeper. Modelview is the current matrix mode
// afterwards.
void PassFrame::end() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
    glScissor(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
}

void PassFrame::copyBack(Rend::InternalTexture& destination) const {
    // Reads from the saved viewport corner, where the pass was drawn, into the texture's origin. A
    // pass that is to read the previous one's result must come after this copy.
    destination.copySubFromFramebuffer(0, 0, m_viewport[0], m_viewport[1], m_width, m_height);
}

// Saves nothing, so a caller that needs the former states has to restore them itself.
void disablePassStates() {
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
}

} // namespace EFX
