/*
 * Blurs with fixed-function texture combiners instead of a shader. The same texture is bound to
 * two units, and a quad shows the even mix of both, with the second unit's coordinates inset along
 * one axis. onDraw repeats this horizontally and vertically with an inset that doubles per step,
 * copying each result into the destination for the next pass to read. bind, drawPass, unbind and
 * copyBack have to run in that order for a pass.
 */
#include "effects/BoxBlurEffect.h"

#include <GL/glew.h>

#include "core/Value.h"
#include "core/Variable.h"
#include "effects/TextureEffect.h"
#include "render/GLError.h"
#include "render/InternalTexture.h"
#include "render/Renderer.h"

// A macro rather than a function, so that __LINE__ gives the line of the check itself.
#define BOX_CHECK_GL(function) ::Rend::checkGLError("BoxBlurEffect", function, __LINE__)

namespace EFX {

BoxBlurEffect::BoxBlurEffect() {
    // "Radius" is added ahead of the texture variables and so comes first in the stored record.
    Core::Ref<Core::IntegerVariable> radius(new Core::IntegerVariable);
    radius->setValue(8);
    add("Radius", radius, "blur radius (in pixels)");
    addTextureVariables(*this);
}

BoxBlurEffect::~BoxBlurEffect() = default;

void BoxBlurEffect::initialize() {
    findTextures();
}

// The source and destination references stay held after this call.
void BoxBlurEffect::deinitialize() {}

// Sets up both units for one pass. Texture environment calls act on the active unit, so each group
// has to follow the bindTexture of its own unit.
void BoxBlurEffect::bind(const Core::Ref<Rend::Texture>& texture) {
    Rend::Renderer* renderer = Rend::Renderer::instance();
    if (!renderer)
        return;
    static constexpr const char* kFunction = "EFX::BoxBlurEffect::bind";
    renderer->bindTexture(0, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Unit 0 passes on its texel times the primary colour, which drawPass sets to white so that
    // the texel comes through unchanged.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PRIMARY_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    BOX_CHECK_GL(kFunction);

    renderer->bindTexture(1, texture);
    const GLfloat half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, half);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    // Interpolation gives previous * c + texture * (1 - c), with c the constant 0.5 set above: a
    // plain average. Texels of 0.2 from unit 0 and 0.6 from unit 1 give 0.4.
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_COLOR);
    BOX_CHECK_GL(kFunction);
}

void BoxBlurEffect::unbind(const Core::Ref<Rend::Texture>& texture) {
    if (Rend::Renderer* renderer = Rend::Renderer::instance()) {
        renderer->unbindTexture(1, texture);
        renderer->unbindTexture(0, texture);
    }
}

namespace {

// One pass quad: unit 0 and unit 1 coordinates at each corner, corners in the
// order (0, 0), (0, h), (w, h), (w, 0).
void drawPass(float w, float h, const float (&unit0)[4][2], const float (&unit1)[4][2]) {
    const float corners[4][2] = {{0.0f, 0.0f}, {0.0f, h}, {w, h}, {w, 0.0f}};
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        // Both coordinates must be set before glVertex2f, which emits the corner with the current
        // ones.
        glMultiTexCoord2fARB(GL_TEXTURE0, unit0[i][0], unit0[i][1]);
        glMultiTexCoord2fARB(GL_TEXTURE1, unit1[i][0], unit1[i][1]);
        glVertex2f(corners[i][0], corners[i][1]);
    }
    glEnd();
}

} // namespace

// The renderer passed in is not used; bind and unbind fetch the instance themselves.
void BoxBlurEffect::onDraw(Rend::Renderer*, float t) {
    static constexpr const char* kFunction = "EFX::BoxBlurEffect::onDraw";
    if (!m_source || !m_destination)
        return;
    Core::IntegerValue radius;
    evaluate("Radius", t, &radius);
    const int32_t passes = blurPasses(radius.get());
    Rend::InternalTexture* const destination = passDestination();
    if (!destination)
        return;

    // Both early returns lie above this push, which keeps it paired with the glPopAttrib below.
    glPushAttrib(GL_ENABLE_BIT);
    disablePassStates();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    PassFrame frame(*destination, PassFrame::kYUp);
    BOX_CHECK_GL(kFunction);
    const float w = static_cast<float>(frame.width()), h = static_cast<float>(frame.height());
    static constexpr float kUnit0[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const int32_t steps = grantedPasses(doublings(passes), 2, frame, t);
    // The spacing k goes 1, 2, 4, 8 for four steps. When fewer steps are granted, the widest
    // spacings are the ones left out.
    for (int32_t k = 1, step = 0; step < steps; k *= 2, ++step) {
        // Half of k texels in texture coordinates: at w = 256 and k = 4, dx is 4/512 = 0.0078125,
        // so unit 1 runs from 0.0078125 to 0.9921875 while unit 0 runs from 0 to 1.
        const float dx = static_cast<float>(k) / (2.0f * w), dy = static_cast<float>(k) / (2.0f * h);
        // The source is read by the very first pass alone; after it the destination holds the blur
        // so far.
        const Core::Ref<Rend::Texture>& first = k == 1 ? m_source : m_destination;
        bind(first);
        drawPass(w, h, kUnit0, {{dx, 0}, {dx, 1}, {1 - dx, 1}, {1 - dx, 0}});
        unbind(first);
        frame.copyBack(*destination);
        BOX_CHECK_GL(kFunction);

        // Starts from the horizontal result just copied back, so the two directions build on each
        // other.
        bind(m_destination);
        drawPass(w, h, kUnit0, {{0, dy}, {0, 1 - dy}, {1, 1 - dy}, {1, dy}});
        unbind(m_destination);
        frame.copyBack(*destination);
        BOX_CHECK_GL(kFunction);
    }
    // Each pair reads its texture upside down twice.
    passesDone(frame, *destination, true, t);
    frame.end();
    // Depth writes are outside GL_ENABLE_BIT and are turned on here, as the pop does not restore
    // them.
    glDepthMask(GL_TRUE);
    glPopAttrib();
    BOX_CHECK_GL(kFunction);
}

} // namespace EFX
