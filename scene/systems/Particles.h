#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Ref.h"
#include "core/StoredCount.h"
#include "core/TurnedWork.h"
#include "math/Vector.h"
#include "render/Shader.h"
#include "scene/Mesh.h"
#include "scene/Node.h"
#include "scene/geometry/NamedLink.h"
#include "scene/systems/Particle.h"

namespace Rend {
class BufferObject;
}

namespace SG {

// A particle population and its drawing. Emitters and operators are other nodes of
// the scene, named in the record and found when the scene is linked. The scene's
// tree owns them and the system only points at them, so a system placed under its
// own emitter or operator forms no cycle of references; they must stay in the tree
// (or, added by hand, be held by the caller) while they are linked. Each update
// runs one step: the operators, every particle's own emitter, spawning, bounds, and
// for the point-sprite path the sprite records. Particles are drawn as point
// sprites through the material's program, as instances of a mesh turned along
// their motion, or (other render flags) by the renderer's particle styles.
//
// Dead particles that their emitter may revive keep their slots; the slots of the
// others go to new particles. The population stops at kMaxParticles and a step
// spawns at most kMaxSpawnsPerStep; credit left at a cap is dropped. The slots
// and sprite buffers are charged to the content total, and the slots to a total
// of their own: past either no slot is added and the credit is dropped as at a
// cap. The steps of all systems, spawning included, share one frame budget: a
// system whose turn has not come keeps its particles and draws them as they
// were. The mesh reflections' triangle tests are held by a frame budget of
// their own in the same way.
class Particles : public Node {
public:
    // At this many particles a step with its upload and draw costs about what
    // the full-screen grid effects cost at their caps.
    static constexpr size_t kMaxParticles = 1u << 17;
    static constexpr size_t kMaxSpawnsPerStep = 1u << 16;
    // A step costs a unit for every particle and every operator acting on it,
    // and, while an emitter can spawn, one for each spawn a step may make. The
    // frame holds two systems at the cap whole, under this many operators each.
    static constexpr int64_t kBudgetedOperators = 4;
    static constexpr int64_t kFrameWork =
        2 * (int64_t(kMaxParticles) * (1 + kBudgetedOperators) + int64_t(kMaxSpawnsPerStep));
    // The slots all systems hold at once (drawing and stepping them is most of
    // their cost): two systems at the cap.
    static constexpr int64_t kTotalSlots = 2 * int64_t(kMaxParticles);
    // A mesh reflection tests every particle against every triangle of its
    // mesh. A step makes at most this many tests, a system at the cap beside a
    // mesh of 512 triangles (0.1 to 0.45 s here, as its particles miss or
    // cross the mesh's plane): the system's mesh reflections act in list
    // order while their tests fit, and one that would take the step past it
    // does not act in that step. The steps of all systems share twice that a
    // frame, and wait for their turn past it.
    static constexpr int64_t kMaxReflectionTests = int64_t(kMaxParticles) * 512;
    static constexpr int64_t kFrameReflectionTests = 2 * kMaxReflectionTests;
    // A point-sprite record: position and size, velocity and size, colour.
    struct SpriteRecord {
        Math::Vector4 position;
        Math::Vector4 velocity;
        Math::Vector4 color;
    };
    static_assert(sizeof(SpriteRecord) == 48);

    Particles();
    ~Particles() override;

    // Resolves the stored names under the root (the first node of each name, when
    // it is of the right kind). The names stay, in stored order, for writing.
    void onLink(const Core::Ref<Node>& root) override;
    // One step at scene time t (beats).
    void onPreUpdate(float t) override;
    void onDraw(Rend::Renderer* renderer) override;

    // Appends an emitter (and its name); null is ignored.
    void addEmitter(const Core::Ref<ParticleEmitter>& emitter);
    // Removes the first entry of that emitter and its name; its particles stop
    // moving.
    void removeEmitter(const Core::Ref<ParticleEmitter>& emitter);
    bool hasEmitter(const Core::Ref<ParticleEmitter>& emitter) const;
    // Operators run in this list's order: a ForceToVelocity goes to the back, any
    // other operator to the front, so forces are summed before they move anything.
    // The name is appended to the stored names either way.
    void addOperator(const Core::Ref<ParticleOperator>& op);
    void removeOperator(const Core::Ref<ParticleOperator>& op);
    bool hasOperator(const Core::Ref<ParticleOperator>& op) const;
    const std::vector<ParticleEmitter*>& getEmitters() const { return m_emitters; }
    const std::vector<ParticleOperator*>& getOperators() const { return m_operators; }
    const std::vector<std::string>& getEmitterNames() const { return m_emitterNames; }
    const std::vector<std::string>& getOperatorNames() const { return m_operatorNames; }

