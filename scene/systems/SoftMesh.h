#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Ref.h"
#include "core/TurnedWork.h"
#include "math/Vector.h"
#include "scene/Mesh.h"
#include "scene/Node.h"
#include "scene/geometry/NamedLink.h"

namespace SG {

// A mesh of the mesh library as a soft body: every vertex a particle, every
// edge a spring, and vertex 0 the handle that follows the node's animated
// position. The node's own motion is handed to the mesh (moves drag the handle,
// turns rotate every vertex) and the node is put back at its parent's origin,
// so the rest of the mesh wobbles after the handle. Each update rewrites the
// library mesh's vertices, normals and bounds in place, stepping with the
// renderer's frame time in seconds; only a mesh with edges has particles.
// Many soft meshes may name one large mesh: the particles and springs are
// charged to the content total (refused, there are none), and the steps of
// all soft meshes share one frame budget in vertex and edge visits; one held
// back leaves the mesh as its last step left it.
class SoftMesh : public Node {
public:
    struct Particle {
        // Only particle 0 becomes fixed, at the first step.
        bool fixed = false;
        // The vertex position when the particle was made; for particle 0 the
        // handle, moved by the node's motion.
        Math::Vector3 anchor;
        Math::Vector3 previous;
        Math::Vector3 force;
    };
    struct Spring {
        int32_t a = 0;
        int32_t b = 0;
        float restLengthSquared = 0.0f;
    };

    SoftMesh();

    // Also the local bounds (the mesh's sphere, or radius 1 about the origin
    // without one); then builds.
    void setMesh(const Core::Ref<Mesh>& mesh);
    const Core::Ref<Mesh>& getMesh() const { return m_mesh.get(); }
    // The mesh's name, or the name read when the library had no such mesh.
    const std::string& getMeshName() const { return m_mesh.name(); }

    // One particle per vertex and one spring per edge of the mesh; none without
    // a mesh or without edges.
    void build();

    // One step with the renderer's frame time (none without a renderer counts
    // as 0 seconds); the scene time is not used.
    // Held back by the frame budget, the node is still put back at its
    // parent's origin, as after a step: its motion waits for the next.
    void onPostUpdate(float t) override;
    void onDraw(Rend::Renderer* renderer) override;

    const std::vector<Particle>& getParticles() const { return m_particles; }
    const std::vector<Spring>& getSprings() const { return m_springs; }
    const Math::Vector3& getLastPosition() const { return m_lastPosition; }
    const Math::Vector3& getLastRotation() const { return m_lastRotation; }
    int64_t getChargedBytes() const { return m_charge.bytes(); }

    // The vertex and edge visits every soft mesh's step may make in a frame.
    static constexpr int64_t kFrameVisits = int64_t(1) << 20;

    // The node record, then the mesh name.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    void step(float dt);
    void integrate(float dt);
    void satisfyConstraints();

    NamedLink<Mesh> m_mesh;
    Core::ContentCharge m_charge;
    Core::TurnedWork m_work;
    std::vector<Particle> m_particles;
    std::vector<Spring> m_springs;
    Math::Vector3 m_lastPosition;
    Math::Vector3 m_lastRotation;
};

CORE_CREATOR(SoftMesh);

} // namespace SG
