/*
 * Turns an image into a cloud of coloured quads that can be scattered over time. initialize reads
 * the pixels once and keeps one entry per sampled pixel in m_particles, which drawing reuses until
 * the next build. Each onDraw works out the layout for its time, has drawCost price the whole
 * cloud for the current viewport, and asks the shared frame budget for that much. If less is
 * granted, it raises the stride so that drawParticles skips entries. The layout and the view must
 * be set before drawParticles runs, because it reads the current model-view matrix.
 */
#include "effects/geometric/BitmapExplosionEffect.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "core/Value.h"
#include "core/Variable.h"
#include "effects/LayerScreen.h"
#include "effects/Parameters.h"
#include "effects/geometric/FrameCost.h"
#include "effects/geometric/ExplosionView.h"
#include "effects/geometric/UnitSquareFrame.h"
#include "image/Image.h"
#include "math/Random.h"
#include "render/DriverQueue.h"
#include "render/GLError.h"
#include "render/Renderer.h"
#include "render/TextureImage.h"

namespace EFX {

namespace {

constexpr const char* kSource = "BitmapExplosionEffect";

// Moves the wanted byte to the bottom, masks it and scales it to 0 to 1: 0x00FF8000 with shift 8
// gives 0x80, so 128 / 255, about 0.502.
float channel(uint32_t packed, int shift) {
    return float((packed >> shift) & 255u) / 255.0f;
}

} // namespace

BitmapExplosionEffect::BitmapExplosionEffect() {
    rebuildOnDrawMode(*this);
    // These strings are the keys that initialize, placementAt and onDraw pass to valueAt, so a
    // name has to change in all those places together.
    declareVariable<Core::StringVariable>(*this, "Texture", "texture", std::string(),
                                          kFlagA | kReinitializeOwner);
    declareVariable<Core::StringVariable>(*this, "Particle", "texture", std::string(),
                                          kFlagA | kReinitializeOwner);
    // Position, like Color, Angle and Explode, goes without kReinitializeOwner: it is read only at
    // draw time, and no stored particle depends on it.
    declareVariable<Core::Vector2Variable>(*this, "Position", "position", Math::Vector2(0.5f, 0.5f));
    declareVariable<Core::Vector4Variable>(*this, "Color", "RGBA color", Math::Vector4(1, 1, 1, 1));
    declareVariable<Core::FloatVariable>(*this, "Width", "width", 1.0f, kFlagA | kReinitializeOwner);
    declareVariable<Core::FloatVariable>(*this, "Height", "height", 1.0f, kFlagA | kReinitializeOwner);
    declareVariable<Core::FloatVariable>(*this, "Angle", "angle", 0.0f);
    declareVariable<Core::FloatVariable>(*this, "Scale", "scale", 1.0f, kReinitializeOwner);
    declareVariable<Core::FloatVariable>(*this, "Explode", "explode state", 0.0f);
}

Core::FrameBudget& BitmapExplosionEffect::frameCells() {
    // A function-local static is built on the first call, so it exists by the time an effect's
    // m_share is initialised with it, and every explosion draws on the same object.
    static Core::FrameBudget budget("bitmap explosions' cells", kFrameCells);
    return budget;
}

// On an unknown format this returns false and leaves colour untouched. The RGBA and BGRA cases
// share one layout, as do RGB and BGR, so packed must already be in red-first order whatever the
// format's name.
bool BitmapExplosionEffect::pixelColour(int32_t format, uint32_t packed, Math::Vector4& colour) {
    const float v = channel(packed, 0);
    switch (format) {
    case Img::PF_RGBA:
    case Img::PF_BGRA:
        colour = Math::Vector4(channel(packed, 24), channel(packed, 16), channel(packed, 8), v);
        return true;
    case Img::PF_RGB:
    case Img::PF_BGR:
        colour = Math::Vector4(channel(packed, 16), channel(packed, 8), v, 1);
        return true;
    case Img::PF_LUMINANCE_ALPHA: {
        const float l = channel(packed, 8);
        colour = Math::Vector4(l, l, l, v);
        return true;
    }
    case Img::PF_RED:
        colour = Math::Vector4(v, 0, 0, 1);
        return true;
    case Img::PF_GREEN:
        colour = Math::Vector4(0, v, 0, 1);
        return true;
    case Img::PF_BLUE:
        colour = Math::Vector4(0, 0, v, 1);
        return true;
    case Img::PF_ALPHA:
        colour = Math::Vector4(0, 0, 0, v);
        return true;
    case Img::PF_LUMINANCE:
        colour = Math::Vector4(v, v, v, 1);
        return true;
    case Img::PF_INTENSITY:
        colour = Math::Vector4(v, v, v, v);
        return true;
    default:
        return false;
    }
}

void BitmapExplosionEffect::initialize() {
    m_texture = findTexture(valueAt<Core::StringValue>(*this, "Texture", 0));
    m_particleTexture = findTexture(valueAt<Core::StringValue>(*this, "Particle", 0));
    copyDrawMode();
    // A dynamic_cast of null yields null, so this one test covers both a texture that was not
    // found and one of another kind.
    auto* texture = dynamic_cast<Rend::TextureImage*>(m_texture.get());
    if (!texture)
        return;
    // The reference is held in a local because image below is only a raw pointer into the same
    // object and is used until the loop ends.
    const Core::Ref<Img::Image> picture = texture->getImage();
    auto* image = dynamic_cast<const Img::Image2D*>(picture.get());
    // Only the return value matters here: decoding a zero pixel tells whether the format is
    // supported before anything is charged or built.
    Math::Vector4 probe;
    if (!image || !pixelColour(image->getFormat(), 0, probe))
        return;
    // Sides below 1 are turned away because particleGrid divides by the column count and the loop
    // below by both counts.
    const int32_t w = image->getWidth(), h = image->getHeight();
    if (w < 1 || h < 1)
        return;
    int32_t columns = 0, rows = 0;
    particleGrid(w, h, columns, rows);
    const int64_t count = int64_t(columns) * rows;

    m_particles = {};
    // The particles, and the driver's copy of each drawn as four corners of a
    // colour, a texture coordinate and a position.
    const int64_t drawn = drawnCopyBytes(4 * count, 9 * int64_t(sizeof(float)));
    // If the charge is refused, m_particles stays empty, and onDraw and drawCost both treat that
    // as nothing to draw.
    if (!takeBuild(m_cells, count, m_charge, count * int64_t(sizeof(Particle)) + drawn,
                   "explosion particles"))
        return;
    m_particles.reserve(size_t(count));
    // The size comes from the columns alone and is half a side, so with 64 columns it is 0.03125
    // and a quad is 0.0625 wide. At width 1 the centres lie 1/64 apart, so neighbouring quads
    // overlap. Width, Height and Scale spread the centres but do not enlarge the quads.
    const float size = 2.0f / float(columns);
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < columns; ++x) {
            Particle p;
            p.origin = Math::Vector3(Math::lerp(-0.5f, 0.5f, float(x) / float(columns)),
                                     Math::lerp(-0.5f, 0.5f, float(y) / float(rows)), -5.0f);
            // The pixel at the middle of the particle's part of the picture (its
            // own pixel when the picture is within the cap).
            const auto pixel = [](int32_t k, int32_t n, int32_t side) {
                return int32_t((2 * int64_t(k) + 1) * side / (2 * int64_t(n)));
            };
            // The result is ignored because the probe has already accepted this format. The lambda
            // picks the middle pixel: 4 columns over 10 pixels take pixels 1, 3, 6 and 8, and the
            // index stays below side because 2k + 1 is less than 2n.
            pixelColour(image->getFormat(), image->getPixel(pixel(x, columns, w), pixel(y, rows, h)),
                        p.colour);
            // Two separate statements fix which random number goes to x and which to y; as
            // arguments of one call, their order of evaluation would be unspecified.
            const float r1 = Math::randomFloat();
            const float r2 = Math::randomFloat();
            const Math::Vector3 offset(Math::lerp(-1.0f, 1.0f, r1), Math::lerp(-1.0f, 1.0f, r2), 0.0f);
            // normalize changes the vector it is called on, so it works on a copy and p.origin
            // keeps its place in the picture. For a corner at (-0.5, -0.5, -5) the direction is
            // about (-0.099, -0.099, -0.990), to which the random part adds up to 0.3 in x and y
            // and nothing in z.
            Math::Vector3 outwards = p.origin;
            p.velocity = outwards.normalize() + offset * 0.3f;
            p.size = size;
            m_particles.push_back(p);
        }
}

