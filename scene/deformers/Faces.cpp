/*
 * Keeps a list of triangles cut loose from a mesh and places their corners anew in each update.
 * Records come either from adding, which splits at once, or from a stream, which only marks them
 * pending. Each apply first calls preparedMesh, which splits whatever is outstanding, then walks
 * the split faces and writes the copied corners from the original ones. Extrusion and bevel share
 * this and differ in the placing and the second envelope.
 */
#include "scene/deformers/Faces.h"

#include <stdexcept>

#include "core/StoredCount.h"
#include "core/Streamable.h"
#include "scene/Model.h"

namespace SG {

FaceController::FaceController(bool withScale) : m_withScale(withScale) {}

const FaceController::Face* FaceController::getFace(int32_t i) const {
    return i >= 0 && i < getFaceCount() ? &m_faces[size_t(i)] : nullptr;
}

Mesh* FaceController::restoredMesh() const {
    const auto* model = dynamic_cast<const Model*>(getNode());
    return model && model->deformsMesh() && model->meshWorkGranted() ? model->getMesh().get() : nullptr;
}

bool FaceController::split(Mesh& mesh, Face& face) {
    // A negative index is no triangle either.
    if (face.face < 0 || uint32_t(face.face) >= mesh.getTriangleCount())
        return false;
    // All three corners are checked before the first copy, so a refused face leaves the mesh as it
    // was.
    for (int i = 0; i < 3; ++i) {
        const uint32_t base = mesh.getTriangle(uint32_t(face.face)).indices[i];
        if (base >= mesh.getVertexCount())
            return false;
        face.baseVertices[i] = base;
    }
    // A triangle listed twice is split twice: if it used vertices 0, 1, 2 and took copies 8, 9,
    // 10, the second record has 8, 9, 10 as its base and moves on from where the first has put
    // them.
    for (int i = 0; i < 3; ++i) {
        face.splitVertices[i] = mesh.copyVertex(face.baseVertices[i]);
        mesh.getTriangle(uint32_t(face.face)).indices[i] = face.splitVertices[i];
    }
    face.split = true;
    return true;
}

int32_t FaceController::addFace(int32_t index, const Core::Ref<Math::Envelope>& offset,
                                const Core::Ref<Math::Envelope>& scale, const Math::Vector3& direction) {
    // Faces waiting to be split, or split in another mesh, go first.
    Mesh* mesh = preparedMesh();
    if (!mesh)
        return -1;
    Face face;
    face.face = index;
    // The apply methods dereference the envelope unchecked, so a null one is replaced here.
    face.offsetEnvelope = offset ? offset : Core::Ref<Math::Envelope>(new Math::Envelope);
    if (m_withScale)
        face.scaleEnvelope = scale ? scale : Core::Ref<Math::Envelope>(new Math::Envelope);
    face.direction = direction;
    if (!split(*mesh, face))
        return -1;
    // split has already marked the record, so the next preparedMesh will not split it again and
    // would not rebuild the batches for it.
    mesh->buildShaderGroups();
    m_faces.push_back(face);
    return getFaceCount() - 1;
}

int32_t FaceController::addFaceAlongNormal(int32_t index, const Core::Ref<Math::Envelope>& offset,
                                           const Core::Ref<Math::Envelope>& scale) {
    const Mesh* mesh = restoredMesh();
    // The range is tested before split does so, because the plane is read first.
    if (!mesh || index < 0 || uint32_t(index) >= mesh->getTriangleCount())
        return -1;
    // The normal is copied into the record, so the direction stays fixed when the mesh changes
    // later.
    const Math::Plane& plane = mesh->getTriangle(uint32_t(index)).plane;
    return addFace(index, offset, scale, Math::Vector3(plane.a, plane.b, plane.c));
}

Mesh* FaceController::preparedMesh() {
    Mesh* mesh = restoredMesh();
    // Leaving early keeps the splits and the pending flag, so an update held back causes no second
    // split.
    if (!mesh)
        return nullptr;
    if (mesh != m_splitMesh.get()) {
        // The indices of the old splits mean other vertices here.
        m_splitMesh = mesh;
        for (Face& face : m_faces)
            face.split = face.refused = false;
        m_pending = !m_faces.empty();
    }
    if (!m_pending)
        return mesh;
    // Cleared whatever the outcome: a refused face is not tried again in this mesh.
    m_pending = false;
    bool splitAny = false;
    for (Face& face : m_faces)
        if (!face.split && !face.refused) {
            face.refused = !split(*mesh, face);
            splitAny = splitAny || face.split;
        }
    // The batches hold copies of the corner indices: without this the moved
    // faces would still be drawn from the shared vertices.
    if (splitAny)
        mesh->buildShaderGroups();
    return mesh;
}

template <class Place> void FaceController::forEachSplitFace(Mesh& mesh, Place place) {
    const uint32_t count = mesh.getVertexCount();
    for (const Face& face : m_faces) {
        if (!face.split)
            continue;
        bool inside = true;
        for (int i = 0; i < 3; ++i)
            inside = inside && face.baseVertices[i] < count && face.splitVertices[i] < count;
        // The model may have been given another mesh since the split.
        if (inside)
            place(face);
    }
}

void FaceController::readFaces(std::istream& in) {
    m_faces = {};
    m_charge.restart();
    // Index and direction, then a typed envelope of at least its class name's
    // zero byte each.
    Core::CountedRead items(in, Core::readCount(in), 16 + (m_withScale ? 2 : 1), m_charge, "faces");
    while (items.next()) {
        Face face;
        float d[3];
        if (!Core::readInt32(in, face.face) || !Core::readFloat(in, d[0]) || !Core::readFloat(in, d[1]) ||
            !Core::readFloat(in, d[2]))
            throw std::runtime_error("unable to read faces");
        face.direction = Math::Vector3(d[0], d[1], d[2]);
        face.offsetEnvelope = Core::readObject<Math::Envelope>(in);
        if (m_withScale)
            face.scaleEnvelope = Core::readObject<Math::Envelope>(in);
        // The envelopes' keys are charged by the envelopes themselves.
        items.charge(int64_t(sizeof(Math::Envelope)) * (m_withScale ? 2 : 1));
        items.room(m_faces);
        m_faces.push_back(face);
    }
    m_pending = !m_faces.empty();
}

// Fields go out in the order readFaces takes them. The vertex indices and the split state are left
// out, since reading makes the faces pending and split finds the indices anew.
void FaceController::writeFaces(std::ostream& out) const {
    Core::writeUInt32(out, uint32_t(m_faces.size()));
    for (const Face& face : m_faces) {
        Core::writeInt32(out, face.face);
        Core::writeFloat(out, face.direction.x);
        Core::writeFloat(out, face.direction.y);
        Core::writeFloat(out, face.direction.z);
        Core::writeObject(out, face.offsetEnvelope);
        if (m_withScale)
            Core::writeObject(out, face.scaleEnvelope);
    }
}

ExtrudeController::ExtrudeController() : FaceController(false) {
    setName("Extrude");
}

void ExtrudeController::apply(float t) {
    Mesh* mesh = preparedMesh();
    if (!mesh)
        return;
    forEachSplitFace(*mesh, [&](const Face& face) {
        // The direction is not normalised here, so its length counts: (0, 0, 2) with an envelope
        // value of 1.5 moves the corners by (0, 0, 3).
        const Math::Vector3 move = face.direction * face.offsetEnvelope->evaluate(t);
        for (int i = 0; i < 3; ++i)
            mesh->getVertex(face.splitVertices[i]).position =
                mesh->getVertex(face.baseVertices[i]).position + move;
    });
}

void ExtrudeController::read(std::istream& in) {
    Controller::read(in);
    readFaces(in);
}

void ExtrudeController::write(std::ostream& out) const {
    Controller::write(out);
    writeFaces(out);
}

BevelController::BevelController() : FaceController(true) {
    setName("Bevel");
}

void BevelController::apply(float t) {
    Mesh* mesh = preparedMesh();
    if (!mesh)
        return;
    forEachSplitFace(*mesh, [&](const Face& face) {
        // The offset is added before the factors multiply, so they scale the position from the
        // mesh's origin: with direction (1, 1, 1), offset 2 and scale 0.5, a corner at (2, 0, 4)
        // goes to (4, 2, 6) and ends at (2, 1, 3).
        const Math::Vector3 move = face.direction * face.offsetEnvelope->evaluate(t);
        const Math::Vector3 factors = face.direction * face.scaleEnvelope->evaluate(t);
        for (int i = 0; i < 3; ++i)
            mesh->getVertex(face.splitVertices[i]).position =
                (mesh->getVertex(face.baseVertices[i]).position + move).mul(factors);
    });
}

void BevelController::read(std::istream& in) {
    Controller::read(in);
    readFaces(in);
}

void BevelController::write(std::ostream& out) const {
    Controller::write(out);
    writeFaces(out);
}

} // namespace SG
