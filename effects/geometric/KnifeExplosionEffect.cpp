#include "effects/geometric/KnifeExplosionEffect.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "core/Value.h"
#include "core/Variable.h"
#include "effects/LayerScreen.h"
#include "effects/Parameters.h"
#include "effects/geometric/ExplosionView.h"
#include "effects/geometric/FillBudget.h"
#include "effects/geometric/UnitSquareFrame.h"
#include "math/Random.h"
#include "render/GLError.h"
#include "render/Renderer.h"

namespace EFX {

namespace {

constexpr const char* kSource = "KnifeExplosionEffect";

// What a frame of the pieces costs, fitted with the caps bench's
// rate/shape/knifeexplosion rows (1, 4, 128 and 256 knives; outlines 0 to
// 255 wide; the picture whole, turned 60 degrees, its pieces spread at
// "Explode" 0.3 and flown far at 1; 1024 x 768 and 1920 x 1080; two cores of
// a loaded machine, six runs, whose figures for one row differ up to
// twofold) against the pixels, pieces and lines each frame drew. So charged,
// the rows of 0.02 of the reference or more came to 1.2 to 1.75 of their
// median cost (1920 x 1080 about a sixth higher than 1024 x 768: its pixels
// cost less against its own reference) and 0.84 to 2.4 of any one run's.
//
// A piece: its own matrix, two batches and their error checks. The cap's
// 5,800 pieces unoutlined took 0.06 to 0.11 of the reference, 128 knives'
// 1,200 pieces 0.016 to 0.030.
constexpr int64_t kCellsPerPiece = 20;
// A frame that draws the pieces pays a share of the whole viewport besides,
// however little it shows: two pieces flown mostly off it took 0.002 to
// 0.004 of the reference beside what their pixels did.
constexpr double kDrawnCellsPerPixel = 0.002;
// A pixel of the picture (textured, blended): the picture whole, in two
// pieces, took 0.015 to 0.025 of the reference at 1024 x 768 (0.020 to 0.033
// cells a pixel) and 0.028 to 0.042 at 1920 x 1080 (0.014 to 0.021).
constexpr double kPictureCellsPerPixel = 0.027;
// An outlined piece's line loop, a batch more and its check, wherever its
// lines fall.
constexpr int64_t kCellsPerOutline = 15;
// A pixel of an outline's lines as lineAreaInside counts them, at
// smoothLineCost (FillBudget.h) of the line's width: the picture in two
// pieces outlined 255 wide took 0.014 to 0.016 of the reference beside the
// picture's fill at 1024 x 768 (0.017 to 0.018 cells a pixel of 0.87
// million) and 0.018 to 0.027 at 1920 x 1080 (0.013 to 0.019 of 1.5
// million).
constexpr double kOutlineCellsPerPixel = 0.034;
// What a line reaching the viewport costs besides its pixels, by its width:
// a wide line's rectangle is set up and binned over the square its ends
// reach, which the cap's short lines (10 to 15 pixels) pile up. The cap's
// 23,000 lines at rest took 0.5 to 0.7 of the reference beside their pieces
// 32 wide (0.03 to 0.06 cells a pixel of 9.4 and 15 million) and 1.9 to 2.6
// at 255 (0.02 to 0.03 a pixel of 65 and 107 million), where two pieces'
// long lines take under 0.02 a pixel; lines up to 8 wide cost about alike.
// Between the points in proportion to the width's logarithm.
double lineSetupCells(double lineWidth) {
    static constexpr CostPoint kPoints[] = {{8, 8}, {32, 22}, {128, 36}, {255, 62}};
    return costAt(kPoints, lineWidth, true);
}
// A two-pass mode draws everything twice, its blending dearer than the
// one-pass blend the rates above were measured in: "screen" took 1.6 to 2.7
// times what "src" did for the same pieces (the cap outlined 2 wide, 4 knives
// outlined 255 wide).
constexpr double kTwoPassCost = 2.3;

// A random value r in [-1, 1) taken as the blend factor of lerp(a, b, r).
float randomLerp(float a, float b) {
    return Math::lerp(a, b, Math::randomFloat());
}

} // namespace

int planeSide(float distance, float epsilon) {
    if (std::fabs(distance) < epsilon)
        return 0;
    return distance < 0.0f ? 1 : 2;
}

KnifeExplosionEffect::KnifeExplosionEffect() {
    rebuildOnDrawMode(*this);
    declareVariable<Core::StringVariable>(*this, "Texture", "texture", std::string(),
                                          kFlagA | kReinitializeOwner);
    declareVariable<Core::Vector2Variable>(*this, "Position", "position", Math::Vector2(0.5f, 0.5f));
    declareVariable<Core::Vector4Variable>(*this, "Color", "RGBA color", Math::Vector4(1, 1, 1, 1));
    declareVariable<Core::FloatVariable>(*this, "Explode", "explode state", 0.0f);
    declareVariable<Core::FloatVariable>(*this, "Angle", "rotation angle", 0.0f);
    declareVariable<Core::FloatVariable>(*this, "Gravity", "gravity factor", 1.0f, kFlagA);
    declareVariable<Core::IntegerVariable>(*this, "Knives", "number of slices", int32_t(8),
                                           kFlagA | kReinitializeOwner);
    declareVariable<Core::FloatVariable>(*this, "Randomness", "randomness", 0.1f,
                                         kFlagA | kReinitializeOwner);
    declareVariable<Core::FloatVariable>(*this, "Outline", "polygon outline", 2.0f);
}

KnifeExplosionEffect::Piece KnifeExplosionEffect::wholeQuad() {
    Piece piece;
    piece.vertices = {{{0.5f, 0.5f, -5.0f}, {1.0f, 1.0f}},
                      {{-0.5f, 0.5f, -5.0f}, {0.0f, 1.0f}},
                      {{-0.5f, -0.5f, -5.0f}, {0.0f, 0.0f}},
                      {{0.5f, -0.5f, -5.0f}, {1.0f, 0.0f}}};
    return piece;
}

Core::ContentTotal& KnifeExplosionEffect::cuttingTotal() {
    static Core::ContentTotal total("cut pieces", kMaxCutPieces);
    return total;
}

void KnifeExplosionEffect::initialize() {
    m_texture = findTexture(valueAt<Core::StringValue>(*this, "Texture", 0));
    copyDrawMode();
    if (!m_texture)
        return;
    const float randomness = valueAt<Core::FloatValue>(*this, "Randomness", 0);
    const int32_t knives = std::min(valueAt<Core::IntegerValue>(*this, "Knives", 0), kMaxKnives);

    m_pieces.clear();
    // Taken before cutting, from what the cuts can make at most: past the
    // total nothing is cut and no random value drawn.
    if (!m_cut.take(maxPieces(std::max(knives, 0)), "knife explosion cuts", cuttingTotal())) {
        m_charge.release();
        return;
    }
    m_pieces.push_back(wholeQuad());
    for (int32_t i = 0; i < knives; ++i) {
        // Odd cuts run across the picture, even ones down it; r1 before r2.
        const float r1 = randomLerp(-0.5f, 0.5f);
        const float r2 = randomLerp(-0.5f, 0.5f);
        const bool across = i % 2 != 0;
        const Math::Vector3 p = across ? Math::Vector3(-0.6f, r1, -5.0f) : Math::Vector3(r1, -0.6f, -5.0f);
        const Math::Vector3 q = across ? Math::Vector3(0.6f, r2, -5.0f) : Math::Vector3(r2, 0.6f, -5.0f);
        const Math::Vector3 deeper = (p + q) * 0.5f + Math::Vector3(0.0f, 0.0f, -5.0f);
        cutPieces(Math::Plane(p, q, deeper));
    }
    for (Piece& piece : m_pieces) {
        Math::Vector3 sum;
        for (const Vertex& v : piece.vertices)
            sum += v.position;
        piece.centre = sum * (1.0f / float(piece.vertices.size()));
        piece.centre.x += randomLerp(-1.0f, 1.0f) * randomness;
        piece.centre.y += randomLerp(-1.0f, 1.0f) * randomness;
        const float d1 = randomLerp(-1.0f, 1.0f), d2 = randomLerp(-1.0f, 1.0f), d3 = randomLerp(-1.0f, 1.0f);
        piece.direction = Math::Vector3(d3, d2, d1);
        piece.direction.normalize();
        const float s1 = randomLerp(-1.0f, 1.0f), s2 = randomLerp(-1.0f, 1.0f), s3 = randomLerp(-1.0f, 1.0f);
        piece.spin = Math::Vector3(s3, s2, s1) * 360.0f;
        piece.plane.setFromPoints(piece.vertices.front().position, piece.vertices[1].position,
                                  piece.vertices.back().position);
    }
    // How many pieces the cuts make is known only once they are made (at
    // most a few megabytes); charged then, with the random draws all taken,
    // so that later effects draw the same numbers either way.
    int64_t bytes = 0;
    for (const Piece& piece : m_pieces)
        bytes += int64_t(sizeof(Piece) + 2 * sizeof(void*) + piece.vertices.capacity() * sizeof(Vertex));
    if (!m_charge.take(bytes, "knife explosion pieces"))
        m_pieces.clear();
    m_cut.take(int64_t(m_pieces.size()), "knife explosion cuts", cuttingTotal());
}

int64_t KnifeExplosionEffect::frameCost(const Pose& pose, float outline, int32_t viewportWidth,
                                        int32_t viewportHeight) const {
    const Filled filled = filledPixels(pose, outline, viewportWidth, viewportHeight);
    double cells = double(m_pieces.size()) * double(kCellsPerPiece) + filled.pieces * kPictureCellsPerPixel +
                   double(cellsPerScreen(kDrawnCellsPerPixel, viewportWidth, viewportHeight));
    if (outline > 0.5f)
        cells += double(m_pieces.size()) * double(kCellsPerOutline) +
                 filled.outlines * kOutlineCellsPerPixel * smoothLineCost(outline) +
                 double(filled.lines) * lineSetupCells(outline);
    return cellsOf((drawModeNeeds2ndPass(getDrawMode()) ? kTwoPassCost : 1.0) * cells);
}

namespace {

struct Point {
    double x, y;
};

// Twice the signed area of the polygon.
double twiceArea(const std::vector<Point>& polygon) {
    double twice = 0;
    const Point* prev = &polygon.back();
    for (const Point& p : polygon) {
        twice += prev->x * p.y - p.x * prev->y;
        prev = &p;
    }
    return twice;
}

// The area of the convex polygon within [0, width] x [0, height], clipped one
// side at a time through spare.
double areaWithin(std::vector<Point>& polygon, double width, double height, std::vector<Point>& spare) {
    const auto clip = [&](auto outside) {
        spare.clear();
        const Point* prev = &polygon.back();
        for (const Point& p : polygon) {
            const double a = outside(*prev), b = outside(p);
            if ((a > 0) != (b > 0)) {
                const double f = a / (a - b);
                spare.push_back({prev->x + (p.x - prev->x) * f, prev->y + (p.y - prev->y) * f});
            }
            if (b <= 0)
                spare.push_back(p);
            prev = &p;
        }
        polygon.swap(spare);
        return !polygon.empty();
    };
    if (clip([](const Point& p) { return -p.x; }) && clip([&](const Point& p) { return p.x - width; }) &&
        clip([](const Point& p) { return -p.y; }) && clip([&](const Point& p) { return p.y - height; }))
        return 0.5 * std::fabs(twiceArea(polygon));
    return 0;
}

} // namespace

KnifeExplosionEffect::Filled KnifeExplosionEffect::filledPixels(const Pose& pose, float outline,
                                                                int32_t viewportWidth,
                                                                int32_t viewportHeight) const {
    Filled filled;
    const double width = std::max(viewportWidth, 0), height = std::max(viewportHeight, 0);
    if (width <= 0 || height <= 0)
        return filled;
    const bool outlined = outline > 0.5f;
    const double lineWidth = std::clamp(double(outline), 1.0, width + height);
    // A line's rectangle reaches half its width and a blended pixel across
    // its segment, and a pixel past each end.
    const double reach = 0.5 * lineWidth + 1.0;
    constexpr float kRadians = 3.14159265f / 180.0f;
    // The view (beginExplosionView): the picture turned about the vertical
    // axis through its centre at depth -5, then moved to the position; the
    // unit square fills the viewport, y down.
    const float turnCos = std::cos(pose.angle * kRadians), turnSin = std::sin(pose.angle * kRadians);
    const float e = pose.explode;
    std::vector<Point> corners, spare;
    for (const Piece& piece : m_pieces) {
        // As drawPieces moves it: turned about x, y and z through its centre
        // by its spins, then to its centre's flight. Its corners lie at the
        // centre's depth, so only the turn's first two columns move them.
        const float a = piece.spin.x * e * kRadians, b = piece.spin.y * e * kRadians,
                    c = piece.spin.z * e * kRadians;
        const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                    sc = std::sin(c);
        const double r00 = cb * cc, r01 = -cb * sc;
        const double r10 = ca * sc + sa * sb * cc, r11 = ca * cc - sa * sb * sc;
        const double r20 = sa * sc - ca * sb * cc, r21 = sa * cc + ca * sb * sc;
        const double x0 = (turnCos * r00 + turnSin * r20) * width,
                     x1 = (turnCos * r01 + turnSin * r21) * width;
        const double y0 = r10 * height, y1 = r11 * height;
        const double mx = piece.centre.x + piece.direction.x * e;
        const double my = piece.centre.y + piece.direction.y * e + pose.gravity * e;
        const double mz = piece.centre.z + piece.direction.z * e + 5.0;
        const double cx = (turnCos * mx + turnSin * mz + pose.position.x) * width;
        const double cy = (my + pose.position.y) * height;
        corners.clear();
        double left = width, right = 0, top = height, bottom = 0;
        for (const Vertex& v : piece.vertices) {
            const double dx = v.position.x - piece.centre.x, dy = v.position.y - piece.centre.y;
            const Point p{cx + x0 * dx + x1 * dy, cy + y0 * dx + y1 * dy};
            corners.push_back(p);
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
        // Off the viewport a piece fills nothing, nor do its lines: the
        // rasteriser clips each as a segment before widening it.
        if (right < 0 || left > width || bottom < 0 || top > height)
            continue;
        if (outlined) {
            if (left >= reach && right <= width - reach && top >= reach && bottom <= height - reach) {
                // Every line wholly on the viewport: its rectangle.
                const Point* prev = &corners.back();
                for (const Point& p : corners) {
                    const double length = std::hypot(p.x - prev->x, p.y - prev->y);
                    filled.outlines += (length + 2.0) * (lineWidth + 2.0);
                    prev = &p;
                }
                filled.lines += int64_t(corners.size());
            } else {
                const Point* prev = &corners.back();
                for (const Point& p : corners) {
                    const double area =
                        lineAreaInside(Math::Vector2(float(prev->x), float(prev->y)),
                                       Math::Vector2(float(p.x), float(p.y)), lineWidth, width, height);
                    filled.outlines += area;
                    filled.lines += area > 0 ? 1 : 0;
                    prev = &p;
                }
            }
        }
        if (left >= 0 && right <= width && top >= 0 && bottom <= height)
            filled.pieces += 0.5 * std::fabs(twiceArea(corners));
        else
            filled.pieces += areaWithin(corners, width, height, spare);
    }
    return filled;
}

void KnifeExplosionEffect::deinitialize() {
    m_texture = nullptr;
    m_pieces.clear();
    m_charge.release();
    m_cut.release();
}

namespace {

constexpr float kSplitEpsilon = 1e-6f;

// Whether splitting the piece by the plane would give back the piece alone:
// no vertex lies on one of the sides, and at most two on the plane.
bool onOneSide(const KnifeExplosionEffect::Piece& piece, const Math::Plane& plane) {
    int count[3] = {0, 0, 0};
    for (const KnifeExplosionEffect::Vertex& v : piece.vertices)
        ++count[planeSide(Math::distance(plane, v.position), kSplitEpsilon)];
    return (count[1] == 0 || count[2] == 0) && count[0] <= 2;
}

} // namespace

void KnifeExplosionEffect::cutPieces(const Math::Plane& plane) {
    for (auto it = m_pieces.begin(); it != m_pieces.end();) {
        // A piece the plane leaves whole goes to the front as it is, as
        // splitting would put it there, without copying it: most pieces of a
        // cut are such, and copying each took most of a build's time.
        if (onOneSide(*it, plane)) {
            const auto next = std::next(it);
            m_pieces.splice(m_pieces.begin(), m_pieces, it);
            it = next;
        } else if (splitPiece(*it, plane)) {
            it = m_pieces.erase(it);
        } else {
            ++it;
        }
    }
}

bool KnifeExplosionEffect::splitPiece(const Piece& piece, const Math::Plane& plane) {
    constexpr float kEpsilon = kSplitEpsilon;
    Piece back, front;
    const Vertex* prev = &piece.vertices.back();
    float prevDistance = Math::distance(plane, prev->position);
    int prevSide = planeSide(prevDistance, kEpsilon);
    for (const Vertex& v : piece.vertices) {
        const float distance = Math::distance(plane, v.position);
        const int side = planeSide(distance, kEpsilon);
        if (side != prevSide && side != 0 && prevSide != 0) {
            // The two ends lie beyond epsilon on either side, so the edge is
            // never parallel to the plane here.
            const Math::Vector3 dir = v.position - prev->position;
            const float s = -prevDistance / plane.normal().dot(dir);
            const Vertex cut{prev->position + dir * s, prev->uv + (v.uv - prev->uv) * s};
            back.vertices.push_back(cut);
            front.vertices.push_back(cut);
        }
        if (side != 2)
            back.vertices.push_back(v);
        if (side != 1)
            front.vertices.push_back(v);
        prev = &v;
        prevDistance = distance;
        prevSide = side;
    }
    const bool backKept = back.vertices.size() > 2, frontKept = front.vertices.size() > 2;
    if (backKept)
        m_pieces.push_front(std::move(back));
    if (frontKept)
        m_pieces.push_front(std::move(front));
    return backKept || frontKept;
}

void KnifeExplosionEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (m_pieces.empty() || !renderer)
        return;
    const Math::Vector4 colour = valueAt<Core::Vector4Value>(*this, "Color", t);
    const Math::Vector2 position = valueAt<Core::Vector2Value>(*this, "Position", t);
    const float explode = valueAt<Core::FloatValue>(*this, "Explode", t);
    const float angle = valueAt<Core::FloatValue>(*this, "Angle", t);
    const float gravity = valueAt<Core::FloatValue>(*this, "Gravity", t);
    const float outline = std::max(valueAt<Core::FloatValue>(*this, "Outline", t), 0.0f);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const Pose pose{position, angle, explode, gravity};
    if (!grantedToDraw(m_share, frameCost(pose, outline, viewport[2], viewport[3]), t))
        return;

    static constexpr const char* kMethod = "EFX::KnifeExplosionEffect::onDraw";
    const auto check = [](int line) { Rend::checkGLError(kSource, kMethod, line); };
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    check(__LINE__);
    // The picture turns about the vertical axis through its centre.
    beginExplosionView(position, angle, Math::Vector3(0.0f, 1.0f, 0.0f));
    check(__LINE__);

    const int32_t mode = getDrawMode();
    beginDrawMode(mode);
    if (m_texture) {
        bindLayerTexture(*renderer, m_texture);
        check(__LINE__);
    }
    if (outline > 0.5f) {
        glLineWidth(outline);
        glEnable(GL_LINE_SMOOTH);
        check(__LINE__);
    }
    drawPasses(mode, [&] { drawPieces(colour, explode, gravity, outline); });
    glLineWidth(1.0f);
    glDisable(GL_LINE_SMOOTH);
    if (m_texture)
        renderer->unbindTexture(0, m_texture);
    endDrawMode(mode);
    check(__LINE__);

    popLayerScreen();
    // The state the effect leaves: depth test, depth writes and culling on.
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    check(__LINE__);
}

void KnifeExplosionEffect::drawPieces(const Math::Vector4& colour, float explode, float gravity,
                                      float outline) const {
    // The checks run after each batch ends: between glBegin and glEnd reading
    // the error state is itself an error.
    static constexpr const char* kMethod = "EFX::KnifeExplosionEffect::drawPieces";
    const auto corners = [](const Piece& piece) {
        for (const Vertex& v : piece.vertices) {
            glTexCoord2f(v.uv.x, v.uv.y);
            glVertex3f(v.position.x, v.position.y, v.position.z);
        }
    };
    for (const Piece& piece : m_pieces) {
        Math::Vector3 m = piece.centre + piece.direction * explode;
        m.y += gravity * explode;
        glPushMatrix();
        glTranslatef(m.x, m.y, m.z);
        glRotatef(piece.spin.x * explode, 1.0f, 0.0f, 0.0f);
        glRotatef(piece.spin.y * explode, 0.0f, 1.0f, 0.0f);
        glRotatef(piece.spin.z * explode, 0.0f, 0.0f, 1.0f);
        glTranslatef(-piece.centre.x, -piece.centre.y, -piece.centre.z);
        Rend::checkGLError(kSource, kMethod, __LINE__);
        glBegin(GL_POLYGON);
        glColor4f(colour.x, colour.y, colour.z, colour.w);
        glNormal3f(piece.plane.a, piece.plane.b, piece.plane.c);
        corners(piece);
        glEnd();
        Rend::checkGLError(kSource, kMethod, __LINE__);
        if (outline > 0.5f) {
            glBegin(GL_LINE_LOOP);
            glColor4f(1.0f, 1.0f, 1.0f, colour.w);
            corners(piece);
            glEnd();
            Rend::checkGLError(kSource, kMethod, __LINE__);
        }
        glPopMatrix();
        Rend::checkGLError(kSource, kMethod, __LINE__);
    }
}

} // namespace EFX
