// Particle systems without OpenGL: the step, linking, spawning caps, bounds, the
// sprite records and the record.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "core/Budget.h"

#include "scene/MeshLibrary.h"
#include "scene/systems/ParticleOperators.h"
#include "scene/systems/Particles.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/geometry/GeometrySupport.h"
#include "tests/scene/systems/ParticleSupport.h"
#include "tests/support/Bytes.h"

namespace {

using Math::Vector3;
using ParticleSupport::StubEmitter;
using SG::Particles;

class ParticlesTest : public SceneSupport::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        Core::Factory::instance().registerClass<StubEmitter>("StubEmitter",
                                                             new ParticleSupport::StubEmitterCreator);
        emitter->setName("fountain");
        system->addEmitter(emitter);
    }
    Core::Ref<Particles> system{new Particles};
    Core::Ref<StubEmitter> emitter{new StubEmitter};
};

TEST_F(ParticlesTest, StepClampsDtAndSpawnsAfterMovingTheOthers) {
    EXPECT_EQ(system->getRenderFlags(), 4);
    EXPECT_EQ(system->getSortOrder(), 4);
    emitter->credit = 1.5f;
    system->update(10); // a jump of 10 beats advances 1/30
    ASSERT_EQ(system->getParticles().size(), 1u);
    EXPECT_TRUE(emitter->steps.empty()) << "a particle spawned in a step is not moved in it";
    EXPECT_EQ(emitter->credit, 0.5f);

    system->update(10); // no time passed: nothing at all
    EXPECT_TRUE(emitter->steps.empty());

    system->update(10.005f);
    system->update(10.5f);
    system->update(9.5f); // backwards counts as a step too
    EXPECT_EQ(emitter->steps, (std::vector<float>{1.0f / 90, 1.0f / 30, 1.0f / 30}));
    EXPECT_FLOAT_EQ(system->getParticles()[0].position.x, 1.0f / 90 + 2.0f / 30);
}

TEST_F(ParticlesTest, DeadParticlesKeepTheirSlotsButLeaveTheSpriteRecords) {
    emitter->credit = 3;
    emitter->spawnVelocity = {0, 2, 0};
    system->update(1);
    ASSERT_EQ(system->getParticles().size(), 3u);
    system->getParticles()[1].life = 0;
    system->getParticles()[2].color = {0.5f, 0.25f, 1, 2};
    system->getParticles()[2].size = 3;
    system->update(2);
    EXPECT_EQ(emitter->steps.size(), 3u) << "the dead one is still handed to its emitter";
    const auto& records = system->getSpriteRecords();
    ASSERT_EQ(records.size(), 2u);
    const SG::Particle& p = system->getParticles()[2];
    EXPECT_EQ(records[1].position, Math::Vector4(p.position, 3));
    EXPECT_EQ(records[1].velocity, Math::Vector4(0, 2, 0, 3));
    EXPECT_EQ(records[1].color, Math::Vector4(0.5f, 0.25f, 1, 2));

    // Only the point-sprite path keeps records.
    system->setRenderFlags(6);
    system->update(3);
    EXPECT_TRUE(system->getSpriteRecords().empty());
}

TEST_F(ParticlesTest, BoundsCoverEveryParticleAfterItsMove) {
    system->update(1);
    EXPECT_EQ(system->getLocalBounds().center(), Vector3());
    EXPECT_EQ(system->getLocalBounds().radius(), 0.0f);

    system->getParticles().push_back(ParticleSupport::particleAt({-4, 0, 0}, 1, 0));
    system->getParticles().push_back(ParticleSupport::particleAt({2, 6, 0}));
    system->getParticles().push_back(ParticleSupport::particleAt({0, 0, 8}));
    system->update(2); // particles without an emitter stay where they are
    EXPECT_EQ(system->getLocalBounds().center(), Vector3(-1, 3, 4));
    EXPECT_FLOAT_EQ(system->getLocalBounds().radius(), Vector3(6, 6, 8).length() * 0.5f);
}

