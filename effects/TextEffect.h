#pragma once

#include "core/Factory.h"
#include "core/Ref.h"
#include "effects/Effect.h"
#include "render/Font.h"

namespace EFX {

// A block of text in one of the library's fonts on the layer screen: "Text"
// (lines split at line feeds) measured with the font and placed like an image
// layer of that size, except that the block is shifted by integer halves and
// its first baseline lies at the block's top edge, so the letters stand above
// "Position" rather than centred on it. Tinted by "Color" and blended through
// its draw mode. Nothing is drawn without a font of that name, while the
// colour's alpha is not above 0, or without a renderer.
//
// Afterwards the enable flags are those found and depth writes are on.
class TextEffect : public Effect {
public:
    TextEffect();

    // Looks up "Font" (at time 0) in the font library and copies "DrawMode".
    void initialize() override;
    void deinitialize() override;
    // Throws "font width lookup error" for a font that holds no glyphs, before
    // any state is changed.
    void onDraw(Rend::Renderer* renderer, float t) override;

    const Core::Ref<Rend::Font>& getFont() const { return m_font; }

private:
    Core::Ref<Rend::Font> m_font;
};

CORE_CREATOR(TextEffect);

} // namespace EFX
