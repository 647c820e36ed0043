// Positions moved by the noise and melt deformers.
#include <gtest/gtest.h>

#include <cmath>

#include "math/Perlin.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/deformers/DeformerSupport.h"

namespace {

using DeformerSupport::Param;
using Math::Vector3;

// Moves points through the noise and melt controllers and compares where they land with positions
// derived separately. The fixture seeds the shared Perlin instance before a test body runs, and
// the noise test takes its expected values from that same instance, so both sides must see the
// same seeding. Both tests are tables of cases: the noise table holds displacements of one
// triangle corner, the melt table holds pairs of input and output points. Unlisted parameters keep
// the controller's defaults, which some cases check on purpose.
class NoiseMeltTest : public SceneSupport::SceneTest {
protected:
    void SetUp() override {
        SceneSupport::SceneTest::SetUp();
        // The instance is shared by the process, so a fixed seed keeps the sampled noise the same
        // whichever tests ran before. The two ASSERT_NE checks below rely on that.
        Math::Perlin::instance().init(7);
    }
};

// Takes the list by value, so the caller's base list stays as it was and can serve the next case.
std::vector<Param> with(std::vector<Param> params, std::initializer_list<Param> more) {
    params.insert(params.end(), more);
    return params;
}

// A triangle in y = 0 facing +y. Its coordinates and the offset below are
// exact in binary, so a vertex that does not move comes back exactly.
const std::vector<Vector3> kFlat = {{0.25f, 0, 0.375f}, {0.25f, 0, 2.625f}, {2.75f, 0, 0.375f}};

TEST_F(NoiseMeltTest, PerlinDisplacesByTheNoiseOfTheOffset) {
    const Math::Perlin& perlin = Math::Perlin::instance();
    const Vector3 offset(0.25f, -0.5f, 0.125f), scale(2, 3, 4);
    const std::vector<Param> base = {{"Offset", offset}, {"Scale", scale}};
    // The noise is sampled at the position less the offset: (2.75, 0, 0.375) - (0.25, -0.5, 0.125)
    // = (2.5, 0.5, 0.25). The components differ, so a swapped axis gives another sample point.
    const Vector3 p = kFlat[2], d = p - offset;
    const float n0y = perlin.noise1(d.y), n0z = perlin.noise1(d.z), n2 = perlin.noise3(d.x, d.y, d.z);
    // The last argument matches the Frequency of 4 in the turbulence cases; change them together.
    const float turbulence = perlin.turbulence(d.x, d.y, d.z, 4);
    ASSERT_NE(perlin.noise2(d.z, d.y), perlin.noise2(d.y, d.z)) << "the order must show";
    // A zero here would make the 3D displacements zero, and those cases would pass without the
    // vertex moving.
    ASSERT_NE(n2, 0.0f);
    const struct {
        const char* what;
        std::vector<Param> params;
        // An empty value means the vertex must not move, and it selects the exact comparison in
        // the loop. In Displace, bits 1, 2 and 4 choose X, Y and Z, so 7 is all three; 8 and 16 go
        // along the normal's x and y.
        Vector3 moved; // by the noise, per component
    } cases[] = {
        {"displace 0", with(base, {{"Displace", 0}}), {}},
        {"defaults: 1D of y, along X", base, {scale.x * n0y, 0, 0}},
        {"1D of z", with(base, {{"Axis", 2}}), {scale.x * n0z, 0, 0}},
        {"type -1 is 1D", with(base, {{"Type", -1}, {"Axis", 2}}), {scale.x * n0z, 0, 0}},
        {"2D about Z reads (z, y)",
         with(base, {{"Type", 1}, {"Axis", 2}, {"Displace", 2}}),
         {0, scale.y * perlin.noise2(d.z, d.y), 0}},
        {"2D about X reads (x, y)",
         with(base, {{"Type", 1}, {"Axis", 0}, {"Displace", 4}}),
         {0, 0, scale.z * perlin.noise2(d.x, d.y)}},
        {"3D along all axes",
         with(base, {{"Type", 2}, {"Displace", 7}}),
         {scale.x * n2, scale.y * n2, scale.z * n2}},
        {"turbulence",
         with(base, {{"Type", 3}, {"Frequency", 4}, {"Displace", 2}}),
         {0, scale.y * turbulence, 0}},
        {"type 7 is turbulence",
         with(base, {{"Type", 7}, {"Frequency", 4}, {"Displace", 2}}),
         {0, scale.y * turbulence, 0}},
        {"turbulence below frequency 1 is 0",
         with(base, {{"Type", 3}, {"Frequency", 0.5f}, {"Displace", 7}}),
         {}},
        // The recomputed normal is (0, 1, 0).
        {"along the normal's y", with(base, {{"Type", 2}, {"Displace", 16}}), {0, scale.y * n2, 0}},
        {"along the normal's x, which is 0", with(base, {{"Type", 2}, {"Displace", 8}}), {}},
        {"bit 1 wins over bit 8", with(base, {{"Type", 2}, {"Displace", 9}}), {scale.x * n2, 0, 0}},
    };
    for (const auto& c : cases) {
        // The whole triangle is deformed, though one corner is checked, because the cases along
        // the normal need a face to compute it from.
        const Vector3 moved = DeformerSupport::deform("PerlinController", c.params, kFlat)[2];
        if (c.moved == Vector3())
            EXPECT_EQ(moved, p) << c.what;
        else
            DeformerSupport::expectNear(moved, p + c.moved, 1e-5f, c.what);
    }
}

// Columns are the case name, controller, parameters, input point and expected point. With
// viscosity 1 and bulge 0.5 a point rises by 0.5 x 1.4142135 = 0.7071: from y = 0 it reaches
// 0.7071, while from 0.5 it would reach 1.2071 and is held at the face, 1. In the spread case the
// distance is three-dimensional: 1 + 1 x 0.5 x 1 / sqrt(1 + 4) = 1.2236068.
TEST_F(NoiseMeltTest, MeltSpreadsAndFlowsInsideItsBox) {
    const float root2 = 1.4142135f;
    DeformerSupport::expectCases({
        {"defaults: below the top", "MeltController", {}, {0.5f, 0.5f, -3}, {0.5f, 0.5f, -3}},
        {"defaults: the top flattens", "MeltController", {}, {0.5f, 3, 0.25f}, {0.5f, 1, 0.25f}},
        {"defaults: the origin stays", "MeltController", {}, {0, 0, 0}, {0, 0, 0}},
        {"the centre stays",
         "MeltController",
         {{"Center", Vector3(0.5f, 0.5f, 0.5f)}},
         {0.5f, 0.5f, 0.5f},
         {0.5f, 0.5f, 0.5f}},
        {"viscosity 1 flows by bulge x corner",
         "MeltController",
         {{"Vis Value", 1}, {"Bulge", 0.5f}},
         {0.5f, 0, 0},
         {0.5f, 0.5f * root2, 0}},
        {"up to the face",
         "MeltController",
         {{"Vis Value", 1}, {"Bulge", 0.5f}},
         {0.5f, 0.5f, 0},
         {0.5f, 1, 0}},
        {"a positive zbr leaves the face",
         "MeltController",
         {{"Vis Value", 1}, {"Bulge", 0.5f}, {"ZBR", 0.25f}},
         {0.5f, 0.5f, 0},
         {0.5f, 1, 0}},
        {"a negative zbr lowers it",
         "MeltController",
         {{"Vis Value", 1}, {"Bulge", 0.5f}, {"ZBR", -0.25f}},
         {0.5f, 0.5f, 0},
         {0.5f, 0.75f, 0}},
        {"zbr raises the level where flowing starts",
         "MeltController",
         {{"Vis Value", 1}, {"Bulge", 0.5f}, {"ZBR", 1.5f}},
         {0.5f, 0.25f, 0},
         {0.5f, 0.25f, 0}},
        {"viscosity 0 sends it to the face",
         "MeltController",
         {{"Bulge", 0.5f}},
         {0.5f, -0.5f, 0},
         {0.5f, 1, 0}},
        {"neg axis flows down to the lower face",
         "MeltController",
         {{"Neg Axis", 1}, {"Bulge", 1}},
         {0.5f, 0, 0},
         {0.5f, -1, 0}},
        {"neg axis: below the box only spreads",
         "MeltController",
         {{"Neg Axis", 1}, {"Bulge", 1}},
         {0, -2, 0.5f},
         {0, -2, 0.5f}},
        {"spread by bulge x ybr x size / distance",
         "MeltController",
         {{"Bulge", 1}, {"YBR", 0.5f}},
         {1, -2, 0},
         {1.2236068f, -2, 0}},
        {"axis 0 flows along z", "MeltController", {{"Axis", 0}}, {0.25f, 0.5f, 4}, {0.25f, 0.5f, 1}},
        {"axis 7 is 2: flows along x", "MeltController", {{"Axis", 7}}, {4, 0.5f, 0.25f}, {1, 0.5f, 0.25f}},
    });
}

} // namespace