TEST_F(ParticlesTest, LinkingOrdersOperatorsAndKeepsTheStoredNames) {
    auto named = [](auto* node, const std::string& name) {
        node->setName(name);
        return Core::Ref<Core::Node>(node);
    };
    Core::Ref<SG::Node> root(new SG::Node);
    root->addChild(named(new SG::Force, "A"));
    root->addChild(named(new SG::ForceToVelocity, "F"));
    root->addChild(named(new SG::Force, "B"));
    root->addChild(named(new SG::ForceToVelocity, "G"));
    root->addChild(named(new StubEmitter, "E"));
    root->addChild(named(new SG::Force, "E2")); // not an emitter

    std::ostringstream nodeRecord;
    SG::Node().write(nodeRecord);
    const std::string bytes = TestSupport::Bytes()
                                  .bytes(nodeRecord.str())
                                  .f32(1)
                                  .f32(0)
                                  .f32(0)
                                  .text("")
                                  .text("")
                                  .u32(3)
                                  .text("E")
                                  .text("missing")
                                  .text("E2")
                                  .u32(5)
                                  .text("A")
                                  .text("F")
                                  .text("B")
                                  .text("nowhere")
                                  .text("G");
    Core::Ref<Particles> linked(new Particles);
    std::istringstream in(bytes);
    linked->read(in);
    ASSERT_FALSE(in.fail());
    root->addChild(linked);
    root->link(root);

    std::vector<std::string> order;
    for (const auto& op : linked->getOperators())
        order.push_back(op->getName());
    EXPECT_EQ(order, (std::vector<std::string>{"B", "A", "F", "G"}));
    ASSERT_EQ(linked->getEmitters().size(), 1u);
    EXPECT_EQ(linked->getEmitters()[0]->getName(), "E");

    // Linked or not, the names go back as they were stored.
    std::ostringstream out;
    linked->write(out);
    EXPECT_EQ(out.str(), bytes);
    root->removeChild(linked);
}

// A system under its own emitter and operator names its ancestors. Only the tree
// owns them: releasing the root frees all three (the fixture checks the marker
// below the system), and none is touched after it is gone.
TEST_F(ParticlesTest, SystemUnderItsOwnEmitterAndOperatorIsFreedWithTheTree) {
    Core::Ref<SG::Node> root(new SG::Node);
    Core::Ref<StubEmitter> source(new StubEmitter);
    source->setName("source");
    Core::Ref<SG::ForceToVelocity> move(new SG::ForceToVelocity);
    move->setName("move");
    Core::Ref<Particles> nested(new Particles);
    root->addChild(source);
    source->addChild(move);
    move->addChild(nested);
    nested->addChild(SceneSupport::node("marker"));
    nested->addEmitter(source);
    nested->addOperator(move);
    root->link(root);
    source->credit = 1;
    root->update(1);
    EXPECT_EQ(nested->getEmitters(), std::vector<SG::ParticleEmitter*>{source.get()});
    EXPECT_EQ(nested->getOperators(), std::vector<SG::ParticleOperator*>{move.get()});
    EXPECT_EQ(nested->getParticles().size(), 1u);

    source = nullptr;
    move = nullptr;
    nested = nullptr;
    root = nullptr;
}

TEST_F(ParticlesTest, RecordKeepsMaterialMeshAndNamesAndBuiltSystemsWriteTheirNames) {
    const auto material = GeometrySupport::libraryMaterial("spark", true);
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    mesh->setName("shard");
    SG::MeshLibrary::instance().add(mesh);
    Core::Ref<SG::Force> gravity(new SG::Force);
    gravity->setName("gravity");
    Core::Ref<SG::ForceToVelocity> move(new SG::ForceToVelocity);
    move->setName("move");
    system->addOperator(move);
    system->addOperator(gravity);
    system->setAttenuation(1, 0.5f, 0.25f);
    system->setMaterial(material);
    system->setMesh(mesh);
    EXPECT_FALSE(system->isTransparent());

    const std::string bytes = SceneSupport::bytesOf(system);
    const std::string tail = TestSupport::Bytes()
                                 .f32(1)
                                 .f32(0.5f)
                                 .f32(0.25f)
                                 .text("spark")
                                 .text("shard")
                                 .u32(1)
                                 .text("fountain")
                                 .u32(2)
                                 .text("move")
                                 .text("gravity");
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    const auto copy = SceneSupport::roundTrip(system);
    EXPECT_EQ(copy->getMaterial(), material);
    EXPECT_EQ(copy->getMesh(), mesh);
    EXPECT_EQ(copy->getAttenuation(), Vector3(1, 0.5f, 0.25f));
    EXPECT_TRUE(copy->getEmitters().empty()) << "linked only with its scene";

    system->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("unknown")));
    system->setMesh(Core::Ref<SG::Mesh>());
    EXPECT_TRUE(system->isTransparent());
    const auto unknown = SceneSupport::roundTrip(system);
    EXPECT_EQ(unknown->getMaterialName(), "unknown");

    // A count past the data is refused before anything is allocated.
    std::string damaged =
        bytes.substr(0, bytes.size() - tail.size()) +
        std::string(TestSupport::Bytes().f32(1).f32(0).f32(0).text("").text("").u32(0x7fffffff));
    EXPECT_THROW(SceneSupport::readBytes<Particles>(damaged), std::runtime_error);
}

