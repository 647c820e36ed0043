// What a mesh makes from its positions follows every writer that rewrites them
// in place: deformers, morphs, skins, split faces and soft meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Property.h"
#include "math/Envelope.h"
#include "scene/MeshLibrary.h"
#include "scene/MeshResource.h"
#include "scene/Model.h"
#include "scene/deformers/Faces.h"
#include "scene/deformers/Morph.h"
#include "scene/deformers/Skin.h"
#include "scene/geometry/ParticleMesh.h"
#include "scene/geometry/SplineOutline.h"
#include "scene/systems/ParticleOperators.h"
#include "scene/systems/SoftMesh.h"
#include "tests/scene/LWOBuilder.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/deformers/DeformerSupport.h"

namespace {

using Math::Vector3;
using SG::Mesh;

// A quad of four vertices drawn as its two triangles 32 times over, the way
// an index-heavy mesh stacks them; corners in the xy plane at z.
Core::Ref<Mesh> stackedQuad(const std::vector<Vector3>& corners) {
    Core::Ref<Mesh> mesh(new Mesh);
    mesh->setName("stacked");
    for (const Vector3& p : corners)
        mesh->addVertex(MeshFixtures::vertex(p.x, p.y, p.z));
    for (int i = 0; i < 32; ++i) {
        mesh->addTriangle(MeshFixtures::triangle(0, 1, 2));
        mesh->addTriangle(MeshFixtures::triangle(0, 2, 3));
    }
    mesh->computeNormals();
    mesh->computeBounds();
    mesh->buildShaderGroups();
    mesh->setFlags(Mesh::kDynamic | Mesh::kNormals);
    return mesh;
}

std::vector<Mesh::Vertex> verticesAt(const std::vector<Vector3>& points) {
    std::vector<Mesh::Vertex> result;
    for (const Vector3& p : points)
        result.push_back(MeshFixtures::vertex(p.x, p.y, p.z));
    return result;
}

const std::vector<Vector3> kNeedle = {{0, 0, 0}, {0.001f, 0, 0}, {0.001f, 10, 0}, {0, 10, 0}};
const std::vector<Vector3> kWindow = {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}};

// The figures of a mesh made afresh from the same positions and triangles.
struct Fresh {
    Mesh::Coverage coverage;
    Vis::BoundingSphere bounds;
};

Fresh freshFigures(const Mesh& mesh) {
    Mesh fresh;
    for (const Mesh::Vertex& v : mesh.getVertices())
        fresh.addVertex(v);
    for (const Mesh::Triangle& t : mesh.getTriangles())
        fresh.addTriangle(MeshFixtures::triangle(t.indices[0], t.indices[1], t.indices[2]));
    fresh.buildShaderGroups();
    fresh.computeBounds();
    return {fresh.getCoverage(), fresh.getBounds()};
}

void expectNear(const Vector3& actual, const Vector3& expected, const std::string& what) {
    DeformerSupport::expectNear(actual, expected, 1e-4f, what);
}

// One writer: the mesh it rewrites and a frame of its work at a time.
struct Writer {
    Core::Ref<Mesh> mesh;
    std::function<void(float)> frame;
    // Whatever else must live while it works (models, bones, nodes).
    std::vector<Core::Ref<Core::Countable>> keep;
};

Writer lightWaveTaper() {
    using namespace TestLWO;
    // One LightWave quad, a needle's width, loaded as a dynamic mesh.
    const std::string data =
        form(tags({"A"}) + layr(0, "q") + pnts({{0, 0, 0}, {0.01f, 0, 0}, {0.01f, 1, 0}, {0, 1, 0}}) +
             pols({{0, 1, 2, 3}}) + surf("A"));
    Core::Ref<SG::MeshResource> resource(new SG::MeshResource);
    resource->setName("needle.lwo");
    resource->setData(data);
    resource->findAs<Core::IntegerProperty>("Flags")->setValue(Mesh::kDynamic);
    Writer w;
    w.mesh = SG::MeshLibrary::instance().loadLWO(*resource);
    if (!w.mesh)
        return w;
    // Across z, a taper widens x and y by a hundredth of (factor - 1).
    const Core::Ref<SG::Controller> taper =
        DeformerSupport::make("Taper1DController", {{"Axis", 2}, {"Radius", 1}, {"Factor", 1}});
    const Core::Ref<SG::Model> model = DeformerSupport::modelOf(w.mesh, {taper});
    w.keep = {model};
    w.frame = [model, taper](float t) {
        DeformerSupport::set(*taper, {"Factor", t > 0 ? 2001.0f : 1.0f});
        model->update(t);
    };
    return w;
}

