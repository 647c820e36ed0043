// Boids: one step by hand, the neighbour rules and their bounded search, the
// ground, flocks that repeat for a seed, the update's clamped frame time, the
// capped count and the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <vector>

#include "core/Budget.h"
#include "core/Log.h"
#include "core/Variable.h"
#include "math/Random.h"
#include "scene/MeshLibrary.h"
#include "scene/systems/Boids.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/geometry/GeometrySupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/TestFiles.h"

namespace {

using Math::Vector3;
using SG::Boids;

Vector3 column(const Math::Matrix4& m, int c) {
    return {m.get(0, c), m.get(1, c), m.get(2, c)};
}

void expectNear(const Vector3& got, const Vector3& want, float tolerance = 1e-6f) {
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], tolerance) << "component " << k;
}

Boids::Boid boidAt(const Vector3& position, const Vector3& velocity = {}) {
    Boids::Boid b;
    b.position = position;
    b.velocity = velocity;
    return b;
}

class BoidsTest : public SceneSupport::SceneTest {
protected:
    void TearDown() override {
        SG::MeshLibrary::destroy();
        SceneTest::TearDown();
    }
    static Core::Ref<SG::Mesh> cube(const std::string& name) {
        Core::Ref<SG::Mesh> mesh(new SG::Mesh);
        MeshFixtures::fillCube(*mesh, nullptr, nullptr);
        mesh->setName(name);
        mesh->computeBounds();
        SG::MeshLibrary::instance().add(mesh);
        return mesh;
    }
    // A flock of count boids made from the generator seeded with seed.
    static Core::Ref<Boids> flock(uint32_t seed, int32_t count, const Core::Ref<SG::Mesh>& mesh) {
        Math::seedRandom(seed);
        Core::Ref<Boids> boids(new Boids);
        boids->setMesh(mesh);
        boids->setCount(count);
        return boids;
    }
    static std::vector<Vector3> positions(const Boids& boids) {
        std::vector<Vector3> result;
        for (const Boids::Boid& b : boids.getBoids())
            result.push_back(b.position);
        return result;
    }
};

// A lone boid (the last in the list has no neighbour) at rest steers by the
// goal and the centre rules and speeds up by a quarter; it does not move in
// its first step, so its axes collapse, and it sets off along x in the next.
TEST_F(BoidsTest, ALoneBoidSteersForTheGoal) {
    Core::Ref<Boids> boids(new Boids);
    boids->getBoids() = {boidAt({0, 5, 0})};
    boids->setGoal({10, 5, 0});
    boids->setCentre({0, 5, 0});
    boids->step(0.1f);
    const Boids::Boid& b = boids->getBoids()[0];
    expectNear(b.acceleration, {0.85f, 0, 0});
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(column(b.transform, c), Vector3());
    EXPECT_EQ(column(b.transform, 3), Vector3(0, 5, 0));

    boids->step(0.1f);
    expectNear(b.position, {0.0085f, 5, 0});
    expectNear(b.velocity, {0.085f, 0, 0});
    expectNear(b.acceleration, {0.85f, 0, 0});
    expectNear(column(b.transform, 0), {1, 0, 0});
    expectNear(column(b.transform, 1), {0, 1, 0});
    expectNear(column(b.transform, 2), {0, 0, 1});
    expectNear(boids->getCentre(), b.position);
}

// A neighbour within the look-ahead pushes away, pulls toward itself and its
// velocity, nudges each axis by the fixed amounts; the sum is then held to the
// acceleration limit.
TEST_F(BoidsTest, ANeighbourWithinReachSteersTheBoid) {
    Core::Ref<Boids> boids(new Boids);
    boids->getBoids() = {boidAt({0, 5, 0}), boidAt({2, 5, 0}, {0, 0, 1})};
    boids->setGoal({0, 5, 10});
    boids->setCentre({1, 5, 0});
    boids->step(0.1f);
    // R = 1 + 5; the pieces: away (-2, 0, 0) x (1 - 2 / 6), centre (0.01, 0, 0),
    // toward (0.1, 0, 0), axes -0.09 each (every e[k] < R), velocity (0, 0, 0.05),
    // goal (0, 0, 0.1).
    Vector3 sum(-2.0f * (1 - 2.0f / 6) + 0.01f + 0.1f - 0.09f, -0.09f, 0.1f - 0.09f + 0.05f);
    expectNear(boids->getBoids()[0].acceleration, sum.normalize(), 1e-5f);
    EXPECT_NEAR(boids->getBoids()[0].acceleration.length(), 1, 1e-6f);
}