void BitmapExplosionEffect::particleGrid(int32_t w, int32_t h, int32_t& columns, int32_t& rows) {
    columns = w;
    rows = h;
    if (int64_t(w) * h <= kMaxParticles)
        return;
    // Both sides shrink alike, whole rows and columns, within the cap.
    const double shrink = std::sqrt(double(kMaxParticles) / (double(w) * double(h)));
    // Rounding down could give 0 columns for a very narrow, tall picture; the lower bound of 1
    // prevents that and keeps the division for rows valid. Taking rows from the cap divided by
    // columns keeps the product within the cap.
    columns =
        int32_t(std::clamp<int64_t>(int64_t(double(w) * shrink), 1, std::min<int64_t>(w, kMaxParticles)));
    rows = int32_t(std::min<int64_t>(h, kMaxParticles / columns));
}

BitmapExplosionEffect::Placement BitmapExplosionEffect::placementAt(float t) {
    const float scale = valueAt<Core::FloatValue>(*this, "Scale", t);
    Placement at;
    at.position = valueAt<Core::Vector2Value>(*this, "Position", t);
    at.angle = valueAt<Core::FloatValue>(*this, "Angle", t);
    at.width = valueAt<Core::FloatValue>(*this, "Width", t) * scale;
    at.height = valueAt<Core::FloatValue>(*this, "Height", t) * scale;
    at.explode = valueAt<Core::FloatValue>(*this, "Explode", t);
    return at;
}