TEST_F(ParticlesTest, RemovedEmitterLeavesItsParticlesStill) {
    emitter->credit = 1;
    system->update(1);
    system->removeEmitter(emitter);
    EXPECT_FALSE(system->hasEmitter(emitter));
    EXPECT_TRUE(system->getEmitterNames().empty());
    EXPECT_EQ(system->getParticles()[0].emitter, nullptr);
    system->update(2);
    EXPECT_TRUE(emitter->steps.empty());
}

// A credit of 2^24 or more never drops by 1, so spawning must stop at a cap on
// its own; what is left is dropped.
TEST_F(ParticlesTest, SpawningStopsAtItsCapsAndDropsTheCredit) {
    emitter->credit = 1e9f;
    system->update(1);
    EXPECT_EQ(system->getParticles().size(), Particles::kMaxSpawnsPerStep);
    EXPECT_EQ(emitter->drops, 1);
    EXPECT_EQ(emitter->credit, 0.0f);

    emitter->spawnLife = 0;   // dead at once: cheaper steps
    emitter->reviving = true; // and keeping their slots
    for (int i = 2; i < 40 && system->getParticles().size() < Particles::kMaxParticles; ++i) {
        emitter->credit = 1e9f;
        system->update(float(i));
    }
    EXPECT_EQ(system->getParticles().size(), Particles::kMaxParticles);
    emitter->credit = 5;
    system->update(100);
    EXPECT_EQ(system->getParticles().size(), Particles::kMaxParticles);
    EXPECT_EQ(emitter->credit, 0.0f);
}

// Acts on nothing; counts the particles it was handed.
struct CountingOperator : SG::ParticleOperator {
    int64_t handed = 0;
    void apply(SG::ParticleList& particles, float) override { handed += int64_t(particles.size()); }
};

