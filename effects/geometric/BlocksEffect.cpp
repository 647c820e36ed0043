#include "effects/geometric/BlocksEffect.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/Value.h"
#include "core/Variable.h"
#include "effects/Parameters.h"
#include "effects/geometric/GridLimits.h"
#include "effects/geometric/UnboundBuffers.h"
#include "effects/geometric/UnitSquareFrame.h"
#include "math/Random.h"
#include "render/GLError.h"

namespace EFX {

namespace {

// One corner as the arrays hold it: where it is drawn, then its texture
// coordinate.
struct BlockVertex {
    float x, y, s, t;
};

// The outlines of a run: each block's four edges as lines, in the order of a
// loop round its corners (the same pixels as a line loop).
const std::vector<GLuint>& outlineIndices() {
    static const std::vector<GLuint> indices = [] {
        std::vector<GLuint> list;
        list.reserve(8 * BlocksEffect::kRunBlocks);
        for (GLuint b = 0; b < GLuint(BlocksEffect::kRunBlocks); ++b)
            for (GLuint k = 0; k < 4; ++k) {
                list.push_back(4 * b + k);
                list.push_back(4 * b + (k + 1) % 4);
            }
        return list;
    }();
    return indices;
}

// Where a placed block's corners lie, in the order of its texture corners: the
// corners of a cell of half sizes hw and hh about the origin, turned by the
// placement's angle as glRotatef about z turns them, then moved to its position.
void placedCorners(const BlocksEffect::Placement& placement, float hw, float hh, Math::Vector2 out[4]) {
    const float radians = float(double(placement.angle) * std::numbers::pi / 180.0);
    const float c = std::cos(radians), s = std::sin(radians);
    const Math::Vector2 offsets[4] = {{hw, -hh}, {-hw, -hh}, {-hw, hh}, {hw, hh}};
    for (int k = 0; k < 4; ++k)
        out[k] = Math::Vector2(placement.position.x + c * offsets[k].x - s * offsets[k].y,
                               placement.position.y + s * offsets[k].x + c * offsets[k].y);
}

} // namespace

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
    if (!isBuildableGrid(rows, cols, kMaxBlocks))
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
    if (m_blocks.empty())
        return;
    const bool outlined = lineWidth > 0.5f;
    const size_t run = outlined && m_blocks.size() <= kMaxOneByOne ? 1 : kRunBlocks;
    std::vector<BlockVertex> vertices(4 * std::min(run, m_blocks.size()));

    const UnboundBuffers unbound;
    if (glClientActiveTexture)
        glClientActiveTexture(GL_TEXTURE0);
    glVertexPointer(2, GL_FLOAT, sizeof(BlockVertex), &vertices[0].x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(BlockVertex), &vertices[0].s);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glNormal3f(0.0f, 0.0f, 1.0f);
    for (size_t first = 0; first < m_blocks.size(); first += run) {
        const size_t count = std::min(run, m_blocks.size() - first);
        for (size_t b = 0; b < count; ++b) {
            const Block& block = m_blocks[first + b];
            Math::Vector2 corners[4];
            placedCorners(place(block, closure, position), m_halfWidth, m_halfHeight, corners);
            for (int k = 0; k < 4; ++k)
                vertices[4 * b + size_t(k)] = {corners[k].x, corners[k].y, block.corners[k].x,
                                               block.corners[k].y};
        }
        glColor4f(colour.x, colour.y, colour.z, colour.w);
        glDrawArrays(GL_QUADS, 0, GLsizei(4 * count));
        if (outlined) {
            glColor4f(1.0f, 1.0f, 1.0f, colour.w);
            glDrawElements(GL_LINES, GLsizei(8 * count), GL_UNSIGNED_INT, outlineIndices().data());
        }
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    Rend::checkGLError("BlocksEffect", "EFX::BlocksEffect::drawBlocks", __LINE__);
}

} // namespace EFX
