#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/Budget.h"
#include "effects/geometric/UnitSquareFrame.h"
#include "math/Vector.h"

namespace EFX {

class Effect;

// The planning shared by the creation effects: every particle of the node's
// interval is planned when the effect is initialised, spawned at a fixed rate
// ("Frequency" per beat), with a random direction and a random jitter of the
// parameters its variables have at its own spawn time.

// Most particles one plan may hold, far beyond real content (a whole
// production's length at hundreds per beat); a larger count is held to it.
inline constexpr int32_t kMaxCreationParticles = 1 << 18;
// Most rays one plan may hold: each live ray is a smooth line, and a frame of
// kMaxCreationParticles of them costs about four diffusion frames at that
// effect's cap; at half as many it stays near two.
inline constexpr int32_t kMaxCreationRays = 1 << 17;

// Planning takes far more time than a plan's bytes tell (five parameters
// evaluated and six draws per particle), so the plans of all creation effects
// together hold at most two whole plans' particles (about half a second of
// planning); a plan past that is not made.
inline constexpr int64_t kMaxPlannedParticles = int64_t(2) * kMaxCreationParticles;
Core::ContentTotal& plannedParticles();

// One planned particle: its centre moves from start to end over its life.
struct CreationParticle {
    Math::Vector2 start, end;
    // Unit vectors along the path and across it.
    Math::Vector2 along, across;
    float size = 0.0f;
    float spawn = 0.0f;
    float duration = 0.0f;
};

// Declares the variables of a creation effect after "DrawMode" (whose flags it
// sets), with "LineSize" for the rays only.
void declareCreationVariables(Effect& effect, bool withLineSize);

// The number of particles an interval of the length holds at the frequency:
// ceil(length x frequency), 0 when that is not positive, at most cap.
int32_t creationCount(float length, float frequency, int32_t cap = kMaxCreationParticles);

// How many particles planCreation makes for the effect, so that what the plan
// takes can be charged before it is made.
int32_t plannedCount(Effect& effect, int32_t cap = kMaxCreationParticles);

// The plan of the effect's interval, particle i spawned at begin + length x
// i / count (ascending, though equal times may meet); six draws from
// the process-wide generator per particle (direction, then the jitter of the
// position's x and y, the size, the duration and the radius); at most cap
// particles. The plan's particles are charged to plannedParticles() through
// planned; past that total the plan is empty and draws nothing from the
// generator.
std::vector<CreationParticle> planCreation(Effect& effect, Core::ContentCharge& planned,
                                           int32_t cap = kMaxCreationParticles);

// An effect's items made from a new plan of at most cap particles, one each by
// make, in spawn order (before, a stable sort). They are charged to the content
// total through made, and while they are made the plan is too, which is let go
// afterwards; past either total there are none.
template <class T, class Make>
std::vector<T> makeFromPlan(Effect& effect, Core::ContentCharge& made, Core::ContentCharge& planned,
                            const char* what, int32_t cap, Make make, bool (*before)(const T&, const T&)) {
    std::vector<T> items;
    const int64_t n = plannedCount(effect, cap);
    if (!made.take(n * int64_t(sizeof(T) + sizeof(CreationParticle)), what)) {
        planned.release();
        return items;
    }
    const std::vector<CreationParticle> plan = planCreation(effect, planned, cap);
    items.reserve(plan.size());
    for (const CreationParticle& p : plan)
        items.push_back(make(p));
    // Planned in spawn order already: checked in linear time, not sorted again
    // (sorting a whole plan of large items was a third of planning it).
    if (!std::is_sorted(items.begin(), items.end(), before))
        std::stable_sort(items.begin(), items.end(), before);
    made.take(int64_t(items.size()) * int64_t(sizeof(T)), what);
    return items;
}

// How far through its life a particle is at t, from 0 at its spawn time to 1 at
// its end; nothing when it is not alive then, or has no life at all (a
// duration of 0 or less).
std::optional<float> lifeProgress(float spawn, float duration, float t);

// The unit-square frame of the creation effects: clamped texture, smooth lines
// of the width, line width 1 again after the texture is unbound.
UnitSquareFrame creationFrame(float lineWidth, bool drawModePasses);

} // namespace EFX
