// A stub emitter for the particle-system tests: it spawns from a plain credit and
// moves its particles in a straight line, recording what it was asked.
#pragma once

#include <string>
#include <vector>

#include "core/Factory.h"
#include "scene/systems/Particle.h"

namespace ParticleSupport {

struct StubEmitter : SG::ParticleEmitter {
    float credit = 0;
    float spawnLife = 1;
    Math::Vector3 spawnVelocity{1, 0, 0};
    std::vector<float> steps; // dt of every updateParticle
    int drops = 0;
    bool reviving = false; // whether dead particles keep their slots

    bool canSpawn() const override { return credit >= 1; }
    void spawn(SG::Particle& p) override {
        p.emitter = this;
        p.life = spawnLife;
        p.position = getWorldPosition();
        p.velocity = spawnVelocity;
        credit -= 1;
    }
    void updateParticle(SG::Particle& p, float dt) override {
        steps.push_back(dt);
        p.previousPosition = p.position;
        p.position += p.velocity * dt;
        p.life -= dt;
        p.force = Math::Vector3();
    }
    void dropSpawnCredit() override {
        ++drops;
        credit = 0;
    }
    bool revives() const override { return reviving; }
};
CORE_CREATOR(StubEmitter);

inline SG::Particle particleAt(const Math::Vector3& position, float fade = 1, float life = 1) {
    SG::Particle p;
    p.position = position;
    p.fade = fade;
    p.life = life;
    return p;
}

} // namespace ParticleSupport
