// What every deformer shares: registration, declared variables, the record, the
// mesh it may rewrite, and composition on one model.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Function.h"
#include "core/TypeName.h"
#include "core/Variable.h"
#include "math/Envelope.h"
#include "scene/Model.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/deformers/DeformerSupport.h"
#include "tests/support/Bytes.h"

namespace {

using DeformerSupport::make;
using DeformerSupport::modelOf;
using DeformerSupport::Param;
using DeformerSupport::pointMesh;
using DeformerSupport::positions;
using Math::Vector3;
using SG::Mesh;

// One expected variable of a deformer. An 'i' or 'f' kind keeps its default in the first component
// of value and leaves the other two at zero, so one Vector3 comparison serves all three kinds.
struct Declared {
    const char* key;
    const char* description;
    char kind; // 'i' integer, 'f' float, 'v' three-component vector
    Vector3 value;
};

// Ties the name the factory creates a class by to the name its instances report. In a record, name
// comes first and type follows the variable count. The order of variables matters, because
// expectDeclared pairs them by index.
struct DeformerClass {
    const char* name;
    const char* type;
    std::vector<Declared> variables;
};

// Drives both the creation test and the record test, so a class added here gets both. An empty {}
// value means a default of zero. Every entry has at least one 'f' variable, which the record test
// needs for its envelope, so an entry without one would break that test.
const std::vector<DeformerClass> kClasses = {
    {"BendController",
     "Bend",
     {{"Axis", "axis", 'i', {1, 0, 0}},
      {"Center", "position", 'v', {}},
      {"Radius", "radius", 'f', {1, 0, 0}},
      {"Angle", "angle", 'f', {}},
      {"Direction", "direction", 'f', {}}}},
    {"Pole1DController",
     "Pole1D",
     {{"Center", "position", 'v', {}},
      {"Direction", "position", 'v', {}},
      {"Radius", "radius", 'f', {}},
      {"Factor", "factor", 'f', {}}}},
    {"Pole2DController",
     "Pole2D",
     {{"Center", "position", 'v', {}},
      {"Direction", "position", 'v', {}},
      {"Radius", "radius", 'f', {}},
      {"FactorA", "factor a", 'f', {}},
      {"FactorB", "factor b", 'f', {}}}},
    {"Taper1DController",
     "Taper1D",
     {{"Axis", "axis", 'i', {1, 0, 0}},
      {"Center", "position", 'v', {}},
      {"Radius", "radius", 'f', {}},
      {"Factor", "factor", 'f', {}}}},
    {"Taper2DController",
     "Taper2D",
     {{"Axis", "axis", 'i', {1, 0, 0}},
      {"Center", "position", 'v', {}},
      {"Radius", "radius", 'f', {}},
      {"FactorA", "factor a", 'f', {}},
      {"FactorB", "factor b", 'f', {}}}},
    {"TwistController",
     "Twist",
     {{"Axis", "axis", 'i', {1, 0, 0}},
      {"Center", "position", 'v', {}},
      {"Radius", "radius", 'f', {1, 0, 0}},
      {"Angle", "angle", 'f', {}}}},
    {"SinWaveController",
     "SinWave",
     {{"Axis", "axis", 'i', {1, 0, 0}},
      {"Amplitude 1", "amplitude", 'f', {1, 0, 0}},
      {"Amplitude 2", "amplitude", 'f', {1, 0, 0}},
      {"Wave", "wavelength", 'f', {1, 0, 0}},
      {"Phase", "phase", 'f', {}},
      {"Decay", "decay", 'f', {}},
      {"Flex", "flex", 'f', {}},
      {"Center", "position", 'v', {}}}},
    {"VortexController",
     "Vortex",
     {{"Axis", "axis", 'i', {1, 0, 0}},
      {"Radius", "radius", 'f', {}},
      {"Angle", "angle", 'f', {}},
      {"Center", "position", 'v', {}}}},
    {"SinNormalController",
     "SinNormal",
     {{"Center", "position", 'v', {}},
      {"Axis", "axis", 'i', {1, 0, 0}},
      {"Amplitude", "amplitude", 'f', {}},
      {"Wavelength", "wavelength", 'f', {}},
      {"Phase", "phase", 'f', {}},
      {"Range", "range", 'f', {}}}},
    {"WaveController",
     "Wave",
     {{"Axis", "axis", 'i', {1, 0, 0}},
      {"Displace", "axis", 'i', {7, 0, 0}},
      {"Amplitude", "amplitude", 'f', {1, 0, 0}},
      {"Wavelength", "wavelength", 'f', {1, 0, 0}},
      {"Phase", "phase", 'f', {}},
      {"Range", "range", 'f', {}},
      {"Center", "position", 'v', {}}}},
    {"PerlinController",
     "Perlin",
     {{"Axis", "axis", 'i', {1, 0, 0}},
      {"Displace", "displace", 'i', {1, 0, 0}},
      {"Type", "type", 'i', {}},
      {"Frequency", "frequency", 'f', {1, 0, 0}},
      {"Offset", "position", 'v', {}},
      {"Scale", "scale", 'v', {1, 1, 1}}}},
    {"MeltController",
     "Melt",
     {{"Axis", "axis", 'i', {1, 0, 0}},
      {"Neg Axis", "neg axis", 'i', {}},
      {"Vis Value", "vis value", 'f', {}},
      {"Bulge", "bulge", 'f', {}},
      {"YBR", "ybr", 'f', {}},
      {"ZBR", "zbr", 'f', {}},
      {"Center", "position", 'v', {}},
      {"Size", "scale", 'v', {1, 1, 1}}}},
    {"VectorSlimeController",
     "VectorSlime",
     {{"Invert", "invert", 'i', {}}, {"LagRate", "lag rate", 'f', {0.25f, 0, 0}}}},
    {"LazyPointsController",
     "LazyPointsController",
     {{"Invert", "invert", 'i', {}}, {"LagRate", "lag rate", 'f', {0.25f, 0, 0}}}},
};

// Brings any variable to the form Declared::value uses: a scalar goes into x, with zeros after it.
// The casts are unchecked, so isKind must have accepted the same variable and kind first;
// otherwise the static_cast is undefined behaviour.
Vector3 valueOf(Core::Variable* variable, char kind) {
    switch (kind) {
    case 'i':
        return {float(static_cast<Core::IntegerVariable*>(variable)->getValue()), 0, 0};
    case 'f':
        return {static_cast<Core::FloatVariable*>(variable)->getValue(), 0, 0};
    default:
        return static_cast<Core::Vector3Variable*>(variable)->getValue();
    }
}

// The checked counterpart of valueOf, using dynamic_cast so that a wrong type gives false. Both
// switches treat a kind other than 'i' and 'f' as a vector and must stay in step.
bool isKind(Core::Variable* variable, char kind) {
    switch (kind) {
    case 'i':
        return dynamic_cast<Core::IntegerVariable*>(variable) != nullptr;
    case 'f':
        return dynamic_cast<Core::FloatVariable*>(variable) != nullptr;
    default:
        return dynamic_cast<Core::Vector3Variable*>(variable) != nullptr;
    }
}

// Checks the variables against the declaration, in order.
void expectDeclared(const SG::Controller& controller, const DeformerClass& c) {
    const auto variables = controller.getVariables();
    // Stops here on a mismatch, since the loop uses one index for both lists. An ASSERT in a
    // helper returns from the helper alone, so the calling test carries on with its next class.
    ASSERT_EQ(variables.size(), c.variables.size()) << c.name;
    for (size_t i = 0; i < variables.size(); ++i) {
        const Declared& d = c.variables[i];
        Core::Variable* v = variables[i].get();
        EXPECT_EQ(v->getName(), d.key) << c.name;
        EXPECT_EQ(v->getDescription(), d.description) << c.name << " " << d.key;
        // An ASSERT rather than an EXPECT, because valueOf on the next line casts without
        // checking.
        ASSERT_TRUE(isKind(v, d.kind)) << c.name << " " << d.key;
        EXPECT_EQ(valueOf(v, d.kind), d.value) << c.name << " " << d.key;
        // The integer variables carry flagA and the float and vector ones do not; the other two
        // flags are zero for all kinds.
        EXPECT_EQ(v->flagA(), d.kind == 'i' ? 1 : 0) << c.name << " " << d.key;
        EXPECT_EQ(v->reinitializeOwner(), 0) << c.name << " " << d.key;
        EXPECT_EQ(v->flagC(), 0) << c.name << " " << d.key;
    }
}

using DeformerContractTest = SceneSupport::SceneTest;

// Goes from name to object and back again: the factory builds the class from its name, then finds
// the same name from the object's dynamic type. The ASSERT inside the loop ends the whole test at
// the first class that cannot be created, before the pointer is used.
TEST_F(DeformerContractTest, CreatedByNameWithTheirTypeNameAndVariables) {
    for (const DeformerClass& c : kClasses) {
        const auto controller = Core::refCast<SG::Controller>(Core::Factory::instance().create(c.name));
        ASSERT_TRUE(controller) << c.name;
        EXPECT_EQ(Core::Factory::instance().findClassName(Core::dynamicType(*controller)), c.name);
        EXPECT_EQ(controller->getName(), c.type);
        expectDeclared(*controller, c);
    }
}

TEST_F(DeformerContractTest, RecordsComeBackByteForByte) {
    for (const DeformerClass& c : kClasses) {
        const auto controller = make(c.name, {});
        // A first pass with every variable at its default. The returned copy is not needed here;
        // the same controller is changed below and sent through again.
        SceneSupport::roundTrip(controller);
        // Every value changed from its default, one envelope among them.
        float k = 2;
        // The values step by one from variable to variable: the first gets (2, 2.5, -2), the
        // second (3, 3.5, -3). Since neighbours differ, a record that swapped two of them would
        // not match. The comma joins both expressions into the loop's single statement.
        for (const Declared& d : c.variables)
            DeformerSupport::set(*controller, Param(d.key, Vector3(k, k + 0.5f, -k))), k += 1;
        std::string key;
        // Keeps the last float variable's key, for example "Direction" for the bend and "ZBR" for
        // the melt. The envelope goes on that one.
        for (const Declared& d : c.variables)
            if (d.kind == 'f')
                key = d.key;
        // Keys take the value first and then the time: 1 at time 0, rising to 3 at time 2.
        Core::Ref<Math::Envelope> envelope(new Math::Envelope);
        envelope->addKey(Math::makeLinearKey(1, 0));
        envelope->addKey(Math::makeLinearKey(3, 2));
        SceneSupport::variableOf<Core::FloatVariable>(*controller, key)->setEnvelope(envelope);
        const auto copy = SceneSupport::roundTrip(controller);
        EXPECT_EQ(copy->getName(), c.type);

        // The record is the controller's, nothing appended; an empty variable
        // list still gives every declared variable with its default.
        const std::string bare = TestSupport::Bytes().text(c.name).u32(0).text(c.type);
        // The zero after the class name is the variable count, so the reader gets no values at
        // all. The result has to pass the same check as a controller fresh from the factory, which
        // shows that reading starts from the declared defaults.
        const auto read = SceneSupport::readBytes<SG::Controller>(bare);
        ASSERT_TRUE(read) << c.name;
        expectDeclared(*read, c);
    }
}

// A twist that turns (1, 1, 0) about Y to (0, 1, 1).
Core::Ref<SG::Controller> quarterTwist() {
    // The angle is a quarter turn in radians. With the default axis and radius, a point at y = 0
    // stays put and one at y = 1 has its (x, z) turned to (-z, x).
    return make("TwistController", {{"Angle", 1.5707964f}});
}

// Each case runs a quarter twist on one vertex. The dynamic flag alone on a drawable model lets
// the mesh be rewritten; adding the buffered flag, or clearing drawable, leaves the vertex exactly
// where it was.
TEST_F(DeformerContractTest, RewritesOnlyADrawableModelsMeshKeptInClientMemory) {
    const struct {
        const char* what;
        uint16_t flags;
        bool drawable;
        bool deformed;
    } cases[] = {
        {"dynamic", Mesh::kDynamic, true, true},
        {"dynamic, not drawable", Mesh::kDynamic, false, false},
        {"in GPU buffers", Mesh::kBuffered, true, false},
        {"both flags", Mesh::kBuffered | Mesh::kDynamic, true, false},
        // Never put back by its model: each update would twist the last result again.
        {"neither flag", 0, true, false},
    };
    for (const auto& c : cases) {
        const auto mesh = pointMesh({{1, 1, 0}}, c.flags);
        const auto model = modelOf(mesh, {quarterTwist()});
        model->setDrawable(c.drawable);
        // Several updates are needed to see whether the shape is restored in between. A twist
        // applied to its own result would go from (1, 1, 0) to (0, 1, 1), then to (-1, 1, 0),
        // while the expected position is the same after each update.
        for (int update = 0; update < 3; ++update) {
            model->update(0);
            const Vector3 p = mesh->getVertex(0).position;
            if (c.deformed)
                DeformerSupport::expectNear(p, {0, 1, 1}, 1e-6f, c.what);
            else
                EXPECT_EQ(p, Vector3(1, 1, 0)) << c.what;
        }
    }

    // Not on a model, or on nothing at all: nothing happens.
    const auto twist = quarterTwist();
    // Called directly, with no owner to supply a mesh. The same controller then goes on a node
    // that is not a model, so both ways of lacking a mesh are covered.
    twist->apply(0);
    Core::Ref<SceneSupport::RecordingNode> other = SceneSupport::node("other");
    other->addController(twist);
    other->update(0);
    // A model without a mesh.
    modelOf(Core::Ref<Mesh>(), {quarterTwist()})->update(0);
}

TEST_F(DeformerContractTest, ComposeInAttachmentOrderFromTheUndeformedShapeEachUpdate) {
    // Taper x by 3 at y = 1, and a quarter twist about Y per unit of y.
    const std::vector<Param> taper = {{"Radius", 1.0f}, {"FactorA", 3.0f}, {"FactorB", 1.0f}};
    // The three points form a triangle, so there is a normal to recompute. The middle one lies at
    // y = 0 on the twist axis and stays at the origin.
    const auto mesh = pointMesh({{1, 1, 0}, {0, 0, 0}, {0, 1, 1}});
    const auto model = modelOf(mesh, {quarterTwist(), make("Taper2DController", taper)});
    // The second pass must give the same positions as the first, which holds only if both
    // controllers start again from the undeformed shape.
    for (int update = 0; update < 2; ++update) {
        model->update(0);
        // Twisted to (0, 1, 1), then its z untouched by the taper's B factor.
        DeformerSupport::expectNear(mesh->getVertex(0).position, {0, 1, 1}, 1e-6f, "twist, then taper");
        // Twisted to (-1, 1, 0), then x tripled.
        DeformerSupport::expectNear(mesh->getVertex(2).position, {-3, 1, 0}, 1e-6f, "twist, then taper");
    }
    // The normals and bounds follow the deformed shape.
    EXPECT_NEAR(mesh->getVertex(1).normal.length(), 1.0f, 1e-6f);
    // The deformed x values are 0, 0 and -3, so the centre lies at -1.5. The undeformed points
    // would give 0.5.
    EXPECT_NEAR(model->getLocalBounds().center().x, -1.5f, 1e-6f);

    // The reverse order gives a different result, which proves that the order counts: (1, 1, 0) is
    // first tapered to (3, 1, 0), and the quarter turn then carries the 3 over to z.
    const auto other = pointMesh({{1, 1, 0}});
    modelOf(other, {make("Taper2DController", taper), quarterTwist()})->update(0);
    DeformerSupport::expectNear(other->getVertex(0).position, {0, 1, 3}, 1e-6f, "taper, then twist");
}

// The sine of an infinite argument is not a number, so an overflowing time that reaches this
// function shows up in the positions instead of passing unnoticed.
struct SineOfTime : Core::Function {
    float evaluate(float t) override { return std::sin(t); }
};

TEST_F(DeformerContractTest, DegenerateValuesKeepEveryPositionFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        const char* name;
        std::vector<Param> params;
        // Left as it was, as a bend of infinite radius or a lag rate of 0 leaves it.
        bool unchanged;
    } cases[] = {
        {"bend, denormal radius", "BendController", {{"Radius", 1e-40f}, {"Angle", 1.0f}}, false},
        {"bend, angle beyond the float range",
         "BendController",
         {{"Radius", 1e-37f}, {"Angle", 1.0f}},
         false},
        {"bend, largest radius, tiny angle",
         "BendController",
         {{"Radius", FLT_MAX}, {"Angle", 0.00011f}},
         true},
        {"bend, large radius, tiny angle back",
         "BendController",
         {{"Radius", 3e38f}, {"Angle", -0.0002f}},
         true},
        {"slime, lag rate not a number", "VectorSlimeController", {{"LagRate", std::nanf("")}}, true},
        {"slime, infinite lag rate", "VectorSlimeController", {{"LagRate", inf}}, true},
        {"lazy points, lag rate minus infinity", "LazyPointsController", {{"LagRate", -inf}}, true},
        {"lazy points, delay beyond the float range", "LazyPointsController", {{"LagRate", 3e38f}}, false},
        {"slime, delay beyond the float range", "VectorSlimeController", {{"LagRate", -FLT_MAX}}, false},
    };
    // Covers the origin, a point at y = 1, a general point, and one far down at y = -40 that makes
    // products and quotients overflow sooner.
    const std::vector<Vector3> points = {{0, 0, 0}, {0, 1, 0}, {2, 3, -1}, {1e-3f, -40, 1}};
    for (const auto& c : cases) {
        // Turning, moving, and pitching by a sine of the time, which an infinite
        // time would make no number.
        const auto transform = DeformerSupport::turningTransform();
        // Replaces just component 1 of the rotation.
        SceneSupport::variableOf<Core::Vector3Variable>(*transform, "Rotation")
            ->setFunction(1, Core::Ref<Core::Function>(new SineOfTime));
        const auto mesh = pointMesh(points);
        const auto model = modelOf(mesh, {transform, make(c.name, c.params)});
        model->update(2);
        for (const Vector3& p : positions(*mesh)) {
            EXPECT_TRUE(p.isFinite()) << c.what << ": " << p.x << " " << p.y << " " << p.z;
        }
        // Exact equality on purpose: even a rounding error in a position counts as a change here.
        if (c.unchanged) {
            EXPECT_EQ(positions(*mesh), points) << c.what;
        }
    }
}

