#include "scene/systems/Particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/DrawWork.h"
#include "core/StoredCount.h"
#include "core/Streamable.h"
#include "render/BufferObject.h"
#include "render/DriverQueue.h"
#include "render/GLError.h"
#include "render/GLSLProgram.h"
#include "render/Renderer.h"
#include "scene/systems/ParticleOperators.h"

namespace SG {

namespace {

// A system's step is all or nothing: systems take turns at the budget.
Core::TurnedBudget s_kind("particle steps", "particle turn", Particles::kFrameWork);

// The mesh reflections' tests take turns at a budget of their own: a step
// is admitted there first and takes its tests once the step's own turn has
// come too.
Core::FrameBudget& reflectionBudget() {
    static Core::FrameBudget budget("particle reflection tests", Particles::kFrameReflectionTests);
    return budget;
}

Core::FrameTurns& reflectionTurns() {
    static Core::FrameTurns turns(reflectionBudget(), "particle reflection turn");
    return turns;
}

// Whether the mesh reflection op, testing count particles, acts in a step
// whose reflections before it test tests: then its tests are added.
bool reflects(const ParticleOperator& op, size_t count, int64_t& tests) {
    const int64_t triangles = op.trianglesTested();
    if (triangles == 0)
        return true;
    const int64_t more = int64_t(count) * triangles;
    if (more > Particles::kMaxReflectionTests - tests)
        return false;
    tests += more;
    return true;
}

Core::ContentTotal& heldSlots() {
    static Core::ContentTotal total("particle slots", Particles::kTotalSlots);
    return total;
}

constexpr size_t kMinBufferRecords = 4096;
constexpr size_t kMinSlots = 4096;
// A particle, its sprite record, and its place in the free and the live lists.
constexpr int64_t kSlotBytes = int64_t(sizeof(Particle) + sizeof(Particles::SpriteRecord) + 2 * sizeof(uint32_t));
// Each of the two GL buffers stays under the renderer-wide cap on what one stored
// object may ask of the GPU.
constexpr size_t kMaxBufferRecords = (256u << 20) / 2 / sizeof(Particles::SpriteRecord);

void widen(Math::Vector3& lo, Math::Vector3& hi, const Math::Vector3& p) {
    for (int i = 0; i < 3; ++i) {
        if (p[i] < lo[i])
            lo[i] = p[i];
        else if (p[i] > hi[i])
            hi[i] = p[i];
    }
}

// A name is at least its zero byte. Each name is charged as it is read (a
// name may be as long as the text cap) and moved into the list.
std::vector<std::string> readNames(std::istream& in, Core::ReadCharge& charge, const char* what) {
    std::vector<std::string> names;
    Core::CountedRead items(in, Core::readCount(in), 1, charge, what);
    while (items.next()) {
        items.room(names);
        names.push_back(Core::readString(in, charge, what));
    }
    return names;
}

void writeNames(std::ostream& out, const std::vector<std::string>& names) {
    Core::writeUInt32(out, static_cast<uint32_t>(names.size()));
    for (const std::string& name : names)
        Core::writeString(out, name);
}

// Erases the first entry of item from the list, and the first of its name from
// the names; false when the list does not hold it.
template <class T> bool removeFirst(std::vector<T*>& list, std::vector<std::string>& names, T* item) {
    const auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end())
        return false;
    const auto name = std::find(names.begin(), names.end(), item->getName());
    if (name != names.end())
        names.erase(name);
    list.erase(it);
    return true;
}

template <class T> T* findNode(const Core::Ref<Node>& root, const std::string& name) {
    return dynamic_cast<T*>(root ? root->find(name) : nullptr);
}

} // namespace

Particles::Particles() : m_work(s_kind), m_buffer(std::make_unique<Rend::BufferObject>()) {
    setDrawable(true);
    setSortOrder(4);
}

Particles::~Particles() {
    reflectionTurns().forget(this);
}

int64_t Particles::reflectionTests() const {
    int64_t tests = 0;
    for (const ParticleOperator* op : m_operators)
        reflects(*op, m_particles.size(), tests);
    return tests;
}

void Particles::setMesh(const Core::Ref<Mesh>& mesh) {
    m_mesh.set(mesh);
    if (mesh)
        setOpaque();
    else
        setTransparent();
}

