#include "effects/geometric/SplineBrushEffect.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/Convert.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "effects/LayerScreen.h"
#include "effects/Parameters.h"
#include "effects/geometric/FillBudget.h"
#include "effects/geometric/FrameCost.h"
#include "render/DriverQueue.h"
#include "render/GLError.h"
#include "render/Renderer.h"

namespace EFX {

namespace {

constexpr const char* kSource = "SplineBrushEffect";

// The whole layer screen as one quad, texture coordinates on.
void screenQuad() {
    glBegin(GL_QUADS);
    glTexCoord2f(1, 1);
    glVertex2f(kLayerScreenWidth, kLayerScreenHeight);
    glTexCoord2f(0, 1);
    glVertex2f(0, kLayerScreenHeight);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(kLayerScreenWidth, 0);
    glEnd();
}

} // namespace

SplineBrushEffect::SplineBrushEffect() {
    // "DrawMode" keeps the flags the effect base gives it.
    declareVariable<Core::StringVariable>(*this, "Texture", "texture", std::string(),
                                          kFlagA | kReinitializeOwner);
    declareVariable<Core::StringVariable>(*this, "Brush", "texture", std::string(),
                                          kFlagA | kReinitializeOwner);
    declareVariable<Core::FloatVariable>(*this, "BrushSize", "brush size", 32.0f);
    declareVariable<Core::FloatVariable>(*this, "Dissolve", "dissolve", 0.5f);
    declareVariable<Core::Vector4Variable>(*this, "Color", "RGBA Color", Math::Vector4(1, 1, 1, 1));
    declareVariable<Core::Vector2Variable>(*this, "Position", "position", Math::Vector2(320, 240));
    declareVariable<Core::FloatVariable>(*this, "Segments", "path segments per second", 16.0f);
}

void SplineBrushEffect::initialize() {
    copyDrawMode();
    m_brush = findTexture(valueAt<Core::StringValue>(*this, "Brush", 0));
    m_texture = findTexture(valueAt<Core::StringValue>(*this, "Texture", 0));
}

void SplineBrushEffect::deinitialize() {}

int32_t SplineBrushEffect::stampCount(float begin, float t, float segments) {
    if (!(t >= begin))
        return 0;
    if (!(segments > 0.0f))
        return 1;
    // Counted with an integer, so no step can be too small to move the time
    // on, and held to the cap.
    const int32_t last = Core::saturateToInt(std::floor((t - begin) * segments));
    return last >= kMaxStamps - 1 ? kMaxStamps : last + 1;
}

float SplineBrushEffect::stampTime(float begin, int32_t k, float segments) {
    return k == 0 ? begin : begin + float(k) / segments;
}

double SplineBrushEffect::filledArea(const Math::Vector2& p, float size) {
    return areaInside(p, size, kLayerScreenWidth, kLayerScreenHeight);
}

std::vector<Math::Vector2> SplineBrushEffect::stampsToDraw(std::vector<Math::Vector2> trail, float size,
                                                           double width, double height, double budget,
                                                           double* filled) {
    constexpr double screen = double(kLayerScreenWidth) * double(kLayerScreenHeight);
    const double setup = kStampSetupCells / double(cellsPerScreen(kStampCellsPerPixel, width, height));
    // A stamp's side in pixels of the viewport, which the layer screen fills.
    const double side = 2.0 * std::fabs(double(size)) * std::sqrt(std::max(width * height, 0.0) / screen);
    const double perPixel = squarePixelCost(side) / screen;
    std::vector<double> areas;
    areas.reserve(trail.size());
    size_t onScreen = 0;
    for (const Math::Vector2& p : trail) {
        const double area = filledArea(p, size);
        if (!(area > 0.0))
            continue;
        trail[onScreen++] = p;
        areas.push_back(area * perPixel + setup);
    }
    trail.resize(onScreen);
    const double sum = keepWithinBudget(trail, areas, budget);
    if (filled)
        *filled = sum;
    return trail;
}

void SplineBrushEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!renderer || !m_texture || !m_brush)
        return;
    const float segments = valueAt<Core::FloatValue>(*this, "Segments", t);
    const float size = valueAt<Core::FloatValue>(*this, "BrushSize", t);
    const float dissolve = valueAt<Core::FloatValue>(*this, "Dissolve", t);
    const Math::Vector4 colour = valueAt<Core::Vector4Value>(*this, "Color", t);
    // Evaluating a variable of another kind would still write its envelope into
    // its base value: without a vector path there is no trail.
    auto* path = dynamic_cast<Core::Vector2Variable*>(findVariable("Position"));
    // The trail's alpha is cleared and the texture laid over the screen
    // whatever the trail: two screens; and every stamp's point of the path is
    // found, drawn or not.
    constexpr double kScreensBesides = 2.0;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int64_t each = cellsPerScreen(kStampCellsPerPixel, viewport[2], viewport[3]);
    const float begin = getInterval().getBegin();
    const int32_t stamps = path ? stampCount(begin, t, segments) : 0;
    const double besides = kScreensBesides + double(stamps) * kStampPathCells / double(each);
    const double budget = fillBudgetInFrame(t, each, 1, besides);
    if (!(budget > 0.0))
        return;

    static constexpr const char* kMethod = "EFX::SplineBrushEffect::onDraw";
    const auto check = [](int line) { Rend::checkGLError(kSource, kMethod, line); };
    beginFlatDrawing();
    pushLayerScreen();
    check(__LINE__);

    // The trail lives in the destination alpha: cleared first, over the screen.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glColor4f(0, 0, 0, 0);
    screenQuad();
    check(__LINE__);

    // Each stamp adds the square of its alpha (dissolve x the brush's).
    bindLayerTexture(*renderer, m_brush);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    check(__LINE__);
    std::vector<Math::Vector2> trail(static_cast<size_t>(stamps));
    for (int32_t k = 0; k < stamps; ++k) {
        Core::Vector2Value value;
        path->evaluate(stampTime(begin, k, segments), &value);
        trail[size_t(k)] = value.get();
    }
    double filled = 0.0;
    const std::vector<Math::Vector2> drawn =
        stampsToDraw(std::move(trail), size, viewport[2], viewport[3], budget, &filled);
    chargeFill(filled + besides, t, each);
    glColor4f(0, 0, 0, dissolve);
    using Rend::DriverQueue::kQuadUnits;
    Rend::DriverQueue::inParts(int64_t(drawn.size()), kQuadUnits, [&](int64_t first, int64_t n) {
        glBegin(GL_QUADS);
        for (int64_t j = first; j < first + n; ++j) {
            const Math::Vector2& p = drawn[size_t(j)];
            glTexCoord2f(1, 1);
            glVertex2f(p.x + size, p.y + size);
            glTexCoord2f(0, 1);
            glVertex2f(p.x - size, p.y + size);
            glTexCoord2f(0, 0);
            glVertex2f(p.x - size, p.y - size);
            glTexCoord2f(1, 0);
            glVertex2f(p.x + size, p.y - size);
        }
        glEnd();
    });
    renderer->unbindTexture(0, m_brush);
    check(__LINE__);

    // The texture where the trail is not, the picture beneath where it is.
    bindLayerTexture(*renderer, m_texture);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
    glColor4f(colour.x, colour.y, colour.z, colour.w);
    screenQuad();
    renderer->unbindTexture(0, m_texture);
    check(__LINE__);

    // Blending goes back to its state on entry; its factors stay as set.
    popLayerScreen();
    endFlatDrawing();
    check(__LINE__);
}

} // namespace EFX
