// Positions tapered and twisted along an axis.
#include <gtest/gtest.h>

#include "tests/scene/SceneSupport.h"
#include "tests/scene/deformers/DeformerSupport.h"

namespace {

using DeformerSupport::Param;
using Math::Vector3;

using TaperTwistTest = SceneSupport::SceneTest;

// Checks where single points land after the two taper controllers and the twist controller, with
// expected positions worked out by hand. The tests list a base set of parameters, vary it through
// the with helper, and pass tables of input and output points to expectCases. In both deformers
// the distance from the centre along the chosen axis, divided by the radius, sets how strongly the
// other two coordinates change. Zero radii and neutral settings must leave the point in place.
constexpr float kQuarter = 1.5707964f;

// Additions go at the end, so a name already in the base list occurs twice, as with Radius -2 over
// Radius 2. The cases depend on the later entry taking effect.
std::vector<Param> with(std::vector<Param> params, std::initializer_list<Param> more) {
    params.insert(params.end(), more);
    return params;
}

TEST_F(TaperTwistTest, TapersScaleTheCrossSection) {
    // The scale is 1 + (factor - 1) x height / radius: at height 1 it is 1 + 2 x 0.5 = 2. The
    // ratio does not drop below 0.01, hence 1.02 at and below the centre plane.
    const std::vector<Param> one = {{"Radius", 2}, {"Factor", 3}};
    // FactorA scales the first of the two remaining coordinates and FactorB the second, so about Y
    // halfway up x becomes 0.5 and z 1.5. Unlike the 1D taper, an axis outside 0 to 2 changes
    // nothing here.
    const std::vector<Param> two = {{"Radius", 2}, {"FactorA", 0}, {"FactorB", 2}};
    DeformerSupport::expectCases({
        {"1D: the factor at the radius", "Taper1DController", one, {1, 2, 1}, {3, 2, 3}},
        {"1D: halfway", "Taper1DController", one, {1, 1, -1}, {2, 1, -2}},
        {"1D: the centre plane", "Taper1DController", one, {1, 0, 1}, {1.02f, 0, 1.02f}},
        {"1D: below the centre", "Taper1DController", one, {1, -2, 1}, {1.02f, -2, 1.02f}},
        {"1D: about the centre",
         "Taper1DController",
         with(one, {{"Center", Vector3(1, 1, 1)}}),
         {2, 3, 0},
         {4, 3, -2}},
        {"1D: negative radius mirrors",
         "Taper1DController",
         with(one, {{"Radius", -2}}),
         {1, -2, 1},
         {3, -2, 3}},
        {"1D: X", "Taper1DController", with(one, {{"Axis", 0}}), {2, 1, 1}, {2, 3, 3}},
        {"1D: axis -1 is Z", "Taper1DController", with(one, {{"Axis", -1}}), {1, 1, 2}, {3, 3, 2}},
        {"1D: axis 5 is Z", "Taper1DController", with(one, {{"Axis", 5}}), {1, 1, 2}, {3, 3, 2}},
        {"1D: factor 0", "Taper1DController", with(one, {{"Factor", 0}}), {1, 2, 1}, {1, 2, 1}},
        {"1D: factor 1", "Taper1DController", with(one, {{"Factor", 1}}), {1, 2, 1}, {1, 2, 1}},
        {"1D: radius 0", "Taper1DController", with(one, {{"Radius", 0}}), {1, 2, 1}, {1, 2, 1}},
        {"2D: a zero factor shrinks to 0", "Taper2DController", two, {1, 2, 1}, {0, 2, 2}},
        {"2D: halfway", "Taper2DController", two, {1, 1, 1}, {0.5f, 1, 1.5f}},
        {"2D: X", "Taper2DController", with(two, {{"Axis", 0}}), {2, 1, 1}, {2, 0, 2}},
        {"2D: Z", "Taper2DController", with(two, {{"Axis", 2}}), {1, 1, 2}, {0, 2, 2}},
        {"2D: axis 3", "Taper2DController", with(two, {{"Axis", 3}}), {1, 2, 1}, {1, 2, 1}},
        {"2D: axis -1", "Taper2DController", with(two, {{"Axis", -1}}), {1, 2, 1}, {1, 2, 1}},
        {"2D: both factors 0", "Taper2DController", with(two, {{"FactorB", 0}}), {1, 2, 1}, {1, 2, 1}},
        {"2D: radius 0", "Taper2DController", with(two, {{"Radius", 0}}), {1, 2, 1}, {1, 2, 1}},
    });
}

TEST_F(TaperTwistTest, TwistTurnsTheCrossSectionAlongTheAxis) {
    // The angle grows in proportion to height / radius and keeps its sign: y = 2 gives a quarter
    // turn from x to z, y = -2 the opposite turn.
    const std::vector<Param> y = {{"Radius", 2}, {"Angle", kQuarter}};
    // No radius is given here or for Z, so these cases also fix the default: the quarter turn is
    // reached at distance 1.
    const std::vector<Param> x = {{"Axis", 0}, {"Angle", kQuarter}};
    const std::vector<Param> z = {{"Axis", 2}, {"Angle", kQuarter}};
    DeformerSupport::expectCases({
        {"X: the centre plane stays", "TwistController", x, {0, 1, 0}, {0, 1, 0}},
        {"X: a quarter turn at 1", "TwistController", x, {1, 1, 0}, {1, 0, 1}},
        {"Y: a quarter turn at the radius", "TwistController", y, {1, 2, 0}, {0, 2, 1}},
        {"Y: the other way below", "TwistController", y, {1, -2, 0}, {0, -2, -1}},
        {"Y: the axis line stays", "TwistController", y, {0, 5, 0}, {0, 5, 0}},
        {"Y: about the centre",
         "TwistController",
         with(y, {{"Center", Vector3(1, 0, 0)}}),
         {2, 2, 0},
         {1, 2, 1}},
        {"Z", "TwistController", z, {1, 0, 1}, {0, 1, 1}},
        {"axis 7 is Z", "TwistController", with(z, {{"Axis", 7}}), {1, 0, 1}, {0, 1, 1}},
        {"angle 0", "TwistController", with(y, {{"Angle", 0}}), {1, 2, 0}, {1, 2, 0}},
        {"radius 0", "TwistController", with(y, {{"Radius", 0}}), {1, 2, 0}, {1, 2, 0}},
    });
}

} // namespace
