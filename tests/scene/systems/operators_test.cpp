// Particle operators: their effect on particles, which particles they skip, and
// their records.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/MeshLibrary.h"
#include "scene/systems/ParticleOperators.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/systems/ParticleSupport.h"
#include "tests/support/Bytes.h"

namespace {

using Math::Vector3;
using ParticleSupport::particleAt;
using SG::ParticleList;

// The operator placed at position, turned by rotation (heading, pitch, bank).
template <class Op>
Core::Ref<Op> placed(const Vector3& position, const Vector3& rotation = {},
                     const Vector3& scale = {1, 1, 1}) {
    // The three setters come before updateTransform so that the transform is worked out from all
    // of them. The tests that read world axes or compare world positions rely on this order.
    Core::Ref<Op> op(new Op);
    op->setPosition(position);
    op->setRotation(rotation);
    op->setScale(scale);
    op->updateTransform();
    return op;
}

// Compares by absolute error in each component, for results that pass through trigonometry or
// thirtieths of a second. Exact comparison is kept for values that must come out unchanged or are
// exact in binary.
void expectNear(const Vector3& got, const Vector3& want, float eps = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

class OperatorsTest : public SceneSupport::SceneTest {};

TEST_F(OperatorsTest, RadialForceReachesTheSquareOfItsRadius) {
    auto op = placed<SG::RadialForce>({1, 0, 0});
    op->setRadius(3);
    op->setStrength(2);
    // From the centre (1, 0, 0) the distances are 8, 9.5, 0 and 8. The last particle shares the
    // first one's place, so only its zero second argument can keep the force off it.
    ParticleList ps = {particleAt({9, 0, 0}), particleAt({1, 9.5f, 0}), particleAt({1, 0, 0}),
                       particleAt({9, 0, 0}, 0)};
    op->apply(ps, 0.5f);
    EXPECT_EQ(ps[0].force, Vector3(1, 0, 0)) << "8 < 9: pushed by strength x dt";
    EXPECT_EQ(ps[1].force, Vector3()) << "9.5 is out of reach";
    EXPECT_EQ(ps[2].force, Vector3()) << "at the centre";
    EXPECT_EQ(ps[3].force, Vector3()) << "faded out";
}

TEST_F(OperatorsTest, ForceThenForceToVelocity) {
    auto force = placed<SG::Force>({5, 5, 5});
    force->setStrength(2);
    ParticleList ps = {particleAt({}), particleAt({}, 0, 1)};
    // An inverse mass other than 1 makes the conversion to velocity show whether it is multiplied
    // in.
    ps[0].inverseMass = 4;
    force->apply(ps, 1.0f / 30);
    expectNear(ps[0].force, {0, 0, 1.0f / 15});
    SG::ForceToVelocity().apply(ps, 1.0f / 30);
    // The time step enters twice: strength 2 x 1/30 gives the force 1/15, then 1/15 x inverse mass
    // 4 x 1/30 gives the velocity.
    expectNear(ps[0].velocity, {0, 0, 4.0f / 15 / 30});
    EXPECT_NE(ps[0].force, Vector3()) << "the force stays";
    EXPECT_EQ(ps[1].force, Vector3());
    EXPECT_EQ(ps[1].velocity, Vector3());
}

TEST_F(OperatorsTest, ReflectionPlaneFollowsTheNodesYAxis) {
    // Pitched a quarter turn, so that the world y axis points along z.
    auto op = placed<SG::ReflectionPlane>({0, 0, 2}, {0, std::acos(-1.0f) / 2, 0});
    // The axis may point to either side of z. The positions below are built from axis.z, so the
    // test holds for both signs.
    const Vector3 axis = op->getWorldYAxis();
    ASSERT_NEAR(std::fabs(axis.z), 1, 1e-6f);
    op->setBounce(2);
    // One particle lies a unit behind the plane, the other a unit in front; only the first may be
    // moved.
    ParticleList ps = {particleAt({0, 0, 2 - axis.z}), particleAt({0, 0, 2 + axis.z})};
    ps[0].velocity = axis * -3;
    op->apply(ps, 0.5f);
    // bounce x dt = 1 puts it on the plane.
    expectNear(ps[0].position, {0, 0, 2});
    // The speed along the axis is -3, and bounce x dt = 1 takes away the whole of it.
    expectNear(ps[0].velocity, {});
    expectNear(ps[1].position, {0, 0, 2 + axis.z});
}

TEST_F(OperatorsTest, ReflectionSpherePushesOutByTheDifferenceOfSquares) {
    auto op = placed<SG::ReflectionSphere>({1, 1, 1});
    op->setRadius(2);
    op->setBounce(1);
    ParticleList ps = {particleAt({2, 1, 1}), particleAt({4, 1, 1})};
    ps[0].velocity = {-1, 1, 0};
    op->apply(ps, 0.5f);
    expectNear(ps[0].position, {2 + 1.5f, 1, 1}); // (4 - 1) x 0.5
    // Only the part along the outward direction x changes: -1 + 1 x (bounce x dt = 0.5) = -0.5.
    // The sideways 1 is kept.
    expectNear(ps[0].velocity, {-0.5f, 1, 0});
    EXPECT_EQ(ps[1].position, Vector3(4, 1, 1));
}

TEST_F(OperatorsTest, VortexTurnsAboutTheYAxisAndNeverMakesNaN) {
    auto op = placed<SG::VortexForce>({});
    op->setRadius(5);
    op->setStrength(std::acos(-1.0f));
    // With exponent 0 the distance does not alter the angle, so both inner particles turn by pi x
    // 0.5.
    op->setExponent(0);
    ParticleList ps = {particleAt({3, 1, 0}), particleAt({0, 0, 2}), particleAt({6, 0, 0})};
    op->apply(ps, 0.5f); // a quarter turn for every particle inside
    EXPECT_NEAR(ps[0].position.y, 1, 1e-6f);
    EXPECT_NEAR(std::hypot(ps[0].position.x, ps[0].position.z), 3, 1e-5f);
    EXPECT_NEAR(ps[0].position.x, 0, 1e-5f);
    // The absolute value leaves the sense of the turn open; the test fixes only its size.
    EXPECT_NEAR(std::fabs(ps[1].position.x), 2, 1e-5f);
    EXPECT_EQ(ps[2].position, Vector3(6, 0, 0)) << "outside the radius";

    // A negative exponent at the centre: the angle is infinite, the position
    // must stay a number.
    for (float strength : {0.0f, 1.0f}) {
        // Both strengths matter: 0 times an infinite power is already NaN, while 1 leaves an
        // infinite angle whose sine and cosine are NaN.
        op->setStrength(strength);
        op->setExponent(-1);
        // The second particle is off the centre, but 1e-30 squared underflows to 0 in a float, so
        // a length taken from squares is zero there too.
        ParticleList centre = {particleAt({}), particleAt({0, 1e-30f, 0})};
        op->apply(centre, 0.5f);
        for (const auto& p : centre)
            EXPECT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.position.y) &&
                        std::isfinite(p.position.z))
                << strength;
        EXPECT_EQ(centre[0].position, Vector3());
    }
    op->setRadius(0);
    // The earlier quarter turn moved this particle, so it is put back at a known place before the
    // zero radius is tried.
    ps[0].position = {1, 0, 0};
    op->apply(ps, 0.5f);
    EXPECT_EQ(ps[0].position, Vector3(1, 0, 0));
}

