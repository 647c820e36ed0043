#include "scene/systems/SpringSystem.h"

#include <cmath>

#include "core/Value.h"
#include "core/Variable.h"
#include "render/Renderer.h"
#include "scene/FloatFields.h"

namespace SG {

namespace {

// The parent that a spring system's link last updated at time 0, in which link
// walk, what Node::updateChanges counted before, and the spring system under it
// built since. A freed node counts as a change, so the pointers are compared
// only while the count stands.
struct ParentUpdate {
    uint64_t walk = 0;
    const Node* parent = nullptr;
    uint64_t changes = 0;
    SpringSystem* built = nullptr;

    bool stands() const { return walk != 0 && walk == Node::linkWalk() && changes == Node::updateChanges(); }
};

ParentUpdate& lastParentUpdate() {
    static ParentUpdate last;
    return last;
}

} // namespace

SpringSystem::SpringSystem() {
    setDrawable(true);
}

void SpringSystem::onLink(const Core::Ref<Node>&) {
    setEnabled(true);
    Node* parent = getParentNode();
    if (parent) {
        const Core::Ref<Node> held(parent);
        updateParentForLink(*held);
    }
    setEnabled(false);
    build();
    ParentUpdate& last = lastParentUpdate();
    if (parent && last.parent == parent)
        last.built = this;
    // The build is what the parent's next update takes up; this node's
    // controllers change only what its own update gives.
    linkChangesOnlyOwnUpdate();
}

// Every spring system under a group updates the group as it links, and each
// such update walks all its siblings: k of them would cost k^2 / 2 node updates.
// An update at time 0 of a subtree that did not change since its last one gives
// what it gave then, so within one link walk, while nothing that could change
// it is counted, the parent's update again changes only what was built under it
// since: the spring system built last, which is updated alone. (It may reach
// this one's subtree where the last did not, but the build updates that anew.)
void SpringSystem::updateParentForLink(Node& parent) {
    ParentUpdate& last = lastParentUpdate();
    if (last.stands() && last.parent == &parent) {
        if (parent.isEnabled() && last.built) {
            const Core::Ref<Node> built(last.built);
            built->update(0);
        }
        last.built = nullptr;
    } else if (last.stands() && last.built == &parent && !parent.isEnabled()) {
        // The last spring system built is this one's parent: updated alone, as
        // the walk from its own parent would. That walk stays as it was.
        parent.update(0);
        return;
    } else {
        // Anything counted from here on, this update's own hook updates
        // included, ends the use of what it gave.
        last = {linkWalk(), &parent, updateChanges(), nullptr};
        parent.update(0);
    }
}

void SpringSystem::build() {
    m_masses.clear();
    m_springs.clear();
    // The step does nothing while there are no masses: this only brings the
    // subtree's world positions up to time 0.
    setEnabled(true);
    update(0);
    setEnabled(false);

    Mass anchor;
    anchor.position = anchor.previous = getWorldPosition();
    anchor.fixed = true;
    m_masses.push_back(anchor);
    for (size_t i = 0; i < getChildren().size(); ++i)
        if (const Core::Ref<Node> child = Core::refCast<Node>(getChildren()[i]))
            addSpring(0, addSubtree(*child));
    m_masses.back().fixed = m_fixedTail;

    m_timeStep = kSettleStep;
    for (int i = 0; i < kSettleSteps; ++i) {
        applyForces();
        integrate();
        satisfyConstraints();
    }
}

// Recursive: the depth is that of the stored tree, which reading limits.
uint32_t SpringSystem::addSubtree(Node& node) {
    const uint32_t index = static_cast<uint32_t>(m_masses.size());
    Mass mass;
    mass.node = Core::Ref<Node>(&node);
    mass.position = mass.previous = node.getWorldPosition();
    m_masses.push_back(mass);
    for (size_t i = 0; i < node.getChildren().size(); ++i)
        if (const Core::Ref<Node> child = Core::refCast<Node>(node.getChildren()[i]))
            addSpring(index, addSubtree(*child));
    return index;
}

void SpringSystem::addSpring(uint32_t a, uint32_t b) {
    m_springs.push_back({a, b, m_masses[a].position.distance(m_masses[b].position)});
}

void SpringSystem::onPostUpdate(float t) {
    if (!isDrawable() || m_masses.empty() || m_springs.empty())
        return;
    setEnabled(false);
    float dt = std::fabs(t - m_lastTime);
    m_lastTime = t;
    if (!(dt >= kMinDt)) {
        setPosition(Math::Vector3());
        setRotation(Math::Vector3());
        return;
    }
    if (dt < kMinStep)
        dt = kMinStep;
    else if (dt > kMaxStep)
        dt = kMaxStep;
    m_timeStep = dt;

    updateTransform();
    m_masses[0].position = getWorldPosition();
    m_masses.back().fixed = m_fixedTail;
    applyForces();
    integrate();
    satisfyConstraints();
    buildFrames();

    const Math::Vector3& first = m_masses.front().position;
    const Math::Vector3& last = m_masses.back().position;
    setLocalBounds(Vis::BoundingSphere((first + last) * 0.5f, first.distance(last)));
    // The frames are built from world positions: the node's own translation and
    // rotation must not move them a second time.
    setPosition(Math::Vector3());
    setRotation(Math::Vector3());
}

void SpringSystem::applyForces() {
    for (Mass& mass : m_masses)
        mass.force = m_gravity;
}

// Position Verlet with unit masses; the floor is always y = 0.
void SpringSystem::integrate() {
    const float dt = m_timeStep;
    for (Mass& mass : m_masses) {
        if (mass.fixed)
            continue;
        const Math::Vector3 saved = mass.position;
        mass.position = mass.position + (mass.position - mass.previous) + mass.force * dt * dt;
        mass.previous = saved;
        if (mass.position.y < 0.0f)
            mass.position.y = 0.0f;
    }
}

// One relaxation pass; an end that is fixed leaves its half of the error.
void SpringSystem::satisfyConstraints() {
    for (const Spring& spring : m_springs) {
        Mass& a = m_masses[spring.a];
        Mass& b = m_masses[spring.b];
        Math::Vector3 d = b.position - a.position;
        const float length = d.length();
        // Coinciding masses give no direction to correct along.
        if (length == 0.0f)
            continue;
        d *= (length - spring.restLength) / length * 0.5f;
        if (!a.fixed)
            a.position += d;
        if (!b.fixed)
            b.position -= d;
    }
}

// Each mass's frame has its origin at the mass before it in list order and its x
// axis towards its own mass; the up vector is carried along from the previous
// frame. Degenerate directions give zero axes, which draw the node collapsed.
void SpringSystem::buildFrames() {
    if (m_masses.size() < 2)
        return;
    Math::Vector3 x, y, z;
    Math::frameFromPoints(m_masses[0].position, m_masses[1].position, x, y, z);
    for (size_t i = 1; i < m_masses.size(); ++i) {
        const Math::Vector3& origin = m_masses[i - 1].position;
        Math::frameFromDirection(origin, m_masses[i].position, z, x, y, z);
        Math::Matrix4::makeFrame(m_masses[i].frame, origin, x, y, z);
    }
}

void SpringSystem::onDraw(Rend::Renderer* renderer) {
    if (!renderer)
        return;
    for (size_t i = 1; i < m_masses.size(); ++i) {
        const Core::Ref<Node> node = m_masses[i].node;
        renderer->pushMatrix(m_masses[i].frame);
        node->onDraw(renderer);
        renderer->popMatrix();
    }
}

void SpringSystem::read(std::istream& in) {
    Node::read(in);
    readFloats(in, {&m_gravity.x, &m_gravity.y, &m_gravity.z, &m_viscousDrag, &m_groundPlane.a,
                    &m_groundPlane.b, &m_groundPlane.c, &m_groundPlane.d});
}

void SpringSystem::write(std::ostream& out) const {
    Node::write(out);
    writeFloats(out, {m_gravity.x, m_gravity.y, m_gravity.z, m_viscousDrag, m_groundPlane.a, m_groundPlane.b,
                      m_groundPlane.c, m_groundPlane.d});
}

SpringSystemController::SpringSystemController() {
    setName("Spring");
    add("ViscousDrag", new Core::FloatVariable, "ViscousDrag");
    add("Gravity", new Core::Vector3Variable, "gravity");
    Core::Ref<Core::Vector4Variable> plane(new Core::Vector4Variable);
    add("GroundPlane", plane, "ground plane");
    plane->setValue(Math::Vector4(0, 1, 0, 1));
    add("FixedTail", new Core::IntegerVariable, "fixed tail");
}

void SpringSystemController::apply(float t) {
    SpringSystem* system = dynamic_cast<SpringSystem*>(getNode());
    if (!system)
        return;
    // Fresh records: a missing variable writes its record's default.
    Core::IntegerValue fixedTail;
    evaluate("FixedTail", t, &fixedTail);
    system->setFixedTail(fixedTail.get() > 0);
    Core::FloatValue drag;
    evaluate("ViscousDrag", t, &drag);
    system->setViscousDrag(drag.get());
    Core::Vector3Value gravity;
    evaluate("Gravity", t, &gravity);
    system->setGravity(gravity.get());
    Core::Vector4Value plane;
    evaluate("GroundPlane", t, &plane);
    const Math::Vector4& p = plane.get();
    system->setGroundPlane(Math::Plane(p.x, p.y, p.z, p.w));
}

} // namespace SG
