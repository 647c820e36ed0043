// Model nodes: the mesh they show, the update rules for dynamic meshes, and
// their record.
#include <gtest/gtest.h>

#include <string>

#include "scene/MeshLibrary.h"
#include "scene/Model.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/SceneSupport.h"

namespace {

using MeshFixtures::triangle;
using MeshFixtures::vertex;
using SG::Mesh;
using SG::Model;

// Lifts every vertex of its model's mesh by t, as a deformer would.
struct LiftController : SG::Controller {
    // Adds to the positions in place, so repeated calls pile up unless the model puts the mesh
    // back in between. A node that isn't a model, or a model without a mesh, is left alone.
    void apply(float t) override {
        const auto* model = dynamic_cast<Model*>(getNode());
        if (model && model->getMesh())
            for (Mesh::Vertex& v : model->getMesh()->getVertices())
                v.position.y += t;
    }
};

// One triangle in y = 0 facing +y, with zero normals.
Core::Ref<Mesh> flatMesh(uint16_t flags, const std::string& name = "flat") {
    // The corner order gives the facing: (0, 0, 2) × (2, 0, 0) = (0, 4, 0), which points to +y.
    // The normals stay zero so that a test can tell from a normal of length 1 that update() has
    // recomputed them. The mesh isn't added to the library; a test that looks it up by name does
    // that itself.
    Core::Ref<Mesh> mesh(new Mesh);
    mesh->setName(name);
    mesh->addVertex(vertex(0, 0, 0));
    mesh->addVertex(vertex(0, 0, 2));
    mesh->addVertex(vertex(2, 0, 0));
    mesh->addTriangle(triangle(0, 1, 2));
    mesh->computeBounds();
    mesh->setFlags(flags);
    return mesh;
}

class ModelTest : public SceneSupport::SceneTest {};

TEST_F(ModelTest, MeshGivesDrawOrderTransparencyAndBounds) {
    Core::Ref<Model> model(new Model);
    EXPECT_TRUE(model->isDrawable());

    const auto blended = flatMesh(Mesh::kBuffered | Mesh::kBlended);
    model->setMesh(blended);
    EXPECT_EQ(model->getSortOrder(), 3);
    EXPECT_TRUE(model->isTransparent());
    EXPECT_EQ(model->getLocalBounds().center(), blended->getBounds().center());
    EXPECT_EQ(model->getLocalBounds().radius(), blended->getBounds().radius());

    // Order and transparency follow the new mesh, so nothing of the blended one may linger in the
    // model.
    model->setMesh(flatMesh(Mesh::kBuffered));
    EXPECT_EQ(model->getSortOrder(), 0);
    EXPECT_FALSE(model->isTransparent());

    // Without a mesh the model falls back to a sphere of radius 1 at the origin, not to an empty
    // one.
    model->setMesh(Core::Ref<Mesh>());
    EXPECT_EQ(model->getLocalBounds().center(), Math::Vector3());
    EXPECT_EQ(model->getLocalBounds().radius(), 1.0f);
}

// Vertex 0 tells the rules apart: 1 means put back to 0 and lifted by 1, 5 means neither, and 6
// means lifted from where it was left. Controllers run even when the model isn't drawable or its
// mesh is buffered; what those cases skip is putting the shape back and recomputing normals and
// bounds.
TEST_F(ModelTest, UpdateRulesForDeformedMeshes) {
    const struct {
        const char* what;
        uint16_t flags;
        bool drawable, controller;
        float vertexY; // of vertex 0, moved by hand to 5 before the update at t = 1
        bool recomputed;
    } cases[] = {
        {"dynamic with a controller: put back, then lifted", Mesh::kDynamic, true, true, 1, true},
        {"dynamic without controllers: not put back", Mesh::kDynamic, true, false, 5, true},
        {"not drawable: left alone", Mesh::kDynamic, false, true, 6, false},
        {"buffered: never rewritten", Mesh::kBuffered, true, true, 6, false},
        {"buffered and dynamic: never rewritten", Mesh::kBuffered | Mesh::kDynamic, true, true, 6, false},
    };
    for (const auto& c : cases) {
        const auto mesh = flatMesh(c.flags);
        Core::Ref<Model> model(new Model);
        model->setMesh(mesh);
        model->setDrawable(c.drawable);
        if (c.controller)
            model->addController(Core::Ref<SG::Controller>(new LiftController));
        // Has to come after setMesh(), so that the 5 isn't part of the shape that update() puts
        // back.
        mesh->getVertex(0).position.y = 5;

        model->update(1);
        EXPECT_FLOAT_EQ(mesh->getVertex(0).position.y, c.vertexY) << c.what;
        // Vertex 1 isn't the one moved by hand, and its normal starts at zero, so a length above
        // 0.5 can come only from a recompute.
        EXPECT_EQ(mesh->getVertex(1).normal.length() > 0.5f, c.recomputed) << c.what;
        if (c.recomputed) {
            EXPECT_EQ(model->getLocalBounds().center(), mesh->getBounds().center()) << c.what;
            EXPECT_EQ(model->getLocalBounds().radius(), mesh->getBounds().radius()) << c.what;
        }
    }

    // Each update starts from the undeformed shape, not from the last one.
    const auto mesh = flatMesh(Mesh::kDynamic);
    Core::Ref<Model> model(new Model);
    model->setMesh(mesh);
    model->addController(Core::Ref<SG::Controller>(new LiftController));
    model->update(1);
    model->update(2);
    // The undeformed 0 plus 2. Had the second update started from the first one's result, this
    // would be 3.
    EXPECT_FLOAT_EQ(mesh->getVertex(2).position.y, 2.0f);
    EXPECT_FLOAT_EQ(mesh->getVertex(1).normal.y, 1.0f);
    // The bounds follow the lifted vertices; they were centred at y = 0 when the mesh was made.
    EXPECT_FLOAT_EQ(mesh->getBounds().center().y, 2.0f);
}

TEST_F(ModelTest, ReadsItsMeshByNameAndWritesTheNameItWasReadWith) {
    const auto ship = flatMesh(Mesh::kBuffered, "ship.msh");
    SG::MeshLibrary::instance().add(ship);

    Core::Ref<Model> named(new Model);
    named->setName("a");
    named->setMesh(ship);
    const auto first = SceneSupport::roundTrip(named);
    const auto second = SceneSupport::readBytes<Model>(SceneSupport::bytesOf(named));
    EXPECT_EQ(first->getMesh(), ship);
    EXPECT_EQ(second->getMesh(), ship) << "models share the library's mesh";

    // A mesh the library does not have: nothing shown, the name kept.
    const std::string bytes = SceneSupport::bytesOf(first);
    // The test still holds ship, but a model finds its mesh through the library, and the new one
    // is empty.
    SG::MeshLibrary::destroy();
    const auto unresolved = SceneSupport::readBytes<Model>(bytes);
    EXPECT_FALSE(unresolved->getMesh());
    EXPECT_EQ(unresolved->getMeshName(), "ship.msh");
    EXPECT_EQ(unresolved->getLocalBounds().radius(), 1.0f);
    // Saving a scene whose mesh is absent mustn't lose the link: the record is written from the
    // kept name and comes out byte for byte the same.
    EXPECT_EQ(SceneSupport::bytesOf(unresolved), bytes);

    Core::Ref<Model> empty(new Model);
    EXPECT_EQ(SceneSupport::bytesOf(SceneSupport::roundTrip(empty)), SceneSupport::bytesOf(empty));
    EXPECT_EQ(empty->getMeshName(), "");
}

} // namespace
