#pragma once

#include <cstdint>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Ref.h"
#include "effects/Effect.h"
#include "effects/geometric/FrameCost.h"
#include "math/Vector.h"
#include "render/Texture.h"

namespace EFX {

// A tentacle in the 640 x 480 screen (y down): a chain of "Num. Joints"
// joints rooted at "Position", each drawn as a textured, tinted quad with an
// outline, shrinking from "Start Size" to "End Size". Every update bends the
// chain toward "Effector" by "Num. Iterations" rounds of bounded per-joint
// turns, each joint held within its limits about the angle it was posed at.
class TentacleEffect : public Effect {
public:
    // Most joints and solver rounds: a frame turns and poses each joint up to
    // twice a round, so both are held far above real content but bounded.
    static constexpr int32_t kMaxJoints = 256;
    static constexpr int32_t kMaxIterations = 256;

    struct Joint {
        Math::Vector2 position;  // where the joint starts, in pixels
        Math::Vector2 direction; // (cos angle, -sin angle)
        Math::Vector2 normal;    // direction turned a quarter
        float angle = 0.0f;      // absolute, radians, counter-clockwise on the screen
        float lowerLimit = 0.0f;
        float upperLimit = 0.0f;
        float quadWidth = 0.0f;  // along the direction
        float quadHeight = 0.0f; // across it, centred on the joint's line
        float length = 0.0f;     // to the next joint
        float turn = 0.0f;       // by the solver's last round, carried to the joints after it
        Joint* previous = nullptr;
        Joint* next = nullptr;
    };

    // Holds a chain built from the defaults, as setting its flagged parameters
    // would.
    TentacleEffect();
    TentacleEffect(const TentacleEffect&) = delete;
    TentacleEffect& operator=(const TentacleEffect&) = delete;

    // Draw mode, texture and a fresh straight chain from the parameters at
    // time 0 (none for "Num. Joints" below 1, or past the content total; at
    // most kMaxJoints joints).
    void initialize() override;
    // Drops the texture and the chain.
    void deinitialize() override;
    // One solver step toward "Effector" at t; at or outside the interval's
    // ends the chain is first posed straight again. Neither solves nor draws in
    // a frame whose geometric effects have spent its cells.
    void onUpdate(float t) override;
    void onDraw(Rend::Renderer* renderer, float t) override;
    // What a frame of the chain costs, in the cells of the frame budget: the
    // solver's rounds and every joint's quad and outline, filling the
    // renderer's viewport.
    int64_t frameCost(const Rend::Renderer* renderer);

    // Poses joint and every joint after it along one straight line from start
    // at the angle, with limits centred on it.
    void setChain(Joint* joint, Math::Vector2 start, float angle) const;
    // One quad and its outline per joint from first to the tip.
    void drawJoints(const Joint* first) const;

    Joint* getFirstJoint() { return m_joints.empty() ? nullptr : &m_joints.front(); }
    const std::vector<Joint>& getJoints() const { return m_joints; }
    const Core::Ref<Rend::Texture>& getTexture() const { return m_texture; }

private:
    Core::Ref<Rend::Texture> m_texture;
    // The chain from the root, linked both ways; built whole, never resized.
    std::vector<Joint> m_joints;
    // What the chain holds, in the content total while it is held; a chain
    // past the total is not built.
    Core::ContentCharge m_jointsCharge;
    float m_minAngle = -1.0f;
    float m_maxAngle = 1.0f;
    Core::FrameShare m_share{frameCells()};
};

CORE_CREATOR(TentacleEffect);

} // namespace EFX
