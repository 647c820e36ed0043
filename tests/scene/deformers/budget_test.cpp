// What deforming a model's mesh costs: the model's copy of the undeformed
// shape and a lagging deformer's rest shape are charged to the content total,
// and the work of every update on the mesh is paid from one frame budget that
// all models share, whatever rewrites it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "math/Envelope.h"
#include "math/Perlin.h"
#include "scene/Model.h"
#include "scene/deformers/Faces.h"
#include "scene/deformers/Lagging.h"
#include "scene/deformers/Morph.h"
#include "scene/deformers/Skin.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/deformers/DeformerSupport.h"

namespace {

using DeformerSupport::make;
using DeformerSupport::modelOf;
using DeformerSupport::Param;
using DeformerSupport::pointMesh;
using DeformerSupport::positions;
using Math::Vector3;
using SG::Mesh;

using DeformerBudgetTest = SceneSupport::SceneTest;

const std::vector<Vector3> kPoints = {{0.1f, 0.2f, 0.3f}, {0.3f, -0.2f, 0.1f}, {-0.2f, 0.4f, -0.1f}, {0.25f, 0.25f, 0.25f}};

Core::Ref<Math::Envelope> ramp(float from, float to) {
    Core::Ref<Math::Envelope> envelope(new Math::Envelope);
    envelope->addKey(Math::makeLinearKey(from, 0));
    envelope->addKey(Math::makeLinearKey(to, 4));
    return envelope;
}

// A model that rewrites its mesh, and what changes its shape between the
// first update and the next ones (the later time may be the change).
struct Case {
    std::string what;
    std::function<Core::Ref<SG::Model>(const Core::Ref<Mesh>&)> build;
    std::function<void(SG::Model&)> change;
};

Case byParams(const char* name, const std::vector<Param>& first, const Param& second) {
    return {name,
            [=](const Core::Ref<Mesh>& mesh) { return modelOf(mesh, {make(name, first)}); },
            [=](SG::Model& model) { DeformerSupport::set(*model.getControllers().front(), second); }};
}

// Deformed after the node's turning: what changes is the time.
Case byTime(const char* name, const std::function<void(SG::Model&)>& add) {
    return {name,
            [=](const Core::Ref<Mesh>& mesh) {
                const auto model = modelOf(mesh, {DeformerSupport::turningTransform()});
                add(*model);
                return model;
            },
            [](SG::Model&) {}};
}

std::vector<Case> cases() {
    const Vector3 up(0, 1, 0);
    std::vector<Case> list = {
        byParams("BendController", {{"Angle", 1}}, {"Angle", 0.5f}),
        byParams("Pole1DController", {{"Radius", 1}, {"Factor", 1}, {"Direction", up}}, {"Factor", 0.5f}),
        byParams("Pole2DController", {{"Radius", 1}, {"FactorA", 1}, {"FactorB", 1}, {"Direction", up}},
                 {"FactorA", 0.5f}),
        byParams("Taper1DController", {{"Radius", 1}, {"Factor", 2}}, {"Factor", 3}),
        byParams("Taper2DController", {{"Radius", 1}, {"FactorA", 2}, {"FactorB", 2}}, {"FactorA", 3}),
        byParams("TwistController", {{"Angle", 1}}, {"Angle", 0.5f}),
        byParams("SinWaveController", {{"Flex", 1}}, {"Phase", 1}),
        byParams("VortexController", {{"Radius", 1}, {"Angle", 1}}, {"Angle", 0.5f}),
        byParams("SinNormalController", {{"Amplitude", 1}, {"Wavelength", 1}, {"Range", 1}}, {"Amplitude", 0.5f}),
        byParams("WaveController", {}, {"Phase", 1}),
        byParams("PerlinController", {{"Type", 2}}, {"Scale", Vector3(2, 2, 2)}),
        byParams("MeltController", {{"Vis Value", 1}, {"Bulge", 1}}, {"Bulge", 0.5f}),
        byTime("VectorSlimeController",
               [](SG::Model& model) { model.addController(make("VectorSlimeController", {})); }),
        byTime("LazyPointsController",
               [](SG::Model& model) { model.addController(make("LazyPointsController", {})); }),
        byTime("ExtrudeController",
               [](SG::Model& model) {
                   Core::Ref<SG::ExtrudeController> extrude(new SG::ExtrudeController);
                   model.addController(Core::Ref<SG::Controller>(extrude.get()));
                   extrude->addFace(0, ramp(0, 4), Vector3(0, 0, 1));
               }),
        byTime("BevelController",
               [](SG::Model& model) {
                   Core::Ref<SG::BevelController> bevel(new SG::BevelController);
                   model.addController(Core::Ref<SG::Controller>(bevel.get()));
                   bevel->addFace(0, ramp(0, 4), ramp(1, 2), Vector3(1, 1, 1));
               }),
    };
    // Four shapes, each every point moved by k along x.
    Case morph{"MorphController",
               [](const Core::Ref<Mesh>& mesh) {
                   Core::Ref<SG::MorphController> morph(new SG::MorphController);
                   for (int k = 0; k < 4; ++k) {
                       std::vector<Mesh::Vertex> vertices = mesh->getVertices();
                       for (Mesh::Vertex& v : vertices)
                           v.position.x += float(k);
                       morph->appendTarget(std::to_string(k), vertices);
                   }
                   DeformerSupport::set(*morph, {"Amount", 1.5f});
                   return modelOf(mesh, {Core::Ref<SG::Controller>(morph.get())});
               },
               [](SG::Model& model) { DeformerSupport::set(*model.getControllers().front(), {"Amount", 1.25f}); }};
    list.push_back(morph);
    // One bone that moves between the updates.
    const Core::Ref<SG::Bone> bone(new SG::Bone);
    Case skin{"SkinController",
              [bone](const Core::Ref<Mesh>& mesh) {
                  Core::Ref<SG::SkinController> skin(new SG::SkinController);
                  skin->addBone(bone.get());
                  const auto model = modelOf(mesh, {Core::Ref<SG::Controller>(skin.get())});
                  bone->setPosition(Vector3(0, 0, 0));
                  bone->updateTransform();
                  skin->computeWeights();
                  bone->setPosition(Vector3(0, 1, 0));
                  bone->updateTransform();
                  return model;
              },
              [bone](SG::Model&) {
                  bone->setPosition(Vector3(0, 2, 0));
                  bone->updateTransform();
              }};
    list.push_back(skin);
    return list;
}

// A model whose update takes a whole frame of the shared budget: a mesh of
// an eighth of it in visits, put back and rewritten by seven deformers that
// change nothing.
Core::Ref<SG::Model> wholeFrame() {
    std::vector<Vector3> points(size_t(SG::Model::kFrameVisits / 8 - 1));
    std::vector<Core::Ref<SG::Controller>> idle;
    for (int k = 0; k < 7; ++k)
        idle.push_back(make("Pole1DController", {}));
    return modelOf(pointMesh(points), idle);
}

// Every kind of mesh rewriter, alone, rewrites its model's mesh at each
// update. Behind a model that took the whole frame it keeps the mesh its last
// update left (not put back, not rewritten, normals as they were); it then
// claims the next turn, and the other model waits for it.
TEST_F(DeformerBudgetTest, EveryRewriterWaitsItsTurnKeepingItsLastMesh) {
    const Core::Ref<SG::Model> hog = wholeFrame();
    Math::Perlin::instance().init(7); // the noise's tables
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const Core::Ref<Mesh> mesh = pointMesh(kPoints);
        const Core::Ref<SG::Model> model = c.build(mesh);
        Core::beginFrame();
        model->update(1);
        const std::vector<Vector3> first = positions(*mesh);
        const Vector3 normal = mesh->getVertex(0).normal;
        ASSERT_NE(first, kPoints);

        c.change(*model);
        Core::beginFrame();
        hog->update(2);
        model->update(2);
        EXPECT_EQ(positions(*mesh), first);
        EXPECT_EQ(mesh->getVertex(0).normal, normal);

        Core::beginFrame();
        hog->update(2);
        model->update(2);
        EXPECT_NE(positions(*mesh), first);
        // The hog, refused in its turn, has the next.
        EXPECT_FALSE(hog->meshWorkGranted());
        Core::beginFrame();
        hog->update(2);
        EXPECT_TRUE(hog->meshWorkGranted());
    }
}