// The search looks at no more than 33 of the boids that follow: a near boid
// one place too far down the list is not seen, and the boid (at the goal and
// the centre) then has nothing to steer by.
TEST_F(BoidsTest, TheNeighbourSearchExaminesAtMost33Boids) {
    for (const auto& [far, seen] : {std::pair{32, true}, {33, false}}) {
        SCOPED_TRACE(far);
        Core::Ref<Boids> boids(new Boids);
        boids->getBoids() = {boidAt({0, 5, 0})};
        for (int k = 0; k < far; ++k)
            boids->getBoids().push_back(boidAt({1000, 5, 0}));
        boids->getBoids().push_back(boidAt({3, 5, 0}));
        boids->setGoal({0, 5, 0});
        boids->setCentre({0, 5, 0});
        boids->step(0.1f);
        EXPECT_EQ(boids->getBoids()[0].acceleration != Vector3(), seen);
    }
}

TEST_F(BoidsTest, BoidsStayAboveTheGroundAtTheirRadius) {
    Core::Ref<Boids> boids(new Boids);
    Boids::Boid low = boidAt({0, -3, 0});
    low.radius = 2;
    boids->getBoids() = {low};
    boids->step(0.1f);
    EXPECT_EQ(boids->getBoids()[0].position, Vector3(0, 2, 0));
}

// The start is random, from the process-wide generator: a seed repeats the
// flock exactly, through the settling steps and later updates.
TEST_F(BoidsTest, AFlockRepeatsForItsSeed) {
    const Core::Ref<SG::Mesh> mesh = cube("cube");
    const Core::Ref<Boids> a = flock(7, 24, mesh), b = flock(7, 24, mesh), c = flock(8, 24, mesh);
    ASSERT_EQ(a->getBoids().size(), size_t(24));
    EXPECT_EQ(positions(*a), positions(*b));
    EXPECT_NE(positions(*a), positions(*c));
    for (float t : {0.1f, 0.2f, 0.3f, 0.4f}) {
        a->setPosition({20, 10, 0});
        b->setPosition({20, 10, 0});
        a->onPostUpdate(t);
        b->onPostUpdate(t);
    }
    EXPECT_EQ(positions(*a), positions(*b));
    Vector3 mean;
    for (const Vector3& p : positions(*a)) {
        EXPECT_GE(p.y, mesh->getBounds().radius());
        mean += p;
    }
    expectNear(a->getCentre(), mean * (1.0f / 24), 1e-4f);
}

