// The tunnel without a context: the mesh it builds, what an update writes into
// it, and the mended sizes and normals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/Variable.h"
#include "effects/geometric/GridLimits.h"
#include "effects/geometric/TunnelEffect.h"
#include "render/InternalTexture.h"
#include "render/TextureLibrary.h"
#include "tests/effects/TimelineSupport.h"

namespace {

using Core::Ref;
using EFX::TunnelEffect;
using TimelineSupport::set;

constexpr float kTau = 6.2831855f;

class Tunnel : public ::testing::Test {
protected:
    void SetUp() override {
        TimelineSupport::registerAll();
        Ref<Rend::InternalTexture> texture(new Rend::InternalTexture);
        texture->setName("tex");
        Rend::TextureLibrary::instance().add(texture);
        effect = Ref<TunnelEffect>(new TunnelEffect);
        set<Core::IntegerVariable>(*effect, "Rows", 3);
        set<Core::IntegerVariable>(*effect, "Cols", 4);
        set<Core::FloatVariable>(*effect, "Length", 30.0f);
        set<Core::StringVariable>(*effect, "Texture", std::string("tex"));
    }
    void TearDown() override { Rend::TextureLibrary::destroy(); }

    // No ripple: the tube stays a cylinder of radius 10.
    void flatten() {
        for (const char* key : {"Linear Amplitude", "Circular Amplitude"})
            set<Core::FloatVariable>(*effect, key, 0.0f);
    }

    // Every vertex where a flat tube of the built size puts it at t: turned by
    // theta + the time's twist + two turns over the rows, texture scrolled.
    void expectCylinder(float t, float p3, float p5, float p6) {
        const int32_t rows = effect->getRows(), cols = effect->getCols();
        ASSERT_EQ(effect->getVertices().size(), size_t(rows * cols));
        for (int32_t j = 0; j < rows; ++j)
            for (int32_t i = 0; i < cols; ++i) {
                SCOPED_TRACE(testing::Message() << "row " << j << " column " << i);
                const float u = float(i) / float(cols), v = float(j) / float(rows);
                const float alpha = kTau * (p3 + u) + kTau * std::pow(std::cos(t / 8), 2.0f) +
                                    float(j) * 2 * kTau / float(rows);
                const TunnelEffect::Vertex& vertex = effect->getVertices()[size_t(j * cols + i)];
                EXPECT_NEAR(vertex.position.x, 10 * std::cos(alpha), 1e-3f);
                EXPECT_NEAR(vertex.position.y, 10 * std::sin(alpha), 1e-3f);
                EXPECT_NEAR(vertex.position.z, v * effect->getLength(), 1e-5f);
                EXPECT_NEAR(vertex.normal.x, 0, 1e-6f);
                EXPECT_NEAR(vertex.normal.y, 0, 1e-6f);
                EXPECT_EQ(vertex.normal.z, 1.0f);
                EXPECT_FLOAT_EQ(vertex.uv.x, u + p5);
                EXPECT_FLOAT_EQ(vertex.uv.y, v + 0.5f + p6);
            }
    }

