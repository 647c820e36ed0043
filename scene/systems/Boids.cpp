#include "scene/systems/Boids.h"

#include <algorithm>
#include <cmath>

#include "core/Streamable.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "math/Random.h"
#include "scene/MeshLibrary.h"
#include "scene/systems/MeshCopies.h"

namespace SG {

namespace {

Math::Vector3 normalized(Math::Vector3 v) {
    return v.normalize();
}

Math::Vector3 divided(const Math::Vector3& v, float n) {
    return {v.x / n, v.y / n, v.z / n};
}

// v at length `length`; a zero vector stays zero.
void scaleTo(Math::Vector3& v, float length) {
    const float current = v.length();
    if (current != 0.0f)
        v *= length / current;
}

Core::FrameBudget& settleSteps() {
    static Core::FrameBudget budget("boid settling steps", Boids::kFrameSettleSteps, 0.5);
    return budget;
}

Core::FrameBudget& frameBoids() {
    static Core::FrameBudget budget("boids stepped", Boids::kFrameBoids, 0.5);
    return budget;
}

Core::ContentTotal& heldBoids() {
    static Core::ContentTotal total("boids", Boids::kTotalBoids);
    return total;
}

Core::FrameTurns& stepTurns() {
    static Core::FrameTurns turns(frameBoids(), "boid step turn");
    return turns;
}

} // namespace

Boids::Boids() {
    setDrawable(true);
}

Boids::~Boids() {
    stepTurns().forget(this);
}

void Boids::setCount(int32_t count) {
    if (count == m_count)
        return;
    m_count = std::max(count, 1);
    reset();
}

void Boids::setMesh(const Core::Ref<Mesh>& mesh) {
    m_mesh = mesh;
    m_meshName = mesh ? mesh->getName() : std::string();
    if (mesh)
        reset();
}

void Boids::reset() {
    build(plan());
}

Boids::Start Boids::plan() {
    Start start;
    start.random = Math::processRandom();
    start.goal = getPositionAt(0);
    start.radius = m_mesh ? m_mesh->getBounds().radius() : 1.0f;
    start.maxVelocity = m_maxVelocity;
    start.maxAcceleration = m_maxAcceleration;
    start.lookAhead = m_lookAhead;
    // Three values per boid, as build draws them.
    Math::processRandom().discard(3 * uint64_t(builtCount()));
    return start;
}

void Boids::clearBoids() {
    std::vector<Boid>().swap(m_boids);
    m_charge.release();
    m_heldBoids.release();
}

int32_t Boids::builtCount() const {
    return std::clamp(m_count, 1, kMaxBoids);
}

bool Boids::charge(int32_t count) {
    const int64_t bytes = int64_t(count) * int64_t(sizeof(Boid));
    if (m_charge.bytes() == bytes && m_heldBoids.bytes() == count)
        return true;
    if (m_charge.take(bytes, "flock") && m_heldBoids.take(count, "flock", heldBoids()))
        return true;
    m_charge.release();
    m_heldBoids.release();
    return false;
}

void Boids::build(const Start& start) {
    m_start.reset();
    m_goal = start.goal;
    m_centre = Math::Vector3();
    const float r = start.radius;
    // The stored count stays as it is, so that the record comes back as read.
    const int32_t count = builtCount();
    Math::Random random = start.random;
    // The charges an update took for this flock are kept.
    std::vector<Boid>().swap(m_boids);
    if (!charge(count))
        return;
    m_boids.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        Boid& b = m_boids.emplace_back();
        b.position = random.nextVector3().mul(Math::Vector3(50, 4 * r, 50)) + m_goal;
        b.radius = r;
        Math::Matrix4::makeTranslation(b.transform, b.position);
        m_centre += b.position;
    }
    m_centre = divided(m_centre, float(count));
    // Settled under the limits the flock was planned with; the node's own
    // (a controller's, by now) come back after.
    const float velocity = m_maxVelocity, acceleration = m_maxAcceleration, lookAhead = m_lookAhead;
    m_maxVelocity = start.maxVelocity;
    m_maxAcceleration = start.maxAcceleration;
    m_lookAhead = start.lookAhead;
    for (int k = 0; k < kSettleSteps; ++k)
        step(1.0f / 30.0f);
    m_maxVelocity = velocity;
    m_maxAcceleration = acceleration;
    m_lookAhead = lookAhead;
}