Writer morph() {
    Writer w;
    w.mesh = stackedQuad(kNeedle);
    Core::Ref<SG::MorphController> morph(new SG::MorphController);
    morph->appendTarget("needle", verticesAt(kNeedle));
    morph->appendTarget("window", verticesAt(kWindow));
    const Core::Ref<SG::Model> model =
        DeformerSupport::modelOf(w.mesh, {Core::Ref<SG::Controller>(morph.get())});
    w.keep = {model};
    w.frame = [model, morph](float t) {
        DeformerSupport::set(*morph, {"Amount", t > 0 ? 1.0f : 0.0f});
        model->update(t);
    };
    return w;
}

Writer skin() {
    Writer w;
    w.mesh = stackedQuad(kNeedle);
    Core::Ref<SG::Bone> still(new SG::Bone), moving(new SG::Bone);
    for (const auto& bone : {still, moving})
        bone->updateTransform();
    // Three corners stay; the fourth follows the moving bone.
    for (int32_t i = 0; i < 3; ++i)
        still->setVertex(i, kNeedle[size_t(i)], 1);
    moving->setVertex(3, kNeedle[3], 1);
    Core::Ref<SG::SkinController> skin(new SG::SkinController);
    skin->addBone(still.get());
    skin->addBone(moving.get());
    skin->setWeightsReady(true);
    const Core::Ref<SG::Model> model =
        DeformerSupport::modelOf(w.mesh, {Core::Ref<SG::Controller>(skin.get())});
    w.keep = {model, still, moving};
    w.frame = [model, moving](float t) {
        moving->setPosition(t > 0 ? Vector3(-30, 5, 0) : Vector3());
        moving->updateTransform();
        model->update(t);
    };
    return w;
}

Writer extrudedFace() {
    Writer w;
    w.mesh = stackedQuad(kWindow);
    Core::Ref<SG::ExtrudeController> extrude(new SG::ExtrudeController);
    const Core::Ref<SG::Model> model =
        DeformerSupport::modelOf(w.mesh, {Core::Ref<SG::Controller>(extrude.get())});
    Core::Ref<Math::Envelope> offset(new Math::Envelope);
    offset->addKey(Math::makeLinearKey(0, 0));
    offset->addKey(Math::makeLinearKey(40, 1));
    // The face's copied corners are written one by one.
    extrude->addFace(0, offset, Vector3(0, 0, 1));
    w.keep = {model};
    w.frame = [model](float t) { model->update(t); };
    return w;
}

Writer softMesh() {
    Writer w;
    w.mesh = stackedQuad(kNeedle);
    w.mesh->buildEdges();
    Core::Ref<SG::SoftMesh> soft(new SG::SoftMesh);
    soft->setMesh(w.mesh);
    w.keep = {soft};
    // Its first vertex is dragged along by the node's motion.
    w.frame = [soft](float t) {
        soft->setPosition(t > 0 ? Vector3(0, 0, 25) : Vector3());
        soft->update(t);
    };
    return w;
}

using RewrittenPositionsTest = SceneSupport::SceneTest;

TEST_F(RewrittenPositionsTest, CoverageAndBoundsFollowEveryWriterIntoTheNextFrame) {
    const struct {
        const char* what;
        Writer (*make)();
    } cases[] = {
        {"a taper on a dynamic LightWave mesh", lightWaveTaper},
        {"a morph from a needle to a window quad", morph},
        {"a skin whose bone moves", skin},
        {"an extruded face", extrudedFace},
        {"a soft mesh dragged by its node", softMesh},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Writer w = c.make();
        ASSERT_TRUE(w.mesh);
        Core::beginFrame();
        w.frame(0);
        const Mesh::Coverage first = w.mesh->getCoverage();
        const Fresh before = freshFigures(*w.mesh);
        expectNear(first.low, before.coverage.low, "first frame, low");
        expectNear(first.high, before.coverage.high, "first frame, high");

        Core::beginFrame();
        w.frame(1);
        const Fresh after = freshFigures(*w.mesh);
        // The writer moved the vertices far enough to change the figure.
        ASSERT_GT((after.coverage.high - after.coverage.low - (first.high - first.low)).length(), 1.0f);
        const Mesh::Coverage& next = w.mesh->getCoverage();
        expectNear(next.low, after.coverage.low, "next frame, low");
        expectNear(next.high, after.coverage.high, "next frame, high");
        EXPECT_NEAR(next.overlap, after.coverage.overlap, 1e-3 * after.coverage.overlap + 1e-9);
        expectNear(w.mesh->getBounds().center(), after.bounds.center(), "bounds' centre");
        EXPECT_NEAR(w.mesh->getBounds().radius(), after.bounds.radius(), 1e-4f);
    }
}

