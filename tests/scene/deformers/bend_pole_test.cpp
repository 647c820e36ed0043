// Positions bent and pushed by the bend and the two poles.
#include <gtest/gtest.h>

#include "tests/scene/SceneSupport.h"
#include "tests/scene/deformers/DeformerSupport.h"

namespace {

using DeformerSupport::Case;
using Math::Vector3;

using BendPoleTest = SceneSupport::SceneTest;

// Serves as a bend angle, as a direction, and as a height in the tiny-angle cases.
constexpr float kQuarter = 1.5707964f;
// The bend radius of a length of 2 bent through a quarter turn.
constexpr float kR = 1.2732395f;

TEST_F(BendPoleTest, BendCurlsAColumn) {
    // The height equals the Radius parameter of most cases, so this point turns by the whole
    // Angle.
    const Vector3 top(0, 2, 0);
    DeformerSupport::expectCases({
        {"about Z", "BendController", {{"Axis", 2}, {"Radius", 2}, {"Angle", kQuarter}}, top, {kR, kR, 0}},
        {"about Z, off the column",
         "BendController",
         {{"Axis", 2}, {"Radius", 2}, {"Angle", kQuarter}},
         {0.5f, 2, 0},
         {kR, kR - 0.5f, 0}},
        {"axis 9 is Z",
         "BendController",
         {{"Axis", 9}, {"Radius", 2}, {"Angle", kQuarter}},
         top,
         {kR, kR, 0}},
        {"Y, the default", "BendController", {{"Radius", 2}, {"Angle", kQuarter}}, top, {0, kR, kR}},
        {"X bends a column along z",
         "BendController",
         {{"Axis", 0}, {"Radius", 2}, {"Angle", kQuarter}},
         {0, 0, 2},
         {kR, 0, kR}},
        {"axis -3 is X",
         "BendController",
         {{"Axis", -3}, {"Radius", 2}, {"Angle", kQuarter}},
         {0, 0, 2},
         {kR, 0, kR}},
        {"a negative angle bends the other way",
         "BendController",
         {{"Axis", 2}, {"Radius", 2}, {"Angle", -kQuarter}},
         top,
         {-kR, kR, 0}},
        {"direction turns the bend plane",
         "BendController",
         {{"Axis", 2}, {"Radius", 2}, {"Angle", kQuarter}, {"Direction", kQuarter}},
         {2, 0, 0},
         {kR, kR, 0}},
        {"about the centre",
         "BendController",
         {{"Axis", 2}, {"Radius", 2}, {"Angle", kQuarter}, {"Center", Vector3(1, 1, 1)}},
         {1, 3, 1},
         {1 + kR, 1 + kR, 1}},
        {"angle 0", "BendController", {{"Axis", 2}, {"Radius", 2}}, top, top},
        {"angle 0.0001 is too small",
         "BendController",
         {{"Axis", 2}, {"Radius", 0.0001f}, {"Angle", 0.0001f}},
         {0, kQuarter, 0},
         {0, kQuarter, 0}},
        {"angle 0.00011 bends",
         "BendController",
         {{"Axis", 2}, {"Radius", 0.00011f}, {"Angle", 0.00011f}},
         {0, kQuarter, 0},
         {1, 1, 0}},
        {"radius 0", "BendController", {{"Axis", 2}, {"Radius", 0}, {"Angle", kQuarter}}, top, top},
    });
    // The centre stays, within the error of sin(pi) in single precision.
    const Vector3 centre =
        DeformerSupport::deform("BendController", {{"Axis", 2}, {"Radius", 2}, {"Angle", kQuarter}}, {{}})[0];
    // Kept out of the table because expectCases compares a point that should not move exactly, and
    // this one needs a tolerance.
    DeformerSupport::expectNear(centre, {}, 1e-6f, "the centre");
}

// The push fades from full at the centre to nothing at Radius, and points at or beyond it must
// stay exactly where they were. A zero or negative radius, or a zero factor, also turns the pole
// off.
TEST_F(BendPoleTest, PolesPushNearTheCentre) {
    // Direction 2 times Factor 0.5 gives a push of 1 along z at the centre, so the expected z is
    // the falloff itself.
    const std::vector<DeformerSupport::Param> one = {
        {"Center", Vector3(0, 1, 0)}, {"Direction", Vector3(0, 0, 2)}, {"Radius", 1}, {"Factor", 0.5f}};
    // With these values the push along z is again 1 at the centre, and a second push of up to 0.5
    // leads away from it. Halfway out both shrink by w, so y goes from 1.5 to 1.5 + 0.5w. Setting
    // either factor to 0 stops both pushes.
    const std::vector<DeformerSupport::Param> two = {{"Center", Vector3(0, 1, 0)},
                                                     {"Direction", Vector3(0, 0, 4)},
                                                     {"Radius", 1},
                                                     {"FactorA", 1},
                                                     {"FactorB", 0.5f}};
    // Takes the list by value, so one and two stay unchanged for the other cases. Parameters are
    // set in list order, so the appended one wins: Radius 1 followed by Radius -1 leaves -1.
    auto with = [](std::vector<DeformerSupport::Param> params, DeformerSupport::Param p) {
        params.push_back(p);
        return params;
    };
    const float w = 0.70710677f; // the falloff halfway out
    DeformerSupport::expectCases({
        {"1D: the centre moves by direction x factor", "Pole1DController", one, {0, 1, 0}, {0, 1, 1}},
        {"1D: halfway out", "Pole1DController", one, {0, 1.5f, 0}, {0, 1.5f, w}},
        {"1D: at the radius", "Pole1DController", one, {0, 2, 0}, {0, 2, 0}},
        {"1D: beyond", "Pole1DController", one, {0, 3, 0}, {0, 3, 0}},
        {"1D: negative radius", "Pole1DController", with(one, {"Radius", -1}), {0, 1, 0}, {0, 1, 0}},
        {"1D: radius 0", "Pole1DController", with(one, {"Radius", 0}), {0, 1, 0}, {0, 1, 0}},
        {"1D: factor 0", "Pole1DController", with(one, {"Factor", 0}), {0, 1, 0}, {0, 1, 0}},
        {"2D: the centre gets only the push along", "Pole2DController", two, {0, 1, 0}, {0, 1, 1}},
        {"2D: halfway out", "Pole2DController", two, {0, 1.5f, 0}, {0, 1.5f + 0.5f * w, w}},
        {"2D: at the radius", "Pole2DController", two, {0, 2, 0}, {0, 2, 0}},
        {"2D: factor a 0", "Pole2DController", with(two, {"FactorA", 0}), {0, 1.5f, 0}, {0, 1.5f, 0}},
        {"2D: factor b 0", "Pole2DController", with(two, {"FactorB", 0}), {0, 1.5f, 0}, {0, 1.5f, 0}},
    });
}

} // namespace