// A speed limit of 0 divided by zero in the speed keeping: NaN everywhere.
TEST_F(BoidsTest, ASpeedLimitOfZeroStaysFinite) {
    Math::seedRandom(3);
    Core::Ref<Boids> boids(new Boids);
    boids->setMaxVelocity(0);
    boids->setCount(16); // settles by 100 steps
    for (int k = 0; k < 10; ++k)
        boids->step(1.0f / 30);
    for (const Boids::Boid& b : boids->getBoids()) {
        for (float v : b.transform.m)
            EXPECT_TRUE(std::isfinite(v));
        for (const Vector3& v : {b.position, b.velocity, b.acceleration})
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
}

// Each update takes the node's position as the goal and clears it, and steps by
// the time since the last update (either way), clamped to [1/90, 1/15]; under
// 0.001 it does not step. Compared with a twin flock stepped by hand.
TEST_F(BoidsTest, UpdatesStepByTheClampedFrameTime) {
    const Core::Ref<SG::Mesh> mesh = cube("cube");
    const Core::Ref<Boids> updated = flock(5, 6, mesh), twin = flock(5, 6, mesh);
    const Vector3 goal(4, 3, -2);
    twin->setGoal(goal);
    const struct {
        float t, dt; // dt 0: no step
    } frames[] = {{0.5f, 1.0f / 15}, {0.5005f, 0}, {0.502f, 1.0f / 90}, {0.3f, 1.0f / 15}, {0.32f, 0.02f}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.t);
        updated->setPosition(goal);
        updated->setRotation({1, 1, 1});
        updated->onPostUpdate(f.t);
        if (f.dt != 0)
            twin->step(f.dt);
        EXPECT_EQ(positions(*updated), positions(*twin));
        EXPECT_EQ(updated->getGoal(), goal);
        EXPECT_EQ(updated->getPosition(), Vector3());
        EXPECT_EQ(updated->getRotation(), Vector3());
    }
    // Without a mesh the flock stands still and the position stays.
    Core::Ref<Boids> bare(new Boids);
    bare->setCount(3);
    const std::vector<Vector3> before = positions(*bare);
    bare->setPosition(goal);
    bare->onPostUpdate(1);
    EXPECT_EQ(positions(*bare), before);
    EXPECT_EQ(bare->getPosition(), goal);
}

// The stored count builds between 1 and kMaxBoids boids and is written back as
// it was read.
TEST_F(BoidsTest, StoredCountsBuildACappedFlockAndComeBack) {
    cube("cube");
    for (const auto& [count, built] : {std::pair{0, 1}, {-4, 1}, {3, 3}, {INT_MAX, Boids::kMaxBoids}}) {
        SCOPED_TRACE(count);
        Core::Ref<Boids> boids(new Boids);
        boids->setMaxVelocity(2);
        boids->setMaxAcceleration(0.5f);
        const std::string bytes = GeometrySupport::withLastName(SceneSupport::bytesOf(boids), "cube");
        TestSupport::Bytes b;
        b.bytes(bytes.substr(0, bytes.size() - 5 - 4)).i32(count).text("cube");
        const Core::Ref<Boids> read = SceneSupport::readBytes<Boids>(b);
        EXPECT_EQ(read->getBoids().size(), size_t(built));
        EXPECT_EQ(read->getCount(), count);
        EXPECT_TRUE(read->getMesh());
        EXPECT_EQ(SceneSupport::bytesOf(read), std::string(b));
    }
    // setCount raises to 1 and rebuilds only on a change.
    Core::Ref<Boids> boids(new Boids);
    boids->setCount(-2);
    EXPECT_EQ(boids->getCount(), 1);
    boids->getBoids()[0].position = {9, 9, 9};
    boids->setCount(1);
    EXPECT_EQ(boids->getBoids()[0].position, Vector3(9, 9, 9));
}

