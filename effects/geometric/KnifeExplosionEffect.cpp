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
#include "effects/geometric/UnitSquareFrame.h"
#include "math/Random.h"
#include "render/GLError.h"
#include "render/Renderer.h"

namespace EFX {

namespace {

constexpr const char* kSource = "KnifeExplosionEffect";

// A piece costs a frame up to about as much as 8 diffusion cells: its own
// matrix, two batches and their error checks (the effect at its cap, 32,897
// pieces, took a fifth of the diffusion effect's frame at its cap). Outlines
// count as the screens they fill (at width 255, 256 cuts took 1.5 times that
// frame, under what they are charged). Pinned to two idle cores, unoutlined
// pieces at the cap were charged 0.77 to 1.5 of their cost at 8 cells: 14.
constexpr int64_t kCellsPerPiece = 14;
// A piece's outline (a smooth line a side) costs about 40 cells more besides
// the screens it fills: at the cap (about 6000 pieces), outlined 2 pixels
// wide, the effect took 0.17 to 0.31 of the reference at 1024 x 768 and 0.22
// to 0.33 at 1920 x 1080 in three runs, unoutlined 0.036 to 0.057 and 0.038
// to 0.072 (the caps bench's rate/shapes-knifeexplosion rows).
constexpr int64_t kCellsPerOutline = 40;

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
    m_perimeter = 0;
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
        const Vertex* prev = &piece.vertices.back();
        for (const Vertex& v : piece.vertices) {
            m_perimeter += double((v.position - prev->position).length());
            prev = &v;
        }
    }
    // How many pieces the cuts make is known only once they are made (at
    // most a few megabytes); charged then, with the random draws all taken,
    // so that later effects draw the same numbers either way.
    int64_t bytes = 0;
    for (const Piece& piece : m_pieces)
        bytes += int64_t(sizeof(Piece) + 2 * sizeof(void*) + piece.vertices.capacity() * sizeof(Vertex));
    if (!m_charge.take(bytes, "knife explosion pieces")) {
        m_pieces.clear();
        m_perimeter = 0;
    }
    m_cut.take(int64_t(m_pieces.size()), "knife explosion cuts", cuttingTotal());
}

int64_t KnifeExplosionEffect::frameCost(float outline, int32_t viewportWidth, int32_t viewportHeight) const {
    // The pieces never fill more than the picture; an outline of length l and
    // width w fills at most l w / (the viewport's shorter side) screens.
    double screens = 1;
    int64_t perPiece = kCellsPerPiece;
    if (outline > 0.5f) {
        screens += m_perimeter * double(outline) / double(std::max(std::min(viewportWidth, viewportHeight), 1));
        perPiece += kCellsPerOutline;
    }
    const double passes = drawModeNeeds2ndPass(getDrawMode()) ? 2 : 1;
    return cellsOf(passes * (double(m_pieces.size()) * double(perPiece) + screens * double(kCellsPerScreen)));
}

void KnifeExplosionEffect::deinitialize() {
    m_texture = nullptr;
    m_pieces.clear();
    m_perimeter = 0;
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
    if (!grantedToDraw(m_share, frameCost(outline, viewport[2], viewport[3]), t))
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
