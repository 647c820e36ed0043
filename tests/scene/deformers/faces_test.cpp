// The face bevel and extrude controllers: splitting faces off a model's mesh,
// placing the copies, and faces kept through a read until the first update.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "math/Envelope.h"
#include "scene/Model.h"
#include "scene/deformers/Faces.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/deformers/DeformerSupport.h"
#include "tests/support/Bytes.h"

namespace {

using Math::Vector3;
using SG::Mesh;

// A flat square in z = 0 from (0, 0) to (2, 2) in two triangles, both in one
// material, drawn through its batch.
Core::Ref<Mesh> square(uint16_t flags = Mesh::kDynamic | Mesh::kNormals) {
    Core::Ref<Mesh> mesh(new Mesh);
    mesh->setName("square");
    // One shader object is shared by both triangles, which puts them in the same material.
    const Core::Ref<Rend::Shader> material(new Rend::Shader("flat"));
    mesh->addVertex(MeshFixtures::vertex(0, 0, 0, 0, 0));
    mesh->addVertex(MeshFixtures::vertex(2, 0, 0, 1, 0));
    mesh->addVertex(MeshFixtures::vertex(2, 2, 0, 1, 1));
    mesh->addVertex(MeshFixtures::vertex(0, 2, 0, 0, 1));
    // The two triangles share corners 0 and 2. The tests rely on this: splitting one face must
    // give it copies of those corners and leave the originals to its neighbour.
    mesh->addTriangle(MeshFixtures::triangle(0, 1, 2, material));
    mesh->addTriangle(MeshFixtures::triangle(0, 2, 3, material));
    mesh->computeNormals();
    mesh->computeBounds();
    mesh->buildShaderGroups();
    mesh->setFlags(flags);
    return mesh;
}

// An envelope with a single key at time 0. The tests update at times 0 and 1 and count on the same
// value at both.
Core::Ref<Math::Envelope> constant(float value) {
    Core::Ref<Math::Envelope> envelope(new Math::Envelope);
    envelope->addKey(Math::makeLinearKey(value, 0));
    return envelope;
}

// Puts a new controller on a model of the given mesh before any face is added, since addFace
// returns -1 for a controller without one. The model comes back through keep; the caller holds
// that reference and runs its updates through it.
template <class C> Core::Ref<C> attached(const Core::Ref<Mesh>& mesh, Core::Ref<SG::Model>* keep) {
    Core::Ref<C> controller(new C);
    *keep = DeformerSupport::modelOf(mesh, {Core::Ref<SG::Controller>(controller.get())});
    return controller;
}

// Copies the three indices into a vector so that a whole triangle can be compared at once, corner
// order included.
std::vector<uint32_t> corners(const Mesh& mesh, uint32_t triangle) {
    const uint32_t* i = mesh.getTriangle(triangle).indices;
    return {i[0], i[1], i[2]};
}

// The indices the mesh's batches draw.
std::multiset<uint32_t> drawn(const Mesh& mesh) {
    // A multiset ignores the order in which the batches list their triangles but still counts
    // repeats. The unsplit square draws 0 and 2 twice; once a face is split, each of the six
    // indices appears once.
    std::multiset<uint32_t> result;
    for (const Rend::IndexBatch& batch : mesh.getShaderGroups())
        result.insert(batch.getIndices(), batch.getIndices() + batch.getCount());
    return result;
}

using FaceControllerTest = SceneSupport::SceneTest;

TEST_F(FaceControllerTest, ExtrudeSplitsTheFaceAndPushesItsCopiesAlongTheDirection) {
    const auto mesh = square();
    Core::Ref<SG::Model> model;
    const auto extrude = attached<SG::ExtrudeController>(mesh, &model);
    // The return value is the index of the new face record. The split happens within this call, so
    // the checks below hold before any update has run.
    ASSERT_EQ(extrude->addFace(0, constant(0.5f), Vector3(0, 0, 1)), 0);

    // Four original vertices plus three copies, appended at the end as 4, 5 and 6. The triangle
    // now uses the copies, while the record keeps the originals 0, 1 and 2 as the base to push
    // from.
    ASSERT_EQ(mesh->getVertexCount(), 7u);
    EXPECT_EQ(corners(*mesh, 0), (std::vector<uint32_t>{4, 5, 6}));
    EXPECT_EQ(corners(*mesh, 1), (std::vector<uint32_t>{0, 2, 3}));
    const SG::FaceController::Face* face = extrude->getFace(0);
    ASSERT_TRUE(face);
    EXPECT_EQ(std::vector<uint32_t>(face->baseVertices, face->baseVertices + 3),
              (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(mesh->getVertex(5).uv, mesh->getVertex(1).uv);
    // The batches draw the copies now.
    EXPECT_EQ(drawn(*mesh), (std::multiset<uint32_t>{0, 2, 3, 4, 5, 6}));

    // Each copy is placed at its base vertex plus 0.5 times (0, 0, 1).
    model->update(1);
    EXPECT_EQ(mesh->getVertex(4).position, Vector3(0, 0, 0.5f));
    EXPECT_EQ(mesh->getVertex(5).position, Vector3(2, 0, 0.5f));
    EXPECT_EQ(mesh->getVertex(6).position, Vector3(2, 2, 0.5f));
    // The neighbour keeps the shared vertices where they were.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(mesh->getVertex(i).position.z, 0.0f) << i;
}

// For each axis the result is (base + offset * direction) * scale * direction, so the direction
// counts twice. In the last case x is (2 + 0.5) * 1 = 2.5 and y is (0 + 0.5 * 2) * 2 = 2, while a
// direction of 0 flattens its axis to 0.
TEST_F(FaceControllerTest, BevelOffsetsThenScalesAxisByAxis) {
    struct Case {
        const char* what;
        Vector3 direction;
        float offset, scale;
        Vector3 corner1; // where base vertex (2, 0, 0) goes
    };
    const std::vector<Case> cases = {
        {"scaled by 2 about the origin", {1, 1, 1}, 0, 2, {4, 0, 0}},
        {"only y survives", {0, 1, 0}, 1.5f, 3, {0, 4.5f, 0}},
        {"offset, then scaled", {1, 2, 0}, 0.5f, 1, {2.5f, 2, 0}},
    };
    for (const Case& c : cases) {
        const auto mesh = square();
        Core::Ref<SG::Model> model;
        const auto bevel = attached<SG::BevelController>(mesh, &model);
        ASSERT_EQ(bevel->addFace(0, constant(c.offset), constant(c.scale), c.direction), 0) << c.what;
        model->update(0);
        // Vertex 5 is the copy of base vertex 1, the corner at (2, 0, 0).
        EXPECT_EQ(mesh->getVertex(5).position, c.corner1) << c.what;
    }
}

// The first split gives triangle 1 the copies 4, 5 and 6. The second takes those as its base and
// adds 7, 8 and 9. Records must therefore be placed in the order they were added: vertex 7 starts
// from vertex 4, already at z = 1, and ends at z = 2.
TEST_F(FaceControllerTest, TheSameTriangleTwiceSplitsTheCopies) {
    const auto mesh = square();
    Core::Ref<SG::Model> model;
    const auto extrude = attached<SG::ExtrudeController>(mesh, &model);
    ASSERT_EQ(extrude->addFace(1, constant(1), Vector3(0, 0, 1)), 0);
    ASSERT_EQ(extrude->addFace(1, constant(1), Vector3(0, 0, 1)), 1);
    const auto* second = extrude->getFace(1);
    EXPECT_EQ(std::vector<uint32_t>(second->baseVertices, second->baseVertices + 3),
              (std::vector<uint32_t>{4, 5, 6}));
    EXPECT_EQ(corners(*mesh, 1), (std::vector<uint32_t>{7, 8, 9}));
    model->update(0);
    // Each record pushes from the one before.
    EXPECT_EQ(mesh->getVertex(7).position, Vector3(0, 0, 2));
    // An index past the last record or below zero gives null, so a caller can probe without
    // checking the count.
    EXPECT_EQ(extrude->getFace(2), nullptr);
    EXPECT_EQ(extrude->getFace(-1), nullptr);
}

TEST_F(FaceControllerTest, RefusesFacesWithoutARestoredMeshOrATriangle) {
    Core::Ref<SG::ExtrudeController> loose(new SG::ExtrudeController);
    EXPECT_EQ(loose->addFace(0, constant(1), Vector3(0, 0, 1)), -1);

    // The indices are one below the range, the first past the square's two triangles, and the
    // lowest 32-bit integer. A refused face must leave neither a record nor stray vertices, hence
    // the two counts checked after the return value.
    for (int32_t index : {-1, 2, int32_t(0x80000000)}) {
        const auto mesh = square();
        Core::Ref<SG::Model> model;
        const auto bevel = attached<SG::BevelController>(mesh, &model);
        EXPECT_EQ(bevel->addFace(index, constant(1), constant(1), Vector3(1, 1, 1)), -1) << index;
        EXPECT_EQ(bevel->getFaceCount(), 0);
        EXPECT_EQ(mesh->getVertexCount(), 4u);
    }

    // A mesh in GPU buffers is never changed.
    const auto buffered = square(Mesh::kBuffered | Mesh::kNormals);
    Core::Ref<SG::Model> model;
    const auto extrude = attached<SG::ExtrudeController>(buffered, &model);
    EXPECT_EQ(extrude->addFace(0, constant(1), Vector3(0, 0, 1)), -1);
    EXPECT_EQ(buffered->getVertexCount(), 4u);
}

TEST_F(FaceControllerTest, SplitVerticesCopyTheirTangents) {
    const auto mesh = square(Mesh::kDynamic | Mesh::kNormals | Mesh::kTexCoords);
    // The tangents must exist before the split, or there would be none to copy.
    mesh->computeTangents();
    Core::Ref<SG::Model> model;
    const auto extrude = attached<SG::ExtrudeController>(mesh, &model);
    ASSERT_EQ(extrude->addFace(0, constant(1), Vector3(0, 0, 1)), 0);
    // The tangent list runs parallel to the vertices and has to grow with them to seven entries.
    // The ASSERT also guards the index 6 used next, which is the copy of vertex 2.
    ASSERT_EQ(mesh->getTangents().size(), mesh->getVertexCount());
    EXPECT_EQ(mesh->getTangents()[6].tangent, mesh->getTangents()[2].tangent);
    EXPECT_EQ(mesh->getTangents()[6].bitangent, mesh->getTangents()[2].bitangent);
}

// Swaps the model's mesh after a face has been split. The controller's copies were vertices 4 to 6
// of the first mesh, and writing to those numbers in the new one would overwrite unrelated
// vertices. It has to split the face again there instead.
TEST_F(FaceControllerTest, AnotherMeshHasItsOwnFacesSplitAndKeepsItsVertices) {
    for (const bool bevel : {false, true}) {
        const auto first = square();
        Core::Ref<SG::Model> model;
        // Held through the base class, so the checks after the swap serve both controllers.
        Core::Ref<SG::FaceController> controller;
        if (bevel) {
            const auto made = attached<SG::BevelController>(first, &model);
            ASSERT_EQ(made->addFace(0, constant(1), constant(1), Vector3(1, 1, 1)), 0);
            controller = made;
        } else {
            const auto made = attached<SG::ExtrudeController>(first, &model);
            ASSERT_EQ(made->addFace(0, constant(1), Vector3(0, 0, 1)), 0);
            controller = made;
        }
        model->update(0);

        // Ten vertices in a row, with the square's triangles over the first four.
        const auto other = square();
        // Extra vertices at x = 40 to 90, occupying the numbers that the copies had in the first
        // mesh. No triangle uses them, so the new copies must start at 10.
        for (uint32_t i = 4; i < 10; ++i)
            other->addVertex(MeshFixtures::vertex(10.0f * float(i), 0, 0));
        model->setMesh(other);
        model->update(0);
        for (uint32_t i = 4; i < 10; ++i)
            EXPECT_EQ(other->getVertex(i).position, Vector3(10.0f * float(i), 0, 0)) << bevel << " " << i;
        // Its own copies, moved by one along z (the bevel's offset 1 along (1, 1, 1)).
        ASSERT_EQ(other->getVertexCount(), 13u) << bevel;
        EXPECT_EQ(corners(*other, 0), (std::vector<uint32_t>{10, 11, 12})) << bevel;
        EXPECT_EQ(other->getVertex(11).position, bevel ? Vector3(3, 1, 1) : Vector3(2, 0, 1)) << bevel;
        // The record's base still names a corner of the original triangle, not one of the copies.
        EXPECT_EQ(controller->getFace(0)->baseVertices[1], 1u) << bevel;
    }
}

// A record of two faces as a stored scene holds it: faces 1 and 5 of a mesh of
// two triangles.
std::string storedBevel() {
    // The layout is the class name, a variable count of zero, the type name and the face count.
    // Each face then holds its triangle index, a direction of (0, 0, 1), the offset envelope and
    // the scale envelope. Index 5 lies outside the square's two triangles, so that face can be
    // read but not split.
    TestSupport::Bytes b;
    b.text("BevelController").u32(0).text("Bevel").u32(2);
    for (int32_t face : {1, 5}) {
        b.i32(face).f32(0).f32(0).f32(1);
        b.bytes(SceneSupport::bytesOf(constant(0.25f)));
        b.bytes(SceneSupport::bytesOf(constant(1)));
    }
    return b.s;
}

TEST_F(FaceControllerTest, FacesReadArePendingUntilTheFirstUpdateAndAllWrittenBack) {
    const std::string bytes = storedBevel();
    const auto bevel = SceneSupport::readBytes<SG::BevelController>(bytes);
    ASSERT_TRUE(bevel);
    ASSERT_EQ(bevel->getFaceCount(), 2);
    EXPECT_FALSE(bevel->getFace(0)->split);
    // Writing works before there is a mesh, and a pending face gives back the bytes it was read
    // from.
    EXPECT_EQ(SceneSupport::bytesOf(bevel), bytes);

    const auto mesh = square();
    Core::Ref<SG::Model> model = DeformerSupport::modelOf(mesh, {Core::Ref<SG::Controller>(bevel.get())});
    EXPECT_EQ(mesh->getVertexCount(), 4u) << "nothing split before the update";
    model->update(0);
    ASSERT_EQ(mesh->getVertexCount(), 7u);
    EXPECT_TRUE(bevel->getFace(0)->split);
    // The bad index marks its own record as refused and does not stop the other face from being
    // split.
    EXPECT_TRUE(bevel->getFace(1)->refused);
    EXPECT_EQ(corners(*mesh, 1), (std::vector<uint32_t>{4, 5, 6}));
    EXPECT_EQ(drawn(*mesh), (std::multiset<uint32_t>{0, 1, 2, 4, 5, 6}));
    // Offset 0.25 along z, then z scaled by 1, x and y by 0.
    EXPECT_EQ(mesh->getVertex(5).position, Vector3(0, 0, 0.25f));

    // The refused face is still written; a later update splits nothing more.
    EXPECT_EQ(SceneSupport::bytesOf(bevel), bytes);
    // Splitting again would add three more vertices, so an unchanged count shows that a face is
    // split once per mesh.
    model->update(1);
    EXPECT_EQ(mesh->getVertexCount(), 7u);
}

TEST_F(FaceControllerTest, PendingFacesWaitForAMeshInClientMemory) {
    // The lambda's mesh and model are local to it; the controller alone is returned and sent
    // through a record. What comes back therefore has one face that is not yet split and belongs
    // to no mesh.
    const auto extrude = SceneSupport::roundTrip([] {
        const auto mesh = square();
        Core::Ref<SG::Model> model;
        const auto made = attached<SG::ExtrudeController>(mesh, &model);
        made->addFace(0, constant(2), Vector3(1, 0, 0));
        return made;
    }());
    const auto buffered = square(Mesh::kBuffered | Mesh::kNormals);
    Core::Ref<SG::Model> model =
        DeformerSupport::modelOf(buffered, {Core::Ref<SG::Controller>(extrude.get())});
    model->update(0);
    EXPECT_EQ(buffered->getVertexCount(), 4u);
    // Neither flag is set: a buffered mesh postpones the face, whereas an index outside the mesh
    // refuses it. Marking it refused here would confuse the two states.
    EXPECT_FALSE(extrude->getFace(0)->split);
    EXPECT_FALSE(extrude->getFace(0)->refused);

    // Moved to a model of a dynamic mesh, the face splits there.
    model->removeController(Core::Ref<SG::Controller>(extrude.get()));
    const auto mesh = square();
    model = DeformerSupport::modelOf(mesh, {Core::Ref<SG::Controller>(extrude.get())});
    model->update(0);
    // The copy of the corner at the origin, pushed by 2 along x.
    EXPECT_EQ(mesh->getVertex(4).position, Vector3(2, 0, 0));
}

TEST_F(FaceControllerTest, DamagedRecordsAreRefused) {
    // Each cut keeps a prefix of a valid record, so the reader meets the end of its input at a
    // different stage each time and must throw instead of returning a partly filled controller.
    const std::string whole = storedBevel();
    // In the last envelope, in the first direction, and a count of two with no face.
    for (size_t cut : {whole.size() - 1, size_t(40), size_t(34)})
        EXPECT_THROW(SceneSupport::readBytes<SG::BevelController>(whole.substr(0, cut)), std::runtime_error)
            << cut;
    const std::string huge =
        TestSupport::Bytes().text("ExtrudeController").u32(0).text("Extrude").u32(0x7fffffff).s;
    // The record promises 0x7fffffff faces and then ends. The exception type matters: reserving
    // space for the count up front could end in std::bad_alloc or std::length_error, and neither
    // derives from std::runtime_error.
    EXPECT_THROW(SceneSupport::readBytes<SG::ExtrudeController>(huge), std::runtime_error);
}

} // namespace