void Particles::forgetEmitter(const ParticleEmitter* emitter) {
    if (std::find(m_emitters.begin(), m_emitters.end(), emitter) != m_emitters.end())
        return;
    for (Particle& p : m_particles)
        if (p.emitter == emitter)
            p.emitter = nullptr;
}

void Particles::linkEmitter(ParticleEmitter* emitter) {
    m_emitters.push_back(emitter);
}

void Particles::linkOperator(ParticleOperator* op) {
    if (dynamic_cast<ForceToVelocity*>(op))
        m_operators.push_back(op);
    else
        m_operators.insert(m_operators.begin(), op);
}

void Particles::addEmitter(const Core::Ref<ParticleEmitter>& emitter) {
    if (!emitter)
        return;
    linkEmitter(emitter.get());
    m_emitterNames.push_back(emitter->getName());
}

void Particles::removeEmitter(const Core::Ref<ParticleEmitter>& emitter) {
    if (removeFirst(m_emitters, m_emitterNames, emitter.get()))
        forgetEmitter(emitter.get());
}

bool Particles::hasEmitter(const Core::Ref<ParticleEmitter>& emitter) const {
    return std::find(m_emitters.begin(), m_emitters.end(), emitter.get()) != m_emitters.end();
}

void Particles::addOperator(const Core::Ref<ParticleOperator>& op) {
    if (!op)
        return;
    linkOperator(op.get());
    m_operatorNames.push_back(op->getName());
}

void Particles::removeOperator(const Core::Ref<ParticleOperator>& op) {
    removeFirst(m_operators, m_operatorNames, op.get());
}

bool Particles::hasOperator(const Core::Ref<ParticleOperator>& op) const {
    return std::find(m_operators.begin(), m_operators.end(), op.get()) != m_operators.end();
}

void Particles::onLink(const Core::Ref<Node>& root) {
    const std::vector<ParticleEmitter*> previous = std::move(m_emitters);
    m_emitters.clear();
    for (const std::string& name : m_emitterNames)
        if (ParticleEmitter* emitter = findNode<ParticleEmitter>(root, name))
            linkEmitter(emitter);
    for (const ParticleEmitter* emitter : previous)
        forgetEmitter(emitter);
    m_operators.clear();
    for (const std::string& name : m_operatorNames)
        if (ParticleOperator* op = findNode<ParticleOperator>(root, name))
            linkOperator(op);
}

bool Particles::growSlots() {
    const size_t capacity = m_particles.capacity();
    if (m_particles.size() >= kMaxParticles)
        return false;
    if (m_particles.size() < capacity)
        return true;
    const size_t grown = std::min(std::max(2 * capacity, kMinSlots), kMaxParticles);
    if (!m_heldSlots.take(int64_t(grown), "particle slots", heldSlots()) ||
        !m_slotCharge.take(int64_t(grown) * kSlotBytes, "particle slots")) {
        // The slots there are stay charged: they fitted before.
        m_heldSlots.take(int64_t(capacity), "particle slots", heldSlots());
        m_slotCharge.take(int64_t(capacity) * kSlotBytes, "particle slots");
        return false;
    }
    m_particles.reserve(grown);
    m_records.reserve(grown);
    m_free.reserve(grown);
    m_live.reserve(grown);
    return true;
}

