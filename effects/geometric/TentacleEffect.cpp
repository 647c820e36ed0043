#include "effects/geometric/TentacleEffect.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/HeapBlock.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "effects/LayerScreen.h"
#include "effects/Parameters.h"
#include "effects/geometric/UnitSquareFrame.h"
#include "render/DriverQueue.h"
#include "render/GLError.h"
#include "render/Renderer.h"

namespace EFX {

namespace {

constexpr const char* kSource = "TentacleEffect";

// A joint's quad and outline, two draws under the joint's own matrix with a
// smooth line's state between them, cost a frame about as much as 85 diffusion
// cells, and the tentacle's own state (its texture, the layer screen, smooth
// lines) about 4000 besides: pinned to two idle cores, over six runs, 256
// joints drawn without solving took 0.019 to 0.030 of the reference frame and
// 64 joints 0.007 to 0.011.
constexpr double kCellsPerJoint = 110;
constexpr double kCellsPerTentacle = 4096;
// Each solver round turns every joint once and poses it again once when a
// joint before it turned: at the caps, with an effector that keeps every
// joint turning, 16 to 25 such joint rounds cost a cell.
constexpr int64_t kJointRoundsPerCell = 12;
// The layer screen the joints are drawn in, in pixels.
constexpr double kScreenPixels = 640.0 * 480.0;

void pose(TentacleEffect::Joint& joint, float angle, float minAngle, float maxAngle) {
    joint.angle = angle;
    joint.lowerLimit = angle + minAngle;
    joint.upperLimit = angle + maxAngle;
    joint.direction = Math::directionFromAngle(angle);
    joint.normal = Math::perpendicular(joint.direction);
}

} // namespace

TentacleEffect::TentacleEffect() {
    rebuildOnDrawMode(*this);
    const unsigned rebuild = kFlagA | kReinitializeOwner;
    declareVariable<Core::StringVariable>(*this, "Texture", "texture", std::string(), rebuild);
    declareVariable<Core::FloatVariable>(*this, "Length", "total tentacle length", 320.0f, rebuild);
    declareVariable<Core::FloatVariable>(*this, "Spacing", "space between each joints", 1.0f, rebuild);
    declareVariable<Core::FloatVariable>(*this, "Start Size", "start quad size", 16.0f, rebuild);
    declareVariable<Core::FloatVariable>(*this, "End Size", "end quad size", 4.0f, rebuild);
    declareVariable<Core::FloatVariable>(*this, "Width", "quad width", 1.0f, rebuild);
    declareVariable<Core::FloatVariable>(*this, "Height", "quad height", 1.0f, rebuild);
    declareVariable<Core::IntegerVariable>(*this, "Num. Joints", "number of joints", int32_t(8), rebuild);
    declareVariable<Core::IntegerVariable>(*this, "Num. Iterations", "number of IK iterations", int32_t(10),
                                           kFlagA);
    declareVariable<Core::FloatVariable>(*this, "Direction", "initial direction", 0.0f, rebuild);
    declareVariable<Core::FloatVariable>(*this, "Max. Change", "max change per iteration", 0.002f, kFlagA);
    declareVariable<Core::FloatVariable>(*this, "Min. Angle", "min. joint angle", -0.3926991f, rebuild);
    declareVariable<Core::FloatVariable>(*this, "Max. Angle", "max. joint angle", 0.3926991f, rebuild);
    declareVariable<Core::Vector2Variable>(*this, "Position", "position", Math::Vector2(0, 240), rebuild);
    declareVariable<Core::Vector2Variable>(*this, "Effector", "position", Math::Vector2(320, 240));
    declareVariable<Core::Vector4Variable>(*this, "Color", "RGBA color", Math::Vector4(1, 1, 1, 1));
    // Setting the flagged parameters rebuilds the effect, so a new one already
    // holds the default chain.
    deinitialize();
    initialize();
}

void TentacleEffect::initialize() {
    copyDrawMode();
    m_texture = findTexture(valueAt<Core::StringValue>(*this, "Texture", 0));
    const int32_t n = std::min(valueAt<Core::IntegerValue>(*this, "Num. Joints", 0), kMaxJoints);
    const float length = valueAt<Core::FloatValue>(*this, "Length", 0);
    const float startSize = valueAt<Core::FloatValue>(*this, "Start Size", 0);
    const float endSize = valueAt<Core::FloatValue>(*this, "End Size", 0);
    m_minAngle = valueAt<Core::FloatValue>(*this, "Min. Angle", 0);
    m_maxAngle = valueAt<Core::FloatValue>(*this, "Max. Angle", 0);
    const float width = valueAt<Core::FloatValue>(*this, "Width", 0);
    const float height = valueAt<Core::FloatValue>(*this, "Height", 0);
    const Math::Vector2 position = valueAt<Core::Vector2Value>(*this, "Position", 0);
    const float direction = valueAt<Core::FloatValue>(*this, "Direction", 0);

    m_joints = {};
    m_jointsCharge.release();
    if (n < 1 || !m_jointsCharge.take(Core::heapBlockBytes(uint64_t(n) * sizeof(Joint)), "tentacle joints"))
        return;
    m_joints.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        Joint& joint = m_joints[size_t(i)];
        const float s = Math::lerp(startSize, endSize, float(i) / float(n));
        joint.length = length / float(n);
        joint.quadWidth = width * s;
        joint.quadHeight = height * s;
        if (i > 0) {
            joint.previous = &m_joints[size_t(i) - 1];
            joint.previous->next = &joint;
        }
    }
    setChain(getFirstJoint(), position, direction);
}

