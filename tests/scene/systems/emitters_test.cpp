// Particle emitters and their controller: the stored block, credit over time,
// bursts and recycling, each kind's motion and draw order, and the mends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "math/Random.h"
#include "scene/systems/ParticleEmitters.h"
#include "scene/systems/ParticleOperators.h"
#include "scene/systems/Particles.h"
#include "tests/scene/SceneSupport.h"
#include "tests/support/Bytes.h"

namespace {

using Math::Vector3;
using Math::Vector4;
using SG::ParticleEmitterProps;
using SG::Particles;
using SG::SettingsEmitter;

// An emitter and a system naming it under one root, the emitter visited first.
template <class E> struct Rig {
    Core::Ref<SG::Node> root{new SG::Node};
    Core::Ref<E> emitter{new E};
    Core::Ref<Particles> system{new Particles};

    // The props go in as given and initialize() is not called, so a burst built here keeps the
    // credit it was handed and does not take its rate. A test that wants the other path calls
    // initialize() itself.
    explicit Rig(const ParticleEmitterProps& props) {
        emitter->setProps(props);
        emitter->setName("emitter");
        // The emitter is added ahead of the system so that one root update gathers credit first
        // and can spend it in the same pass. The counts expected below rely on this: credit
        // reaching 1 in an update shows as a particle after that same update.
        root->addChild(emitter);
        root->addChild(system);
        system->addEmitter(emitter);
    }
    size_t count() const { return system->getParticles().size(); }
};

// Fields other than these three stay at the defaults of ParticleEmitterProps. Tests that depend on
// life, speed or bounds must set them on the result.
ParticleEmitterProps propsWith(float rate, int32_t flags, float credit = 0) {
    ParticleEmitterProps props;
    props.rate = rate;
    props.flags = flags;
    props.spawnCredit = credit;
    return props;
}

// The comparisons are exact, with no tolerance: (0, -1, 0) gives one 1 and two 0s and passes,
// while (0.6, 0.8, 0) gives no 1 and fails. A NaN component counts as neither, so it fails too.
bool isUnitAxis(const Vector3& v) {
    int ones = 0, zeros = 0;
    for (int i = 0; i < 3; ++i) {
        ones += std::fabs(v[i]) == 1.0f;
        zeros += v[i] == 0.0f;
    }
    return ones == 1 && zeros == 2;
}

class EmittersTest : public SceneSupport::SceneTest {
protected:
    // Spawning draws from the shared generator, so it is seeded anew before each test; otherwise
    // results would depend on which tests ran earlier. The Newton test also relies on the seed
    // being exactly 1.
    void SetUp() override {
        SceneTest::SetUp();
        Math::seedRandom(1);
    }
};

// A block with a distinct value in every field, reserved and padding bytes set.
std::string distinctBlock(float credit = 3.5f) {
    // From the value 20 onward each float equals its own byte offset in the block: 20 bytes come
    // before it, the two colours start at 68 and 84, and the last float sits at 120, which makes
    // 124 bytes in all. A field read from the wrong place therefore shows where it was read. Keep
    // this pattern when the layout changes.
    return TestSupport::Bytes()
        .u32(0xdeadbeef)
        .f32(2)
        .f32(credit)
        .i32(3)
        .u8(7)
        .u8(1)
        .u8(2)
        .u8(3)
        .f32(20)
        .f32(24)
        .f32(28)
        .f32(32)
        .f32(36)
        .f32(40)
        .f32(44)
        .f32(48)
        .f32(52)
        .f32(56)
        .f32(60)
        .f32(64)
        .f32x4(68, 72, 76, 80)
        .f32x4(84, 88, 92, 96)
        .f32(100)
        .f32(104)
        .f32(108)
        .f32(112)
        .f32(116)
        .f32(120);
}

TEST_F(EmittersTest, EveryKindReadsAndWritesTheBlockByteForByte) {
    // A default node's own bytes serve as the part that stands between the kind's name and the
    // emitter block.
    std::ostringstream node;
    SG::Node().write(node);
    const std::string block = distinctBlock();
    ASSERT_EQ(block.size(), ParticleEmitterProps::kBlockBytes);
    for (const char* kind : {"BubbleEmitter", "FireEmitter", "NewtonEmitter", "RainEmitter", "SmokeEmitter",
                             "SphereEmitter", "BrownianEmitter", "SplineEmitter"}) {
        SCOPED_TRACE(kind);
        const std::string bytes = TestSupport::Bytes().text(kind).bytes(node.str()).bytes(block);
        // The read asks only for the common base; the name at the front of the bytes decides which
        // kind is made, so one loop body serves all eight.
        const auto emitter = SceneSupport::readBytes<SettingsEmitter>(bytes);
        ASSERT_TRUE(emitter);
        const ParticleEmitterProps& p = emitter->getProps();
        EXPECT_EQ(p.rate, 2);
        EXPECT_EQ(p.spawnCredit, 3.5f);
        EXPECT_EQ(p.flags, 3);
        EXPECT_EQ(p.reservedByte, 7);
        EXPECT_EQ(p.lifeBase, 20);
        EXPECT_EQ(p.sizeRate, 64);
        EXPECT_EQ(p.colorBase, Vector4(68, 72, 76, 80));
        EXPECT_EQ(p.colorRange, Vector4(84, 88, 92, 96));
        EXPECT_EQ(p.spread, 100);
        EXPECT_EQ(p.direction, Vector3(104, 108, 112));
        EXPECT_EQ(p.upperBound, 116);
        EXPECT_EQ(p.lowerBound, 120);
        // Comparing the whole output also covers bytes that the field checks above leave out, such
        // as the leading word and the three padding bytes. They must be carried through unchanged,
        // not written back as zeros.
        EXPECT_EQ(SceneSupport::bytesOf(emitter), bytes);

        // Cut anywhere inside the block: an error, never a half-read emitter.
        EXPECT_THROW(SceneSupport::readBytes<SettingsEmitter>(bytes.substr(0, bytes.size() - 1)),
                     std::runtime_error);
    }

    // Built emitters keep their constructor settings through a write and read.
    auto bubble = SceneSupport::roundTrip(Core::Ref<SG::BubbleEmitter>(new SG::BubbleEmitter));
    // These values come from the constructors, not from a stored block, so the round trip shows
    // that writing does not fall back to the plain defaults of the props.
    EXPECT_EQ(bubble->getProps().upperBound, 100);
    EXPECT_EQ(bubble->getProps().direction, Vector3(0, -1, 0));
    EXPECT_EQ(bubble->getProps().flags, ParticleEmitterProps::kRecycle);
    auto brownian = SceneSupport::roundTrip(Core::Ref<SG::BrownianEmitter>(new SG::BrownianEmitter));
    EXPECT_EQ(brownian->getProps().lowerBound, -10);
}

// The credit from the block, a burst's rate or rate x time stays within the
// spawning cap (far above it a float no longer counts down by one), and a NaN
// rate does not leave the credit NaN for good.
TEST_F(EmittersTest, CreditIsCappedWhereverItComesFrom) {
    constexpr float cap = SettingsEmitter::kMaxSpawnCredit;
    std::ostringstream node;
    SG::Node().write(node);
    // The stored credit of 1e9 is cut to the cap during the read itself, before any update runs.
    auto stored = SceneSupport::readBytes<SettingsEmitter>(
        TestSupport::Bytes().text("SphereEmitter").bytes(node.str()).bytes(distinctBlock(1e9f)));
    EXPECT_EQ(stored->getProps().spawnCredit, cap);

    Core::Ref<SG::SphereEmitter> emitter(new SG::SphereEmitter);
    // For a burst, initialize() turns the rate into credit, so the limit has to hold on this path
    // as well as in the timed one.
    emitter->setProps(propsWith(1e30f, ParticleEmitterProps::kBurst));
    emitter->initialize();
    EXPECT_EQ(emitter->getProps().spawnCredit, cap);

    // The times passed to onPreUpdate rise from 1 to 3.5 across this test, since a repeated time
    // would add no credit and the checks would prove nothing.
    emitter->setProps(propsWith(std::numeric_limits<float>::infinity(), 0));
    emitter->onPreUpdate(1);
    EXPECT_EQ(emitter->getProps().spawnCredit, cap);
    // The credit stands at the cap here, and adding minus infinity must stop at the negative cap.
    // The limit works in both directions.
    emitter->setRate(-std::numeric_limits<float>::infinity());
    emitter->onPreUpdate(2);
    EXPECT_EQ(emitter->getProps().spawnCredit, -cap);

    // setProps puts the credit back to 0 along with the NaN rate, so the 0 expected next means
    // that the NaN product was not kept.
    emitter->setProps(propsWith(std::numeric_limits<float>::quiet_NaN(), 0));
    emitter->onPreUpdate(3);
    EXPECT_EQ(emitter->getProps().spawnCredit, 0);
    // 60 x 1/30 = 2, added to the 0 left above. Had the credit become NaN, any sum with it would
    // stay NaN and a good rate could not bring the emitter back.
    emitter->setRate(60);
    emitter->onPreUpdate(3.5f); // clamped to 1/30 beat
    EXPECT_FLOAT_EQ(emitter->getProps().spawnCredit, 2) << "the emitter works again";
}

TEST_F(EmittersTest, RateTurnsIntoWholeParticlesOverClampedSteps) {
    // 32 per beat at 1/64 beat per update: half a particle each time.
    Rig<SG::SphereEmitter> steady(propsWith(32, 0));
    // After update i the credit gathered is i / 2, and only whole units become particles: 0.5
    // gives 0, 1.0 gives 1, 1.5 still 1. The step of 1/64 lies between the two clamps, so it is
    // used as it is, and the halves are exact in a float.
    std::vector<size_t> counts;
    for (int i = 1; i <= 8; ++i) {
        steady.root->update(i / 64.0f);
        counts.push_back(steady.count());
    }
    EXPECT_EQ(counts, (std::vector<size_t>{0, 1, 1, 2, 2, 3, 3, 4}));

    // Updates 1/256 beat apart count as 1/90 beat; a jump counts as 1/30.
    Rig<SG::SphereEmitter> fast(propsWith(90, 0));
    // Each update is raised to 1/90 beat, and 90 x 1/90 = 1 particle, so nine updates give nine.
    // Unclamped, they would give only 90 x 9/256, about 3.
    for (int i = 1; i <= 9; ++i)
        fast.root->update(i / 256.0f);
    EXPECT_EQ(fast.count(), 9u);
    // The jump of almost 50 beats is cut to 1/30, which adds 90 x 1/30 = 3 particles to the 9.
    fast.root->update(50);
    EXPECT_EQ(fast.count(), 12u);
    // The lower clamp applies only when time has moved. If a zero step were raised to 1/90 as
    // well, updating twice at one time would spawn an extra particle.
    fast.root->update(50); // no time passed
    EXPECT_EQ(fast.count(), 12u);
}

// A stored burst spends its whole units on the first step and never gains more;
// set up through initialize it takes its rate as credit.
TEST_F(EmittersTest, BurstSpendsItsStoredCreditOnce) {
    // The credit of 25.7 is spent one unit at a time until less than 1 is left. The remainder is
    // compared with a tolerance because 25.7 has no exact float value.
    Rig<SG::SphereEmitter> rig(propsWith(100, ParticleEmitterProps::kBurst, 25.7f));
    rig.root->update(1);
    EXPECT_EQ(rig.count(), 25u);
    EXPECT_NEAR(rig.emitter->getProps().spawnCredit, 0.7f, 1e-5f);
    // Eight more updates at a rate of 100 would add many particles if a burst also gathered over
    // time. The 0.7 left over can never reach a whole unit.
    for (int i = 2; i < 10; ++i)
        rig.root->update(float(i));
    EXPECT_EQ(rig.count(), 25u);

    // The rate replaces the remaining 0.7 and is not added to it, so the credit is exactly 100 and
    // the next update brings the count to 25 + 100.
    rig.emitter->initialize();
    EXPECT_EQ(rig.emitter->getProps().spawnCredit, 100);
    rig.root->update(11);
    EXPECT_EQ(rig.count(), 125u);
}

TEST_F(EmittersTest, RecyclingRespawnsInPlaceWithoutItNewParticlesTakeTheSlots) {
    // 64 per beat living 1/4 beat, updated every 1/64 beat.
    for (const int32_t flags : {ParticleEmitterProps::kRecycle, 0}) {
        SCOPED_TRACE(flags);
        // 64 per beat x 1/4 beat of life keeps about 16 particles alive. The bound of 17 below
        // leaves room for one more slot where a death and a spawn meet.
        ParticleEmitterProps props = propsWith(64, flags);
        props.lifeBase = 0.25f;
        props.speedBase = 1;
        Rig<SG::SphereEmitter> rig(props);
        // 40 updates cover 40/64 beat, more than two lifetimes, so the number of slots has settled
        // before it is recorded. The 40 that follow must replace the dead without growing it.
        for (int i = 1; i <= 40; ++i)
            rig.root->update(i / 64.0f);
        const size_t before = rig.count();
        const Vector3 firstBefore = rig.system->getParticles()[0].position;
        for (int i = 41; i <= 80; ++i)
            rig.root->update(i / 64.0f);
        const auto& ps = rig.system->getParticles();
        EXPECT_EQ(rig.count(), before) << "no slot is added for the dead";
        EXPECT_LE(rig.count(), 17u);
        for (const SG::Particle& p : ps)
            EXPECT_GT(p.life, 0) << "every dead particle's slot was filled again";
        // A changed position in slot 0 rules out the case where the count is steady only because
        // nothing is moving or respawning.
        EXPECT_NE(ps[0].position, firstBefore);
    }
}

// Newton particles are links only: dead, at their defaults, never moved, never
// revived; so each step's links take the slots of the last step's.
TEST_F(EmittersTest, NewtonSpawnsLinksThatNothingMoves) {
    Rig<SG::NewtonEmitter> rig(propsWith(60, ParticleEmitterProps::kRecycle));
    // Each whole-beat jump is clamped to 1/30, giving 60 x 1/30 = 2 links per update. Ten updates
    // spawn 20 links, yet the count stays at 2 because a link has life 0 and its slot is free at
    // once, even with the recycle flag set.
    for (int i = 1; i <= 10; ++i)
        rig.root->update(float(i));
    ASSERT_EQ(rig.count(), 2u);
    // SetUp seeded the generator with 1, so if the ten updates drew nothing, this is the first
    // value of that sequence. Seeding again and drawing once must give the same number.
    const uint32_t next = Math::randomInt();
    Math::seedRandom(1);
    EXPECT_EQ(Math::randomInt(), next) << "no random draws";
    for (const SG::Particle& p : rig.system->getParticles()) {
        EXPECT_EQ(p.emitter, rig.emitter.get());
        EXPECT_EQ(p.life, 0);
        EXPECT_EQ(p.position, Vector3());
        EXPECT_EQ(p.color, Vector4(255, 255, 255, 255));
    }
}

// Sphere: d = n(R3); fade, mass, size, life, colour (R4); then the speed's draw.
TEST_F(EmittersTest, SpawnDrawsInTheFixedOrder) {
    ParticleEmitterProps props = propsWith(0, 0, 2);
    props.fadeBase = 0.5f, props.fadeRange = 0.25f;
    props.massBase = 2, props.massRange = 1;
    props.sizeBase = 3, props.sizeRange = 0.5f;
    props.lifeBase = 4, props.lifeRange = 2;
    props.speedBase = 5, props.speedRange = 6;
    props.colorBase = {0.5f, 0.5f, 0.5f, 1};
    props.colorRange = {0.1f, 0.2f, 0.3f, 0.4f};
    Core::Ref<SG::SphereEmitter> emitter(new SG::SphereEmitter);
    emitter->setPosition({1, 2, 3});
    // No update pass runs in this test, so the transform is brought up to date by hand before
    // spawn places the particle relative to (1, 2, 3).
    emitter->updateTransform();
    emitter->setProps(props);

    Math::seedRandom(7);
    SG::Particle p;
    emitter->spawn(p);

    // A separate generator with the same seed repeats the draws in the expected order. Swapping
    // two draws in spawn changes the values even when the formulas stay right.
    Math::Random replay;
    replay.setSeed(7);
    auto r = [&] { return replay.nextFloat(); };
    Vector3 d;
    // The components are drawn from z down to x, and the colour below from w down to x. The comma
    // operator fixes this order; passing the draws as constructor arguments would leave it to the
    // compiler.
    d.z = r(), d.y = r(), d.x = r();
    d.normalize();
    const float fade = r() * 0.25f + 0.5f;
    const float mass = r() * 1 + 2;
    const float size = r() * 0.5f + 3;
    const float life = r() * 2 + 4;
    Vector4 c;
    c.w = r(), c.z = r(), c.y = r(), c.x = r();
    // The speed range is scaled by 1 to 1.5 and not by the bare draw: a draw of 0 gives 1 x 6 + 5
    // = 11, and a draw of 1 gives 1.5 x 6 + 5 = 14.
    const float speed = (r() * 0.5f + 1) * 6 + 5;

    EXPECT_EQ(p.emitter, emitter.get());
    EXPECT_EQ(p.fade, fade);
    EXPECT_EQ(p.mass, mass);
    EXPECT_EQ(p.inverseMass, 1 / mass);
    EXPECT_EQ(p.size, size);
    EXPECT_EQ(p.life, life);
    EXPECT_EQ(p.initialLife, life);
    EXPECT_EQ(p.color, props.colorBase + props.colorRange * c);
    EXPECT_EQ(p.position, Vector3(1, 2, 3) + d * 3);
    EXPECT_EQ(p.velocity, d * speed);
    // The previous position lies one whole velocity back, with no time step applied.
    EXPECT_EQ(p.previousPosition, p.position - p.velocity);
    EXPECT_EQ(emitter->getProps().spawnCredit, 1);
    // Both generators must now be at the same place in the sequence, which catches a draw that was
    // added or dropped without affecting a field checked above.
    EXPECT_EQ(Math::randomInt(), replay.nextInt()) << "no further draws";
}

// Each step a Brownian particle turns onto another axis at speed 1; the axis is
// the generator's value taken as unsigned modulo 3 (half the values have the
// top bit set, which as a signed number would give a negative index).
TEST_F(EmittersTest, BrownianNeverRepeatsAnAxis) {
    ParticleEmitterProps props = propsWith(0, 0, 1);
    // The 300 steps of 1/64 beat add up to less than 5 beats, so the particle cannot run out of
    // life during the loop.
    props.lifeBase = 1000;
    props.fadeRate = 0;
    props.upperBound = 1, props.lowerBound = 0;
    Core::Ref<SG::BrownianEmitter> emitter(new SG::BrownianEmitter);
    emitter->setProps(props);
    SG::Particle p;
    emitter->spawn(p);
    ASSERT_TRUE(isUnitAxis(p.position)) << "placed upper - lower along its first axis";
    std::set<int> axes;
    // Spawning has already chosen an axis, so the very first update is held to the rule against
    // repeats too.
    int last = emitter->getLastAxis();
    for (int i = 0; i < 300; ++i) {
        const Vector3 before = p.position;
        emitter->updateParticle(p, 1.0f / 64);
        const int axis = emitter->getLastAxis();
        ASSERT_TRUE(axis >= 0 && axis <= 2);
        ASSERT_NE(axis, last);
        ASSERT_TRUE(isUnitAxis(p.velocity));
        ASSERT_EQ(std::fabs(p.velocity[axis]), 1.0f);
        // Steps of 1/64 are exact in a float at these small positions, so multiplying the move by
        // 64 gives back exact ones and zeros, as isUnitAxis needs.
        ASSERT_TRUE(isUnitAxis((p.position - before) * 64)) << "moved along the previous axis";
        axes.insert(axis);
        last = axis;
    }
    // Never repeating an axis could also be met by switching between two of them, so all three
    // must have turned up.
    EXPECT_EQ(axes.size(), 3u);
}

// Mass 0 would give an infinite inverse mass and then NaN velocities.
TEST_F(EmittersTest, MassZeroMovesAsMassOne) {
    ParticleEmitterProps props = propsWith(0, 0, 1);
    props.massBase = 0;
    Rig<SG::SmokeEmitter> rig(props);
    Core::Ref<SG::Force> push(new SG::Force);
    push->setStrength(30);
    push->updateTransform();
    Core::Ref<SG::ForceToVelocity> move(new SG::ForceToVelocity);
    rig.root->addChild(push);
    rig.root->addChild(move);
    // The force is registered ahead of the operator that turns forces into velocity, so the push
    // is there to be converted within the same step.
    rig.system->addOperator(push);
    rig.system->addOperator(move);
    rig.root->update(1);
    ASSERT_EQ(rig.count(), 1u);
    EXPECT_EQ(rig.system->getParticles()[0].inverseMass, 1);
    // The first update only brings the particle into being; the velocity checked next is the work
    // of this one step, cut from a whole beat to 1/30.
    rig.root->update(2);
    const Vector3 v = rig.system->getParticles()[0].velocity;
    EXPECT_FLOAT_EQ(v.z, 1.0f / 30) << "30 x 1/30 x 1/30 along z";
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
}

// Rain dies below the lower bound or more than 1 above the upper; a bubble ages
// (twice as fast) only beyond upper - lower from its emitter.
TEST_F(EmittersTest, RainAndBubbleBoundsDecideLife) {
    ParticleEmitterProps props;
    props.upperBound = 5, props.lowerBound = -1;
    props.fadeRate = 0, props.sizeRate = 0;
    Core::Ref<SG::RainEmitter> rain(new SG::RainEmitter);
    rain->setProps(props);
    // With bounds -1 and 5 the drops live from -1 up to 6. 5.5 is above the upper bound but inside
    // the margin of 1, while 6.5 is past it. A life of 1 against a step of 1/64 means that ageing
    // alone cannot kill a drop here.
    const struct {
        float y;
        bool dies;
    } drops[] = {{-1.5f, true}, {-0.5f, false}, {5.5f, false}, {6.5f, true}};
    for (const auto& drop : drops) {
        SG::Particle p;
        p.emitter = rain.get();
        p.life = 1;
        p.position = {0, drop.y, 0};
        rain->updateParticle(p, 1.0f / 64);
        EXPECT_EQ(p.life <= 0, drop.dies) << drop.y;
    }

    Core::Ref<SG::BubbleEmitter> bubble(new SG::BubbleEmitter);
    // With no direction and no velocity the bubble stays at its x, so its distance from the
    // emitter at the origin is the only thing that varies between the two cases.
    props.direction = {0, 0, 0};
    bubble->setProps(props); // reach 6
    // At 5 the bubble is within the reach of 5 - (-1) = 6 and keeps its full life; at 7 it loses 2
    // x 1/64.
    for (const auto& [x, life] : {std::pair{5.0f, 1.0f}, std::pair{7.0f, 1.0f - 2.0f / 64}}) {
        SG::Particle p;
        p.life = 1;
        p.position = {x, 0, 0};
        p.velocity = {0, 0, 0};
        bubble->updateParticle(p, 1.0f / 64);
        EXPECT_FLOAT_EQ(p.life, life) << x;
        EXPECT_EQ(p.color.w, p.fade * props.colorBase.w);
    }
}

TEST_F(EmittersTest, SplineParticlesFollowTheNodesPath) {
    ParticleEmitterProps props = propsWith(0, 0, 2);
    props.speedBase = 3;
    props.fadeRate = 0, props.sizeRate = 0;
    Core::Ref<SG::SplineEmitter> emitter(new SG::SplineEmitter);
    emitter->setProps(props);

    // Without a path: linked, credit used, the record left dead at its defaults.
    emitter->onPreUpdate(2);
    // Using up the credit even when there is no path matters: a caller that spawns while credit
    // remains would otherwise not come to an end.
    SG::Particle lost;
    emitter->spawn(lost);
    EXPECT_EQ(lost.emitter, emitter.get());
    EXPECT_EQ(lost.life, 0);
    EXPECT_EQ(emitter->getProps().spawnCredit, 1);
    emitter->updateParticle(lost, 1.0f / 30);
    EXPECT_EQ(lost.position, Vector3());

    // The ramp moves x from 0 to 10 over 10 beats, so the position on the path equals the time,
    // and expected positions can be read as path times.
    Core::Ref<SG::TransformController> transform(new SG::TransformController);
    SceneSupport::variableOf<Core::Vector3Variable>(*transform, "Position")
        ->setEnvelope(SceneSupport::ramp(0, {0, 0, 0}, 10, {10, 0, 0}));
    emitter->addController(transform);
    emitter->update(2);
    EXPECT_EQ(emitter->getPathTime(), 2);
    SG::Particle p;
    emitter->spawn(p);
    EXPECT_EQ(p.position, Vector3(2, 0, 0)) << "upper = lower: no offset";
    EXPECT_EQ(p.initialLife, 2) << "its own path time";
    EXPECT_EQ(p.life, 1);
    // The particle's own path time advances by speed x step: 2 + 3 x 1/30 = 2.1, which is also its
    // new x. Here initialLife holds that path time, so it must not be read as a length of life for
    // this kind.
    emitter->updateParticle(p, 1.0f / 30);
    EXPECT_FLOAT_EQ(p.position.x, 2.1f);
    EXPECT_FLOAT_EQ(p.life, 1 - 1.0f / 30);
    EXPECT_EQ(p.color.w, p.fade);
}

TEST_F(EmittersTest, ControllerDrivesRateColourAndDirectionAfterThePreUpdate) {
    Core::Ref<SG::ParticleEmitterController> controller(new SG::ParticleEmitterController);
    EXPECT_EQ(controller->getName(), "Emitter");
    using SceneSupport::variableOf;
    EXPECT_EQ(variableOf<Core::FloatVariable>(*controller, "Spawn Rate")->getDescription(), "spawn rate");
    auto color = variableOf<Core::Vector4Variable>(*controller, "Color");
    EXPECT_EQ(color->getDescription(), "color");
    EXPECT_EQ(color->getValue(), Vector4(1, 1, 1, 1));
    auto wind = variableOf<Core::Vector3Variable>(*controller, "Wind Direction");
    EXPECT_EQ(wind->getDescription(), "direction");
    variableOf<Core::FloatVariable>(*controller, "Spawn Rate")->setValue(12);
    color->setValue({0.5f, 0.25f, 1, 1});
    // A length of 2 shows that the direction is passed on as it is, without being normalised.
    wind->setValue({0, 2, 0});

    Core::Ref<SG::FireEmitter> emitter(new SG::FireEmitter);
    emitter->addController(controller);
    // The pre-update gathers credit before the controllers run, so a rate set by a controller
    // counts from the following update: none here, then 12 x 1/30 = 0.4. No system is attached, so
    // nothing spends the credit in between.
    emitter->update(1);
    EXPECT_EQ(emitter->getProps().rate, 12);
    EXPECT_EQ(emitter->getProps().colorBase, Vector4(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(emitter->getProps().direction, Vector3(0, 2, 0));
    EXPECT_EQ(emitter->getProps().spawnCredit, 0) << "the first step gathered with the old rate";
    emitter->update(2);
    EXPECT_FLOAT_EQ(emitter->getProps().spawnCredit, 12.0f / 30);

    const auto copy = SceneSupport::roundTrip(controller);
    EXPECT_EQ(variableOf<Core::Vector3Variable>(*copy, "Wind Direction")->getValue(), Vector3(0, 2, 0));
}

} // namespace