void Particles::onPreUpdate(float t) {
    const float lastTime = m_lastTime;
    const float dt = particleStep(t, m_lastTime);
    if (dt == 0)
        return;
    m_liveListed = false;
    const bool spawning = std::any_of(m_emitters.begin(), m_emitters.end(),
                                      [](const ParticleEmitter* emitter) { return emitter->canSpawn(); });
    const int64_t cost = int64_t(m_particles.size()) * (1 + int64_t(m_operators.size())) +
                         (spawning ? int64_t(kMaxSpawnsPerStep) : 0);
    // Within their cap the reflections' tests fit a frame whatever the step:
    // admitted, they wait for the step's own turn before they are taken.
    const int64_t tests = reflectionTests();
    if (tests == 0) {
        m_reflectionWaited = 0;
        reflectionTurns().forget(this);
    } else if (!reflectionTurns().admit(this, tests, m_reflectionWaited, t)) {
        m_lastTime = lastTime;
        return;
    }
    // A cost past a whole frame is taken as one, so that its turn comes.
    if (!m_work.take(cost, t)) {
        // The step waits whole for a later frame.
        m_lastTime = lastTime;
        return;
    }
    if (tests > 0)
        reflectionBudget().take(tests, t);

    int64_t tested = 0;
    for (ParticleOperator* op : m_operators)
        if (reflects(*op, m_particles.size(), tested))
            op->apply(m_particles, dt);

    Math::Vector3 lo, hi;
    if (!m_particles.empty())
        lo = hi = m_particles.front().position;
    m_free.clear();
    for (size_t i = 0; i < m_particles.size(); ++i) {
        Particle& p = m_particles[i];
        if (p.emitter)
            p.emitter->updateParticle(p, dt);
        widen(lo, hi, p.position);
        if (!p.isLive() && !(p.emitter && p.emitter->revives()))
            m_free.push_back(uint32_t(i));
    }

    size_t spawned = 0, reused = 0;
    for (ParticleEmitter* emitter : m_emitters) {
        while (emitter->canSpawn()) {
            if (spawned == kMaxSpawnsPerStep || (reused == m_free.size() && !growSlots())) {
                emitter->dropSpawnCredit();
                break;
            }
            Particle p;
            emitter->spawn(p);
            if (reused < m_free.size())
                m_particles[m_free[reused++]] = p;
            else
                m_particles.push_back(p);
            widen(lo, hi, p.position);
            ++spawned;
        }
    }

    setLocalBounds(Vis::BoundingSphere(Math::lerp(lo, hi, 0.5f), (hi - lo).length() * 0.5f));

    m_records.clear();
    m_recordsUploaded = false;
    if (m_mesh.get() || m_renderFlags != 4)
        return;
    for (const Particle& p : m_particles)
        if (p.isLive())
            m_records.push_back(
                {Math::Vector4(p.position, p.size), Math::Vector4(p.velocity, p.size), p.color});
}

const std::vector<uint32_t>& Particles::getLiveSlots() const {
    if (!m_liveListed) {
        m_live.clear();
        for (size_t i = 0; i < m_particles.size(); ++i)
            if (m_particles[i].isLive())
                m_live.push_back(uint32_t(i));
        m_liveListed = true;
    }
    return m_live;
}

bool Particles::reserveBuffer(size_t n) {
    m_bufferCount = 0;
    if (n > kMaxBufferRecords)
        return false;
    if (n <= m_bufferCapacity && m_buffer->exists())
        return true;
    m_buffer->destroy();
    m_bufferCapacity = 0;
    n = std::max(n, kMinBufferRecords);
    // Both halves of the double buffer.
    if (!m_bufferCharge.take(int64_t(2 * n * sizeof(SpriteRecord)), "particle sprite buffer"))
        return false;
    if (!m_buffer->create(Rend::BufferObject::kArrayBuffer, true) || !m_buffer->bind()) {
        m_buffer->destroy();
        m_bufferCharge.release();
        return false;
    }
    const bool made = m_buffer->setData(static_cast<int>(n * sizeof(SpriteRecord)), nullptr,
                                        Rend::BufferObject::kDynamicDraw);
    m_buffer->unbind();
    if (made)
        m_bufferCapacity = static_cast<uint32_t>(n);
    else
        m_bufferCharge.release();
    return made;
}

void Particles::uploadRecords() {
    m_recordsUploaded = true;
    // With no live particle the count stays 0 and there is nothing to copy.
    if (!reserveBuffer(2 * m_records.size()) || m_records.empty())
        return;
    m_buffer->swap();
    if (!m_buffer->bind())
        return;
    if (void* mapped = m_buffer->map(Rend::BufferObject::kWriteOnly)) {
        std::memcpy(mapped, m_records.data(), m_records.size() * sizeof(SpriteRecord));
        // Contents lost while mapped must not be drawn.
        if (m_buffer->unmap())
            m_bufferCount = static_cast<uint32_t>(m_records.size());
    }
    m_buffer->unbind();
}

