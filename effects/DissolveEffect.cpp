/*
 * Draws one texture through a mask taken from another texture's alpha. Initializing looks both
 * textures up, and drawing needs both of them. Unit 0 supplies the colour, unit 1 passes it on and
 * adds the pattern's alpha, and the alpha test then keeps or drops each fragment whole, so edges
 * are hard and no blending is needed.
 */
#include "effects/DissolveEffect.h"

#include <GL/glew.h>

#include <string>

#include "effects/LayerScreen.h"
#include "effects/Parameters.h"
#include "render/Renderer.h"

namespace EFX {

DissolveEffect::DissolveEffect() {
    declareVariable<Core::StringVariable>(*this, "Texture", "texture", std::string(),
                                          kFlagA | kReinitializeOwner);
    declareVariable<Core::StringVariable>(*this, "Pattern", "texture", std::string(),
                                          kFlagA | kReinitializeOwner);
    declareVariable<Core::FloatVariable>(*this, "Dissolve", "dissolve", 0.5f);
}

void DissolveEffect::initialize() {
    m_pattern = findTexture(valueAt<Core::StringValue>(*this, "Pattern", 0));
    m_texture = findTexture(valueAt<Core::StringValue>(*this, "Texture", 0));
}

void DissolveEffect::deinitialize() {
    m_texture = nullptr;
    m_pattern = nullptr;
}

void DissolveEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!m_texture || !m_pattern || !renderer)
        return;
    const float threshold = valueAt<Core::FloatValue>(*this, "Dissolve", t);

    // Paired with endFlatDrawing at the end, around the layer-screen pair; the two close in
    // reverse order.
    beginFlatDrawing();
    pushLayerScreen();

    // Unit 0: the shown texture's colour.
    renderer->bindTexture(0, m_texture);
    // Environment calls change the active unit, so each group relies on the bindTexture before it
    // having selected its unit.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    // Unit 1: that colour, with the pattern's alpha.
    renderer->bindTexture(1, m_pattern);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    // Unit 0's alpha combiner can stay unset, since its alpha is replaced here.
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    // A fragment survives where the pattern's alpha is at most the threshold.
    glEnable(GL_ALPHA_TEST);
    // At 0.5 a pattern alpha of 0.25 is drawn and 0.75 is dropped. At 0 only alpha 0 still passes,
    // and at 1 everything does.
    glAlphaFunc(GL_LEQUAL, threshold);

    // Both units take the same coordinates; t = 0 along the top edge.
    glBegin(GL_QUADS);
    glColor4f(1, 1, 1, 1);
    const struct {
        float s, t;
        int x, y;
    } corners[] = {{1, 1, 640, 480}, {0, 1, 0, 480}, {0, 0, 0, 0}, {1, 0, 640, 0}};
    for (const auto& corner : corners) {
        glMultiTexCoord2fARB(GL_TEXTURE0_ARB, corner.s, corner.t);
        glMultiTexCoord2fARB(GL_TEXTURE1_ARB, corner.s, corner.t);
        glVertex2i(corner.x, corner.y);
    }
    glEnd();

    renderer->unbindTexture(1, m_pattern);
    renderer->unbindTexture(0, m_texture);
    popLayerScreen();
    endFlatDrawing();
}

} // namespace EFX