    // A hand on the list is seen at the next draw (see getLiveSlots).
    ParticleList& getParticles() {
        m_liveListed = false;
        return m_particles;
    }
    const ParticleList& getParticles() const { return m_particles; }
    // The slots of the live particles, in slot order: listed again after a
    // step or a hand on the list, not at every draw, so that a system drawn
    // again and again (copies of it) does not look through its slots for each.
    const std::vector<uint32_t>& getLiveSlots() const;
    // The point-sprite records of the last step's live particles.
    const std::vector<SpriteRecord>& getSpriteRecords() const { return m_records; }

    void setAttenuation(float a, float b, float c) { m_attenuation = {a, b, c}; }
    const Math::Vector3& getAttenuation() const { return m_attenuation; }
    Core::Ref<Rend::Shader> getMaterial() const { return m_material.get(); }
    void setMaterial(const Core::Ref<Rend::Shader>& material) { m_material.set(material); }
    const std::string& getMaterialName() const { return m_material.name(); }
    Core::Ref<Mesh> getMesh() const { return m_mesh.get(); }
    // A system drawn as a mesh is opaque, one drawn as sprites transparent.
    void setMesh(const Core::Ref<Mesh>& mesh);
    const std::string& getMeshName() const { return m_mesh.name(); }
    // 4 (point sprites) unless set here: nothing stored changes it. Bits: 1 points,
    // 2 motion lines, 4 camera-facing quads, 8 line loop, 0x10 line strip, 0x20
    // motion-stretched quads; any value but 4 goes to the renderer's styles.
    uint16_t getRenderFlags() const { return m_renderFlags; }
    void setRenderFlags(uint16_t flags) { m_renderFlags = flags; }

    // The double-buffered sprite buffer (made at the first draw that needs it).
    // reserveBuffer zeroes the count and makes room for n records, at least 4096;
    // false when the buffer cannot be made or would pass the size cap.
    bool reserveBuffer(size_t n);
    void drawBuffer(GLenum primitive, uint32_t count);
    uint32_t getBufferCount() const { return m_bufferCount; }
    uint32_t getBufferCapacity() const { return m_bufferCapacity; }
    // What the slots, the records and the sprite buffers hold of the content total.
    int64_t getChargedBytes() const { return m_slotCharge.bytes() + m_bufferCharge.bytes(); }
    // Whether the last update's step waited for its turn at a frame budget.
    bool wasLastStepHeld() const { return m_work.waiting() || m_reflectionWaited > 0; }
    // The triangle tests of the mesh reflections that act in a step over the
    // particles as they are now (see kMaxReflectionTests).
    int64_t reflectionTests() const;

    // The node record, attenuation, material and mesh names, then the emitter and
    // operator names in stored order.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    // Particles of an emitter that left the list stop pointing at it.
    void forgetEmitter(const ParticleEmitter* emitter);
    void linkEmitter(ParticleEmitter* emitter);
    void linkOperator(ParticleOperator* op);
    // The sprite records into the GPU buffer (context current); the count of
    // records the buffer holds, 0 when it could not take them.
    void uploadRecords();
    // Room for one more slot, charged; false past kMaxParticles or the total.
    bool growSlots();

    Math::Vector3 m_attenuation{1, 0, 0};
    float m_lastTime = 0.0f;
    std::vector<ParticleEmitter*> m_emitters;
    std::vector<std::string> m_emitterNames;
    std::vector<ParticleOperator*> m_operators;
    std::vector<std::string> m_operatorNames;
    // What the names read hold.
    Core::ReadCharge m_namesCharge;
    ParticleList m_particles;
    // Slots of dead particles that will not live again, found in the last step.
    std::vector<uint32_t> m_free;
    mutable std::vector<uint32_t> m_live;
    mutable bool m_liveListed = false;
    Core::ContentCharge m_slotCharge, m_heldSlots, m_bufferCharge;
    Core::TurnedWork m_work;
    // The frames the step has waited for its turn at the reflections' budget
    // (see Core::FrameTurns).
    int64_t m_reflectionWaited = 0;
    NamedLink<Rend::Shader> m_material;
    NamedLink<Mesh> m_mesh;
    uint16_t m_renderFlags = 4;
    std::vector<SpriteRecord> m_records;
    bool m_recordsUploaded = false;
    std::unique_ptr<Rend::BufferObject> m_buffer;
    uint32_t m_bufferCount = 0;
    uint32_t m_bufferCapacity = 0;
};

CORE_CREATOR(Particles);

} // namespace SG
