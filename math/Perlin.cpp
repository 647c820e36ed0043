/*
 * Evaluates lattice gradient noise from tables held by one shared heap object. init fills the
 * tables from two random sources, and the noise methods then read them without changing anything.
 * Each noise call splits its coordinates into cell indices and offsets with setUp, finds the
 * corner gradients through the permutation, and blends the corner products with sCurve weights.
 * turbulence sums noise3 over halving frequencies, while bias and gain are stateless shaping
 * curves.
 */
#include "math/Perlin.h"

#include <cmath>
#include <utility>

#include "math/CRand.h"
#include "math/Random.h"

namespace Math {

namespace {

Perlin* g_instance = nullptr;

// One gradient component from the process-wide generator. The C remainder of a
// negative value is negative, so components lie in [-12287/4096, 4095/4096].
float gradientValue() {
    const int32_t v = static_cast<int32_t>(randomInt());
    const int32_t m = v % 8192;
    return static_cast<float>(m - 4096) / 4096.0f;
}

// The slope is 0 at t = 0 and t = 1, so neighbouring cells join without a crease. For t = 0.25 the
// weight is 0.0625 * 2.5 = 0.15625.
float sCurve(float t) {
    return t * t * (3.0f - 2.0f * t);
}

// The blend weight first, as the noise formulas read.
float blend(float t, float a, float b) {
    return lerp(a, b, t);
}

// False for a non-finite coordinate. A float of magnitude 2^31 or more is a
// whole multiple of 256, so its cell index is 0 and its fraction 0: the same
// result a wide integer conversion would give, without the overflow.
inline bool setUp(float v, Perlin::Cell& c) {
    // The shift is a multiple of 256, so it leaves the cell index alone, and it makes truncation
    // act as floor for v down to -4096. For v = -0.25, t is 4095.75, giving b0 = 255, b1 = 0, r0 =
    // 0.75 and r1 = -0.25.
    const float t = v + 4096.0f;
    if (!std::isfinite(t))
        return false;
    float k = t;
    int b0 = 0;
    if (std::fabs(t) < 2147483648.0f) {
        const int32_t ki = static_cast<int32_t>(t);
        k = static_cast<float>(ki);
        b0 = ki & 0xFF;
    }
    c.b0 = b0;
    c.b1 = (b0 + 1) & 0xFF;
    c.r0 = t - k;
    c.r1 = c.r0 - 1.0f;
    return true;
}

float at2(const Vector2& g, float a, float b) {
    return a * g.x + b * g.y;
}

float at3(const Vector3& g, float a, float b, float c) {
    return a * g.x + b * g.y + c * g.z;
}

} // namespace

Perlin& Perlin::instance() {
    if (!g_instance)
        g_instance = new Perlin;
    return *g_instance;
}

Perlin* Perlin::existingInstance() {
    return g_instance;
}

// References from instance() dangle after this. Clearing the pointer lets the next instance() call
// build a new object, which needs init again.
void Perlin::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

void Perlin::init(int seed) {
    // With seed 0 the gradients continue from the generator's current state, so they depend on
    // what was drawn before.
    if (seed != 0)
        seedRandom(seed);
    for (int i = 0; i < kSize; ++i) {
        m_p[i] = i;
        // Six draws per entry in this fixed order; reordering them changes the noise for a given
        // seed.
        m_g1[i] = gradientValue();
        m_g2[i].x = gradientValue();
        m_g2[i].y = gradientValue();
        m_g2[i].normalize();
        m_g3[i].x = gradientValue();
        m_g3[i].y = gradientValue();
        m_g3[i].z = gradientValue();
        m_g3[i].normalize();
    }
    // Swapping keeps m_p a permutation of 0 to 4095, which bounds the index sums in corners and
    // noise3.
    for (int k = kSize - 1; k > 0; --k)
        std::swap(m_p[k], m_p[crand() % kSize]);
    // The repeated entries let an index plus a cell offset run past kSize without wrapping.
    // Ascending order matters: the last two steps read entries kSize and kSize + 1, written by the
    // first two.
    for (int i = 0; i < kSize + 2; ++i) {
        m_p[kSize + i] = m_p[i];
        m_g1[kSize + i] = m_g1[i];
        m_g2[kSize + i] = m_g2[i];
        m_g3[kSize + i] = m_g3[i];
    }
}

float Perlin::noise1(float x) const {
    Cell cx;
    if (!setUp(x, cx))
        return 0.0f;
    const float u = cx.r0 * m_g1[m_p[cx.b0]];
    const float v = cx.r1 * m_g1[m_p[cx.b1]];
    return blend(sCurve(cx.r0), u, v);
}

// The y index is added to a permuted x index, at most 4095 + 255 = 4350, inside the table. The
// result order must match the structured bindings in noise2 and noise3.
Perlin::Corners Perlin::corners(const Cell& cx, const Cell& cy) const {
    const int i = m_p[cx.b0];
    const int j = m_p[cx.b1];
    return {m_p[i + cy.b0], m_p[j + cy.b0], m_p[i + cy.b1], m_p[j + cy.b1]};
}

float Perlin::noise2(float x, float y) const {
    Cell cx, cy;
    if (!setUp(x, cx) || !setUp(y, cy))
        return 0.0f;
    const auto [b00, b10, b01, b11] = corners(cx, cy);
    const float sx = sCurve(cx.r0);
    const float sy = sCurve(cy.r0);
    // a blends along x on the lower y edge and b on the upper one; sy then blends between the
    // edges.
    const float a = blend(sx, at2(m_g2[b00], cx.r0, cy.r0), at2(m_g2[b10], cx.r1, cy.r0));
    const float b = blend(sx, at2(m_g2[b01], cx.r0, cy.r1), at2(m_g2[b11], cx.r1, cy.r1));
    return blend(sy, a, b);
}

float Perlin::noise3(float x, float y, float z) const {
    Cell cx, cy, cz;
    if (!setUp(x, cx) || !setUp(y, cy) || !setUp(z, cz))
        return 0.0f;
    const auto [b00, b10, b01, b11] = corners(cx, cy);
    const float sx = sCurve(cx.r0);
    const float sy = sCurve(cy.r0);
    const float sz = sCurve(cz.r0);

    // The z index is added straight to the corner value, with no further permutation lookup. c is
    // the blended face at the lower z and d the one at the upper z.
    float a =
        blend(sx, at3(m_g3[b00 + cz.b0], cx.r0, cy.r0, cz.r0), at3(m_g3[b10 + cz.b0], cx.r1, cy.r0, cz.r0));
    float b =
        blend(sx, at3(m_g3[b01 + cz.b0], cx.r0, cy.r1, cz.r0), at3(m_g3[b11 + cz.b0], cx.r1, cy.r1, cz.r0));
    const float c = blend(sy, a, b);
    a = blend(sx, at3(m_g3[b00 + cz.b1], cx.r0, cy.r0, cz.r1), at3(m_g3[b10 + cz.b1], cx.r1, cy.r0, cz.r1));
    b = blend(sx, at3(m_g3[b01 + cz.b1], cx.r0, cy.r1, cz.r1), at3(m_g3[b11 + cz.b1], cx.r1, cy.r1, cz.r1));
    const float d = blend(sy, a, b);
    return blend(sz, c, d);
}

float Perlin::turbulence(float x, float y, float z, float frequency) const {
    // Halving the largest finite float reaches 1 within 128 steps, so the octave
    // cap only stops an infinite frequency, which would never fall below 1.
    constexpr int kMaxOctaves = 128;
    float sum = 0.0f;
    float f = frequency;
    // A frequency of 4 sums octaves 4, 2 and 1, weighted 1/4, 1/2 and 1. A frequency below 1 or
    // NaN skips the loop and gives 0.
    for (int octave = 0; octave < kMaxOctaves && f >= 1.0f; ++octave) {
        sum += std::fabs(noise3(f * x, f * y, f * z)) / f;
        f /= 2.0f;
    }
    return sum;
}

// Maps 0.5 to b, and b = 0.5 leaves a unchanged. For b = 0.25 the exponent is 2, so 0.5 becomes
// 0.25.
float Perlin::bias(float a, float b) {
    return static_cast<float>(std::pow(a, std::log(b) / std::log(0.5)));
}

// Two mirrored power curves that meet at 0.5. For b = 0.75 the exponent is 2, so 0.25 becomes
// 0.125 and 0.75 becomes 0.875.
float Perlin::gain(float a, float b) {
    const double e = std::log(1.0 - b) / std::log(0.5);
    if (a < 0.001f)
        return 0.0f;
    if (a > 0.999f)
        return 1.0f;
    if (a < 0.5f)
        return static_cast<float>(std::pow(2.0 * a, e) / 2.0);
    return static_cast<float>(1.0 - std::pow(2.0 * (1.0 - a), e) / 2.0);
}

} // namespace Math
