#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Ref.h"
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
// Dead particles keep their slots. The population stops at kMaxParticles and a step
// spawns at most kMaxSpawnsPerStep; credit left at a cap is dropped.
class Particles : public Node {
public:
    static constexpr size_t kMaxParticles = 1u << 20;
    static constexpr size_t kMaxSpawnsPerStep = 1u << 16;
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

    ParticleList& getParticles() { return m_particles; }
    const ParticleList& getParticles() const { return m_particles; }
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
    void drawBuffer(GLenum primitive);
    uint32_t getBufferCount() const { return m_bufferCount; }
    uint32_t getBufferCapacity() const { return m_bufferCapacity; }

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

    Math::Vector3 m_attenuation{1, 0, 0};
    float m_lastTime = 0.0f;
    std::vector<ParticleEmitter*> m_emitters;
    std::vector<std::string> m_emitterNames;
    std::vector<ParticleOperator*> m_operators;
    std::vector<std::string> m_operatorNames;
    ParticleList m_particles;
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