void TentacleEffect::deinitialize() {
    m_texture = nullptr;
    m_joints = {};
    m_jointsCharge.release();
}

void TentacleEffect::setChain(Joint* joint, Math::Vector2 start, float angle) const {
    for (; joint; joint = joint->next) {
        joint->position = start;
        pose(*joint, angle, m_minAngle, m_maxAngle);
        joint->direction.normalize();
        joint->normal = Math::perpendicular(joint->direction);
        joint->normal.normalize();
        start = joint->position + joint->direction * joint->length;
    }
}

int64_t TentacleEffect::frameCost(const Rend::Renderer* renderer) {
    const int64_t joints = int64_t(m_joints.size());
    const int64_t rounds =
        std::clamp(valueAt<Core::IntegerValue>(*this, "Num. Iterations", 0), int32_t(0), kMaxIterations);
    double screens = 0;
    for (const Joint& joint : m_joints) {
        // The quad and its 2-pixel outline, clipped to at most the screen; a
        // size that is not a number makes the frame never fit.
        const double area = (std::fabs(double(joint.quadWidth)) + 2) * (std::fabs(double(joint.quadHeight)) + 2);
        screens += std::isnan(area) ? area : std::min(area / kScreenPixels, 1.0);
    }
    const double passes = drawModePasses();
    // The quads are textured and blended as creation squares are, and fill at
    // their rate: 256 joints 64 pixels across (3.6 screens) and 64 joints 256
    // across (13.9 screens) took 0.018 to 0.029 cells a pixel at 1024 x 768
    // and 0.015 to 0.019 at 1920 x 1080, past what as many joints of the
    // default sizes took.
    const double perScreen = double(cellsPerScreen(kSquareCellsPerPixel, renderer));
    return cellsOf(double(rounds * joints / kJointRoundsPerCell) +
                   passes * (kCellsPerTentacle + double(joints) * kCellsPerJoint + screens * perScreen));
}

void TentacleEffect::onUpdate(float t) {
    if (m_joints.empty() || !m_share.granted(frameCost(Rend::Renderer::instance()), t))
        return;
    const Math::Vector2 effector = valueAt<Core::Vector2Value>(*this, "Effector", t);
    const Math::Vector2 position = valueAt<Core::Vector2Value>(*this, "Position", t);
    const float direction = valueAt<Core::FloatValue>(*this, "Direction", 0);
    if (t <= getInterval().getBegin() || t >= getInterval().getEnd())
        setChain(getFirstJoint(), position, direction);
    const int32_t iterations =
        std::min(valueAt<Core::IntegerValue>(*this, "Num. Iterations", 0), kMaxIterations);
    const float change = valueAt<Core::FloatValue>(*this, "Max. Change", 0);
    constexpr float kThreshold = 1e-6f;

    // A joint's turn in a round depends only on its own pose, which only the
    // joints before it move, and those come after it in the round: so each
    // round's turns are found first, back from the tip, and then carried down
    // the chain in one pass, rather than every turn posing all the joints
    // after it again at once (rounds x joints^2 poses).
    Joint* const tip = &m_joints.back();
    for (int32_t n = 0; n < iterations; ++n) {
        for (Joint* j = tip->previous; j; j = j->previous) {
            const float step = Math::clamp(j->normal.dot(j->position - effector) * change, -change, change);
            const float angle = Math::clamp(j->angle + step, j->lowerLimit, j->upperLimit);
            j->turn = angle - j->angle;
            j->angle = angle;
            j->direction = Math::directionFromAngle(angle);
            j->normal = Math::perpendicular(j->direction);
        }
        // The joints after a turning one turn with it, their limits moving
        // along; a turn that is not a number turns them too, as it poisons
        // the chain either way.
        float carried = 0;
        bool turned = false;
        for (Joint* k = getFirstJoint(); k; k = k->next) {
            if (turned) {
                const Joint& u = *k->previous;
                k->position = u.position + u.direction * u.length;
                pose(*k, k->angle + carried, m_minAngle, m_maxAngle);
            }
            if (k != tip && !(std::fabs(k->turn) <= kThreshold)) {
                carried += k->turn;
                turned = true;
            }
        }
    }
}

void TentacleEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (m_joints.empty() || !renderer || !grantedToDraw(m_share, frameCost(renderer), t))
        return;
    const Math::Vector4 colour = valueAt<Core::Vector4Value>(*this, "Color", t);
    static constexpr const char* kMethod = "EFX::TentacleEffect::onDraw";
    const auto check = [](int line) { Rend::checkGLError(kSource, kMethod, line); };

    beginFlatDrawing();
    pushLayerScreen();
    check(__LINE__);
    if (m_texture)
        bindLayerTexture(*renderer, m_texture, GL_CLAMP);
    check(__LINE__);
    const int32_t mode = getDrawMode();
    beginDrawMode(mode);
    glLineWidth(2.0f);
    glEnable(GL_LINE_SMOOTH);
    check(__LINE__);
    drawPasses(mode, [&] {
        glColor4f(colour.x, colour.y, colour.z, colour.w);
        drawJoints(getJoints().data());
    });
    glLineWidth(1.0f);
    glDisable(GL_LINE_SMOOTH);
    endDrawMode(mode);
    if (m_texture)
        renderer->unbindTexture(0, m_texture);
    popLayerScreen();
    endFlatDrawing();
    check(__LINE__);
}

void TentacleEffect::drawJoints(const Joint* first) const {
    static constexpr const char* kMethod = "EFX::TentacleEffect::drawJoints";
    // Each joint draws its quad and outline under its own matrix: the driver
    // holds each draw's state, and the quad in every tile it covers, until it
    // has rasterised them, so joints go through its queue weighed so (without,
    // effects at their cap held up to 470 MiB ahead of the raster).
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const double across = double(viewport[2]) / kLayerScreenWidth, down = double(viewport[3]) / kLayerScreenHeight;
    const double window = double(viewport[2]) * double(viewport[3]);
    for (const Joint* joint = first; joint; joint = joint->next) {
        const float w = joint->quadWidth, h = joint->quadHeight;
        {
            using namespace Rend::DriverQueue;
            const double width = std::fabs(double(w)) * across, height = std::fabs(double(h)) * down;
            const Coverage coverage(std::min(width * height, window));
            // The quad, its outline's four lines of two vertices each with the
            // tiles along them, and the two draws' own states (each follows a
            // change of the modelview or of what is drawn).
            send(weigh(kQuadUnits) + 8 + tileUnits(2 * (width + height) * 64) + 2 * kStateUnits);
        }
        const auto corners = [w, h] {
            glTexCoord2f(1, 1);
            glVertex2f(w, h / 2);
            glTexCoord2f(0, 1);
            glVertex2f(0, h / 2);
            glTexCoord2f(0, 0);
            glVertex2f(0, -h / 2);
            glTexCoord2f(1, 0);
            glVertex2f(w, -h / 2);
        };
        glPushMatrix();
        glTranslatef(joint->position.x, joint->position.y, 0);
        // Turns the local x axis onto the joint's direction (y points down).
        glRotatef(Math::toDegrees(-joint->angle), 0, 0, 1);
        glBegin(GL_QUADS);
        corners();
        glEnd();
        glBegin(GL_LINE_LOOP);
        corners();
        glEnd();
        glPopMatrix();
        Rend::checkGLError(kSource, kMethod, __LINE__);
    }
}

} // namespace EFX