// The steps of all systems share a frame budget of particles times operators
// (two systems at the cap under the budgeted operators): past it a system
// keeps its particles and records as they were and takes its turn in a later
// frame. The slots are charged, past the total of slots refused (the credit
// dropped), and given back when the systems go.
TEST_F(ParticlesTest, StepsTakeTurnsAtTheFrameBudgetAndSlotsAreCharged) {
    Core::FrameBudget::resetAll();
    const int64_t heldBefore = Core::contentBytesHeld();
    constexpr size_t half = Particles::kMaxParticles / 2;
    // Two such systems fit the frame, a third does not.
    constexpr int operators = 9;
    static_assert(2 * int64_t(half) * (1 + operators) <= Particles::kFrameWork &&
                  3 * int64_t(half) * (1 + operators) > Particles::kFrameWork);
    Core::Ref<CountingOperator> op(new CountingOperator);
    std::vector<Core::Ref<Particles>> systems;
    std::vector<Core::Ref<StubEmitter>> emitters;
    for (int k = 0; k < 3; ++k) {
        systems.emplace_back(new Particles);
        emitters.emplace_back(new StubEmitter);
        emitters[k]->spawnLife = 1000;
        systems[k]->addEmitter(emitters[k]);
        for (int o = 0; o < operators; ++o)
            systems[k]->addOperator(op);
    }
    float t = 1;
    const auto frame = [&] {
        Core::beginFrame();
        for (const auto& system : systems)
            system->update(t);
        t += 0.5f;
    };
    // Filled as fast as a step spawns.
    Core::setBudgetsLifted(true);
    for (size_t fill = 0; fill < half / Particles::kMaxSpawnsPerStep; ++fill) {
        for (const auto& emitter : emitters)
            emitter->credit = float(Particles::kMaxSpawnsPerStep);
        frame();
    }
    Core::setBudgetsLifted(false);
    static_assert(half % Particles::kMaxSpawnsPerStep == 0);
    for (const auto& system : systems)
        ASSERT_EQ(system->getParticles().size(), half);

    const struct {
        bool stepped[3];
    } frames[] = {{{true, true, false}}, {{true, false, true}}, {{true, true, false}}};
    for (const auto& f : frames) {
        SCOPED_TRACE(t);
        std::vector<size_t> steps;
        std::vector<Vector3> positions;
        std::vector<Math::Vector4> records;
        for (size_t k = 0; k < 3; ++k) {
            steps.push_back(emitters[k]->steps.size());
            positions.push_back(systems[k]->getParticles().back().position);
            records.push_back(systems[k]->getSpriteRecords().back().position);
        }
        const int64_t handed = op->handed;
        frame();
        int64_t stepped = 0;
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(emitters[k]->steps.size() - steps[k], f.stepped[k] ? half : 0) << k;
            EXPECT_EQ(systems[k]->wasLastStepHeld(), !f.stepped[k]) << k;
            EXPECT_EQ(systems[k]->getParticles().back().position == positions[k], !f.stepped[k]) << k;
            EXPECT_EQ(systems[k]->getSpriteRecords().back().position == records[k], !f.stepped[k]) << k;
            stepped += f.stepped[k];
        }
        EXPECT_EQ(op->handed - handed, stepped * int64_t(half) * operators);
    }

    const int64_t slots = int64_t(systems[0]->getParticles().capacity());
    EXPECT_GE(systems[0]->getChargedBytes(), slots * int64_t(sizeof(SG::Particle)));
    // Past the total of slots a system grows no further, and its credit goes.
    Core::Ref<Particles> late(new Particles);
    Core::Ref<StubEmitter> source(new StubEmitter);
    late->addEmitter(source);
    while (source->drops == 0 && t < 100) {
        source->spawnLife = 1000;
        source->credit = 65536;
        Core::beginFrame();
        late->update(t);
        t += 0.5f;
    }
    EXPECT_EQ(source->drops, 1);
    EXPECT_LE(int64_t(late->getParticles().size()) + 3 * int64_t(half), Particles::kTotalSlots);
    EXPECT_GT(late->getParticles().size(), 0u);
    systems.clear();
    late.reset();
    EXPECT_EQ(Core::contentBytesHeld(), heldBefore);
}

// An operator testing each particle against a given number of triangles, as
// a mesh reflection does, without doing the work: it counts its steps.
struct TestingOperator : SG::ParticleOperator {
    explicit TestingOperator(int64_t count) : triangles(count) {}
    int64_t triangles;
    int applied = 0;
    void apply(SG::ParticleList&, float) override { ++applied; }
    int64_t trianglesTested() const override { return triangles; }
};