TEST_F(OperatorsTest, ReflectionMeshStopsAtTheFirstHitAndScalesTheNormal) {
    // One triangle in the plane y = 0 facing +y, under a node scaled 2 in y.
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    mesh->setName("floor");
    mesh->addVertex(MeshFixtures::vertex(-10, 0, -10));
    mesh->addVertex(MeshFixtures::vertex(0, 0, 10));
    mesh->addVertex(MeshFixtures::vertex(10, 0, -10));
    mesh->addTriangle(MeshFixtures::triangle(0, 1, 2));
    mesh->computeNormals();
    mesh->computeBounds();
    // The side the triangle faces follows from the order of its vertices. Turned over, it would
    // make the expected velocities below meaningless.
    ASSERT_GT(mesh->getTriangle(0).plane.b, 0) << "the fixture must face up";
    auto op = placed<SG::ReflectionMesh>({0, 1, 0}, {}, {1, 2, 1});
    op->setBounce(1);
    // In half a second the first particle would fall from y = 2 to 0, through the floor at y = 1.
    // The second would only get from 3 to 2.5.
    ParticleList ps = {particleAt({0, 2, 0}, 0), particleAt({0, 3, 0})};
    ps[0].velocity = {0, -4, 0};
    ps[1].velocity = {0, -1, 0};
    op->apply(ps, 0.5f);
    EXPECT_EQ(ps[0].velocity, Vector3(0, -4, 0)) << "no mesh yet";
    op->setMesh(mesh);
    EXPECT_EQ(op->getLocalBounds().radius(), mesh->getBounds().radius());
    op->apply(ps, 0.5f);
    // Crossing y = 1 (faded particles too): put on the plane, velocity less
    // (v . m) m with m = (0, 2, 0).
    expectNear(ps[0].position, {0, 1, 0});
    // v . m = -4 x 2 = -8, and taking away -8 x 2 adds 16, giving 12. A normal brought back to
    // unit length would give 0 instead.
    expectNear(ps[0].velocity, {0, -4 + 16, 0});
    // The operator looks ahead along the velocity but does not advance a particle that misses.
    EXPECT_EQ(ps[1].position, Vector3(0, 3, 0)) << "does not reach the plane";
}

