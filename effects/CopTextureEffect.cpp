/*
 * Copies a rectangle of the current framebuffer into an internal texture each time it is drawn.
 * Initializing resolves the texture's name to a reference, drawing uses that reference, and
 * deinitializing lets it go. The position is scaled from layer-screen units to window pixels and
 * flipped, because the layer screen counts y downwards and OpenGL counts it upwards.
 */
#include "effects/CopTextureEffect.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "core/Convert.h"
#include "effects/LayerScreen.h"
#include "effects/Parameters.h"
#include "render/GLError.h"
#include "render/InternalTexture.h"

namespace EFX {

namespace {

int32_t clampToInt(int64_t v) {
    return int32_t(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

CopyTextureEffect::CopyTextureEffect() {
    declareVariable<Core::Vector2Variable>(*this, "Position", "position", Math::Vector2(320, 240));
    declareVariable<Core::StringVariable>(*this, "Destination", "internal texture", std::string(),
                                          kFlagA | kReinitializeOwner);
}

void CopyTextureEffect::initialize() {
    m_destination = findTexture(valueAt<Core::StringValue>(*this, "Destination", 0));
}

void CopyTextureEffect::deinitialize() {
    m_destination = nullptr;
}

void CopyTextureEffect::onDraw(Rend::Renderer*, float t) {
    // The cast gives null both for no texture and for one of another kind, so one test covers
    // both.
    auto* destination = dynamic_cast<Rend::InternalTexture*>(m_destination.get());
    if (!destination)
        return;
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    REND_CHECK_GL("EFX::CopyTextureEffect::onDraw");

    const float sx = float(viewport[2]) / kLayerScreenWidth;
    const float sy = float(viewport[3]) / kLayerScreenHeight;
    const int64_t top = int64_t(viewport[1]) + viewport[3];
    const Math::Vector2 position = valueAt<Core::Vector2Value>(*this, "Position", t);
    const int32_t w = destination->getWidth();
    const int32_t h = destination->getHeight();
    // Wide arithmetic: a far-off position saturates instead of overflowing.
    const int32_t x = clampToInt(int64_t(Core::saturateToInt(position.x * sx)) + viewport[0] - w / 2);
    // With a 1280 x 960 viewport at 0, 0, position 320, 240 and a 256 x 256 texture, x is 640 -
    // 128 = 512 and y is 960 - 480 - 128 = 352.
    const int32_t y = clampToInt(top - Core::saturateToInt(position.y * sy) - h / 2);
    destination->copySubFromFramebuffer(0, 0, x, y, w, h);
}

} // namespace EFX