// A mesh reflection tests every particle against every triangle of its mesh,
// and its step is counted so: at most kMaxReflectionTests a step, the
// reflections acting in list order while their tests fit (one that does not
// fit lets the particles pass in that step, the others still act).
TEST_F(ParticlesTest, MeshReflectionsAreCountedInParticlesTimesTrianglesTested) {
    constexpr int64_t n = 4096, cap = Particles::kMaxReflectionTests / n; // triangles at the cap
    static_assert(cap * n == Particles::kMaxReflectionTests);
    const struct {
        const char* name;
        std::vector<int64_t> triangles; // 0: an operator that tests nothing
        std::vector<bool> acts;
    } cases[] = {
        {"none", {0}, {true}},
        {"one at the cap", {cap}, {true}},
        {"one past the cap", {0, cap + 1, 0}, {true, false, true}},
        {"two halves", {cap / 2, cap / 2}, {true, true}},
        {"in list order while they fit", {cap * 3 / 4, cap / 2, cap / 4}, {true, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Core::FrameBudget::resetAll();
        Core::Ref<Particles> particles(new Particles);
        Core::Ref<StubEmitter> source(new StubEmitter);
        source->spawnLife = 1000;
        source->credit = float(n);
        particles->addEmitter(source);
        std::vector<Core::Ref<TestingOperator>> ops;
        for (const int64_t triangles : c.triangles)
            ops.emplace_back(new TestingOperator(triangles));
        // Each goes to the front of the list: added last to first, they run in
        // the table's order.
        for (size_t k = ops.size(); k-- > 0;)
            particles->addOperator(ops[k]);
        ASSERT_EQ(particles->getOperators().front(), ops.front().get());
        Core::beginFrame();
        particles->update(1); // spawns n, before any operator has one to test
        ASSERT_EQ(particles->getParticles().size(), size_t(n));
        int64_t tests = 0;
        for (size_t k = 0; k < ops.size(); ++k)
            tests += c.acts[k] ? c.triangles[k] * n : 0;
        EXPECT_EQ(particles->reflectionTests(), tests);
        EXPECT_LE(tests, Particles::kMaxReflectionTests);
        Core::beginFrame();
        particles->update(1.5f);
        EXPECT_FALSE(particles->wasLastStepHeld());
        for (size_t k = 0; k < ops.size(); ++k)
            EXPECT_EQ(ops[k]->applied, 1 + int(c.acts[k])) << k;
    }
    // The mesh reflection counts its mesh's triangles.
    Core::Ref<SG::ReflectionMesh> reflection(new SG::ReflectionMesh);
    EXPECT_EQ(reflection->trianglesTested(), 0);
    reflection->setMesh(MeshFixtures::square(1)); // two triangles
    EXPECT_EQ(reflection->trianglesTested(), 2);
}

// The reflections' tests of all systems share a frame budget of two steps at
// the cap: past it a system's whole step waits (its particles as they were)
// and takes its turn in a later frame.
TEST_F(ParticlesTest, MeshReflectionsOfAllSystemsTakeTurnsAtTheirFrameBudget) {
    Core::FrameBudget::resetAll();
    constexpr int64_t n = 4096;
    std::vector<Core::Ref<Particles>> systems;
    std::vector<Core::Ref<StubEmitter>> emitters;
    std::vector<Core::Ref<TestingOperator>> ops;
    for (int k = 0; k < 3; ++k) {
        systems.emplace_back(new Particles);
        emitters.emplace_back(new StubEmitter);
        emitters[k]->spawnLife = 1000;
        emitters[k]->credit = float(n);
        systems[k]->addEmitter(emitters[k]);
        ops.emplace_back(new TestingOperator(Particles::kMaxReflectionTests / n));
        systems[k]->addOperator(ops[k]);
    }
    static_assert(3 * Particles::kMaxReflectionTests > Particles::kFrameReflectionTests &&
                  2 * Particles::kMaxReflectionTests <= Particles::kFrameReflectionTests);
    float t = 1;
    const auto frame = [&] {
        Core::beginFrame();
        for (const auto& system : systems)
            system->update(t);
        t += 0.5f;
    };
    frame(); // the particles are born
    const struct {
        bool stepped[3];
    } frames[] = {{{true, true, false}}, {{true, false, true}}, {{true, true, false}}, {{true, false, true}}};
    for (const auto& f : frames) {
        SCOPED_TRACE(t);
        std::vector<int> applied;
        std::vector<Vector3> positions;
        for (size_t k = 0; k < 3; ++k) {
            applied.push_back(ops[k]->applied);
            positions.push_back(systems[k]->getParticles().back().position);
        }
        frame();
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(ops[k]->applied - applied[k], int(f.stepped[k])) << k;
            EXPECT_EQ(systems[k]->wasLastStepHeld(), !f.stepped[k]) << k;
            EXPECT_EQ(systems[k]->getParticles().back().position == positions[k], !f.stepped[k]) << k;
        }
    }
}

} // namespace
