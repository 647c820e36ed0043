// Nodes made from a mesh's feature edges: the edge selection they share, the
// spline outline's build-up, the light shaft's quads, their controllers and
// their records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "core/Budget.h"
#include "core/Variable.h"
#include "render/ShaderLibrary.h"
#include "render/State.h"
#include "scene/MeshLibrary.h"
#include "scene/geometry/LightShaft.h"
#include "scene/geometry/SplineOutline.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/geometry/GeometrySupport.h"

namespace {

using MeshFixtures::triangle;
using MeshFixtures::vertex;
using SceneSupport::bytesOf;
using SceneSupport::readBytes;
using SG::LightShaft;
using SG::Mesh;
using SG::SplineOutline;

class EdgesTest : public SceneSupport::SceneTest {
protected:
    void TearDown() override {
        SG::MeshLibrary::destroy();
        Rend::ShaderLibrary::destroy();
        SceneTest::TearDown();
    }
};

// Two triangles hinged along the y axis, the second folded by `fold` degrees
// out of the first one's plane: four open edges and the hinge.
Core::Ref<Mesh> hinge(float fold) {
    const float a = Math::toRadians(fold);
    Core::Ref<Mesh> mesh(new Mesh);
    mesh->addVertex(vertex(0, 0, 0));
    mesh->addVertex(vertex(0, 1, 0));
    mesh->addVertex(vertex(1, 0, 0));
    mesh->addVertex(vertex(-std::cos(a), 0, std::sin(a)));
    mesh->addTriangle(triangle(0, 2, 1));
    mesh->addTriangle(triangle(0, 1, 3));
    mesh->computeNormals();
    mesh->buildEdges();
    return mesh;
}

// Ten open edges, edge i from (i, 0, 0) to (i, 1, 0); no triangles.
Core::Ref<Mesh> tenEdges() {
    Core::Ref<Mesh> mesh(new Mesh);
    for (int i = 0; i < 10; ++i) {
        mesh->addVertex(vertex(float(i), 0, 0));
        mesh->addVertex(vertex(float(i), 1, 0));
        SG::Mesh::Edge edge;
        edge.a = uint32_t(2 * i);
        edge.b = uint32_t(2 * i + 1);
        mesh->getEdges().push_back(edge);
    }
    mesh->computeBounds();
    return mesh;
}

size_t featureEdgeCount(const Mesh& mesh, float angle) {
    std::vector<uint32_t> pairs;
    SG::selectFeatureEdges(mesh, angle, pairs);
    EXPECT_EQ(pairs.size() % 2, 0u);
    return pairs.size() / 2;
}

std::string withLastFloat(std::string bytes, float value) {
    std::memcpy(bytes.data() + bytes.size() - 4, &value, 4);
    return bytes;
}

TEST_F(EdgesTest, FeatureEdgesAreOpenEdgesAndCreasesSharperThanTheAngle) {
    const struct {
        float fold, angle;
        size_t edges;
    } cases[] = {
        {30, 60, 4},  {90, 60, 5}, {61, 60, 5}, {59, 60, 4},
        {10, 0, 5},   {0, 0, 4},   {90, 90, 4}, // 90 leaves only the open edges
        {170, 60, 4},                           // folded back: 10 degrees apart by the absolute product
    };
    for (const auto& c : cases)
        EXPECT_EQ(featureEdgeCount(*hinge(c.fold), c.angle), c.edges) << c.fold << " at " << c.angle;

    // A cube: the twelve edges, not the face diagonals.
    Core::Ref<Mesh> cube(new Mesh);
    MeshFixtures::fillCube(*cube, nullptr, nullptr);
    cube->computeNormals();
    cube->buildEdges();
    ASSERT_EQ(cube->getEdges().size(), 18u);
    EXPECT_EQ(featureEdgeCount(*cube, 60), 12u);

    // Edges naming what the mesh does not have are skipped, whichever field:
    // here the hinge, which names a third triangle, and two of the open edges.
    const auto damaged = hinge(90);
    ASSERT_EQ(damaged->getEdges().size(), 5u);
    int open = 0;
    for (SG::Mesh::Edge& edge : damaged->getEdges()) {
        if (edge.second != -1)
            edge.second = 2;
        else if (open++ == 0)
            edge.a = 0xFFFFFFFFu;
        else if (open == 2)
            edge.b = damaged->getVertexCount();
    }
    EXPECT_EQ(featureEdgeCount(*damaged, 60), 2u);
    damaged->getEdges().push_back({0, 1, 7, 0}); // the first triangle
    damaged->getEdges().push_back({0, 1, 0, -2});
    EXPECT_EQ(featureEdgeCount(*damaged, 60), 2u);

    // Without an edge list there is nothing to select.
    EXPECT_EQ(featureEdgeCount(Mesh(), 0), 0u);
}

TEST_F(EdgesTest, OutlineBuildsUpWithTheMorphFactor) {
    const Math::Vector3 origin(0, 0, 5);
    const struct {
        float morph;
        uint32_t drawn;
        std::vector<float> x; // scale of each drawn edge
    } cases[] = {
        {0, 0, {}},
        {0.5f, 5, {0.5f, 0.25f, 0, 0, 0}},
        {0.1f, 1, {0.1f}}, // a single edge: no step to divide by
        {1, 10, {1, 8 / 9.f, 7 / 9.f, 6 / 9.f, 5 / 9.f, 4 / 9.f, 3 / 9.f, 2 / 9.f, 1 / 9.f, 0}},
        {2, 10, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        Core::Ref<SplineOutline> outline(new SplineOutline);
        const auto mesh = tenEdges();
        outline->setMesh(mesh);
        ASSERT_EQ(outline->getVertices().size(), 20u);
        EXPECT_EQ(outline->getVertices()[3], Math::Vector3(1, 1, 0)) << "the outline as it stands";
        outline->setOrigin(origin);
        outline->setMorphFactor(c.morph);
        outline->update(0);
        ASSERT_EQ(outline->getDrawnEdgeCount(), c.drawn) << c.morph;
        EXPECT_EQ(outline->getLineVertexCount(), 2 * c.drawn);
        for (uint32_t i = 0; i < c.drawn; ++i) {
            const Math::Vector3& a = mesh->getVertex(2 * i).position;
            const Math::Vector3 expected = origin + (a - origin) * c.x[i];
            const Math::Vector3& near = outline->getVertices()[2 * i];
            const Math::Vector3& far = outline->getVertices()[2 * i + 1];
            EXPECT_NEAR(near.distance(expected), 0, 1e-5) << c.morph << " edge " << i;
            // Turned, not stretched: the edge (length 1) at its scale.
            EXPECT_NEAR(far.distance(near), c.x[i], 1e-5) << c.morph << " edge " << i;
            if (c.x[i] == 1) {
                EXPECT_NEAR(far.distance(mesh->getVertex(2 * i + 1).position), 0, 1e-5) << "unturned";
            }
        }
    }

    Core::Ref<SplineOutline> outline(new SplineOutline);
    EXPECT_TRUE(outline->isDrawable());
    outline->setMorphFactor(3);
    EXPECT_EQ(outline->getMorphFactor(), 2.0f);
    outline->setMorphFactor(-1);
    EXPECT_EQ(outline->getMorphFactor(), 0.0f);
}

TEST_F(EdgesTest, StoredMorphFactorsOutOfRangeDrawAtMostEveryEdge) {
    const auto mesh = tenEdges();
    mesh->setName("ten");
    SG::MeshLibrary::instance().add(mesh);
    Core::Ref<SplineOutline> outline(new SplineOutline);
    outline->setMesh(mesh);
    const std::string plain = bytesOf(outline);
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float stored;
        uint32_t drawn;
    } cases[] = {
        {5, 10}, {1e30f, 10}, {inf, 10}, {-3, 0}, {-inf, 0}, {std::nanf(""), 0},
    };
    for (const auto& c : cases) {
        const std::string bytes = withLastFloat(plain, c.stored);
        const auto read = readBytes<SplineOutline>(bytes);
        ASSERT_EQ(read->getEdges().size(), 20u);
        read->update(0);
        EXPECT_EQ(read->getDrawnEdgeCount(), c.drawn) << c.stored;
        for (const Math::Vector3& v : read->getVertices())
            EXPECT_FALSE(std::isnan(v.x)) << c.stored;
        EXPECT_EQ(bytesOf(read), bytes) << "kept as stored";
    }
}

TEST_F(EdgesTest, EdgesNeverIndexPastTheMesh) {
    // A mesh without edges after one with edges keeps none of the old pairs.
    Core::Ref<SplineOutline> outline(new SplineOutline);
    Core::Ref<LightShaft> shaft(new LightShaft);
    for (SG::FeatureEdgeNode* node : std::vector<SG::FeatureEdgeNode*>{outline.get(), shaft.get()}) {
        node->setMesh(tenEdges());
        Core::Ref<Mesh> small(new Mesh);
        small->addVertex(vertex(0, 0, 0));
        node->setMesh(small);
    }
    EXPECT_TRUE(outline->getEdges().empty());
    EXPECT_TRUE(shaft->getVertices().empty());
    outline->setMorphFactor(2);
    outline->update(0);
    EXPECT_EQ(outline->getDrawnEdgeCount(), 0u);

    // A mesh that lost vertices since its edges were selected: the edges that
    // reach past them keep their last positions.
    const auto mesh = tenEdges();
    outline->setMesh(mesh);
    mesh->getVertices() = std::vector<SG::Mesh::Vertex>(4);
    outline->setOrigin({0, 0, 5});
    outline->update(0);
    EXPECT_EQ(outline->getDrawnEdgeCount(), 10u);
    EXPECT_EQ(outline->getVertices()[3], Math::Vector3(0, 0, 0));
    EXPECT_EQ(outline->getVertices()[19], Math::Vector3(9, 1, 0));
}

TEST_F(EdgesTest, EdgeAngleAndMaterialSetters) {
    Core::Ref<SplineOutline> outline(new SplineOutline);
    outline->setMesh(hinge(61));
    EXPECT_EQ(outline->getEdgeAngle(), 60.0f);
    EXPECT_EQ(outline->getEdges().size(), 10u);
    outline->setEdgeAngle(60.9f); // within a degree: ignored
    EXPECT_EQ(outline->getEdgeAngle(), 60.0f);
    EXPECT_EQ(outline->getEdges().size(), 10u);
    outline->setEdgeAngle(62);
    EXPECT_EQ(outline->getEdgeAngle(), 62.0f);
    EXPECT_EQ(outline->getEdges().size(), 8u);
    outline->setEdgeAngle(400);
    EXPECT_EQ(outline->getEdgeAngle(), 90.0f);
    outline->setEdgeAngle(-4);
    EXPECT_EQ(outline->getEdgeAngle(), 0.0f);
    outline->setEdgeAngle(std::nanf(""));
    EXPECT_EQ(outline->getEdgeAngle(), 0.0f);

    // Blending gives the transparent flag only; the sort order stays.
    outline->setSortOrder(7);
    outline->setMaterial(GeometrySupport::libraryMaterial("glow", true));
    EXPECT_TRUE(outline->isTransparent());
    outline->setMaterial(GeometrySupport::libraryMaterial("solid", false));
    EXPECT_FALSE(outline->isTransparent());
    outline->setMaterial(GeometrySupport::libraryMaterial("glow", true));
    outline->setMaterial(nullptr);
    EXPECT_FALSE(outline->isTransparent());
    EXPECT_EQ(outline->getSortOrder(), 7);

    outline->setMesh(nullptr);
    EXPECT_TRUE(outline->getVertices().empty());
    EXPECT_EQ(outline->getLocalBounds().radius(), 1.0f);
}

TEST_F(EdgesTest, ShaftsReachAwayFromTheOrigin) {
    Core::Ref<LightShaft> shaft(new LightShaft);
    EXPECT_TRUE(shaft->isDrawable());
    EXPECT_EQ(shaft->getLength(), 1.0f);
    const auto mesh = tenEdges();
    shaft->setMesh(mesh);
    ASSERT_EQ(shaft->getVertices().size(), 40u);
    ASSERT_EQ(shaft->getTexCoords().size(), 40u);
    const Math::Vector2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(shaft->getTexCoords()[4 + k], uv[k]);
    EXPECT_EQ(shaft->getVertices()[4], Math::Vector3(1, 0, 0));
    EXPECT_EQ(shaft->getVertices()[5], Math::Vector3(1, 1, 0));

    // The far ends: away from the origin by the length; an end on the origin
    // stays where it is.
    shaft->setOrigin({0, 0, 0});
    shaft->setLength(2);
    shaft->update(0);
    const auto& v = shaft->getVertices();
    EXPECT_EQ(v[2], Math::Vector3(0, 3, 0));
    EXPECT_EQ(v[3], Math::Vector3(0, 0, 0)) << "zero direction";
    EXPECT_EQ(v[7], Math::Vector3(3, 0, 0));
    const float d = 2 / std::sqrt(2.0f);
    EXPECT_NEAR(v[6].distance({1 + d, 1 + d, 0}), 0, 1e-5);

    // Length 0 lays every quad onto its edge; a negative length is raised to 0.
    shaft->setLength(-1);
    EXPECT_EQ(shaft->getLength(), 0.0f);
    shaft->update(0);
    for (size_t k = 0; k < v.size(); k += 4) {
        EXPECT_EQ(v[k + 2], v[k + 1]);
        EXPECT_EQ(v[k + 3], v[k]);
    }

    // The near edges stay where the mesh was when the quads were built.
    mesh->getVertex(2).position = {50, 50, 50};
    shaft->update(0);
    EXPECT_EQ(v[4], Math::Vector3(1, 0, 0));
}

// Many nodes may name one large mesh: what each builds per edge is charged
// (refused past the total: nothing is built), and the edges they place or
// rebuild in updates share a frame budget. Behind a node that took the whole
// frame, outlines and shafts keep what they placed last, then take their turn.
TEST_F(EdgesTest, GeometryIsChargedAndPlacingTakesTurns) {
    const int64_t held = Core::contentBytesHeld();
    Core::Ref<Mesh> large = tenEdges();
    large->getEdges().resize(size_t(SG::FeatureEdgeNode::kFrameEdges), large->getEdges()[0]);
    Core::Ref<SplineOutline> hog(new SplineOutline);
    hog->setMesh(large);
    hog->setMorphFactor(1);
    EXPECT_EQ(hog->getChargedBytes(), SG::FeatureEdgeNode::kFrameEdges * 2 * int64_t(sizeof(uint32_t) + 12));

    const auto mesh = tenEdges();
    Core::Ref<SplineOutline> outline(new SplineOutline);
    outline->setMesh(mesh);
    outline->setMorphFactor(0.5f);
    Core::Ref<LightShaft> shaft(new LightShaft);
    shaft->setMesh(mesh);
    EXPECT_EQ(shaft->getChargedBytes(), 10 * 4 * int64_t(sizeof(Math::Vector3) + sizeof(Math::Vector2)));
    EXPECT_EQ(Core::contentBytesHeld(),
              held + hog->getChargedBytes() + outline->getChargedBytes() + shaft->getChargedBytes());

    const std::vector<SG::FeatureEdgeNode*> nodes = {outline.get(), shaft.get()};
    const auto placed = [&] { return std::make_pair(outline->getVertices(), shaft->getVertices()); };
    Core::beginFrame();
    for (SG::FeatureEdgeNode* node : nodes) {
        node->setOrigin({0, 0, 1});
        node->update(1);
    }
    const auto first = placed();
    for (SG::FeatureEdgeNode* node : nodes)
        node->setOrigin({0, 0, 2});
    Core::beginFrame();
    hog->update(2);
    for (SG::FeatureEdgeNode* node : nodes)
        node->update(2);
    EXPECT_EQ(placed(), first);
    Core::beginFrame();
    hog->update(2);
    for (SG::FeatureEdgeNode* node : nodes)
        node->update(2);
    EXPECT_NE(placed().first, first.first);
    EXPECT_NE(placed().second, first.second);
    // A rebuild asked in an update (the controller's edge angle) is frame work
    // too: behind the hog the angle waits, then is taken at its turn.
    for (const float angle : {60.0f, 30.0f}) {
        Core::beginFrame();
        hog->update(3);
        outline->setEdgeAngleAt(30, 3);
        EXPECT_EQ(outline->getEdgeAngle(), angle);
    }

    hog = nullptr;
    const int64_t bytes = shaft->getChargedBytes();
    shaft->setMesh(Core::Ref<Mesh>());
    Core::ContentCharge rest;
    ASSERT_TRUE(rest.take(Core::kContentBytes - Core::contentBytesHeld() - bytes + 1, "rest"));
    shaft->setMesh(mesh);
    EXPECT_TRUE(shaft->getVertices().empty());
    EXPECT_EQ(shaft->getChargedBytes(), 0);
}

TEST_F(EdgesTest, ControllersHandTheirValuesToTheirOwnKindOfNode) {
    const struct {
        const char* kind;
        const char* name;
    } kinds[] = {{"SplineOutlineController", "SplineOutline"}, {"LightShaftController", "LightShaft"}};
    for (const auto& k : kinds) {
        const auto controller = Core::refCast<SG::Controller>(Core::Factory::instance().create(k.kind));
        ASSERT_TRUE(controller);
        EXPECT_EQ(controller->getName(), k.name);
        const auto variables = controller->getVariables();
        ASSERT_EQ(variables.size(), 3u);
        const char* keys[] = {"Origin", "MorphFactor", "EdgeAngle"};
        const char* descriptions[] = {"position", "factor", "angle"};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(variables[i]->getName(), keys[i]);
            EXPECT_EQ(variables[i]->getDescription(), descriptions[i]);
            EXPECT_EQ(variables[i]->flagA() | variables[i]->reinitializeOwner() | variables[i]->flagC(), 0);
        }
        EXPECT_EQ(SceneSupport::variableOf<Core::FloatVariable>(*controller, "MorphFactor")->getValue(),
                  0.5f);
        EXPECT_EQ(SceneSupport::variableOf<Core::FloatVariable>(*controller, "EdgeAngle")->getValue(), 60.0f);
    }

