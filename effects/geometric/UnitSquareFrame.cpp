/*
 * Brackets a caller's draw callback between OpenGL state set up for flat drawing and the steps
 * that undo it. State flags, matrices and texture are set in that order, then the passes run with
 * the frame's hooks around them. The other function prepares an effect's draw mode variable
 * beforehand.
 */
#include "effects/geometric/UnitSquareFrame.h"

#include "core/Variable.h"
#include "effects/Effect.h"
#include "render/GLError.h"
#include "render/Renderer.h"

namespace EFX {

void rebuildOnDrawMode(Effect& effect) {
    // The variable must already exist on the effect, as the result is used unchecked.
    Core::Variable* drawMode = effect.findVariable("DrawMode");
    drawMode->setReinitializeOwner(true);
    drawMode->setFlagC(false);
}

void drawInUnitSquare(Rend::Renderer* renderer, const Node& node, const Core::Ref<Rend::Texture>& texture,
                      const UnitSquareFrame& frame, const std::function<void()>& draw) {
    if (!renderer)
        return;
    const auto check = [&frame](int line) {
        if (frame.checkedBy)
            Rend::checkGLError(frame.checkedIn, frame.checkedBy, line);
    };
    // Calling an empty std::function throws, so hooks left unset are skipped here.
    const auto call = [](const std::function<void()>& f) {
        if (f)
            f();
    };

    glPushAttrib(GL_ENABLE_BIT);
    check(__LINE__);
    glDisable(GL_LIGHTING);
    check(__LINE__);
    glDisable(GL_DEPTH_TEST);
    check(__LINE__);
    if (frame.culling == UnitSquareFrame::kNoCulling) {
        glDisable(GL_CULL_FACE);
        check(__LINE__);
    }
    glDepthMask(GL_FALSE);
    check(__LINE__);
    if (frame.culling == UnitSquareFrame::kNoCullingAfterDepthMask) {
        glDisable(GL_CULL_FACE);
        check(__LINE__);
    }

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom is 1 and top 0, which makes y grow downward.
    glOrtho(0.0, 1.0, 1.0, 0.0, -1.0, 1.0);
    check(__LINE__);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    check(__LINE__);

    renderer->bindTexture(0, texture);
    // Wrapping belongs to the bound texture object, so it is set after binding and outlasts this
    // frame.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, frame.wrap);
    check(__LINE__);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, frame.wrap);
    check(__LINE__);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    check(__LINE__);
    for (GLenum gen : {GL_TEXTURE_GEN_Q, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T}) {
        glDisable(gen);
        check(__LINE__);
    }

    const int32_t mode = node.getDrawMode();
    Node::beginDrawMode(mode);
    call(frame.afterBegin);
    // With two passes draw runs here and again below under the second setup; otherwise only the
    // call below runs.
    if (frame.drawModePasses && Node::drawModeNeeds2ndPass(mode)) {
        Node::setupDrawMode1stPass(mode);
        draw();
        Node::setupDrawMode2ndPass(mode);
    }
    draw();
    call(frame.afterPasses);
    Node::endDrawMode(mode);

    renderer->unbindTexture(0, texture);
    call(frame.afterUnbind);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    check(__LINE__);
    // GL_ENABLE_BIT doesn't cover the depth mask, so glPopAttrib would leave writes off.
    glDepthMask(GL_TRUE);
    check(__LINE__);
    glPopAttrib();
    check(__LINE__);
}

} // namespace EFX
