#include "scene/deformers/InverseKinematics.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "core/Budget.h"
#include "core/StoredCount.h"
#include "core/Streamable.h"
#include "math/Matrix4.h"

namespace SG {

namespace {

// Column i of a matrix, or the unit axis i without one.
Math::Vector3 column(const Node* node, int i) {
    if (!node) {
        Math::Vector3 unit;
        unit[i] = 1.0f;
        return unit;
    }
    const Math::Matrix4& m = node->getWorldMatrix();
    return {m.get(0, i), m.get(1, i), m.get(2, i)};
}

Math::Vector3 normalized(Math::Vector3 v) {
    v.normalize();
    return v;
}

// The stored limits: strictly inside moves freely, else the value stops at
// the limit it reached and the step is what is left to it.
void clampStep(float& value, float& step, float current, float minimum, float maximum) {
    const float v = current + step;
    if (minimum < v && v < maximum) {
        value = v;
    } else if (minimum < v) {
        step = maximum - current;
        value = maximum;
    } else {
        step = minimum - current;
        value = minimum;
    }
}

// A factor below 1 scales the step.
float scaled(float step, float factor) {
    return factor < 1.0f ? step * factor : step;
}

void readFreedom(std::istream& in, IKJoint::Freedom& f) {
    bool ok = true;
    for (uint8_t& flag : f.flags)
        ok = ok && Core::readUInt8(in, flag);
    for (Math::Vector3* v : {&f.minimum, &f.maximum, &f.factor})
        for (int i = 0; i < 3; ++i)
            ok = ok && Core::readFloat(in, (*v)[i]);
    if (!ok)
        throw std::runtime_error("unable to read joint");
}

void writeFreedom(std::ostream& out, const IKJoint::Freedom& f) {
    for (uint8_t flag : f.flags)
        Core::writeUInt8(out, flag);
    for (const Math::Vector3* v : {&f.minimum, &f.maximum, &f.factor})
        for (int i = 0; i < 3; ++i)
            Core::writeFloat(out, (*v)[i]);
}

// Every node from the root down to each goal's effector, each once and every
// parent before its children: updated in this order after a step, they give
// the effectors' world positions where the step put them.
std::vector<Node*> effectorPaths(const std::vector<IKGoal*>& goals) {
    std::vector<Node*> order, path;
    std::unordered_set<const Node*> seen;
    for (const IKGoal* goal : goals) {
        path.clear();
        // A node seen before came with all of its ancestors.
        for (Node* node = goal->getEffector(); node && seen.insert(node).second; node = node->getParentNode())
            path.push_back(node);
        order.insert(order.end(), path.rbegin(), path.rend());
    }
    return order;
}

} // namespace

Math::Vector3 IKJoint::getParentAxis(int axis) const {
    return column(getParentNode(), axis);
}

void IKJoint::updateParentTransform() {
    if (Node* parent = getParentNode())
        parent->updateTransform();
}

bool IKJoint::solveTranslation(int i, const std::vector<IKGoal*>& goals) {
    Node* parent = getParentNode();
    if (!parent)
        return false;
    // The local position moves along the axis of the parent's own parent.
    const Math::Vector3 a = column(parent->getParentNode(), i);
    float e0 = 0.0f, s = 0.0f, w = 0.0f;
    for (const IKGoal* g : goals) {
        const Math::Vector3 d = g->getGoalPosition() - g->getEffectorPosition();
        e0 += d.dot(d);
        s += g->getWeight() * a.dot(d);
        w += g->getWeight();
    }
    if (std::fabs(w) <= 1e-8f)
        return false;
    float step = scaled(s / w, m_translation.factor[i]);
    Math::Vector3 p = parent->getPosition();
    clampStep(p[i], step, p[i], m_translation.minimum[i], m_translation.maximum[i]);
    float e1 = 0.0f;
    for (const IKGoal* g : goals) {
        const Math::Vector3 d = g->getGoalPosition() - (g->getEffectorPosition() + a * step);
        e1 += d.dot(d);
    }
    if (!(e0 > e1))
        return false;
    parent->setPosition(p);
    return true;
}

bool IKJoint::solveRotation(int i, const std::vector<IKGoal*>& goals) {
    Node* parent = getParentNode();
    if (!parent)
        return false;
    // The node turns by heading about its parent's y axis, then by bank about
    // the turned z axis, then by pitch about the twice turned x axis, each by
    // minus the component: flag x is pitch, y heading, z bank.
    static constexpr int kComponent[3] = {1, 0, 2};
    const int c = kComponent[i];
    Math::Vector3 rot = parent->getRotation();
    Math::Matrix4 frame;
    if (const Node* above = parent->getParentNode())
        frame = above->getWorldMatrix();
    else
        Math::Matrix4::makeIdentity(frame);
    for (int k = 0; k < 3; ++k)
        frame.at(k, 3) = 0.0f;
    Math::Matrix4 turn;
    Math::Vector3 local;
    if (c == 0) {
        local = {0, 1, 0};
    } else {
        Math::Matrix4::makeRotationY(turn, rot.x);
        frame = frame * turn;
        if (c == 2) {
            local = {0, 0, 1};
        } else {
            Math::Matrix4::makeRotationZ(turn, rot.z);
            frame = frame * turn;
            local = {1, 0, 0};
        }
    }
    const Math::Vector3 a = normalized(frame * local);
    const Math::Vector3 centre = parent->getWorldPosition();

    float e0 = 0.0f, s1 = 0.0f, s2 = 0.0f;
    for (const IKGoal* g : goals) {
        const Math::Vector3 e = g->getEffectorPosition(), goal = g->getGoalPosition();
        const Math::Vector3 r = e - centre, q = goal - centre;
        e0 += (goal - e).dot(goal - e);
        const Math::Vector3 t = normalized(a.cross(r)), u = normalized(a.cross(t));
        s1 += g->getWeight() * q.dot(t);
        s2 -= g->getWeight() * q.dot(u);
    }
    if (s1 * s1 + s2 * s2 <= 1e-8f)
        return false;
    // The turn about a that best lines the effectors up with their goals.
    const float angle = scaled(std::atan2(s1, s2), m_rotation.factor[i]);
    float step = -angle;
    clampStep(rot[c], step, rot[c], m_rotation.minimum[i], m_rotation.maximum[i]);
    Math::Matrix4 r;
    Math::Matrix4::makeRotationAxis(r, a, -step);
    float e1 = 0.0f;
    for (const IKGoal* g : goals) {
        const Math::Vector3 d = g->getGoalPosition() - (centre + r * (g->getEffectorPosition() - centre));
        e1 += d.dot(d);
    }
    if (!(e0 > e1))
        return false;
    parent->setRotation(rot);
    return true;
}

void IKJoint::read(std::istream& in) {
    Node::read(in);
    readFreedom(in, m_translation);
    readFreedom(in, m_rotation);
}

void IKJoint::write(std::ostream& out) const {
    Node::write(out);
    writeFreedom(out, m_translation);
    writeFreedom(out, m_rotation);
}

void IKGoal::onLink(const Core::Ref<Node>& root) {
    m_reference.resolve(m_reference.find(root));
    m_effector.resolve(m_effector.find(root));
}

Math::Vector3 IKGoal::getEffectorPosition() const {
    return m_effector.get() ? m_effector.get()->getWorldPosition() : Math::Vector3();
}

float IKGoal::getSquaredDistance() const {
    if (!m_reference.get() || !m_effector.get())
        return 0.0f;
    const Math::Vector3 d = m_reference.get()->getWorldPosition() - m_effector.get()->getWorldPosition();
    return d.dot(d);
}

void IKGoal::read(std::istream& in) {
    Node::read(in);
    m_reference.setStoredName(readText(in));
    m_effector.setStoredName(readText(in));
    if (!Core::readFloat(in, m_weight))
        throw std::runtime_error("unable to read goal");
}

void IKGoal::write(std::ostream& out) const {
    Node::write(out);
    m_reference.write(out);
    m_effector.write(out);
    Core::writeFloat(out, m_weight);
}

namespace {

template <class T> std::vector<T*> linked(const std::vector<TargetLink>& links) {
    std::vector<T*> result;
    for (const TargetLink& link : links)
        if (auto* node = dynamic_cast<T*>(link.get()))
            result.push_back(node);
    return result;
}

template <class T> void addLink(std::vector<TargetLink>& links, T* node, size_t cap) {
    if (!node || links.size() >= cap ||
        std::any_of(links.begin(), links.end(), [&](const TargetLink& l) { return l.get() == node; }))
        return;
    TargetLink link;
    link.set(node);
    links.push_back(link);
}

template <class T> void removeLink(std::vector<TargetLink>& links, T* node) {
    const auto found = std::find_if(links.begin(), links.end(),
                                    [&](const TargetLink& l) { return node && l.get() == node; });
    if (found != links.end())
        links.erase(found);
}

// Each name in order by the rule of adding: a node already listed is not linked
// again, so that it counts once in every step.
template <class T> void resolveAll(std::vector<TargetLink>& links, const Core::Ref<Node>& root) {
    std::unordered_set<const Node*> listed;
    for (TargetLink& link : links) {
        T* node = dynamic_cast<T*>(link.find(root));
        link.resolve(node && listed.insert(node).second ? node : nullptr);
    }
}

void readNames(std::istream& in, std::vector<TargetLink>& links, Core::ReadCharge& charge, size_t cap,
               const char* what) {
    const uint32_t count = Core::readCount(in);
    if (count > cap)
        throw std::runtime_error(std::string("unable to read ") + what);
    links = {};
    // A name is at least its zero byte.
    Core::readCountedList(in, count, 1, charge, what, links, [&] {
        TargetLink link;
        link.read(in, charge, what);
        return link;
    });
}

void writeNames(std::ostream& out, const std::vector<TargetLink>& links) {
    Core::writeUInt32(out, uint32_t(links.size()));
    for (const TargetLink& link : links)
        link.write(out);
}

} // namespace

namespace {

Core::FrameBudget s_solveWork("inverse-kinematics work", IKController::kFrameWork);
// Controllers take turns at the frame's work.
Core::FrameTurns s_turns(s_solveWork, "inverse-kinematics turn");

// The most work an update can do: every step changing its joint, and past
// the per-update cap the one step that crosses it.
int64_t workBound(const std::vector<IKJoint*>& joints, size_t goals, size_t paths, int32_t iterations) {
    const int64_t start = int64_t(paths);
    if (goals == 0)
        return start;
    const int64_t cap = IKController::kMaxUpdateWork;
    // A step sums every goal, and a change refreshes the later joints and
    // every path.
    const int64_t crossing = std::max(start, cap + int64_t(goals + joints.size() + paths));
    if (start >= cap)
        return crossing;
    int64_t pass = 0;
    for (size_t k = 0; k < joints.size(); ++k) {
        int64_t axes = 0;
        for (int i = 0; i < 3; ++i)
            axes += (joints[k]->translation().flags[i] != 0) + (joints[k]->rotation().flags[i] != 0);
        pass += axes * int64_t(goals + joints.size() - k + paths);
    }
    if (pass > 0 && int64_t(iterations) > (cap - start) / pass)
        return crossing;
    return start + int64_t(iterations) * pass;
}

} // namespace

IKController::~IKController() {
    s_turns.forget(this);
}

void IKController::onLink(const Core::Ref<Node>& root) {
    resolveAll<IKJoint>(m_joints, root);
    resolveAll<IKGoal>(m_goals, root);
}

void IKController::addJoint(IKJoint* joint) {
    addLink(m_joints, joint, kMaxJoints);
}
void IKController::addGoal(IKGoal* goal) {
    addLink(m_goals, goal, kMaxGoals);
}
void IKController::removeJoint(IKJoint* joint) {
    removeLink(m_joints, joint);
}
void IKController::removeGoal(IKGoal* goal) {
    removeLink(m_goals, goal);
}
std::vector<IKJoint*> IKController::getJoints() const {
    return linked<IKJoint>(m_joints);
}
std::vector<IKGoal*> IKController::getGoals() const {
    return linked<IKGoal>(m_goals);
}

void IKController::onPreUpdate(float t) {
    const std::vector<IKJoint*> joints = getJoints();
    const std::vector<IKGoal*> goals = getGoals();
    const std::vector<Node*> paths = effectorPaths(goals);
    int64_t& work = m_lastWork;
    work = 0;
    // The solve either has room for all it may do (so it does what it would
    // do alone), or waits: a partial solve from the reset pose would jump.
    // Never more than a whole frame, so that the longest waiter always fits.
    const int64_t need = std::min(workBound(joints, goals.size(), paths.size(), m_iterations), kFrameWork);
    if (!s_turns.admit(this, need, m_waited, t))
        return;
    // What it did, however it ends.
    struct Spend {
        const int64_t& work;
        double t;
        ~Spend() { s_solveWork.takeUpTo(std::min(work, s_solveWork.left(t)), t); }
    } spend{work, t};
    // After a change: the parents from the changed joint on, then every
    // effector, so that the next step starts from where this one left them.
    const auto refresh = [&](size_t from) {
        for (size_t k = from; k < joints.size(); ++k)
            joints[k]->updateParentTransform();
        for (Node* node : paths)
            node->updateTransform();
        work += int64_t(joints.size() - from + paths.size());
    };
    for (IKJoint* joint : joints)
        if (Node* parent = joint->getParentNode()) {
            parent->setRotation(Math::Vector3());
            joint->updateParentTransform();
        }
    refresh(joints.size());
    if (goals.empty())
        return;
    // One axis of one joint: a step over every goal, and the refresh when it
    // changed the parent; false once the update's work is spent.
    const auto step = [&](IKJoint* joint, size_t k, bool rotation, int i) {
        if (work >= kMaxUpdateWork)
            return false;
        work += int64_t(goals.size());
        if (rotation ? joint->solveRotation(i, goals) : joint->solveTranslation(i, goals))
            refresh(k);
        return true;
    };
    for (int32_t pass = 0; pass < m_iterations; ++pass)
        for (size_t n = 0; n < joints.size(); ++n) {
            const size_t k = m_forwardOrder ? n : joints.size() - 1 - n;
            IKJoint* joint = joints[k];
            for (const bool rotation : {false, true}) {
                const uint8_t* flags = rotation ? joint->rotation().flags : joint->translation().flags;
                for (int i = 0; i < 3; ++i)
                    if (flags[i] && !step(joint, k, rotation, i))
                        return;
            }
        }
}

void IKController::read(std::istream& in) {
    Node::read(in);
    m_namesCharge.restart();
    readNames(in, m_joints, m_namesCharge, kMaxJoints, "joints");
    readNames(in, m_goals, m_namesCharge, kMaxGoals, "goals");
}

void IKController::write(std::ostream& out) const {
    Node::write(out);
    writeNames(out, m_joints);
    writeNames(out, m_goals);
}

} // namespace SG
