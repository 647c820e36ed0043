#include "effects/TextEffect.h"

#include <GL/glew.h>

#include <string>

#include "effects/LayerScreen.h"
#include "effects/Parameters.h"
#include "render/FontLibrary.h"

namespace EFX {

TextEffect::TextEffect() {
    Core::Variable* drawMode = findVariable("DrawMode");
    drawMode->setReinitializeOwner(1);
    drawMode->setFlagC(0);
    declareVariable<Core::StringVariable>(*this, "Font", "font", std::string(), kFlagA | kReinitializeOwner);
    declareVariable<Core::StringVariable>(*this, "Text", "text area", std::string(), kFlagA);
    declareVariable<Core::Vector4Variable>(*this, "Color", "RGBA color", Math::Vector4(1, 1, 1, 1));
    declareVariable<Core::Vector2Variable>(*this, "Position", "position", Math::Vector2(320, 240));
    declareVariable<Core::Vector2Variable>(*this, "PivotPoint", "pivot point", Math::Vector2(0, 0));
    declareVariable<Core::Vector2Variable>(*this, "Scale", "scale", Math::Vector2(1, 1));
    declareVariable<Core::FloatVariable>(*this, "Angle", "rotation", 0.0f);
}

void TextEffect::initialize() {
    m_font = Rend::FontLibrary::instance().find(valueAt<Core::StringValue>(*this, "Font", 0));
    copyDrawMode();
}

void TextEffect::deinitialize() {
    m_font = nullptr;
}

void TextEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!m_font || !renderer)
        return;
    const Math::Vector4 color = valueAt<Core::Vector4Value>(*this, "Color", t);
    if (!(color.w > 0))
        return;
    // A string does not animate.
    const std::string text = valueAt<Core::StringValue>(*this, "Text", 0);
    Math::Vector2 position = valueAt<Core::Vector2Value>(*this, "Position", t);
    Math::Vector2 pivot = valueAt<Core::Vector2Value>(*this, "PivotPoint", t);
    const Math::Vector2 scale = valueAt<Core::Vector2Value>(*this, "Scale", t);
    const float angle = valueAt<Core::FloatValue>(*this, "Angle", t);

    // Measured before any state is pushed, so that a font that cannot measure
    // throws with the state as it was.
    int width = 0, height = 0;
    m_font->getTextSize(text, width, height);
    // Integer halves: a width of 101 moves the block 50 to the left.
    position.x -= float(width / 2);
    position.y -= float(height / 2);
    pivot.x += float(width / 2);
    pivot.y += float(height / 2);

    beginFlatDrawing();
    pushLayerScreen();
    placeLayer(position, pivot, angle, scale);

    Rend::Font& font = *m_font;
    font.begin();
    // Where the mode sets no blending, the font's own stays in force.
    drawWithDrawMode([&] {
        glColor4f(color.x, color.y, color.z, color.w);
        font.print(0, 0, text);
    });
    font.end();

    popLayerScreen();
    endFlatDrawing();
}

} // namespace EFX