// Each skin writes every vertex of its model from nothing, so only the last
// skin of a model works and is paid for: seven skins over a mesh of an eighth
// of the frame leave room for another model in it.
TEST_F(DeformerBudgetTest, OnlyTheLastSkinOfAModelWorks) {
    const Core::Ref<SG::Bone> bone(new SG::Bone);
    std::vector<Core::Ref<SG::Controller>> skins;
    for (int k = 0; k < 7; ++k) {
        Core::Ref<SG::SkinController> skin(new SG::SkinController);
        skin->addBone(bone.get());
        skin->setWeightsReady(true);
        skins.push_back(Core::Ref<SG::Controller>(skin.get()));
    }
    const auto skinned = modelOf(pointMesh(std::vector<Vector3>(size_t(SG::Model::kFrameVisits / 8 - 1))), skins);
    const auto other = modelOf(pointMesh(kPoints), {make("BendController", {{"Angle", 1}})});
    Core::beginFrame();
    skinned->update(1);
    other->update(1);
    EXPECT_EQ(skinned->getLastRestart(), skins.back().get());
    EXPECT_TRUE(skinned->meshWorkGranted());
    EXPECT_TRUE(other->meshWorkGranted());
}

// The copies are charged, each model its own although they share one mesh,
// and given back when the model goes. Past the total a model keeps no copy
// and so leaves its mesh alone, as a lagging deformer leaves it without its
// rest shape.
TEST_F(DeformerBudgetTest, CopiesOfTheShapeAreChargedAndRefusedPastTheTotal) {
    const int64_t held = Core::contentBytesHeld();
    const Core::Ref<Mesh> mesh = pointMesh(kPoints);
    Core::Ref<SG::Model> a = modelOf(mesh, {}), b = modelOf(mesh, {});
    const int64_t copy = int64_t(kPoints.size()) * int64_t(sizeof(Vector3));
    EXPECT_EQ(a->getChargedBytes(), copy);
    const auto lagging = Core::refCast<SG::LaggingDeformer>(make("LazyPointsController", {}));
    b->addController(DeformerSupport::turningTransform());
    b->addController(Core::Ref<SG::Controller>(lagging.get()));
    b->update(1);
    EXPECT_EQ(lagging->getChargedBytes(), int64_t(kPoints.size()) * int64_t(sizeof(Vector3) + sizeof(float)));
    EXPECT_EQ(Core::contentBytesHeld(), held + 2 * copy + lagging->getChargedBytes());
    a = b = nullptr;
    EXPECT_EQ(Core::contentBytesHeld(), held + lagging->getChargedBytes());

    // Room for one copy but no rest shape, then not even the copy.
    Core::ContentCharge rest;
    for (const int64_t room : {copy, copy - 1}) {
        SCOPED_TRACE(room);
        ASSERT_TRUE(rest.take(rest.bytes() + Core::kContentBytes - Core::contentBytesHeld() - room, "the rest"));
        const Core::Ref<Mesh> refused = pointMesh(kPoints);
        const auto model = modelOf(refused, {DeformerSupport::turningTransform(),
                                             make(room == copy ? "LazyPointsController" : "BendController", {})});
        if (room != copy)
            DeformerSupport::set(*model->getControllers().back(), {"Angle", 1});
        model->update(1);
        model->update(2);
        EXPECT_EQ(positions(*refused), kPoints);
        EXPECT_EQ(model->getChargedBytes(), room == copy ? copy : 0);
    }
}

} // namespace
