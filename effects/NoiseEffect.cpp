/*
 * Covers the layer screen with a single quad whose texture coordinates run past 1, so that the
 * texture repeats at one texel per viewport pixel. initialize resolves the name and derives the
 * texel size that onDraw scales by, so it has to run before anything shows. The draw mode is also
 * copied there, and drawWithDrawMode uses that copy instead of evaluating the variable each frame.
 */
#include "effects/NoiseEffect.h"

#include <GL/glew.h>

#include <string>

#include "effects/LayerScreen.h"
#include "effects/Parameters.h"
#include "image/Image.h"
#include "render/InternalTexture.h"
#include "render/PBufferTexture.h"
#include "render/Renderer.h"
#include "render/TextureImage.h"

namespace EFX {

namespace {

struct PixelSize {
    int32_t width = 1, height = 1;
};

// The texture's size in pixels by kind; (1, 1) for a kind without one.
PixelSize pixelSize(const Rend::Texture& texture) {
    if (const auto* picture = dynamic_cast<const Rend::TextureImage*>(&texture)) {
        const Img::Image* image = picture->getImage().get();
        if (const auto* image1D = dynamic_cast<const Img::Image1D*>(image))
            return {image1D->getWidth(), 1};
        if (const auto* image2D = dynamic_cast<const Img::Image2D*>(image))
            return {image2D->getWidth(), image2D->getHeight()};
        if (const auto* image3D = dynamic_cast<const Img::Image3D*>(image))
            return {image3D->getWidth(), image3D->getHeight()};
        return {};
    }
    // Textures that live on the GPU have no image to ask, so they report their own size.
    if (const auto* internal = dynamic_cast<const Rend::InternalTexture*>(&texture))
        return {internal->getWidth(), internal->getHeight()};
    if (const auto* target = dynamic_cast<const Rend::PBufferTexture*>(&texture))
        if (const Core::Ref<Rend::PBuffer> pbuffer = target->getPBuffer())
            return {pbuffer->getWidth(), pbuffer->getHeight()};
    return {};
}

// An empty side counts as one pixel, so the texel size stays finite.
float texelOf(int32_t pixels) {
    return pixels > 0 ? 1.0f / float(pixels) : 1.0f;
}

} // namespace

NoiseEffect::NoiseEffect() {
    // The variable must already be declared when this body runs, as the result is used at once.
    // Flagging it to reinitialize the owner makes a new mode reach the node, since only initialize
    // copies it.
    Core::Variable* drawMode = findVariable("DrawMode");
    drawMode->setReinitializeOwner(1);
    drawMode->setFlagC(0);
    declareVariable<Core::Vector4Variable>(*this, "Color", "color", Math::Vector4(1, 1, 1, 1));
    declareVariable<Core::Vector2Variable>(*this, "Offset", "offset position", Math::Vector2(0, 0));
    declareVariable<Core::StringVariable>(*this, "Noise", "texture", std::string(),
                                          kFlagA | kReinitializeOwner);
}

void NoiseEffect::initialize() {
    m_noise = findTexture(valueAt<Core::StringValue>(*this, "Noise", 0));
    if (m_noise) {
        const PixelSize size = pixelSize(*m_noise);
        m_texelSize.set(texelOf(size.width), texelOf(size.height));
    }
    copyDrawMode();
}

void NoiseEffect::deinitialize() {
    m_noise = nullptr;
}

void NoiseEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!m_noise || !renderer)
        return;
    // The quad's extent in texture coordinates: a texture 256 pixels wide on a viewport of 1024
    // gives 1024 / 256 = 4, so four repeats side by side.
    const float ex = float(double(m_texelSize.x) * renderer->getViewportWidth());
    const float ey = float(double(m_texelSize.y) * renderer->getViewportHeight());
    const Math::Vector4 color = valueAt<Core::Vector4Value>(*this, "Color", t);
    const Math::Vector2 offset = valueAt<Core::Vector2Value>(*this, "Offset", t);
    // Texels become texture coordinates: an offset of 64 on a width of 256 starts the quad at
    // 0.25.
    const float ox = offset.x * m_texelSize.x;
    const float oy = offset.y * m_texelSize.y;

    beginFlatDrawing();
    glColor4f(1, 1, 1, 1);
    pushLayerScreen();

    bindLayerTexture(*renderer, m_noise);
    drawWithDrawMode([&] {
        glBegin(GL_QUADS);
        // Set inside the callable, so the second quad of a two-pass mode gets the tint as well.
        glColor4f(color.x, color.y, color.z, color.w);
        glTexCoord2f(ox, oy);
        glVertex2f(0, 0);
        glTexCoord2f(ox, oy + ey);
        glVertex2f(0, kLayerScreenHeight);
        glTexCoord2f(ox + ex, oy + ey);
        glVertex2f(kLayerScreenWidth, kLayerScreenHeight);
        glTexCoord2f(ox + ex, oy);
        glVertex2f(kLayerScreenWidth, 0);
        glEnd();
    });
    renderer->unbindTexture(0, m_noise);
    popLayerScreen();
    endFlatDrawing();
}

} // namespace EFX