void Boids::settle() const {
    // Building a planned flock changes nothing anyone has seen: from outside
    // the flock has been there, settled, since it was read.
    if (m_start) {
        const Start start = *m_start;
        const_cast<Boids*>(this)->build(start);
    }
}

void Boids::step(float dt) {
    settle();
    if (m_boids.empty())
        return;
    const float vmax = m_maxVelocity, amax = m_maxAcceleration;
    Math::Vector3 sum, lo = m_boids.front().position, hi = lo;
    for (size_t index = 0; index < m_boids.size(); ++index) {
        Boid& b = m_boids[index];
        const Math::Vector3 old = b.position;
        Math::Vector3 next = old + b.velocity * dt + b.acceleration * dt * dt;
        b.velocity += b.acceleration * dt;
        if (b.velocity.length() > vmax)
            scaleTo(b.velocity, vmax);
        b.acceleration = normalized(m_goal - next) * 0.1f;

        // The nearest of the boids that follow, within four look-ahead radii;
        // one within a single radius ends the search at once.
        const float reach = b.radius + m_lookAhead;
        float best = 4 * reach;
        const Boid* neighbour = nullptr;
        for (size_t j = index + 1, examined = 0; j < m_boids.size() && examined < kMaxExamined;
             ++j, ++examined) {
            const float d = next.distance(m_boids[j].position);
            if (d < best) {
                best = d;
                neighbour = &m_boids[j];
                if (d < reach)
                    break;
            }
        }

        if (neighbour) {
            if (best < reach)
                b.acceleration += (next - neighbour->position) * std::max(0.0f, 1 - best / reach);
            b.acceleration += (m_centre - old) * 0.01f;
            b.acceleration += (neighbour->position - next) * 0.05f;
            const Math::Vector3 e = next - neighbour->position;
            for (int k = 0; k < 3; ++k) {
                if (e[k] < reach)
                    b.acceleration[k] -= 0.09f;
                else if (e[k] > reach)
                    b.acceleration[k] += 0.05f;
            }
            b.acceleration += neighbour->velocity * 0.05f;
        } else {
            b.acceleration += (m_centre - old) * 0.01f;
            b.acceleration += (m_goal - old) * 0.05f;
        }

        // Back toward the speed limit. A limit of 0 would divide by zero: any
        // speed at all is then too fast, and none is right.
        const float speed = b.velocity.length();
        const float k = vmax != 0.0f ? (speed - vmax) / vmax : (speed > 0.0f ? 1.0f : 0.0f);
        const float m = std::min(std::fabs(k), 0.25f);
        b.acceleration += normalized(b.acceleration) * m * (k > 0 ? -1.0f : 1.0f);
        if (b.acceleration.length() > amax)
            scaleTo(b.acceleration, amax);
        b.acceleration *= amax * vmax;

        if (next.y < b.radius)
            next.y = b.radius;
        Math::Vector3 x, y, z;
        Math::frameFromDirection(old, next, Math::Vector3(0, 0, 1), x, y, z);
        Math::Matrix4::makeFrame(b.transform, next, x, y, z);
        b.position = next;

        sum += next;
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], next[a]);
            hi[a] = std::max(hi[a], next[a]);
        }
    }
    m_centre = divided(sum, float(m_boids.size()));
    setLocalBounds(Vis::BoundingSphere((lo + hi) * 0.5f, (hi - lo).length()));
}