TEST_F(DeformerContractTest, VariablesAreEvaluatedAtTheUpdateTime) {
    const auto twist = quarterTwist();
    // The centre moves along x from 0 at time 0 to 4 at time 4, so its x equals the update time
    // and each expected position can be worked out by hand.
    SceneSupport::variableOf<Core::Vector3Variable>(*twist, "Center")
        ->setEnvelope(SceneSupport::ramp(0, Vector3(), 4, Vector3(4, 0, 0)));
    const auto mesh = pointMesh({{2, 1, 0}});
    const auto model = modelOf(mesh, {twist});
    // At t = 1 the centre is (1, 0, 0): the offset (1, 1, 0) turns to (0, 1, 1).
    model->update(1);
    DeformerSupport::expectNear(mesh->getVertex(0).position, {1, 1, 1}, 1e-6f, "t = 1");
    // At t = 2 the vertex lies on the axis line.
    model->update(2);
    // The centre is now (2, 0, 0), so the offset (0, 1, 0) has nothing to turn. Starting from the
    // last result, (1, 1, 1), would give (1, 1, -1) instead, so this also checks the restore
    // between updates.
    DeformerSupport::expectNear(mesh->getVertex(0).position, {2, 1, 0}, 1e-6f, "t = 2");
}

} // namespace