    // Each to its own kind: the outline's factor, the shaft's length.
    Core::Ref<SplineOutline> outline(new SplineOutline);
    Core::Ref<LightShaft> shaft(new LightShaft);
    Core::Ref<SG::SplineOutlineController> toOutline(new SG::SplineOutlineController);
    Core::Ref<SG::LightShaftController> toShaft(new SG::LightShaftController);
    for (SG::FeatureEdgeController* c : {static_cast<SG::FeatureEdgeController*>(toOutline.get()),
                                         static_cast<SG::FeatureEdgeController*>(toShaft.get())}) {
        SceneSupport::variableOf<Core::FloatVariable>(*c, "MorphFactor")->setValue(1.5f);
        SceneSupport::variableOf<Core::FloatVariable>(*c, "EdgeAngle")->setValue(30);
        SceneSupport::variableOf<Core::Vector3Variable>(*c, "Origin")->setValue({1, 2, 3});
    }
    outline->addController(toShaft); // the wrong kind: nothing
    outline->update(0);
    EXPECT_EQ(outline->getMorphFactor(), 0.0f);
    EXPECT_EQ(outline->getEdgeAngle(), 60.0f);
    outline->removeController(toShaft);
    outline->addController(toOutline);
    shaft->addController(toShaft);
    outline->update(0);
    shaft->update(0);
    EXPECT_EQ(outline->getMorphFactor(), 1.5f);
    EXPECT_EQ(shaft->getLength(), 1.5f);
    for (const SG::FeatureEdgeNode* node :
         {static_cast<SG::FeatureEdgeNode*>(outline.get()), static_cast<SG::FeatureEdgeNode*>(shaft.get())}) {
        EXPECT_EQ(node->getEdgeAngle(), 30.0f);
        EXPECT_EQ(node->getOrigin(), Math::Vector3(1, 2, 3));
    }