void Boids::onPostUpdate(float t) {
    // A flock that neither steps nor draws settles when it is looked at.
    if (!isDrawable() || !m_mesh)
        return;
    if (m_start) {
        // A flock the totals refuse builds none at once: its settling steps are
        // left to the flocks that will hold boids. One they hold keeps their
        // charges while it waits for its steps.
        const int32_t count = builtCount();
        if (charge(count)) {
            m_waiting = !settleSteps().take(int64_t(count) * kSettleSteps, t);
            if (m_waiting)
                return;
        }
        settle();
    }
    if (m_boids.empty())
        return;
    m_goal = getPosition();
    setPosition(Math::Vector3());
    setRotation(Math::Vector3());
    float dt = std::fabs(t - m_lastTime);
    // No step (another pass over the scene at the same time) asks for nothing.
    if (!(dt >= 0.001f)) {
        m_lastTime = t;
        return;
    }
    // A whole step or none, by turns: a flock held back keeps its boids where
    // they are, and its next step covers the time since its last.
    const int64_t need = int64_t(m_boids.size());
    if (!stepTurns().admit(this, need, m_waited, t))
        return;
    frameBoids().take(need, t);
    m_lastTime = t;
    dt = std::clamp(dt, 1.0f / 90.0f, 1.0f / 15.0f);
    step(dt);
    setPosition(Math::Vector3());
    setRotation(Math::Vector3());
}

void Boids::onDraw(Rend::Renderer* renderer) {
    // Waiting for its settling, a flock has nothing to draw; waiting for its
    // step, it is drawn where it last was. Its boids pay by what their mesh
    // draws (drawMeshCopies).
    if (m_start || m_waiting || m_boids.empty())
        return;
    drawMeshCopies(renderer, m_mesh, int64_t(m_boids.size()),
                   [this](int64_t i) { return m_boids[size_t(i)].transform; });
}

void Boids::read(std::istream& in) {
    Node::read(in);
    Core::readFloat(in, m_maxVelocity);
    Core::readFloat(in, m_maxAcceleration);
    Core::readInt32(in, m_count);
    std::string name = readText(in);
    const MeshLibrary* library = MeshLibrary::existingInstance();
    m_mesh = library && !name.empty() ? library->find(name) : Core::Ref<Mesh>();
    m_meshName = std::move(name);
    // Built at its first use: a flock read is only its numbers until then.
    clearBoids();
    m_waiting = false;
    m_start = plan();
}

void Boids::write(std::ostream& out) const {
    Node::write(out);
    Core::writeFloat(out, m_maxVelocity);
    Core::writeFloat(out, m_maxAcceleration);
    Core::writeInt32(out, m_count);
    Core::writeString(out, getMeshName());
}

BoidsController::BoidsController() {
    setName("BoidsCtrl");
    const struct {
        const char* key;
        const char* description;
        float value;
    } variables[] = {{"Acceleration", "Max acceleration", 1.0f},
                     {"Velocity", "Max velocity", 1.0f},
                     {"LookAhead", "lookahead length", 5.0f}};
    for (const auto& v : variables) {
        Core::Ref<Core::FloatVariable> variable(new Core::FloatVariable);
        add(v.key, variable, v.description);
        variable->setValue(v.value);
    }
}

void BoidsController::apply(float t) {
    auto* boids = dynamic_cast<Boids*>(getNode());
    if (!boids)
        return;
    // Each evaluation starts from the flock's own value, so that a variable that
    // cannot give one leaves it as it is.
    const auto value = [this, t](const char* key, float kept) {
        Core::FloatValue record;
        record.set(kept);
        evaluate(key, t, &record);
        return record.get();
    };
    boids->setMaxAcceleration(value("Acceleration", boids->getMaxAcceleration()));
    boids->setMaxVelocity(value("Velocity", boids->getMaxVelocity()));
    boids->setLookAhead(value("LookAhead", boids->getLookAhead()));
}

} // namespace SG
