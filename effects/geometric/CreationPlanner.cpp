/*
 * Turns an effect's interval and variables into a fixed list of timed particles, and tells at draw
 * time how far through its life one of them is. The count comes first, from the interval's length
 * and the frequency; it is charged to a total shared by all plans, and only then are the other
 * parameters evaluated and random numbers drawn. Drawing works from the stored path, spawn time
 * and duration, so the motion stays the same from frame to frame until a new plan is made.
 */
#include "effects/geometric/CreationPlanner.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Convert.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "effects/Effect.h"
#include "effects/Parameters.h"
#include "math/Matrix3.h"
#include "math/Random.h"

namespace EFX {

void declareCreationVariables(Effect& effect, bool withLineSize) {
    rebuildOnDrawMode(effect);
    declareVariable<Core::Vector2Variable>(effect, "Position", "position", Math::Vector2(0.5f, 0.5f),
                                           kReinitializeOwner);
    declareVariable<Core::Vector4Variable>(effect, "Color", "RGBA Color", Math::Vector4(1, 1, 1, 1),
                                           kReinitializeOwner);
    if (withLineSize)
        declareVariable<Core::FloatVariable>(effect, "LineSize", "line size", 1.0f, kFlagA);
    // planCreation and plannedCount look these up again by the same strings, so a rename has to be
    // made in both places.
    declareVariable<Core::FloatVariable>(effect, "Size", "ray size", 0.2f, kReinitializeOwner);
    declareVariable<Core::FloatVariable>(effect, "Frequency", "ray frequency", 5.0f,
                                         kFlagA | kReinitializeOwner);
    declareVariable<Core::FloatVariable>(effect, "Duration", "ray duration", 0.4f, kReinitializeOwner);
    declareVariable<Core::FloatVariable>(effect, "Radius", "ray radius", 0.6f, kReinitializeOwner);
    declareVariable<Core::FloatVariable>(effect, "Randomness", "randomness", 0.4f, kReinitializeOwner);
    declareVariable<Core::StringVariable>(effect, "Texture", "texture", std::string(),
                                          kFlagA | kReinitializeOwner);
}

int32_t creationCount(float length, float frequency, int32_t cap) {
    // A length of 2.5 at frequency 5 gives 12.5, so 13 particles. The product is saturated before
    // the clamp because a huge one would not fit an int; a negative cap counts as 0, which keeps
    // the clamp's bounds in order.
    const int32_t n = Core::saturateToInt(std::ceil(length * frequency));
    return std::clamp(n, 0, std::max(cap, 0));
}

Core::ContentTotal& plannedParticles() {
    static Core::ContentTotal total("planned particles", kMaxPlannedParticles);
    return total;
}

int32_t plannedCount(Effect& effect, int32_t cap) {
    const float length = effect.getInterval().getEnd() - effect.getInterval().getBegin();
    return creationCount(length, valueAt<Core::FloatValue>(effect, "Frequency", 0), cap);
}

std::vector<CreationParticle> planCreation(Effect& effect, Core::ContentCharge& planned, int32_t cap) {
    std::vector<CreationParticle> plan;
    const float begin = effect.getInterval().getBegin(), end = effect.getInterval().getEnd();
    const float length = end - begin;
    const int32_t n = plannedCount(effect, cap);
    if (!planned.take(n, "creation plan", plannedParticles()))
        return plan;
    plan.reserve(size_t(n));
    // Found once: the evaluation of each parameter at every spawn time is what
    // the plan costs.
    Core::Variable* const position = effect.findVariable("Position");
    Core::Variable* const size = effect.findVariable("Size");
    Core::Variable* const duration = effect.findVariable("Duration");
    Core::Variable* const radiusOf = effect.findVariable("Radius");
    Core::Variable* const randomness = effect.findVariable("Randomness");
    const auto at = [](Core::Variable* variable, float s, auto record) {
        // The record is passed by value, so a variable that is not found leaves the default value
        // it was created with.
        if (variable)
            variable->evaluate(s, &record);
        return record.get();
    };
    // lerp(-0.5, 0.5, r): the jitter of one random draw, in [-1.5, 0.5).
    const auto jitter = [] { return Math::lerp(-0.5f, 0.5f, Math::randomFloat()); };
    for (int32_t i = 0; i < n; ++i) {
        // i / n stays below 1: with 13 particles over a length of 2.5 the last spawns about 2.31
        // after begin. With n = 0 the loop never runs, so nothing is divided by zero.
        const float s = begin + length * (float(i) / float(n));
        Math::Vector2 p = at(position, s, Core::Vector2Value());
        float z = at(size, s, Core::FloatValue());
        float d = at(duration, s, Core::FloatValue());
        float radius = at(radiusOf, s, Core::FloatValue());
        const float k = at(randomness, s, Core::FloatValue());
        // The floor comes before the jitter below, which can still bring a short duration to 0 or
        // less; lifeProgress then reports that particle as never alive.
        d = std::max(d, 0.01f);

        Math::Matrix3 rotation;
        Math::Matrix3::makeRotationZ(rotation, Math::randomFloat() * 6.2831855f);
        CreationParticle particle;
        particle.along = (rotation * Math::Vector2(1, 0)).normalize();
        particle.across = (rotation * Math::Vector2(0, 1)).normalize();

        // The order of these calls decides which random number goes to which parameter, so moving
        // a line changes the plan made from the same generator state.
        p.x += jitter() * k;
        p.y += jitter() * k;
        z += jitter() * k;
        d += jitter() * k * 0.1f;
        radius += jitter() * k;

        const Math::Vector2 path = particle.along * radius;
        // The jittered position is the middle of the path: at (0.5, 0.5) with radius 0.6 along (1,
        // 0), the particle goes from (0.2, 0.5) to (0.8, 0.5).
        particle.start = p - path * 0.5f;
        particle.end = particle.start + path;
        particle.size = z;
        particle.spawn = s;
        particle.duration = d;
        plan.push_back(particle);
    }
    return plan;
}

std::optional<float> lifeProgress(float spawn, float duration, float t) {
    // A particle without a life would give 0 / 0.
    if (!(duration > 0.0f) || !(spawn <= t && t <= spawn + duration))
        return std::nullopt;
    return (t - spawn) / duration;
}

UnitSquareFrame creationFrame(float lineWidth, bool drawModePasses) {
    UnitSquareFrame frame;
    frame.wrap = GL_CLAMP;
    frame.drawModePasses = drawModePasses;
    // The width is captured by value because this callback runs after creationFrame has returned.
    frame.afterBegin = [lineWidth] {
        glEnable(GL_LINE_SMOOTH);
        glLineWidth(lineWidth);
    };
    frame.afterUnbind = [] { glLineWidth(1.0f); };
    return frame;
}

} // namespace EFX