TEST_F(OperatorsTest, RecordsComeBackAndSetTheBounds) {
    auto radial = placed<SG::RadialForce>({});
    radial->setRadius(3);
    radial->setStrength(-2);
    auto sphere = placed<SG::ReflectionSphere>({});
    sphere->setRadius(4);
    sphere->setBounce(0.5f);
    auto vortex = placed<SG::VortexForce>({});
    vortex->setRadius(6);
    vortex->setStrength(2);
    vortex->setExponent(-1);
    auto plane = placed<SG::ReflectionPlane>({});
    plane->setBounce(3);
    auto force = placed<SG::Force>({});
    force->setStrength(7);
    auto mesh = placed<SG::ReflectionMesh>({});
    Core::Ref<SG::Mesh> m(new SG::Mesh);
    // This mesh is not added to the library here, and the record carries its name, so the name
    // must survive without a mesh to find.
    m->setName("gone");
    mesh->setMesh(m);
    mesh->setBounce(0.25f);
    using TestSupport::Bytes;
    // The tail holds the operator's own fields in the order they are written, at the end of the
    // record. A radius of 0 means that the bounds are not checked.
    const struct {
        Core::Ref<SG::Node> op;
        std::string tail;
        float radius;
    } cases[] = {
        {radial, Bytes().f32(3).f32(-2), 3},
        {sphere, Bytes().f32(4).f32(0.5f), 4},
        {vortex, Bytes().f32(6).f32(2).f32(-1), 6},
        {plane, Bytes().f32(3), 0},
        {force, Bytes().f32(7), 0},
        {mesh, Bytes().text("gone").f32(0.25f), 1},
        {Core::Ref<SG::Node>(new SG::ForceToVelocity), "", 0},
    };
    for (const auto& c : cases) {
        const std::string bytes = SceneSupport::bytesOf(c.op);
        // Only the end is compared, which leaves the fields before it free. For ForceToVelocity
        // the tail is empty, so this holds trivially and the round trip is its real test.
        EXPECT_EQ(bytes.substr(bytes.size() - c.tail.size()), c.tail);
        const auto copy = SceneSupport::roundTrip(c.op);
        if (c.radius > 0) {
            // The radius is not among the sphere's, vortex's or radial force's bounds in the tail
            // as such: reading must set the bounds from the stored radius.
            EXPECT_EQ(copy->getLocalBounds().radius(), c.radius) << bytes;
        }
    }
}

} // namespace