// Reading plans the flock; its first use builds it as reading would have: from
// the generator's place at the read (draws made since neither change it nor
// see anything else), under the limits read (a controller's since do not
// settle it), settled by 100 steps. So a record of the largest flock reads
// without building it.
TEST_F(BoidsTest, AReadFlockIsBuiltAtItsFirstUseAsReadingWouldHave) {
    const Core::Ref<SG::Mesh> mesh = cube("cube");
    // Built at once from the generator seeded with seed.
    const auto stored = [&](int32_t count, uint32_t seed) {
        Core::Ref<Boids> boids(new Boids);
        boids->setMaxVelocity(2);
        boids->setMaxAcceleration(0.5f);
        boids->setMesh(mesh);
        Math::seedRandom(seed);
        boids->setCount(count);
        return boids;
    };
    const Core::Ref<Boids> largest =
        SceneSupport::readBytes<Boids>(SceneSupport::bytesOf(stored(Boids::kMaxBoids, 1)));
    EXPECT_TRUE(largest->isPending());

    const Vector3 goal(4, 3, -2);
    const struct {
        const char* use;
        std::function<void(Boids&)> first; // on the flock read
        std::function<void(Boids&)> same;  // on the flock built at once
    } uses[] = {
        {"a look", [](Boids&) {}, [](Boids&) {}},
        {"an update",
         [&](Boids& b) {
             b.setPosition(goal);
             b.onPostUpdate(0.5f);
         },
         [&](Boids& b) {
             b.setGoal(goal);
             b.step(1.0f / 15);
         }},
        {"a step", [](Boids& b) { b.step(0.02f); }, [](Boids& b) { b.step(0.02f); }},
        {"a draw", [](Boids& b) { b.onDraw(nullptr); }, [](Boids&) {}},
    };
    const std::string record = SceneSupport::bytesOf(stored(40, 1));
    for (const auto& u : uses) {
        SCOPED_TRACE(u.use);
        Math::seedRandom(11);
        const Core::Ref<Boids> read = SceneSupport::readBytes<Boids>(record);
        const uint32_t next = Math::randomInt();
        ASSERT_TRUE(read->isPending());
        read->setMaxVelocity(9);
        read->setMaxAcceleration(3);
        read->setLookAhead(1);
        Math::seedRandom(99);
        u.first(*read);

        const Core::Ref<Boids> twin = stored(40, 11);
        EXPECT_EQ(Math::randomInt(), next);
        twin->setMaxVelocity(9);
        twin->setMaxAcceleration(3);
        twin->setLookAhead(1);
        u.same(*twin);
        EXPECT_EQ(positions(*read), positions(*twin));
        EXPECT_EQ(read->getCentre(), twin->getCentre());
        EXPECT_EQ(read->getMaxVelocity(), 9.0f);
        EXPECT_FALSE(read->isPending());
    }
}