// Prices every particle, before any thinning, since onDraw derives its stride from this total.
double BitmapExplosionEffect::drawCost(const Placement& at, double width, double height) const {
    if (m_particles.empty())
        return 0;
    // The borders below are divided by these sides, so an empty viewport must not reach them as
    // zero.
    width = std::max(width, 1.0);
    height = std::max(height, 1.0);
    // The quads face the screen, so each is a square of the unit square that
    // maps onto the viewport, turned about the picture's centre with the
    // layout: its part on the screen is that of its side across times that
    // down. A centre that is not a number counts the whole side.
    const double half = double(m_particles.front().size);
    // Gives the length of the quad's side that lies within 0 to 1: with half 0.03125, a centre at
    // 0 leaves 0.03125 of the 0.0625. Without the test for NaN, the result would be NaN too, fail
    // the comparisons below and make the quad free.
    const auto inside = [half](double centre) {
        if (std::isnan(centre))
            return std::min(2 * half, 1.0);
        return std::max(std::min(centre + half, 1.0) - std::max(centre - half, 0.0), 0.0);
    };
    const double turn = double(at.angle) * std::numbers::pi / 180;
    const double c = std::cos(turn), s = std::sin(turn);
    const double borderX = kParticleBorderPixels / width, borderY = kParticleBorderPixels / height;
    double screens = 0;
    for (const Particle& p : m_particles) {
        // Depth velocity lies between -0.990 and -1, so from z = -5 the particles pass the far
        // plane at an explode of about 5 and the near plane at about -4.
        const Math::Vector3 v = placed(p, at.width, at.height, at.explode);
        // Past the near plane (1 unit in front of the eye) or the far one (10)
        // the quad is clipped away whole; a depth that is not a number counts.
        if (v.z > -1 + 1e-3f || v.z < -10 - 1e-3f)
            continue;
        const double x = double(at.position.x) + c * double(v.x) - s * double(v.y);
        const double y = double(at.position.y) + s * double(v.x) + c * double(v.y);
        const double across = inside(x), down = inside(y);
        if (across > 0 && down > 0)
            screens += (across + borderX) * (down + borderY);
    }
    const double passes = drawModePasses();
    // The per-particle part is charged even for quads off the screen: a full cloud of 2^19 costs
    // 1,572,864 cells a pass, a quarter of kFrameCells.
    return passes * (double(m_particles.size()) * kCellsPerParticle +
                     screens * double(cellsPerScreen(kParticleCellsPerPixel, width, height)));
}

void BitmapExplosionEffect::deinitialize() {
    m_particles.clear();
    m_texture = nullptr;
    m_particleTexture = nullptr;
}

void BitmapExplosionEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!renderer || !m_texture || !m_particleTexture || m_particles.empty())
        return;
    const Math::Vector4 colour = valueAt<Core::Vector4Value>(*this, "Color", t);
    // Written as a negated comparison so that a NaN alpha also stops the draw; the scale test
    // below does the same.
    if (!(colour.w > 0.0f))
        return;
    const float scale = valueAt<Core::FloatValue>(*this, "Scale", t);
    if (!(scale > 0.0f))
        return;
    const Placement at = placementAt(t);
    // The viewport the unit square maps onto, that of the target drawn into.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const double total = drawCost(at, viewport[2], viewport[3]);
    const int64_t cost = cellsOf(total);
    noteAskedOf(frameCells(), cost);
    const int64_t granted = m_share.grantedUpTo(cost, t);
    size_t stride = 1;
    if (granted < cost) {
        // Particles cost alike but for their fill, so an even spread of them
        // costs its share of the whole.
        const double each = total / double(m_particles.size());
        // With 100 particles at 4 cells each and 150 granted, 37 are drawable, the stride becomes
        // 3 and 34 are drawn for 136 cells. Rounding the count down and the stride up keeps the
        // draw within the grant, assuming even costs.
        const double drawable = std::floor(double(granted) / each);
        if (!(drawable >= 1))
            return;
        stride = size_t(std::ceil(double(m_particles.size()) / drawable));
    }

    static constexpr const char* kMethod = "EFX::BitmapExplosionEffect::onDraw";
    // The line is a parameter so that __LINE__ expands at each call and an error names the step
    // that was checked.
    const auto check = [](int line) { Rend::checkGLError(kSource, kMethod, line); };
    beginFlatDrawing();
    check(__LINE__);
    // The layout turns in the screen plane about the picture's centre.
    beginExplosionView(at.position, at.angle, Math::Vector3(0.0f, 0.0f, 1.0f));
    check(__LINE__);

    const int32_t mode = getDrawMode();
    beginDrawMode(mode);
    bindLayerTexture(*renderer, m_particleTexture);
    check(__LINE__);
    drawPasses(mode, [&] { drawParticles(at.width, at.height, at.explode, colour, stride); });
    // The closing calls run in the reverse order of the opening ones, and nothing returns in
    // between, so the state set up above is always undone.
    renderer->unbindTexture(0, m_particleTexture);
    endDrawMode(mode);
    popLayerScreen();
    endFlatDrawing();
    check(__LINE__);
}

void BitmapExplosionEffect::drawParticles(float width, float height, float explode,
                                          const Math::Vector4& colour, size_t stride) {
    // The matrix is read here, after onDraw has set up the view. Building the corners from its
    // rows cancels the layout's turn, so centres rotate with Angle while each quad stays upright.
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // The first two rows of the turn: the screen's right and up in model space.
    const Math::Vector3 right(m[0], m[4], m[8]), up(m[1], m[5], m[9]);
    // The corners go round the square's edge, as GL_QUADS needs, and kUV follows the same order,
    // so the two tables must change together.
    const Math::Vector3 corners[4] = {up - right, -right - up, right - up, right + up};
    static constexpr float kUV[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    stride = std::max<size_t>(stride, 1);
    // Rounds up so that the last partial step still counts: 100 particles at stride 3 give 34
    // quads, the last one at index 99.
    const int64_t drawn = int64_t((m_particles.size() + stride - 1) / stride);
    using Rend::DriverQueue::kQuadUnits;
    Rend::DriverQueue::inParts(drawn, kQuadUnits, [&](int64_t first, int64_t n) {
        glBegin(GL_QUADS);
        for (int64_t q = first; q < first + n; ++q) {
            // q counts drawn quads, not particles, hence the multiplication. Skipped particles
            // keep the position of an earlier draw.
            Particle& p = m_particles[size_t(q) * stride];
            p.position = placed(p, width, height, explode);
            const Math::Vector4 c = p.colour * colour;
            glColor4f(c.x, c.y, c.z, c.w);
            for (int k = 0; k < 4; ++k) {
                const Math::Vector3 v = p.position + corners[k] * p.size;
                glTexCoord2f(kUV[k][0], kUV[k][1]);
                glVertex3f(v.x, v.y, v.z);
            }
        }
        glEnd();
    });
    // Checked only after the last glEnd, because OpenGL does not allow glGetError between glBegin
    // and glEnd.
    Rend::checkGLError(kSource, "EFX::BitmapExplosionEffect::drawParticles", __LINE__);
}

} // namespace EFX
