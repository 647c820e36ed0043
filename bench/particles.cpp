// One particle step over 100,000 live particles at 1/60 beat: a force and a
// force-to-velocity operator, then every particle moved by its emitter, with the
// bounds, and no spawning, against plain loops making the same passes over the
// same records. The sprite records are not made (render flags other than 4), as
// the GPU fill is not part of the step measured.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/support/BenchMain.h"
#include "scene/systems/ParticleOperators.h"
#include "scene/systems/Particles.h"

namespace {

constexpr int kParticles = 100000;
constexpr float kFadeRate = 1e-6f;
constexpr float kSizeRate = 0.5f;

// A particle's motion as the sphere emitter moves it.
inline void move(SG::Particle& p, float dt) {
    p.size += kSizeRate * dt;
    p.previousPosition = p.position;
    p.position += p.velocity * dt;
    p.life -= dt;
    p.fade -= kFadeRate * dt;
    p.force = Math::Vector3();
    p.color.w = p.fade;
    if (p.fade < 0.0f || p.size < 0.0f)
        p.life = 0.0f;
}

// Moves its particles; never spawns.
struct MovingEmitter : SG::ParticleEmitter {
    bool canSpawn() const override { return false; }
    void spawn(SG::Particle&) override {}
    void dropSpawnCredit() override {}
    void updateParticle(SG::Particle& p, float dt) override { move(p, dt); }
};

std::vector<SG::Particle> population(SG::ParticleEmitter* emitter) {
    std::vector<SG::Particle> particles(kParticles);
    for (int i = 0; i < kParticles; ++i) {
        SG::Particle& p = particles[i];
        p.emitter = emitter;
        p.life = 1e6f;
        p.position = {float(i % 100), float(i / 100 % 100), float(i / 10000)};
        p.velocity = {float(i % 7) - 3.0f, float(i % 5) - 2.0f, 1.0f};
        p.inverseMass = 1.0f + float(i % 3);
    }
    return particles;
}

void BM_ParticleStep(benchmark::State& state) {
    Core::Ref<SG::Particles> system(new SG::Particles);
    system->setRenderFlags(1);
    Core::Ref<MovingEmitter> emitter(new MovingEmitter);
    Core::Ref<SG::Force> force(new SG::Force);
    force->setStrength(2);
    force->updateTransform();
    Core::Ref<SG::ForceToVelocity> move(new SG::ForceToVelocity);
    system->addEmitter(emitter);
    system->addOperator(move);
    system->addOperator(force);
    system->getParticles() = population(emitter.get());
    float t = 0;
    for (auto _ : state) {
        t += 1.0f / 60;
        system->onPreUpdate(t);
        benchmark::DoNotOptimize(system->getLocalBounds().radius());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

// The same passes written out: force, force to velocity, then the motion and the
// box, and the sphere from the box.
void BM_ReferenceStep(benchmark::State& state) {
    MovingEmitter emitter;
    std::vector<SG::Particle> particles = population(&emitter);
    const Math::Vector3 axis(0, 0, 1);
    const float strength = 2;
    float radius = 0;
    for (auto _ : state) {
        const float dt = std::clamp(1.0f / 60, 1.0f / 90, 1.0f / 30);
        const Math::Vector3 push = axis * (strength * dt);
        for (SG::Particle& p : particles)
            if (p.fade > 0.0f)
                p.force += push;
        for (SG::Particle& p : particles)
            if (p.fade > 0.0f)
                p.velocity += p.force * p.inverseMass * dt;
        Math::Vector3 lo = particles.front().position, hi = lo;
        for (SG::Particle& p : particles) {
            move(p, dt);
            for (int k = 0; k < 3; ++k) {
                if (p.position[k] < lo[k])
                    lo[k] = p.position[k];
                else if (p.position[k] > hi[k])
                    hi[k] = p.position[k];
            }
        }
        radius = (hi - lo).length() * 0.5f;
        benchmark::DoNotOptimize(radius);
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

BENCHMARK(BM_ParticleStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceStep)->Unit(benchmark::kMicrosecond);

} // namespace

QM_RATIO("particles", "BM_ParticleStep", "BM_ReferenceStep");