// Nodes that show a dynamic mesh's current positions cull by its current
// bounds; over a mesh nobody writes they keep those it had.
TEST_F(RewrittenPositionsTest, NodesShowingTheMeshTakeItsBoundsAfterTheWriter) {
    const Writer w = morph();
    Core::Ref<SG::ParticleMesh> points(new SG::ParticleMesh);
    points->setMesh(w.mesh);
    Core::Ref<SG::SplineOutline> outline(new SG::SplineOutline);
    outline->setMesh(w.mesh);
    const std::vector<Core::Ref<SG::Node>> nodes = {points, outline};
    const Core::Ref<Mesh> still = stackedQuad(kNeedle);
    const Vis::BoundingSphere needle = still->getBounds();
    for (const float t : {0.0f, 1.0f, 0.0f}) {
        Core::beginFrame();
        w.frame(t);
        const Vis::BoundingSphere expected = freshFigures(*w.mesh).bounds;
        ASSERT_NEAR(expected.radius(), t > 0 ? 10.0f * std::sqrt(2.0f) : needle.radius(), 1e-4f);
        for (const auto& node : nodes) {
            node->update(t);
            expectNear(node->getLocalBounds().center(), expected.center(), "centre");
            EXPECT_NEAR(node->getLocalBounds().radius(), expected.radius(), 1e-4f) << t;
        }
    }

    // Buffered, the mesh is never rewritten: the bounds stay as set.
    still->setFlags(Mesh::kBuffered | Mesh::kNormals);
    for (const auto& node : nodes) {
        Core::Ref<SG::ParticleMesh> p = Core::refCast<SG::ParticleMesh>(node);
        if (p)
            p->setMesh(still);
        else
            Core::refCast<SG::SplineOutline>(node)->setMesh(still);
        node->setLocalBounds(Vis::BoundingSphere(Math::Vector3(1, 2, 3), 4));
        node->update(0);
        EXPECT_EQ(node->getLocalBounds().radius(), 4.0f);
    }
}

// The edge planes a reflection tests against are made again after a morph
// widens the mesh, so particles bounce where it now lies.
TEST_F(RewrittenPositionsTest, ParticlesBounceOffWhereAMorphedMeshNowLies) {
    const Writer w = morph();
    Core::Ref<SG::ReflectionMesh> reflection(new SG::ReflectionMesh);
    reflection->updateTransform();
    reflection->setMesh(w.mesh);
    // Twice the velocity into the surface taken away: a mirror bounce.
    reflection->setBounce(2);
    // Falling through z = 0 at (-5, 0), beside the needle and inside the window.
    const auto falling = [] {
        SG::Particle p;
        p.position = Vector3(-5, 0, 1);
        p.velocity = Vector3(0, 0, -4);
        return SG::ParticleList{p};
    };
    const struct {
        const char* what;
        float t;
        bool hit;
    } frames[] = {{"the needle", 0, false}, {"the window", 1, true}, {"the needle again", 0, false}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.what);
        Core::beginFrame();
        w.frame(f.t);
        SG::ParticleList ps = falling();
        reflection->apply(ps, 0.5f);
        if (f.hit) {
            expectNear(ps[0].position, Vector3(-5, 0, 0), "on the window");
            expectNear(ps[0].velocity, Vector3(0, 0, 4), "bounced");
        } else {
            EXPECT_EQ(ps[0].position, Vector3(-5, 0, 1));
            EXPECT_EQ(ps[0].velocity, Vector3(0, 0, -4));
        }
    }
}

// The figure is made once per hand-out for writing, not at every call, so a
// mesh nobody writes keeps it: a write through a reference handed out before
// the figure was made is not seen until the next hand-out.
TEST_F(RewrittenPositionsTest, OnlyWritableAccessMakesTheFigureAgain) {
    const Core::Ref<Mesh> mesh = stackedQuad(kWindow);
    const Mesh& reader = *mesh;
    Mesh::Vertex& held = mesh->getVertex(1);
    // 32 quads of 20 x 20 over a section of 20 x 20.
    EXPECT_NEAR(reader.getCoverage().overlap, 32.0, 1e-9);
    held.position = Vector3(30, -10, 0);
    EXPECT_EQ(reader.getVertex(1).position, Vector3(30, -10, 0));
    expectNear(reader.getCoverage().high, Vector3(10, 10, 0), "read only, kept");

    // Handed out again: the held write and this one are both seen. The third
    // corner pulled to the centre, the first and second reach (30, -10).
    mesh->getVertex(2).position = Vector3(0, 0, 0);
    expectNear(reader.getCoverage().high, Vector3(30, 10, 0), "pulled in, high");
    EXPECT_NEAR(reader.getCoverage().overlap, 32.0 * (200.0 + 100.0) / (40.0 * 20.0), 1e-6);
    for (Mesh::Vertex& v : mesh->getVertices())
        v.position = v.position * 0.5f + Vector3(0, 0, 1);
    expectNear(reader.getCoverage().low, Vector3(-5, -5, 1), "halved and raised, low");
    expectNear(reader.getCoverage().high, Vector3(15, 5, 1), "halved and raised, high");
}

} // namespace
