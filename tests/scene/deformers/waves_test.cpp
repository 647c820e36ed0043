// Positions moved by the sine wave, vortex, sine-normal and wave deformers.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/deformers/Waves.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/deformers/DeformerSupport.h"

namespace {

using DeformerSupport::Param;
using Math::Vector3;

using WavesTest = SceneSupport::SceneTest;

// Pi / 2. The cases use it both as an angle, a 90 degree turn, and as a time or phase in radians
// that shifts a sine by a quarter period.
constexpr float kQuarter = 1.5707964f;
// Sine and cosine of 45 degrees, so a point at distance 1 turned by half of kQuarter has this size
// in both coordinates.
constexpr float kHalfRoot2 = 0.70710677f;

// Takes the base list by value, so the caller's list can be shared by many cases. The extra
// entries go after the base ones and replace nothing: in the sine-normal cases "Wavelength" and
// "Amplitude" then appear twice, and the expected results need the later entry to win.
std::vector<Param> with(std::vector<Param> params, std::initializer_list<Param> more) {
    params.insert(params.end(), more);
    return params;
}

// The expected offsets follow amplitude * sin(2 pi (Wave * distance + Phase)) * exp(-Decay *
// distance), with distance taken from the centre in all three dimensions. The two amplitudes mix
// by the angle between the point and the axis: 2 on the axis, 4 across it and 3 at 45 degrees,
// where Wave is picked so that the distance 0.3536 is again a quarter wave.
TEST_F(WavesTest, SineWaveLiftsConcentricShellsAlongTheAxis) {
    const std::vector<Param> flex = {{"Flex", 1}};
    // A quarter wave out (sine 1) with one wave per unit.
    DeformerSupport::expectCases({
        {"flex 0", "SinWaveController", {}, {0.25f, 0, 0}, {0.25f, 0, 0}},
        {"a crest", "SinWaveController", flex, {0.25f, 0, 0}, {0.25f, 1, 0}},
        {"along X", "SinWaveController", with(flex, {{"Axis", -4}}), {0, 0.25f, 0}, {1, 0.25f, 0}},
        {"damped", "SinWaveController", with(flex, {{"Decay", 1}}), {0.25f, 0, 0}, {0.25f, 0.7788008f, 0}},
        {"phase in periods",
         "SinWaveController",
         with(flex, {{"Phase", 0.25f}}),
         {0.5f, 0, 0},
         {0.5f, -1, 0}},
        {"same amplitudes move the centre",
         "SinWaveController",
         with(flex, {{"Phase", 0.25f}}),
         {0, 0, 0},
         {0, 1, 0}},
        {"different amplitudes keep the centre",
         "SinWaveController",
         with(flex, {{"Phase", 0.25f}, {"Amplitude 1", 1}, {"Amplitude 2", 3}}),
         {0, 0, 0},
         {0, 0, 0}},
        {"amplitude 1 along the axis",
         "SinWaveController",
         with(flex, {{"Amplitude 1", 2}, {"Amplitude 2", 0}}),
         {0, 0.25f, 0},
         {0, 2.25f, 0}},
        {"amplitude 2 across it",
         "SinWaveController",
         with(flex, {{"Amplitude 1", 2}, {"Amplitude 2", 4}}),
         {0, 0, -0.25f},
         {0, 4, -0.25f}},
        {"blended at 45 degrees",
         "SinWaveController",
         with(flex, {{"Amplitude 1", 2}, {"Amplitude 2", 4}, {"Wave", 0.25f / 0.35355339f}}),
         {0.25f, 0.25f, 0},
         {0.25f, 3.25f, 0}},
        {"two waves per unit",
         "SinWaveController",
         with(flex, {{"Wave", 2}}),
         {0.125f, 0, 0},
         {0.125f, 1, 0}},
    });

    // The update time is a phase in radians: 2 pi beats later, the same shape.
    const std::vector<Vector3> points = {{0.1f, 0, 0}, {0.3f, 0.2f, 0}, {0, 0.7f, 0.4f}};
    // Time 1 rather than 0, so that the comparison starts in the middle of a period.
    const auto early = DeformerSupport::deform("SinWaveController", flex, points, 1.0f);
    const auto late = DeformerSupport::deform("SinWaveController", flex, points, 1.0f + 6.2831855f);
    // At distance 0.25 the sine is at its crest, so a quarter period more brings it to zero and
    // the point stays where it was.
    const auto quarter = DeformerSupport::deform("SinWaveController", flex, {{0.25f, 0, 0}}, kQuarter);
    for (size_t i = 0; i < points.size(); ++i)
        DeformerSupport::expectNear(late[i], early[i], 1e-5f, "a period later");
    DeformerSupport::expectNear(quarter[0], {0.25f, 0, 0}, 1e-6f, "a quarter period later");
}

TEST_F(WavesTest, SineWaveBlendStaysFiniteWhenTheLengthUnderflows) {
    // With a subnormal square the length can come out shorter than the component
    // along the axis (it does for 4.4e-23), which took the arc cosine out of its
    // range.
    for (float y : {3.7e-23f, 4.4e-23f}) {
        // The smallest float above zero is about 1.4e-45. 4.4e-23 squared is 1.94e-45 and rounds
        // down to it, giving a length of 3.74e-23 and a ratio of about 1.18, beyond what an arc
        // cosine accepts. 3.7e-23 squared rounds up to the same value and keeps the ratio just
        // below 1, so the two inputs cover both sides.
        const Vector3 p = DeformerSupport::deform(
            "SinWaveController", {{"Flex", 1}, {"Amplitude 1", 2}, {"Amplitude 2", 0}}, {{0, y, 0}})[0];
        EXPECT_TRUE(std::isfinite(p.y)) << y;
        // The true offset is about 2 * 2 pi * 4e-23, or 5e-22, well inside this tolerance.
        EXPECT_NEAR(p.y, 0.0f, 1e-20f) << y;
    }
}

// In the centre plane the turn is Angle * (1 - distance / Radius): 45 degrees at distance 1 of 2.
// The point (0, 1, 1) is sqrt 2 from the centre and turns less, by 0.2071 of the angle, which
// matches (1 - 0.7071) * 0.7071, the last factor being its distance from the axis over its
// distance from the centre.
TEST_F(WavesTest, VortexTurnsInsideItsRadius) {
    // Names no Axis, so these cases also pin Y as the default; the X and Z cases append one.
    const std::vector<Param> y = {{"Radius", 2}, {"Angle", kQuarter}};
    DeformerSupport::expectCases({
        {"radius 0", "VortexController", {{"Angle", kQuarter}}, {1, 0, 0}, {1, 0, 0}},
        {"Y: halfway out turns by half", "VortexController", y, {1, 0, 0}, {kHalfRoot2, 0, kHalfRoot2}},
        {"Y: off the centre plane", "VortexController", y, {0, 1, 1}, {-0.31961445f, 1, 0.94754768f}},
        {"at the radius", "VortexController", y, {2, 0, 0}, {2, 0, 0}},
        {"beyond", "VortexController", y, {3, 0, 0}, {3, 0, 0}},
        {"the centre", "VortexController", y, {0, 0, 0}, {0, 0, 0}},
        {"about the centre",
         "VortexController",
         with(y, {{"Center", Vector3(1, 1, 1)}}),
         {2, 1, 1},
         {1 + kHalfRoot2, 1, 1 + kHalfRoot2}},
        {"X turns against the twist",
         "VortexController",
         with(y, {{"Axis", 0}}),
         {0, 1, 0},
         {0, kHalfRoot2, -kHalfRoot2}},
        {"Z turns against the twist",
         "VortexController",
         with(y, {{"Axis", 2}}),
         {1, 0, 0},
         {kHalfRoot2, -kHalfRoot2, 0}},
        {"axis 5 is Z", "VortexController", with(y, {{"Axis", 5}}), {1, 0, 0}, {kHalfRoot2, -kHalfRoot2, 0}},
    });
}

// A triangle in y = 0 facing +y, its corners 0 and 2 away from the origin.
const std::vector<Vector3> kFlat = {{0, 0, 0}, {0, 0, 2}, {2, 0, 0}};

// The push is Amplitude * sin(pi d / Wavelength) * sin(pi d / (2 Wavelength)) for a distance d
// from the centre, faded by 1 - d / Range when Range is positive: at d = 2 a range of 4 leaves
// half and a range of 2 leaves nothing. Axis is clamped to 0..7. Both ends move nothing, but 7
// still runs and recomputes the normals, while 0 returns with them untouched.
TEST_F(WavesTest, SineNormalPushesAlongTheSelectedNormalComponents) {
    const std::vector<Param> base = {{"Amplitude", 1}, {"Wavelength", 4}};
    // At distance 2: sin(pi / 2) sin(pi / 4).
    const struct {
        const char* what;
        std::vector<Param> params;
        float lift; // of the corners at distance 2
        bool normalsRecomputed;
    } cases[] = {
        {"axis 1: the normal's y", base, kHalfRoot2, true},
        {"axis 2: its z", with(base, {{"Axis", 2}}), 0, true},
        {"axis 3: x and y", with(base, {{"Axis", 3}}), kHalfRoot2, true},
        {"axis 4: x and z", with(base, {{"Axis", 4}}), 0, true},
        {"axis 6: the whole normal", with(base, {{"Axis", 6}}), kHalfRoot2, true},
        {"range 4 halves it", with(base, {{"Range", 4}}), kHalfRoot2 / 2, true},
        {"range 2 stops it", with(base, {{"Range", 2}}), 0, true},
        {"negative range: no fade", with(base, {{"Range", -1}}), kHalfRoot2, true},
        {"axis 7: the zero direction", with(base, {{"Axis", 7}}), 0, true},
        {"axis 9 is 7", with(base, {{"Axis", 9}}), 0, true},
        {"axis 0 does nothing", with(base, {{"Axis", 0}}), 0, false},
        {"axis -1 is 0", with(base, {{"Axis", -1}}), 0, false},
        {"wavelength 0", with(base, {{"Wavelength", 0}}), 0, false},
        {"amplitude 0", with(base, {{"Amplitude", 0}}), 0, false},
    };
    for (const auto& c : cases) {
        // Built anew for each case, because apply writes positions and normals into the mesh
        // itself.
        const auto mesh = DeformerSupport::pointMesh(kFlat);
        const auto model =
            DeformerSupport::modelOf(mesh, {DeformerSupport::make("SinNormalController", c.params)});
        // apply alone, without the model's recomputation after it.
        model->getControllers()[0]->apply(0);
        // The corner at the centre has d = 0, so both sines are zero and an exact comparison
        // holds.
        EXPECT_EQ(mesh->getVertex(0).position, Vector3()) << c.what;
        DeformerSupport::expectNear(mesh->getVertex(1).position, {0, c.lift, 2}, 1e-6f, c.what);
        DeformerSupport::expectNear(mesh->getVertex(2).position, {2, c.lift, 0}, 1e-6f, c.what);
        // The mesh starts with zero normals, so a +y normal here can only come from a
        // recomputation during apply. The cases that do nothing must leave the zero in place.
        EXPECT_EQ(mesh->getVertex(0).normal, c.normalsRecomputed ? Vector3(0, 1, 0) : Vector3()) << c.what;
        // Where no lift is expected the positions must match exactly, which is stricter than the
        // tolerance above.
        if (c.lift == 0) {
            EXPECT_EQ(DeformerSupport::positions(*mesh), kFlat) << c.what << ": moved nothing";
        }
    }
}

TEST_F(WavesTest, SineNormalUsesTheNormalsOfTheShapeBeforeIt) {
    // A quarter twist about X turns the triangle to face +z first.
    const auto mesh = DeformerSupport::pointMesh({{1, 0, 0}, {1, 0, 2}, {3, 0, 0}});
    // The order of this list matters: the twist has to run first for the sine-normal step to see a
    // turned triangle. With normals of the undeformed shape the corner would be pushed along +y
    // instead.
    const auto model = DeformerSupport::modelOf(
        mesh,
        {DeformerSupport::make("TwistController", {{"Axis", 0}, {"Angle", kQuarter}}),
         DeformerSupport::make("SinNormalController", {{"Axis", 6}, {"Amplitude", 1}, {"Wavelength", 4}})});
    // Unlike the case table above, this runs the whole chain through the model, since the
    // hand-over between two deformers is what is tested.
    model->update(0);
    // (3, 0, 0) stays on the twist's centre plane, 3 from the centre: pushed along +z.
    const float v = std::sin(SG::Deformer::kPi * 0.75f) * std::sin(SG::Deformer::kPi * 0.375f);
    // With d = 3 and a wavelength of 4, v is sin(135 degrees) * sin(67.5 degrees), about 0.653.
    DeformerSupport::expectNear(mesh->getVertex(2).position, {3, 0, v}, 1e-5f, "along the turned normal");
}

// The sine is taken of the coordinate along Axis, Y by default, so 0.25 is a crest of offset 1 at
// the default wavelength. Displace picks the direction; a pair of axes is not normalised, so
// displace 3 moves a full 1 along both X and Y. Range fades by distance from the centre: 0.25 of
// 0.5 leaves half. Phase is in radians here, whereas SinWaveController counts it in periods.
TEST_F(WavesTest, WaveMovesByASineOfTheAxisCoordinate) {
    // About 0.970; the y part of the same unit vector is a quarter of it.
    const float out = 1 / std::sqrt(1.0625f); // (1, 0.25, 0) normalised, x
    DeformerSupport::expectCases({
        {"defaults: away from the centre",
         "WaveController",
         {},
         {1, 0.25f, 0},
         {1 + out, 0.25f + 0.25f * out, 0}},
        {"along X", "WaveController", {{"Displace", 0}}, {1, 0.25f, 0}, {2, 0.25f, 0}},
        {"displace -2 is X", "WaveController", {{"Displace", -2}}, {1, 0.25f, 0}, {2, 0.25f, 0}},
        {"displace 3: X and Y", "WaveController", {{"Displace", 3}}, {1, 0.25f, 0}, {2, 1.25f, 0}},
        {"displace 5: Y and Z", "WaveController", {{"Displace", 5}}, {1, 0.25f, 0}, {1, 1.25f, 1}},
        {"axis 5 is Z", "WaveController", {{"Axis", 5}, {"Displace", 1}}, {0, 0, 0.25f}, {0, 1, 0.25f}},
        {"wavelength 0: sin(phase) everywhere",
         "WaveController",
         {{"Wavelength", 0}, {"Phase", kQuarter}, {"Displace", 2}, {"Amplitude", 3}},
         {5, 7, 1},
         {5, 7, 4}},
        {"range fades", "WaveController", {{"Displace", 1}, {"Range", 0.5f}}, {0, 0.25f, 0}, {0, 0.75f, 0}},
        {"beyond the range",
         "WaveController",
         {{"Displace", 1}, {"Range", 0.5f}},
         {1, 0.25f, 0},
         {1, 0.25f, 0}},
        {"negative range: no fade",
         "WaveController",
         {{"Displace", 1}, {"Range", -0.5f}},
         {1, 0.25f, 0},
         {1, 1.25f, 0}},
    });
}

// The arguments are distance, time in radians, amplitude, wavelength, phase in periods and decay.
TEST(DampedSine, IsTheDampedSineOfItsArguments) {
    EXPECT_NEAR(SG::dampedSine(0.25f, 0, 2, 1, 0, 0), 2.0f, 1e-6f);
    EXPECT_NEAR(SG::dampedSine(0.25f, kQuarter, 2, 1, 0, 0), 0.0f, 1e-6f);
    // Half a unit back at wavelength 2 is a quarter wave, sine -1. The damping uses the absolute
    // distance, exp(-0.5 * 2), so negative distances shrink as well instead of growing.
    EXPECT_NEAR(SG::dampedSine(-0.5f, 0, 1, 2, 0, 2), -std::exp(-1.0f), 1e-6f);
    EXPECT_NEAR(SG::dampedSine(0, 0, 1, 1, 0.25f, 0), 1.0f, 1e-6f);
    // A zero wavelength stands for 0.000001: half of that is half a period.
    EXPECT_NEAR(SG::dampedSine(0.0000005f, kQuarter, 1, 0, 0, 0), -1.0f, 1e-4f);
}

} // namespace
