#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

#include "core/Factory.h"
#include "core/Ref.h"
#include "core/StoredCount.h"
#include "math/Envelope.h"
#include "math/Vector.h"
#include "scene/Controller.h"
#include "scene/Mesh.h"

namespace SG {

// Moves single triangles of its model's mesh off the surface. Each face is
// split first: its three corners are copied to the end of the mesh and the
// triangle takes the copies, so its neighbours keep the shared vertices; every
// update then places the copies relative to the originals, from envelopes
// evaluated at the scene time. The mesh must be one the model restores each
// update (dynamic, not buffered).
//
// A controller is read before it has a model, so the faces read are kept
// pending and split at the first update that finds such a mesh, after which the
// mesh's batches are rebuilt to draw the copies. A face whose triangle does not
// exist then stays in the list, unsplit and unmoved, and is written back as read.
// The splits belong to the mesh they were made in: when the model shows another
// mesh, every face is split again in that one.
class FaceController : public Controller {
public:
    struct Face {
        int32_t face = 0;
        uint32_t baseVertices[3] = {0, 0, 0};
        uint32_t splitVertices[3] = {0, 0, 0};
        // The distance along the direction (the extrusion's only envelope).
        Core::Ref<Math::Envelope> offsetEnvelope;
        // The amount of the per-axis factor (bevel only).
        Core::Ref<Math::Envelope> scaleEnvelope;
        Math::Vector3 direction;
        // Split: the vertex indices above are the mesh's. Refused: the triangle
        // did not exist when it was to be split.
        bool split = false;
        bool refused = false;
    };

    int32_t getFaceCount() const { return int32_t(m_faces.size()); }
    // Record i, or null when i is out of range.
    const Face* getFace(int32_t i) const;

protected:
    explicit FaceController(bool withScale);

    // Splits the triangle off and appends the record; its index, or -1 (nothing
    // stored) without a model whose mesh is restored, or for a triangle index
    // outside the mesh. A null envelope stands for an empty one.
    int32_t addFace(int32_t face, const Core::Ref<Math::Envelope>& offset,
                    const Core::Ref<Math::Envelope>& scale, const Math::Vector3& direction);
    // The same along the triangle's plane normal.
    int32_t addFaceAlongNormal(int32_t face, const Core::Ref<Math::Envelope>& offset,
                               const Core::Ref<Math::Envelope>& scale);

    // The mesh to move, with the pending faces split (all of them again when the
    // model's mesh is not the one they were split in); null when the owner is
    // not a model whose mesh is restored.
    Mesh* preparedMesh();
    // The split faces whose vertices the mesh still has.
    template <class Place> void forEachSplitFace(Mesh& mesh, Place place);

    // Face count, then per face the triangle index, the direction and the
    // envelope(s). Reading replaces the faces, all pending.
    void readFaces(std::istream& in);
    void writeFaces(std::ostream& out) const;

private:
    // The model's mesh when the model restores it and its update is granted,
    // else null.
    Mesh* restoredMesh() const;
    // Copies the face's corners; false when its triangle is not in the mesh.
    static bool split(Mesh& mesh, Face& face);

    bool m_withScale;
    bool m_pending = false;
    std::vector<Face> m_faces;
    // What the faces read hold.
    Core::ReadCharge m_charge;
    // The mesh the faces were split in; held so that another mesh can never
    // be taken for it at the same address.
    Core::Ref<Mesh> m_splitMesh;
};

// Pushes each face along its direction by the distance its envelope gives.
class ExtrudeController : public FaceController {
public:
    ExtrudeController();

    int32_t addFace(int32_t face, const Core::Ref<Math::Envelope>& envelope, const Math::Vector3& direction) {
        return FaceController::addFace(face, envelope, nullptr, direction);
    }
    int32_t addFaceAlongNormal(int32_t face, const Core::Ref<Math::Envelope>& envelope) {
        return FaceController::addFaceAlongNormal(face, envelope, nullptr);
    }

    void apply(float t) override;
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
};

// Offsets each face along its direction by the offset envelope, then multiplies
// the corners, axis by axis, by the direction times the scale envelope.
class BevelController : public FaceController {
public:
    BevelController();

    using FaceController::addFace;
    using FaceController::addFaceAlongNormal;

    void apply(float t) override;
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
};

CORE_CREATOR(ExtrudeController);
CORE_CREATOR(BevelController);

} // namespace SG
