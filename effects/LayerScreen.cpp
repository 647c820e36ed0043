/*
 * Holds the matrix, texture and state steps that layers put around their own drawing. Push and
 * pop, like begin and end, must come in pairs, since they use OpenGL's matrix and attribute
 * stacks; placeLayer belongs between the matrix pair because it multiplies onto the current
 * matrix.
 */
#include "effects/LayerScreen.h"

#include <GL/glew.h>

#include "render/Renderer.h"
#include "render/Texture.h"

namespace EFX {

void pushLayerScreen() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, kLayerScreenWidth, kLayerScreenHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void popLayerScreen() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void placeLayer(const Math::Vector2& position, const Math::Vector2& pivot, float angle,
                const Math::Vector2& scale) {
    // OpenGL applies the last call to a point first: with position (100, 50), pivot (10, 0), scale
    // 2 and angle 0, point (15, 0) becomes (5, 0), (10, 0), (20, 0), then (120, 50).
    glTranslatef(position.x, position.y, 0);
    glTranslatef(pivot.x, pivot.y, 0);
    glRotatef(angle, 0, 0, 1);
    glScalef(scale.x, scale.y, 1);
    glTranslatef(-pivot.x, -pivot.y, 0);
}

void bindLayerTexture(Rend::Renderer& renderer, const Core::Ref<Rend::Texture>& texture) {
    bindLayerTexture(renderer, texture, GL_REPEAT);
}

void bindLayerTexture(Rend::Renderer& renderer, const Core::Ref<Rend::Texture>& texture, int wrap) {
    renderer.bindTexture(0, texture);
    // The target is known once the bind has uploaded the texture.
    if (const GLenum target = texture->getTarget()) {
        glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_GEN_Q);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
}

void beginFlatDrawing() {
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
}

void endFlatDrawing() {
    // The depth mask lies outside GL_ENABLE_BIT, so the pop would not bring it back.
    glDepthMask(GL_TRUE);
    glPopAttrib();
}

} // namespace EFX
