#include "effects/geometric/BlocksEffect.h"

#include <GL/glew.h>

#include <algorithm>
#include <string>

#include "core/Value.h"
#include "core/Variable.h"
#include "effects/Parameters.h"
#include "effects/geometric/GridLimits.h"
#include "effects/geometric/UnitSquareFrame.h"
#include "math/Random.h"
#include "render/GLError.h"

namespace EFX {

BlocksEffect::BlocksEffect() {
    rebuildOnDrawMode(*this);
    declareVariable<Core::IntegerVariable>(*this, "Rows", "mesh resolution", int32_t(16),
                                           kFlagA | kReinitializeOwner);
    declareVariable<Core::IntegerVariable>(*this, "Cols", "mesh resolution", int32_t(16),
                                           kFlagA | kReinitializeOwner);
    declareVariable<Core::Vector2Variable>(*this, "Position", "position", Math::Vector2(0.5f, 0.5f),
                                           kReinitializeOwner);
    declareVariable<Core::FloatVariable>(*this, "Distance", "distance", 1.0f, kFlagA | kReinitializeOwner);
    declareVariable<Core::FloatVariable>(*this, "Closure", "closure", 0.1f);
    declareVariable<Core::FloatVariable>(*this, "Randomness", "closure", 0.1f, kFlagA | kReinitializeOwner);
    declareVariable<Core::FloatVariable>(*this, "Angle", "angle", 360.0f, kFlagA | kReinitializeOwner);
    declareVariable<Core::Vector4Variable>(*this, "Color", "RGBA Color", Math::Vector4(1, 1, 1, 1));
    declareVariable<Core::StringVariable>(*this, "Texture", "texture", std::string(),
                                          kFlagA | kReinitializeOwner);
    declareVariable<Core::FloatVariable>(*this, "Outline", "polygon outline", 2.0f);
}

void BlocksEffect::initialize() {
    copyDrawMode();
    const int32_t rows = valueAt<Core::IntegerValue>(*this, "Rows", 0);
    const int32_t cols = valueAt<Core::IntegerValue>(*this, "Cols", 0);
    const float distance = valueAt<Core::FloatValue>(*this, "Distance", 0);
    const float angle = valueAt<Core::FloatValue>(*this, "Angle", 0);
    const float randomness = valueAt<Core::FloatValue>(*this, "Randomness", 0);
    m_texture = findTexture(valueAt<Core::StringValue>(*this, "Texture", 0));

    m_blocks.clear();
    m_halfWidth = m_halfHeight = 0.0f;
    // Below one row or column the sizes would be infinite and the corners NaN.
    if (!isBuildableGrid(rows, cols))
        return;
    m_blocks.reserve(size_t(rows) * size_t(cols));
    const float w = 1.0f / float(cols), h = 1.0f / float(rows);
    m_halfWidth = w * 0.5f;
    m_halfHeight = h * 0.5f;
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j) {
            const float x0 = float(j) / float(cols), y0 = float(i) / float(rows);
            Block block;
            block.centre = Math::Vector2(x0 + w / 2.0f, y0 + h / 2.0f);
            block.distance = (Math::randomFloat() * randomness + 1.0f) * distance;
            block.corners[0] = Math::Vector2(x0 + w, y0);
            block.corners[1] = Math::Vector2(x0, y0);
            block.corners[2] = Math::Vector2(x0, y0 + h);
            block.corners[3] = Math::Vector2(x0 + w, y0 + h);
            block.angle = Math::randomFloat() * angle * (1.0f - randomness);
            m_blocks.push_back(block);
        }
}

void BlocksEffect::deinitialize() {
    m_texture = nullptr;
}

void BlocksEffect::onDraw(Rend::Renderer* renderer, float t) {
    const float closure = valueAt<Core::FloatValue>(*this, "Closure", t);
    const float lineWidth = std::max(valueAt<Core::FloatValue>(*this, "Outline", t), 0.0f);
    const Math::Vector4 colour = valueAt<Core::Vector4Value>(*this, "Color", t);
    const Math::Vector2 position = valueAt<Core::Vector2Value>(*this, "Position", t);

    static constexpr const char* kMethod = "EFX::BlocksEffect::onDraw";
    UnitSquareFrame frame;
    frame.wrap = GL_REPEAT;
    frame.culling = UnitSquareFrame::kNoCulling;
    frame.checkedIn = "BlocksEffect";
    frame.checkedBy = kMethod;
    frame.afterBegin = [lineWidth] {
        glLineWidth(lineWidth);
        Rend::checkGLError("BlocksEffect", kMethod, __LINE__);
        glEnable(GL_LINE_SMOOTH);
        Rend::checkGLError("BlocksEffect", kMethod, __LINE__);
    };
    frame.afterPasses = [] {
        glLineWidth(1.0f);
        Rend::checkGLError("BlocksEffect", kMethod, __LINE__);
        glDisable(GL_LINE_SMOOTH);
        Rend::checkGLError("BlocksEffect", kMethod, __LINE__);
    };
    drawInUnitSquare(renderer, *this, m_texture, frame,
                     [&] { drawBlocks(closure, lineWidth, position, colour); });
}

BlocksEffect::Placement BlocksEffect::place(const Block& block, float closure,
                                            const Math::Vector2& position) {
    Math::Vector2 direction = block.centre - position;
    direction.normalize();
    return {Math::lerp(block.centre, block.centre + direction * block.distance, closure),
            Math::lerp(0.0f, block.angle, closure)};
}

void BlocksEffect::drawBlocks(float closure, float lineWidth, const Math::Vector2& position,
                              const Math::Vector4& colour) const {
    // The checks run after each batch ends: between glBegin and glEnd reading
    // the error state is itself an error.
    static constexpr const char* kMethod = "EFX::BlocksEffect::drawBlocks";
    const auto check = [](int line) { Rend::checkGLError("BlocksEffect", kMethod, line); };
    const float hw = m_halfWidth, hh = m_halfHeight;
    const Math::Vector2 offsets[4] = {{hw, -hh}, {-hw, -hh}, {-hw, hh}, {hw, hh}};
    const auto corners = [&](const Block& block) {
        for (int k = 0; k < 4; ++k) {
            glTexCoord2f(block.corners[k].x, block.corners[k].y);
            glVertex2f(offsets[k].x, offsets[k].y);
        }
    };
    for (const Block& block : m_blocks) {
        const Placement p = place(block, closure, position);
        glPushMatrix();
        check(__LINE__);
        glTranslatef(p.position.x, p.position.y, 0.0f);
        check(__LINE__);
        glRotatef(p.angle, 0.0f, 0.0f, 1.0f);
        check(__LINE__);
        glBegin(GL_QUADS);
        glColor4f(colour.x, colour.y, colour.z, colour.w);
        glNormal3f(0.0f, 0.0f, 1.0f);
        corners(block);
        glEnd();
        check(__LINE__);
        if (lineWidth > 0.5f) {
            glBegin(GL_LINE_LOOP);
            glColor4f(1.0f, 1.0f, 1.0f, colour.w);
            corners(block);
            glEnd();
            check(__LINE__);
        }
        glPopMatrix();
        check(__LINE__);
    }
}

} // namespace EFX