    Ref<TunnelEffect> effect;
};

TEST_F(Tunnel, BuildsRingsAlongTheAxisClosedAroundIt) {
    EXPECT_EQ(effect->getTexture()->getName(), "tex");
    const std::vector<TunnelEffect::Vertex>& v = effect->getVertices();
    ASSERT_EQ(v.size(), size_t(12));
    const TunnelEffect::Vertex& k = v[1 * 4 + 1]; // row 1, column 1
    EXPECT_NEAR(k.position.x, 0, 1e-5f);
    EXPECT_FLOAT_EQ(k.position.y, 10);
    EXPECT_FLOAT_EQ(k.position.z, 10);
    EXPECT_EQ(k.normal, Math::Vector3(0, 1, 0));
    EXPECT_FLOAT_EQ(k.uv.x, 0.25f);
    EXPECT_FLOAT_EQ(k.uv.y, 1.0f / 3 + 0.5f);
    EXPECT_EQ(k.colour.x, 1.0f);
    EXPECT_FLOAT_EQ(k.colour.w, 2.0f / 3);
    EXPECT_EQ(v[0].colour, Math::Vector4(1, 1, 1, 1)) << "opaque at the near end";
    // (rows - 1) x cols quads; the last column closes onto the first.
    const std::vector<uint32_t>& q = effect->getIndices();
    ASSERT_EQ(q.size(), size_t(2 * 4 * 4));
    EXPECT_EQ(std::vector<uint32_t>(q.begin(), q.begin() + 4), (std::vector<uint32_t>{0, 4, 5, 1}));
    EXPECT_EQ(std::vector<uint32_t>(q.begin() + 12, q.begin() + 16), (std::vector<uint32_t>{3, 7, 4, 0}));
    EXPECT_EQ(std::vector<uint32_t>(q.end() - 4, q.end()), (std::vector<uint32_t>{7, 11, 8, 4}));

    // A second initialize starts from empty.
    effect->initialize();
    EXPECT_EQ(effect->getVertices().size(), size_t(12));
    EXPECT_EQ(effect->getIndices().size(), size_t(32));

    // Without a texture nothing is built, and an update has nothing to do.
    Ref<TunnelEffect> bare(new TunnelEffect);
    set<Core::StringVariable>(*bare, "Texture", std::string("none such"));
    EXPECT_TRUE(bare->getVertices().empty());
    EXPECT_FALSE(bare->getTexture());
    bare->onUpdate(1);
    EXPECT_TRUE(bare->getVertices().empty());
}

TEST_F(Tunnel, WithoutAmplitudesTheTubeIsATurnedCylinder) {
    flatten();
    for (float t : {0.0f, 1.5f, 13.0f}) {
        SCOPED_TRACE(t);
        effect->onUpdate(t);
        expectCylinder(t, 0.5f, 0, 0);
    }
    // "Speed" scales "Param 1" to "Param 4" only: speed 0 takes the angle offset
    // away but keeps the texture scroll.
    set<Core::FloatVariable>(*effect, "Speed", 0.0f);
    set<Core::FloatVariable>(*effect, "Param 5", 0.25f);
    set<Core::FloatVariable>(*effect, "Param 6", -0.5f);
    effect->onUpdate(2);
    const float* p = effect->getParams();
    EXPECT_EQ(std::vector<float>(p, p + 6), (std::vector<float>{0, 0, 0, 0, 0.25f, -0.5f}));
    expectCylinder(2, 0, 0.25f, -0.5f);
    set<Core::FloatVariable>(*effect, "Speed", 2.0f);
    effect->onUpdate(2);
    EXPECT_EQ(std::vector<float>(p, p + 4), (std::vector<float>{0.2f, 0.8f, 1.0f, 1.2f}));
}

// With the default waves the radius ripples but every value stays finite; at
// "Speed" 0 the first vertex of each update has rho 0, whose normal would be
// 0 / 0.
TEST_F(Tunnel, RipplesStayFiniteAlsoWhereTheDistanceTermIsZero) {
    for (float speed : {1.0f, 0.0f}) {
        SCOPED_TRACE(speed);
        set<Core::FloatVariable>(*effect, "Speed", speed);
        effect->onUpdate(0.75f);
        bool rippled = false;
        for (const TunnelEffect::Vertex& v : effect->getVertices()) {
            for (float f : {v.position.x, v.position.y, v.normal.x, v.normal.y, v.normal.z})
                EXPECT_TRUE(std::isfinite(f));
            EXPECT_NEAR(v.normal.length(), 1, 1e-5f);
            const float r = std::hypot(v.position.x, v.position.y);
            rippled = rippled || std::fabs(r - 10) > 0.01f;
        }
        EXPECT_TRUE(rippled);
    }
}

// Waves chosen so that every term comes out in round angles, at t = 0 (no
// travel, time twist 2 pi), Params 0: sigma = sin(4 pi u) = 0 at every column
// and Ax = 1; v Fy = j pi / 2 and Ay = 3 pi / 4; phase = pi rho; alpha =
// 2 pi u + 2 pi + 4 pi j / 3. For column i, row j:
// (0, 0): s = b = rho = 0, whose circular slope counts as 0: D = 0, Dx = 1,
//         Dy = 3 pi / 4, alpha = 0.
// (0, 1): s = 0, b = rho = 1/3, phase pi / 3: D = 1/2 + sqrt(3) / 8, Dx = 1,
//         Dy = pi / 8, alpha = 4 pi / 3.
// (0, 2): s = 0, b = rho = 2/3, phase 2 pi / 3: D = sqrt(3) / 8, Dx = 1,
//         Dy = -3 pi / 4 - pi / 8, alpha = 2 pi / 3.
// (1, 0): s = 1, b = 0, rho = 1, phase pi: D = 0, Dx = 1 - pi / 4,
//         Dy = 3 pi / 4, alpha = pi / 2.
// Position (10 - 2 D) (cos alpha, sin alpha); n = normalize(-Dx / 5, -Dy / 5, 1)
// turned by -alpha about z.
TEST_F(Tunnel, RippleAndNormalFollowTheWaves) {
    for (const char* key : {"Param 1", "Param 2", "Param 3", "Param 4"})
        set<Core::FloatVariable>(*effect, key, 0.0f);
    const float pi = kTau / 2;
    const std::pair<const char*, float> waves[] = {{"Frequency X", 2},
                                                   {"Frequency Y", 1.5f * pi},
                                                   {"Linear Amplitude", 0.5f},
                                                   {"Circular Amplitude", 0.25f},
                                                   {"Circular Frequency", pi}};
    for (const auto& [key, value] : waves)
        set<Core::FloatVariable>(*effect, key, value);
    effect->onUpdate(0);
    const struct {
        int column, row;
        Math::Vector2 position;
        Math::Vector3 normal;
    } cases[] = {
        {0, 0, {10, 0}, {-0.17803f, -0.41947f, 0.89014f}},
        {0, 1, {-4.28349f, -7.41923f}, {0.16427f, -0.13095f, 0.97769f}},
        {0, 2, {-4.78349f, 8.28525f}, {0.49728f, -0.08777f, 0.86314f}},
        {1, 0, {0, 10}, {-0.42596f, 0.03880f, 0.90391f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << ", row " << c.row);
        const TunnelEffect::Vertex& v = effect->getVertices()[size_t(c.row * 4 + c.column)];
        EXPECT_NEAR(v.position.x, c.position.x, 1e-4f);
        EXPECT_NEAR(v.position.y, c.position.y, 1e-4f);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(v.normal[k], c.normal[k], 1e-4f) << "normal " << k;
    }
}

// "Rows" and "Cols" changed without a rebuild (no hooks) must not steer the
// update: it keeps to the mesh it has, every vertex rewritten in its place.
TEST_F(Tunnel, UpdatesKeepToTheBuiltSizes) {
    flatten();
    for (const auto& [rows, cols] : {std::pair{1, 4}, {3, 1}, {6, 5}, {50, 50}}) {
        SCOPED_TRACE(testing::Message() << rows << " x " << cols);
        for (const char* key : {"Rows", "Cols"}) {
            Core::Variable* variable = effect->findVariable(key);
            variable->setReinitializeOwner(0);
            dynamic_cast<Core::IntegerVariable*>(variable)->setValue(key[0] == 'R' ? rows : cols);
            variable->setReinitializeOwner(1);
        }
        effect->onUpdate(float(rows));
        EXPECT_EQ(effect->getRows(), 3);
        EXPECT_EQ(effect->getCols(), 4);
        expectCylinder(float(rows), 0.5f, 0, 0);
    }
}

// Rows or columns below 1 build no mesh; nor does more than the cap, which
// keeps every index within 32 bits and two meshes at the cap within the
// content total.
TEST_F(Tunnel, MeshesWithoutCellsOrPastTheCapAreNotBuilt) {
    const int32_t big = std::numeric_limits<int32_t>::max();
    const struct {
        int32_t rows, cols;
        size_t vertices, indices;
    } cases[] = {{0, 4, 0, 0},
                 {4, 0, 0, 0},
                 {-1, 4, 0, 0},
                 {4, -3, 0, 0},
                 {big, big, 0, 0},
                 {1025, 512, 0, 0},
                 {1024, 1024, 0, 0},
                 {65537, 65536, 0, 0},
                 {1, 7, 7, 0},                         // one ring: no quads
                 {3, 1, 3, 8},                         // one column: degenerate quads
                 {1024, 512, 1 << 19, 1023 * 512 * 4}, // the largest mesh built
                 {1, 1 << 19, 1 << 19, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols);
        set<Core::IntegerVariable>(*effect, "Rows", c.rows);
        set<Core::IntegerVariable>(*effect, "Cols", c.cols);
        EXPECT_EQ(effect->getVertices().size(), c.vertices);
        EXPECT_EQ(effect->getIndices().size(), c.indices);
        effect->onUpdate(3);
        const std::vector<uint32_t>& indices = effect->getIndices();
        if (!indices.empty()) {
            EXPECT_LT(*std::max_element(indices.begin(), indices.end()), effect->getVertices().size());
        }
    }
}

} // namespace
