#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Ref.h"
#include "core/TurnedWork.h"
#include "math/Vector.h"
#include "scene/Mesh.h"
#include "scene/Node.h"

namespace SG {

// A node that shows a mesh of the mesh library, found by name when it is read.
// The mesh is shared, not copied. For a dynamic mesh (kDynamic, without
// kBuffered) the model keeps the undeformed vertex positions, puts them back
// before its controllers deform the mesh in each update, and recomputes the
// normals and bounds after them. It is drawn only while every component of its
// scale is above 0.
class Model : public Node {
public:
    Model();
    ~Model() override;

    // Takes the mesh (or none) and its draw order, transparency and bounds; keeps
    // the positions of a dynamic mesh.
    void setMesh(const Core::Ref<Mesh>& mesh);
    const Core::Ref<Mesh>& getMesh() const { return m_mesh; }
    // The mesh name the model stores: its mesh's, or the name it was read with
    // when the library had no mesh of that name.
    const std::string& getMeshName() const;

    void onPreUpdate(float t) override;
    void onPostUpdate(float t) override;
    void onDraw(Rend::Renderer* renderer) override;

    // The node record, then the mesh name.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    // The mesh is one whose vertices the model puts back and recomputes in each
    // update (dynamic, not buffered): the only kind deformers may rewrite.
    bool deformsMesh() const;
    // Whether controllers may rewrite the mesh in this update: its copy is
    // held and the update's work was granted (true outside updates).
    bool meshWorkGranted() const { return m_granted; }
    // The last controller that writes every vertex from nothing (a skin), as
    // of this update: one before it would work in vain.
    const Controller* getLastRestart() const { return m_lastRestart; }
    // Puts the undeformed positions back (vertices added since keep theirs).
    void restoreMesh();
    int64_t getChargedBytes() const { return m_charge.bytes(); }

    // The vertex and triangle visits every model's update may make in a frame.
    static constexpr int64_t kFrameVisits = int64_t(1) << 20;

private:
    // The visits of this update's work on the mesh; 0 when it has none. Finds
    // the last restart.
    int64_t meshWork();

    Core::ContentCharge m_charge;
    Core::TurnedWork m_work;
    bool m_granted = true;
    const Controller* m_lastRestart = nullptr;
    std::vector<Math::Vector3> m_undeformed;
    Core::Ref<Mesh> m_mesh;
    std::string m_meshName;
};

CORE_CREATOR(Model);

} // namespace SG
