/*
 * Approximates a radial blur by repeated doubling: the first layer draws the source, and each
 * later one draws the accumulated destination slightly larger over itself. Both effects share
 * drawLayers, which copies the frame back after every layer so that the next can read it. A few
 * layers thereby stand for many samples, and their order cannot change. The enable flags are saved
 * before the frame is opened and restored after it has ended.
 */
#include "effects/RadialBlurEffect.h"

#include <GL/glew.h>

#include "core/Value.h"
#include "core/Variable.h"
#include "effects/TextureEffect.h"
#include "render/InternalTexture.h"
#include "render/Renderer.h"

namespace EFX {

RadialBlurEffect::RadialBlurEffect() : RadialBlurEffect(false) {}

RadialBlurEffect::RadialBlurEffect(bool twisted) {
    Core::Ref<Core::IntegerVariable> radius(new Core::IntegerVariable);
    radius->setValue(8);
    add("Radius", radius, "blur radius (in pixels)");
    if (twisted) {
        Core::Ref<Core::FloatVariable> twist(new Core::FloatVariable);
        twist->setValue(0.0f);
        add("Twist", twist, "rotation angle");
    }
    Core::Ref<Core::Vector2Variable> center(new Core::Vector2Variable);
    center->setValue(Math::Vector2(0.5f, 0.5f));
    add("Center", center, "position");
    Core::Ref<Core::Vector2Variable> origin(new Core::Vector2Variable);
    origin->setValue(Math::Vector2(0.49f, 0.49f));
    add("Origin", origin, "position");
    addTextureVariables(*this);
}

RadialBlurEffect::~RadialBlurEffect() = default;

void RadialBlurEffect::initialize() {
    findTextures();
}

void RadialBlurEffect::deinitialize() {}

// The renderer passed in is ignored; drawLayers takes the current instance and returns early when
// there is none.
void RadialBlurEffect::onDraw(Rend::Renderer*, float t) {
    drawLayers(t, false);
}

SpiralBlurEffect::SpiralBlurEffect() : RadialBlurEffect(true) {}

void SpiralBlurEffect::onDraw(Rend::Renderer*, float t) {
    drawLayers(t, true);
}

namespace {

// The layer quad: the destination's rectangle about (cx, cy), grown by s on
// each side, in colour (1, 1, 1, a); t runs down the screen when flipped.
void drawLayer(float w, float h, float cx, float cy, float s, float a, bool firstLayerCoordinates) {
    // With w = 256, cx = 128 and s = 4 the quad runs from -4 to 260, so the picture is enlarged
    // about its centre and its rim falls outside the target.
    const float x0 = cx - w / 2 - s, x1 = cx + w / 2 + s, y0 = cy - h / 2 - s, y1 = cy + h / 2 + s;
    // An inset of half a destination pixel. For a texture of the same size the corners then sample
    // the centres of the outermost texels, which keeps GL_CLAMP from mixing in the border colour.
    const float u = 0.5f / w, v = 0.5f / h;
    const float top = firstLayerCoordinates ? 1 - v : v, bottom = firstLayerCoordinates ? v : 1 - v;
    glColor4f(1.0f, 1.0f, 1.0f, a);
    glBegin(GL_QUADS);
    glTexCoord2f(u, top);
    glVertex2f(x0, y0);
    glTexCoord2f(u, bottom);
    glVertex2f(x0, y1);
    glTexCoord2f(1 - u, bottom);
    glVertex2f(x1, y1);
    glTexCoord2f(1 - u, top);
    glVertex2f(x1, y0);
    glEnd();
}

} // namespace

void RadialBlurEffect::drawLayers(float t, bool twisted) {
    if (!m_source || !m_destination)
        return;
    Core::IntegerValue radius;
    Core::FloatValue twist;
    Core::Vector2Value center, origin;
    evaluate("Radius", t, &radius);
    // Rounded down to a power of two, so a radius of 10 blurs like one of 8.
    const int32_t passes = blurPasses(radius.get());
    if (twisted)
        evaluate("Twist", t, &twist);
    evaluate("Center", t, &center);
    evaluate("Origin", t, &origin);
    Rend::InternalTexture* const destination = passDestination();
    Rend::Renderer* renderer = Rend::Renderer::instance();
    if (!destination || !renderer)
        return;

    // Covers the enable flags alone. The blend function and the depth mask lie outside this group,
    // which is why depth writes are turned on explicitly at the end.
    glPushAttrib(GL_ENABLE_BIT);
    disablePassStates();
    PassFrame frame(*destination, PassFrame::kYDown);
    const float w = static_cast<float>(frame.width()), h = static_cast<float>(frame.height());
    const Math::Vector2 c = center.get(), o = origin.get();
    // The number of passes cancels against the divisor of f below, so a layer's drift depends on k
    // alone: (o.x - c.x) * 2k pixels across. The default points give -0.01 * 16 = -0.16 pixels at
    // k = 8.
    const float scale = 2.0f * static_cast<float>(passes) / w;
    // The spiral takes the opposite difference.
    const Math::Vector2 d = twisted ? Math::Vector2((c.x - o.x) * scale, (c.y - o.y) * scale)
                                    : Math::Vector2((o.x - c.x) * scale, (o.y - c.y) * scale);
    // A radius of 8 asks for the layers k = 1, 2, 4 and 8; the loop runs just as many as are
    // granted.
    const int32_t steps = grantedPasses(doublings(passes), 1, frame, t);
    for (int32_t k = 1, step = 0; step < steps; k *= 2, ++step) {
        const Core::Ref<Rend::Texture>& texture = k == 1 ? m_source : m_destination;
        renderer->bindTexture(0, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glDisable(GL_TEXTURE_GEN_Q);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

        // For 8 passes f is 1/8, 1/4, 1/2 and 1, so the layer k = passes takes the full twist and
        // drift.
        const float f = static_cast<float>(k) / static_cast<float>(passes);
        // For an opaque texture, alpha 1 overwrites the frame and 0.5 averages the enlarged copy
        // with what is already there.
        const float s = static_cast<float>(k), a = k == 1 ? 1.0f : 0.5f;
        if (twisted) {
            const float cx = (c.x + d.x * f) * w, cy = (c.y + d.y * f) * h;
            glPushMatrix();
            // OpenGL applies the last transform first: the centre moves to the origin, the layer
            // turns, and the centre moves back.
            glTranslatef(cx, cy, 0.0f);
            glRotatef(twist.get() * f, 0.0f, 0.0f, 1.0f);
            glTranslatef(-cx, -cy, 0.0f);
            drawLayer(w, h, cx, cy, s, a, true);
            glPopMatrix();
        } else {
            const float cx = (d.x * f + 0.5f) * w, cy = (d.y * f + 0.5f) * h;
            drawLayer(w, h, cx, cy, s, a, k == 1);
        }
        renderer->unbindTexture(0, texture);
        // Has to follow each layer, because the next one samples the destination and not the
        // frame.
        frame.copyBack(*destination);
    }
    // As its first layer reads the source.
    passesDone(frame, *destination, true, t);
    frame.end();
    glDepthMask(GL_TRUE);
    glPopAttrib();
}

} // namespace EFX