    // A missing "EdgeAngle" leaves the angle; it does not take the factor.
    toShaft->remove(toShaft->get("EdgeAngle"));
    shaft->setEdgeAngle(45);
    shaft->update(1);
    EXPECT_EQ(shaft->getEdgeAngle(), 45.0f);
}

TEST_F(EdgesTest, RecordsFindMeshAndMaterialAndWriteUnknownNamesBack) {
    const auto mesh = tenEdges();
    mesh->setName("ten");
    SG::MeshLibrary::instance().add(mesh);
    GeometrySupport::libraryMaterial("glow", true);
    for (const char* kind : {"SplineOutline", "LightShaft"}) {
        const auto node = Core::refCast<SG::FeatureEdgeNode>(Core::Factory::instance().create(kind));
        node->setMesh(mesh);
        node->setMaterial(Rend::ShaderLibrary::instance().find("glow"));
        node->setOrigin({1, 2, 3});
        node->setFactor(1.25f);
        node->setEdgeAngle(20);
        const std::string bytes = bytesOf(node);
        const auto read = readBytes<SG::FeatureEdgeNode>(bytes);
        EXPECT_EQ(read->getMesh(), mesh) << kind;
        EXPECT_TRUE(read->getMaterial()) << kind;
        EXPECT_TRUE(read->isTransparent()) << kind;
        EXPECT_EQ(read->getOrigin(), Math::Vector3(1, 2, 3));
        EXPECT_EQ(read->getFactor(), 1.25f);
        EXPECT_EQ(read->getEdgeAngle(), 60.0f) << "not stored";
        EXPECT_EQ(read->getLocalBounds().radius(), mesh->getBounds().radius());
        EXPECT_EQ(bytesOf(read), bytes);

        // Neither in its library: both names come back.
        SG::MeshLibrary::destroy();
        Rend::ShaderLibrary::destroy();
        const auto orphan = readBytes<SG::FeatureEdgeNode>(bytes);
        EXPECT_FALSE(orphan->getMesh());
        EXPECT_FALSE(orphan->getMaterial());
        EXPECT_EQ(orphan->getMeshName(), "ten");
        EXPECT_EQ(orphan->getMaterialName(), "glow");
        EXPECT_EQ(bytesOf(orphan), bytes);
        SG::MeshLibrary::instance().add(mesh);
        GeometrySupport::libraryMaterial("glow", true);
    }
}

} // namespace