void Particles::drawBuffer(GLenum primitive, uint32_t count) {
    if (!m_buffer->bind())
        return;
    constexpr GLsizei stride = sizeof(SpriteRecord);
    glVertexPointer(4, GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(SpriteRecord, position)));
    glClientActiveTexture(GL_TEXTURE0);
    glTexCoordPointer(4, GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(SpriteRecord, velocity)));
    glColorPointer(4, GL_FLOAT, stride, reinterpret_cast<const void*>(offsetof(SpriteRecord, color)));
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    count = std::min(count, m_bufferCount);
    if (count == m_bufferCount) {
        Rend::DriverQueue::drawArrays(primitive, 0, static_cast<GLsizei>(count));
    } else {
        // Thinned: an even spread of the live particles, so that the whole
        // system stays in the picture rather than the particles of its first
        // slots.
        std::vector<uint32_t> spread(count);
        for (uint32_t j = 0; j < count; ++j)
            spread[j] = uint32_t(Core::spreadCopy(j, count, m_bufferCount));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        Rend::DriverQueue::drawElements(primitive, static_cast<GLsizei>(count), GL_UNSIGNED_INT, spread.data());
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    REND_CHECK_GL("SG::Particles::drawBuffer");
    m_buffer->unbind();
}

void Particles::onDraw(Rend::Renderer* renderer) {
    if (!renderer)
        return;
    const Core::Ref<Mesh>& mesh = m_mesh.get();
    const Core::Ref<Rend::Shader>& material = m_material.get();
    if (mesh) {
        if (!m_particles.empty())
            renderer->drawParticleInstances(*this, *mesh);
        return;
    }
    if (!material)
        return;
    if (m_renderFlags != 4) {
        renderer->draw(*this);
        return;
    }
    // The step left the records in memory; they reach the GPU here, where a
    // context is current.
    if (!m_recordsUploaded)
        uploadRecords();
    if (m_bufferCount == 0)
        return;
    // Its sprites pay from the frame's drawn work: past it, an even spread.
    const int64_t drawn =
        Core::DrawWork::points(this, int64_t(m_bufferCount) + Core::kDrawCallUnits, renderer->getAnimationTime()) -
        Core::kDrawCallUnits;
    if (drawn <= 0)
        return;
    material->apply(*renderer);
    if (auto program = Core::refCast<Rend::GLSLProgram>(renderer->getCurrentProgram()))
        program->setUniform3fv("attenuation", &m_attenuation.x);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glEnable(GL_POINT_SPRITE);
    drawBuffer(GL_POINTS, uint32_t(drawn));
    glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    glDisable(GL_POINT_SPRITE);
    REND_CHECK_GL("SG::Particles::onDraw");
    material->restore(*renderer);
    renderer->countObjects(1);
    renderer->countVertices(static_cast<int>(drawn));
    renderer->countTriangles(static_cast<int>(2 * drawn));
}

void Particles::read(std::istream& in) {
    Node::read(in);
    for (int i = 0; i < 3; ++i)
        Core::readFloat(in, m_attenuation[i]);
    std::string materialName = readText(in);
    const auto material = findMaterial(materialName);
    m_material.resolve(std::move(materialName), material);
    // Not through setMesh: reading leaves the transparency alone.
    std::string meshName = readText(in);
    const auto mesh = findMesh(meshName);
    m_mesh.resolve(std::move(meshName), mesh);
    m_namesCharge.restart();
    std::vector<std::string> emitters = readNames(in, m_namesCharge, "particle emitters");
    std::vector<std::string> operators = readNames(in, m_namesCharge, "particle operators");
    const std::vector<ParticleEmitter*> previous = std::move(m_emitters);
    m_emitters.clear();
    for (const ParticleEmitter* emitter : previous)
        forgetEmitter(emitter);
    m_operators.clear();
    m_emitterNames = std::move(emitters);
    m_operatorNames = std::move(operators);
}

void Particles::write(std::ostream& out) const {
    Node::write(out);
    for (int i = 0; i < 3; ++i)
        Core::writeFloat(out, m_attenuation[i]);
    Core::writeString(out, getMaterialName());
    Core::writeString(out, getMeshName());
    writeNames(out, m_emitterNames);
    writeNames(out, m_operatorNames);
}

} // namespace SG
