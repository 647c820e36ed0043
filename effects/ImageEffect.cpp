/*
 * Draws one textured or plain rectangle with fixed-function OpenGL. initialize resolves the
 * texture name and copies the draw mode, deinitialize lets the texture go, and onDraw evaluates
 * the other variables at t. Within onDraw the layer screen's matrices and the texture bind enclose
 * the quad, and the closing calls set fixed state values instead of restoring saved ones.
 */
#include "effects/ImageEffect.h"

#include <GL/glew.h>

#include "effects/LayerScreen.h"
#include "effects/Parameters.h"
#include "render/Renderer.h"

namespace EFX {

ImageEffect::ImageEffect() {
    Core::Variable* drawMode = findVariable("DrawMode");
    // The draw mode is copied in initialize, so a new choice has to run it again to show.
    drawMode->setReinitializeOwner(1);
    drawMode->setFlagC(0);
    declareVariable<Core::Vector4Variable>(*this, "Color", "RGBA Color", Math::Vector4(1, 1, 1, 1));
    declareVariable<Core::Vector2Variable>(*this, "Position", "position", Math::Vector2(320, 240));
    declareVariable<Core::Vector2Variable>(*this, "PivotPoint", "pivot point", Math::Vector2(0, 0));
    declareVariable<Core::Vector2Variable>(*this, "Scale", "scale", Math::Vector2(1, 1));
    declareVariable<Core::FloatVariable>(*this, "Angle", "rotation", 0.0f);
    declareVariable<Core::IntegerVariable>(*this, "Width", "width (in pixels)", 320, kFlagA);
    declareVariable<Core::IntegerVariable>(*this, "Height", "height (in pixels)", 240, kFlagA);
    declareVariable<Core::StringVariable>(*this, "Texture", "texture", std::string(),
                                          kFlagA | kReinitializeOwner);
}

void ImageEffect::initialize() {
    m_texture = findTexture(valueAt<Core::StringValue>(*this, "Texture", 0));
    copyDrawMode();
}

void ImageEffect::deinitialize() {
    m_texture = nullptr;
}

void ImageEffect::onDraw(Rend::Renderer* renderer, float t) {
    const Math::Vector4 color = valueAt<Core::Vector4Value>(*this, "Color", t);
    // The negated comparison also rejects an alpha that is not a number, which a test for w <= 0
    // would let through.
    if (!(color.w > 0) || !renderer)
        return;
    const Math::Vector2 position = valueAt<Core::Vector2Value>(*this, "Position", t);
    const Math::Vector2 pivot = valueAt<Core::Vector2Value>(*this, "PivotPoint", t);
    const Math::Vector2 scale = valueAt<Core::Vector2Value>(*this, "Scale", t);
    const float angle = valueAt<Core::FloatValue>(*this, "Angle", t);
    const int32_t width = valueAt<Core::IntegerValue>(*this, "Width", t);
    const int32_t height = valueAt<Core::IntegerValue>(*this, "Height", t);

    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    pushLayerScreen();
    // The quad below is centred on the origin, so at angle 0 and scale 1 its middle lands on
    // "Position" whatever the pivot.
    placeLayer(position, pivot, angle, scale);

    if (m_texture)
        bindLayerTexture(*renderer, m_texture);

    // Exact halves: a width of 321 spans -160.5 to 160.5.
    const float hw = float(width) / 2.0f;
    const float hh = float(height) / 2.0f;
    drawWithDrawMode([&] {
        glBegin(GL_QUADS);
        glColor4f(color.x, color.y, color.z, color.w);
        // On the layer screen y runs down, so before rotation and scaling texture (0, 0) sits at
        // the top-left corner.
        glTexCoord2f(0, 0);
        glVertex2f(-hw, -hh);
        glTexCoord2f(0, 1);
        glVertex2f(-hw, hh);
        glTexCoord2f(1, 1);
        glVertex2f(hw, hh);
        glTexCoord2f(1, 0);
        glVertex2f(hw, -hh);
        glEnd();
    });

    if (m_texture)
        renderer->unbindTexture(0, m_texture);
    popLayerScreen();
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}

} // namespace EFX