// Settling at an update takes its boid steps from one budget a frame that
// every flock shares: a flock past it waits for a frame with room (a smaller
// one later in the same frame may still fit), and is then the flock it would
// have been without the budget. Updates at time 0 settle without a step, so
// each flock can be compared with its twin settled by a look.
TEST_F(BoidsTest, SettlingIsSpreadOverFramesByOneSharedBudget) {
    const Core::Ref<SG::Mesh> mesh = cube("cube");
    const int32_t most = Boids::kMaxBoids;
    const struct {
        const char* name;
        std::vector<int32_t> counts;
        std::vector<int> frame; // the frame each flock settles in
    } cases[] = {
        {"one largest flock at once", {most}, {1}},
        {"two largest at once", {most, most}, {1, 1}},
        {"the third largest waits", {most, most, most}, {1, 1, 2}},
        {"a smaller one after a waiting one", {600, most, most, 400}, {1, 1, 2, 1}},
        {"five largest, two a frame", {most, most, most, most, most}, {1, 1, 2, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> records;
        for (const int32_t count : c.counts) {
            Core::Ref<Boids> stored(new Boids);
            stored->setMesh(mesh);
            stored->setCount(count);
            records.push_back(SceneSupport::bytesOf(stored));
        }
        const auto readAll = [&records] {
            Math::seedRandom(21);
            std::vector<Core::Ref<Boids>> read;
            for (const std::string& record : records)
                read.push_back(SceneSupport::readBytes<Boids>(record));
            return read;
        };
        const auto flocks = readAll(), twins = readAll();
        for (int frame = 1; frame <= 3; ++frame) {
            Core::beginFrame();
            for (const auto& f : flocks)
                f->onPostUpdate(0);
            for (size_t k = 0; k < flocks.size(); ++k)
                EXPECT_EQ(flocks[k]->isPending(), c.frame[k] > frame) << "flock " << k << ", frame " << frame;
        }
        for (size_t k = 0; k < flocks.size(); ++k) {
            EXPECT_EQ(positions(*flocks[k]), positions(*twins[k])) << "flock " << k;
            EXPECT_EQ(flocks[k]->getCentre(), twins[k]->getCentre()) << "flock " << k;
        }
    }
}

// Flocks past a total (the content bytes, or the boids that all flocks hold)
// build none at once and leave the frame's settling steps to the flocks that
// will hold boids; as many flocks settle in a frame as its boid steps cover,
// so that many small flocks are settled within a few frames, and however many
// full flocks a production holds, what is held settles within 33 frames.
TEST_F(BoidsTest, FlocksPastATotalBuildNoneAndLeaveTheirSettlingSteps) {
    const Core::Ref<SG::Mesh> mesh = cube("cube");
    const int32_t most = Boids::kMaxBoids;
    const int64_t heldFlocks = Boids::kTotalBoids / most;
    const struct {
        const char* name;
        std::vector<int32_t> counts;
        int64_t contentRoom; // boids' bytes left in the content total; -1: all of it
        int frames;          // until no flock waits to settle
        int64_t built;       // boids built, all flocks together
    } cases[] = {
        {"1000 flocks of 16 boids", std::vector<int32_t>(1000, 16), -1, 8, 1000 * 16},
        {"full flocks past the boid total", std::vector<int32_t>(size_t(heldFlocks + 16), most), -1,
         int(heldFlocks / 2), Boids::kTotalBoids},
        {"one refused by the content bytes", {most, most, 600}, most + 600, 1, most + 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Core::FrameBudget::resetAll();
        std::vector<std::string> records;
        for (const int32_t count : c.counts) {
            Core::Ref<Boids> stored(new Boids);
            stored->setMesh(mesh);
            stored->setCount(count);
            records.push_back(SceneSupport::bytesOf(stored));
        }
        std::vector<Core::Ref<Boids>> flocks;
        for (const std::string& record : records)
            flocks.push_back(SceneSupport::readBytes<Boids>(record));
        Core::ContentCharge others;
        if (c.contentRoom >= 0) {
            ASSERT_TRUE(others.take(Core::kContentBytes - Core::contentBytesHeld() -
                                        c.contentRoom * int64_t(sizeof(Boids::Boid)),
                                    "other content"));
        }
        int frames = 0;
        const auto pending = [&flocks] {
            return std::any_of(flocks.begin(), flocks.end(), [](const auto& f) { return f->isPending(); });
        };
        while (pending() && frames < 1000) {
            ++frames;
            Core::beginFrame();
            for (const auto& f : flocks)
                f->onPostUpdate(0);
        }
        EXPECT_EQ(frames, c.frames);
        int64_t built = 0;
        for (const auto& f : flocks)
            built += int64_t(f->getBoids().size());
        EXPECT_EQ(built, c.built);
    }
}

// Each update of a settled flock takes its boids, for its step,
// from one budget a frame: a flock past it stands still in that frame (taking
// its goal all the same) and steps in a later one by the time since its last
// step.
TEST_F(BoidsTest, FlocksPastTheFrameBudgetOfBoidsWaitForALaterFrame) {
    const Core::Ref<SG::Mesh> mesh = cube("cube");
    const int64_t fit = Boids::kFrameBoids / Boids::kMaxBoids;
    std::vector<Core::Ref<Boids>> flocks;
    for (int64_t k = 0; k <= fit; ++k)
        flocks.push_back(flock(uint32_t(k + 1), Boids::kMaxBoids, mesh));
    const Core::Ref<Boids> last = flocks.back(), twin = flock(uint32_t(fit + 1), Boids::kMaxBoids, mesh);
    const std::vector<Vector3> first = positions(*flocks.front());
    const Vector3 goal(4, 3, -2);
    Core::beginFrame();
    for (const auto& f : flocks) {
        f->setPosition(goal);
        f->onPostUpdate(0.5f);
    }
    EXPECT_NE(positions(*flocks.front()), first);
    EXPECT_EQ(positions(*last), positions(*twin));
    EXPECT_EQ(last->getPosition(), Vector3());

    Core::beginFrame();
    last->setPosition(goal);
    last->onPostUpdate(0.5f);
    twin->setGoal(goal);
    twin->step(1.0f / 15);
    EXPECT_EQ(positions(*last), positions(*twin));
}

// Flocks share the frame's steps by turns: however many there are, each steps
// within a few frames of its last step, and a flock held back keeps its boids
// where they were.
TEST_F(BoidsTest, FlocksPastTheFrameBudgetOfBoidsTakeTurns) {
    const Core::Ref<SG::Mesh> mesh = cube("cube");
    const struct {
        const char* name;
        int full;
        int32_t small;
    } cases[] = {{"twenty full flocks", 20, 0}, {"a small flock after sixteen full ones", 16, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Core::Ref<Boids>> flocks;
        for (int k = 0; k < c.full; ++k)
            flocks.push_back(flock(uint32_t(k + 1), Boids::kMaxBoids, mesh));
        if (c.small > 0)
            flocks.push_back(flock(99, c.small, mesh));
        std::vector<int> lastStep(flocks.size(), 0);
        for (int frame = 1; frame <= 12; ++frame) {
            Core::beginFrame();
            for (size_t k = 0; k < flocks.size(); ++k) {
                const Vector3 before = flocks[k]->getBoids().front().position;
                flocks[k]->onPostUpdate(0.05f * float(frame));
                if (flocks[k]->getBoids().front().position != before)
                    lastStep[k] = frame;
                EXPECT_LE(frame - lastStep[k], 4) << "flock " << k << ", frame " << frame;
            }
        }
    }
}

// The boids are charged to the content total: past it a flock builds none,
// with one log line however often it is built again, and the charge goes with
// the flock.
TEST_F(BoidsTest, FlocksBuildOnlyWithinTheContentTotal) {
    Core::Log::instance().open();
    const Core::Ref<SG::Mesh> mesh = cube("cube");
    const int64_t before = Core::contentBytesHeld();
    {
        const Core::Ref<Boids> built = flock(3, 100, mesh);
        EXPECT_GE(built->getChargedBytes(), int64_t(built->getBoids().capacity() * sizeof(Boids::Boid)));
        EXPECT_EQ(Core::contentBytesHeld(), before + built->getChargedBytes());
    }
    EXPECT_EQ(Core::contentBytesHeld(), before);

    Core::ContentCharge others;
    ASSERT_TRUE(others.take(Core::kContentBytes - before - 1000, "other content"));
    const Core::Ref<Boids> refused = flock(3, 100, mesh);
    EXPECT_TRUE(refused->getBoids().empty());
    EXPECT_EQ(refused->getChargedBytes(), 0);
    refused->reset();
    refused->onPostUpdate(0.5f);
    const std::string log = TestSupport::readFile("log.txt");
    EXPECT_EQ(TestSupport::countOf(log, "content budget: flock"), 1u) << log;
    others.release();
    refused->reset();
    EXPECT_EQ(refused->getBoids().size(), 100u);
}

TEST_F(BoidsTest, RecordKeepsAnUnresolvedMeshNameAndTheControllerSetsTheLimits) {
    Core::Ref<Boids> boids(new Boids);
    const std::string missing = GeometrySupport::withLastName(SceneSupport::bytesOf(boids), "gone");
    const Core::Ref<Boids> read = SceneSupport::readBytes<Boids>(missing);
    EXPECT_FALSE(read->getMesh());
    EXPECT_EQ(read->getBoids().size(), size_t(1)) << "a flock all the same, radius 1";
    EXPECT_EQ(read->getBoids()[0].radius, 1.0f);
    EXPECT_EQ(SceneSupport::bytesOf(read), missing);

    Core::Ref<SG::BoidsController> controller(new SG::BoidsController);
    EXPECT_EQ(controller->getName(), "BoidsCtrl");
    SceneSupport::variableOf<Core::FloatVariable>(*controller, "Acceleration")->setValue(0.25f);
    SceneSupport::variableOf<Core::FloatVariable>(*controller, "Velocity")->setValue(3.0f);
    boids->addController(controller);
    const Core::Ref<Boids> back = SceneSupport::roundTrip(boids);
    ASSERT_EQ(back->getControllers().size(), size_t(1));
    back->update(1);
    EXPECT_EQ(back->getMaxAcceleration(), 0.25f);
    EXPECT_EQ(back->getMaxVelocity(), 3.0f);
    EXPECT_EQ(back->getLookAhead(), 5.0f);
}

} // namespace
