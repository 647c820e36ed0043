#include "effects/geometric/BlocksEffect.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "core/Value.h"
#include "core/Variable.h"
#include "effects/Parameters.h"
#include "effects/geometric/FrameCost.h"
#include "effects/geometric/GridLimits.h"
#include "effects/geometric/UnboundBuffers.h"
#include "effects/geometric/UnitSquareFrame.h"
#include "math/Random.h"
#include "render/DriverQueue.h"
#include "render/GLError.h"

namespace EFX {

namespace {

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

Core::ContentTotal& BlocksEffect::builtBlocks() {
    static Core::ContentTotal total("blocks", kMaxBuiltBlocks);
    return total;
}

void BlocksEffect::initialize() {
    copyDrawMode();
    const int32_t rows = valueAt<Core::IntegerValue>(*this, "Rows", 0);
    const int32_t cols = valueAt<Core::IntegerValue>(*this, "Cols", 0);
    const float distance = valueAt<Core::FloatValue>(*this, "Distance", 0);
    const float angle = valueAt<Core::FloatValue>(*this, "Angle", 0);
    const float randomness = valueAt<Core::FloatValue>(*this, "Randomness", 0);
    m_texture = findTexture(valueAt<Core::StringValue>(*this, "Texture", 0));

    m_blocks = {};
    m_charge.release();
    m_built.release();
    m_halfWidth = m_halfHeight = 0.0f;
    // Below one row or column the sizes would be infinite and the corners NaN.
    if (!isBuildableGrid(rows, cols, kMaxBlocks) ||
        !m_built.take(int64_t(rows) * cols, "blocks grid", builtBlocks()) ||
        !m_charge.take(int64_t(rows) * cols * int64_t(sizeof(Block)), "blocks")) {
        m_built.release();
        return;
    }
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

double BlocksEffect::blockCells(float lineWidth, size_t blocks, float halfWidth, float halfHeight) {
    // Each block pays its share of what its grid costs besides its pixels and
    // setup, by the blocks a side its size makes.
    const double area = 4.0 * double(halfWidth) * double(halfHeight);
    const double side = area > 0.0 ? 1.0 / std::sqrt(area) : 0.0;
    if (!(lineWidth > 0.5f))
        return kFilledBlockCells + (side > 0.0 ? filledGridCells(side) / (side * side) : 0.0);
    double cells = kOutlinedBlockCells;
    // Drawn a block at a time, each block's two draws cost far more than its
    // pixels, whatever the window's size.
    if (blocks <= kMaxOneByOne && side > 0.0)
        cells += oneByOneCells(side) / (side * side);
    return cells;
}

double BlocksEffect::filledGridCells(double side) {
    // Measured as the draws' curve is, over the unoutlined rows: grids of 16
    // to 128 blocks a side cost 1.5 to 4 times what their pixels and blocks'
    // setup come to (smaller blocks are not cheaper in proportion), and were
    // charged 0.6 to 0.9 of their cost; past 128 the setup holds them. Each
    // figure puts every run's charge between its dearest frame and two and a
    // half of its cheapest, in grids at the cap.
    static constexpr CostPoint kGrids[] = {{4, 0.0}, {16, 0.01}, {32, 0.016}, {64, 0.034}, {128, 0.042}};
    return costAt(kGrids, side, false) * double(kMaxGridCells);
}

double BlocksEffect::oneByOneCells(double side) {
    // Measured over grids of 1 to 64 blocks a side: the caps bench's
    // rate/shape/blocks rows pinned to two idle cores, outlined 2, 16, 64 and
    // 255 pixels wide at both window sizes, three and four runs each. A grid's
    // draws cost little at 4 a side, then more steeply up to 16, about the
    // same from 16 to 32, and three times that at 64 (the renderer's binning
    // of a draw, not its pixels); with what the grid fills, each figure lies
    // within what every run allowed, at least its dearest frame and at most
    // two and a half of its cheapest, in grids at the cap.
    static constexpr CostPoint kGrids[] = {{1, 0.005}, {4, 0.032}, {8, 0.16}, {16, 0.34},
                                           {32, 0.36},  {48, 0.85},  {64, 1.02}};
    return costAt(kGrids, side, false) * double(kMaxGridCells);
}

std::optional<BlocksEffect::Frame> BlocksEffect::frameInBudget(float t, double width, double height) {
    const float closure = valueAt<Core::FloatValue>(*this, "Closure", t);
    const float lineWidth = std::max(valueAt<Core::FloatValue>(*this, "Outline", t), 0.0f);
    const Math::Vector2 position = valueAt<Core::Vector2Value>(*this, "Position", t);
    const int passes = drawModePasses();
    const int64_t each = cellsPerScreen(kBlockCellsPerPixel, width, height);
    const double budget = fillBudgetInFrame(t, each, passes);
    if (!(budget > 0.0))
        return std::nullopt;
    const double block = blockCells(lineWidth, m_blocks.size(), m_halfWidth, m_halfHeight) / double(each);
    Frame blocks = frameAt(closure, lineWidth, position, width, height, budget, block);
    chargeFill(blocks.filled * passes, t, each);
    return blocks;
}

void BlocksEffect::onDraw(Rend::Renderer* renderer, float t) {
    const float lineWidth = std::max(valueAt<Core::FloatValue>(*this, "Outline", t), 0.0f);
    const Math::Vector4 colour = valueAt<Core::Vector4Value>(*this, "Color", t);

    if (!renderer)
        return;
    static constexpr const char* kMethod = "EFX::BlocksEffect::onDraw";
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    Rend::checkGLError("BlocksEffect", kMethod, __LINE__);
    const std::optional<Frame> blocks = frameInBudget(t, viewport[2], viewport[3]);
    if (!blocks)
        return;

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
    drawInUnitSquare(renderer, *this, m_texture, frame, [&] { drawBlocks(*blocks, colour); });
}

BlocksEffect::Placement BlocksEffect::place(const Block& block, float closure,
                                            const Math::Vector2& position) {
    Math::Vector2 direction = block.centre - position;
    direction.normalize();
    return {Math::lerp(block.centre, block.centre + direction * block.distance, closure),
            Math::lerp(0.0f, block.angle, closure)};
}

namespace {

// Which shapes of a frame may meet which: the screen cut into square cells,
// each holding the latest draw that a quad and an outline touching it went
// into. A shape touching a cell goes into a draw after every draw of the other
// kind touching it and not before any of its own kind, so shapes that meet
// keep their order and shapes apart share draws. Quads go into even draws and
// outlines into odd ones, so draws alternate.
class DrawOrder {
public:
    DrawOrder(double width, double height) {
        // Cells of 8 pixels, or fewer on a large screen.
        m_side = std::max(3.0, std::max(width, height) / 1024.0);
        m_columns = std::max(1, int(std::ceil(width / m_side)));
        m_rows = std::max(1, int(std::ceil(height / m_side)));
        m_quads.assign(size_t(m_columns) * size_t(m_rows), -2);
        m_outlines.assign(m_quads.size(), -1);
    }

    // The draw of a quad or an outline whose pixels lie within [x0, x1] x
    // [y0, y1] (cells past the screen's edges count as its edge cells).
    int32_t quad(double x0, double y0, double x1, double y1) { return place(x0, y0, x1, y1, false); }
    int32_t outline(double x0, double y0, double x1, double y1) { return place(x0, y0, x1, y1, true); }

private:
    int cell(double v, int count) const {
        return int(std::clamp(std::floor(v / m_side), 0.0, double(count - 1)));
    }
    int32_t place(double x0, double y0, double x1, double y1, bool outline) {
        const int cx0 = cell(x0, m_columns), cx1 = cell(x1, m_columns);
        const int cy0 = cell(y0, m_rows), cy1 = cell(y1, m_rows);
        int32_t quads = -2, outlines = -1;
        for (int y = cy0; y <= cy1; ++y)
            for (int x = cx0; x <= cx1; ++x) {
                const size_t k = size_t(y) * size_t(m_columns) + size_t(x);
                quads = std::max(quads, m_quads[k]);
                outlines = std::max(outlines, m_outlines[k]);
            }
        const int32_t draw = outline ? std::max(outlines, quads + 1) : std::max(quads, outlines + 1);
        std::vector<int32_t>& mine = outline ? m_outlines : m_quads;
        for (int y = cy0; y <= cy1; ++y)
            for (int x = cx0; x <= cx1; ++x)
                mine[size_t(y) * size_t(m_columns) + size_t(x)] = draw;
        return draw;
    }

    double m_side = 8.0;
    int m_columns = 1, m_rows = 1;
    std::vector<int32_t> m_quads, m_outlines;
};

// The pixels a block's corners (in pixels) reach, grown by margin.
struct Box {
    double x0, y0, x1, y1;
};
Box boxOf(const Math::Vector2 corners[4], double margin) {
    Box box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (int k = 1; k < 4; ++k) {
        box.x0 = std::min(box.x0, double(corners[k].x));
        box.y0 = std::min(box.y0, double(corners[k].y));
        box.x1 = std::max(box.x1, double(corners[k].x));
        box.y1 = std::max(box.y1, double(corners[k].y));
    }
    return {box.x0 - margin, box.y0 - margin, box.x1 + margin, box.y1 + margin};
}

} // namespace

BlocksEffect::Frame BlocksEffect::frameAt(float closure, float lineWidth, const Math::Vector2& position,
                                          double width, double height, double budget,
                                          double eachBlock) const {
    Frame frame;
    const size_t n = m_blocks.size();
    if (n == 0 || !(width >= 1.0) || !(height >= 1.0) || !(budget > 0.0))
        return frame;
    const bool outlined = lineWidth > 0.5f;
    const double screen = width * height;
    const double quadArea = 4.0 * double(m_halfWidth) * double(m_halfHeight) * screen;

    // Every block placed, and what it fills; a block with a corner that is
    // not a finite number is not drawn.
    const auto inPixels = [width, height](const Math::Vector2* c, Math::Vector2 out[4]) {
        for (int k = 0; k < 4; ++k)
            out[k] = Math::Vector2(float(double(c[k].x) * width), float(double(c[k].y) * height));
    };
    std::vector<Math::Vector2> corners(4 * n);
    std::vector<double> areas(n);
    for (size_t i = 0; i < n; ++i) {
        Math::Vector2* c = &corners[4 * i];
        placedCorners(place(m_blocks[i], closure, position), m_halfWidth, m_halfHeight, c);
        if (!std::all_of(c, c + 4, [](const Math::Vector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }))
            continue;
        Math::Vector2 p[4];
        inPixels(c, p);
        const Math::Vector2 centre = (p[0] + p[1] + p[2] + p[3]) * 0.25f;
        double radius = 0.0;
        for (int k = 0; k < 4; ++k)
            radius = std::max(radius, double((p[k] - centre).length()));
        double area = std::min(areaInside(centre, radius, width, height), quadArea) *
                      (kBlockQuadCellsPerPixel / kBlockCellsPerPixel);
        if (outlined)
            for (int k = 0; k < 4; ++k)
                area += outlineInside(p[k], p[(k + 1) % 4], lineWidth, width, height);
        // A block off the screen is not drawn and costs nothing.
        areas[i] = area > 0.0 ? area / screen + std::max(eachBlock, 0.0) : 0.0;
    }
    std::vector<bool> drawn = spreadWithinBudget(areas, budget);

    // The draw of each shape drawn: a quad's pixels lie within a pixel of its
    // corners, a smooth line's within half its width and two pixels. Shapes
    // grouped in draws may round a few blended pixels otherwise than drawn a
    // block at a time, so grids small enough are drawn a block at a time.
    const bool oneByOne = outlined && n <= kMaxOneByOne;
    std::vector<int32_t> quadDraw(n, -1), outlineDraw(n, -1);
    int32_t draws = 0;
    std::optional<DrawOrder> order;
    if (outlined && !oneByOne)
        order.emplace(width, height);
    const double lineMargin = 0.5 * std::min(double(lineWidth), width + height) + 2.0;
    for (size_t i = 0; i < n; ++i) {
        if (!drawn[i] || !(areas[i] > 0.0))
            continue;
        Math::Vector2 p[4];
        inPixels(&corners[4 * i], p);
        if (oneByOne) {
            quadDraw[i] = 2 * int32_t(frame.blocks);
            outlineDraw[i] = quadDraw[i] + 1;
        } else {
            const Box q = boxOf(p, 1.0);
            quadDraw[i] = order ? order->quad(q.x0, q.y0, q.x1, q.y1) : 0;
            if (order) {
                const Box o = boxOf(p, lineMargin);
                outlineDraw[i] = order->outline(o.x0, o.y0, o.x1, o.y1);
            }
        }
        draws = std::max({draws, quadDraw[i] + 1, outlineDraw[i] + 1});
        frame.filled += areas[i];
        ++frame.blocks;
    }

    // The quads' vertices and the outlines' indices draw by draw, the blocks
    // in their order within each. An outline's ends are its quad's corners,
    // kept once.
    std::vector<size_t> first(size_t(draws), 0);
    for (size_t i = 0; i < n; ++i) {
        if (quadDraw[i] >= 0)
            first[size_t(quadDraw[i])] += 4;
        if (outlineDraw[i] >= 0)
            first[size_t(outlineDraw[i])] += 8;
    }
    size_t vertices = 0, indices = 0;
    for (size_t d = 0; d < size_t(draws); ++d) {
        size_t& at = d % 2 == 1 ? indices : vertices;
        const size_t count = first[d];
        if (count > 0)
            frame.draws.push_back({d % 2 == 1, at, count});
        first[d] = at;
        at += count;
    }
    frame.vertices.resize(vertices);
    frame.outlineIndices.resize(indices);
    for (size_t i = 0; i < n; ++i) {
        if (quadDraw[i] < 0)
            continue;
        const Block& block = m_blocks[i];
        const size_t base = first[size_t(quadDraw[i])];
        first[size_t(quadDraw[i])] += 4;
        for (size_t k = 0; k < 4; ++k) {
            const Math::Vector2& c = corners[4 * i + k];
            frame.vertices[base + k] = {c.x, c.y, block.corners[k].x, block.corners[k].y};
        }
        if (outlineDraw[i] < 0)
            continue;
        // The four sides as lines, in the order of a loop round the corners.
        uint32_t* out = &frame.outlineIndices[first[size_t(outlineDraw[i])]];
        first[size_t(outlineDraw[i])] += 8;
        for (size_t k = 0; k < 4; ++k) {
            *out++ = uint32_t(base + k);
            *out++ = uint32_t(base + (k + 1) % 4);
        }
    }
    return frame;
}

void BlocksEffect::drawBlocks(const Frame& frame, const Math::Vector4& colour) const {
    if (frame.draws.empty())
        return;
    const UnboundBuffers unbound;
    if (glClientActiveTexture)
        glClientActiveTexture(GL_TEXTURE0);
    glVertexPointer(2, GL_FLOAT, sizeof(Vertex), &frame.vertices[0].x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &frame.vertices[0].s);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glNormal3f(0.0f, 0.0f, 1.0f);
    for (const Frame::Draw& draw : frame.draws) {
        if (draw.outlines)
            glColor4f(1.0f, 1.0f, 1.0f, colour.w);
        else
            glColor4f(colour.x, colour.y, colour.z, colour.w);
        if (draw.outlines)
            Rend::DriverQueue::drawElements(GL_LINES, GLsizei(draw.count), GL_UNSIGNED_INT,
                                            &frame.outlineIndices[draw.first]);
        else
            Rend::DriverQueue::drawArrays(GL_QUADS, GLint(draw.first), GLsizei(draw.count));
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    Rend::checkGLError("BlocksEffect", "EFX::BlocksEffect::drawBlocks", __LINE__);
}

} // namespace EFX
