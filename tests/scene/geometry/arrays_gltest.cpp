// Arrays, clones and instances drawn on the shared test context: the cells of a
// grid read back as pixels, the matrices each copy is drawn under, and the
// guards that stop nodes which reach themselves through their targets.
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "render/Renderer.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/geometry/Array.h"
#include "scene/geometry/Clone.h"
#include "scene/systems/MeshCopies.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/geometry/GeometrySupport.h"
#include "tests/support/PlainGL.h"

namespace {

using GeometrySupport::ProbeNode;

constexpr uint32_t kBlack = 0x000000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

class ArraysGL : public TestSupport::PlainGL {
protected:
    void TearDown() override {
        EXPECT_EQ(ProbeNode::alive, 0);
        PlainGL::TearDown();
    }
    // What the scene does for a collected node: its world matrix pushed
    // around its own drawing.
    void drawAsTheSceneDoes(SG::Node& node) {
        app.pushMatrix(node.getWorldMatrix());
        node.onDraw(&app);
        app.popMatrix();
    }
    // A square of half size 0.05 about the origin.
    static Core::Ref<SG::Mesh> square() { return MeshFixtures::square(0.05f); }
    // The column of the pixel at x in [-1, 1].
    static int column(float x) { return static_cast<int>((x + 1) / 2 * kWidth); }
    static int row(float y) { return static_cast<int>((y + 1) / 2 * kHeight); }
};

TEST_F(ArraysGL, GridCellsAreDrawnUnderTheWorldMatrixTwice) {
    const struct {
        float nodeX;
        std::vector<float> white, black;
    } cases[] = {
        {0, {-0.5f, 0, 0.5f}, {-0.25f, 0.25f, 0.75f}},
        // The scene's push and the array's own each move the cells by 0.125.
        {0.125f, {-0.25f, 0.25f, 0.75f}, {-0.5f, 0, 0.5f}},
    };
    for (const auto& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        app.resetStatistics();
        Core::Ref<SG::Array> array(new SG::Array);
        array->setMesh(square());
        array->setCountX(3);
        array->setSpacing(0.5f, 1, 1);
        array->setPosition({c.nodeX, 0, 0});
        array->update(0);
        drawAsTheSceneDoes(*array);
        for (const float x : c.white)
            EXPECT_EQ(pixelRGBA(column(x), kHeight / 2), kWhite) << c.nodeX << ": cell at " << x;
        for (const float x : c.black)
            EXPECT_EQ(pixelRGBA(column(x), kHeight / 2), kBlack) << c.nodeX << ": nothing at " << x;
        EXPECT_EQ(app.getObjectCount(), 3) << "one batch per cell";
        EXPECT_EQ(app.getTriangleCount(), 6);
    }

    // Past the cap, or with a batch that reaches past the vertices, nothing.
    glClear(GL_COLOR_BUFFER_BIT);
    app.resetStatistics();
    Core::Ref<SG::Array> array(new SG::Array);
    array->setMesh(square());
    array->setCountX(1 << 9);
    array->setCountY(1 << 8);
    drawAsTheSceneDoes(*array);
    const Core::Ref<SG::Mesh> broken = square();
    broken->getShaderGroups()[0].addIndex(4);
    array->setMesh(broken);
    array->setCountX(1);
    array->setCountY(1);
    drawAsTheSceneDoes(*array);
    EXPECT_EQ(app.getObjectCount(), 0);
    EXPECT_EQ(pixelRGBA(kWidth / 2, kHeight / 2), kBlack);
}

// A model's square copied by a radial array: bits 2 and 4 stand the copies on
// a circle through the array's origin about the rotation point; bit 1 turns
// them about the x axis, on which its rotation point lies, so they stay put.
TEST_F(ArraysGL, RadialCopiesOfAModelStandOnACircle) {
    Core::Ref<SG::Node> root(new SG::Node);
    Core::Ref<SG::Model> model(new SG::Model);
    model->setMesh(square());
    model->setPosition({0.9f, 0.9f, 0}); // not applied to the copies
    root->addChild(model);
    const float quarter = std::numbers::pi_v<float> / 2;
    const struct {
        int32_t axis;
        std::vector<Math::Vector2> white, black;
    } cases[] = {
        // Bank about (0, 0.4): the origin, then a quarter turn each.
        {4, {{0, 0}, {0.4f, 0.4f}, {0, 0.8f}, {-0.4f, 0.4f}}, {{0, 0.4f}, {0.9f, 0.9f}}},
        // Pitch about (0.4, 0, 0): every copy at the origin.
        {1, {{0, 0}}, {{0.4f, 0.4f}, {-0.4f, 0.4f}, {0, 0.8f}}},
    };
    for (const auto& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        Core::Ref<SG::RadialArray> radial(new SG::RadialArray);
        radial->setTarget(model);
        radial->setAxis(c.axis);
        radial->setRadius(0.4f);
        radial->setOffset(1);
        radial->setAngle(3 * quarter);
        radial->update(0);
        drawAsTheSceneDoes(*radial);
        for (const auto& p : c.white)
            EXPECT_EQ(pixelRGBA(column(p.x), row(p.y)), kWhite)
                << "axis " << c.axis << ": copy at " << p.x << ", " << p.y;
        for (const auto& p : c.black)
            EXPECT_EQ(pixelRGBA(column(p.x), row(p.y)), kBlack)
                << "axis " << c.axis << ": nothing at " << p.x << ", " << p.y;
    }
}

TEST_F(ArraysGL, CopiesAreDrawnUnderTheirOwnMatrices) {
    Core::Ref<SG::Node> root(new SG::Node);
    Core::Ref<ProbeNode> target(new ProbeNode("target"));
    root->addChild(target);
    Core::Ref<ProbeNode> child(new ProbeNode("child"));
    child->setPosition({0, 3, 0});
    target->addChild(child);

    Core::Ref<SG::RadialArray> radial(new SG::RadialArray);
    radial->setRadius(2);
    radial->setTarget(target);
    radial->onDraw(&app);
    ASSERT_EQ(target->drawnUnder.size(), 4u);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(target->drawnUnder[size_t(i)], radial->getCopyMatrix(i)) << i;
    EXPECT_EQ(child->draws, 0) << "the target's own drawing only";

    target->drawnUnder.clear();
    Core::Ref<SG::Clone> clone(new SG::Clone);
    clone->setTarget(target);
    clone->setPosition({5, 0, 0});
    clone->update(0);
    drawAsTheSceneDoes(*clone);
    ASSERT_EQ(target->drawnUnder.size(), 1u);
    EXPECT_EQ(target->drawnUnder[0], clone->getWorldMatrix()) << "in the clone's place";

    target->drawnUnder.clear();
    Core::Ref<SG::Instance> instance(new SG::Instance);
    instance->setTarget(target);
    instance->update(0);
    instance->onDraw(&app);
    ASSERT_EQ(target->drawnUnder.size(), 1u);
    ASSERT_EQ(child->drawnUnder.size(), 1u);
    EXPECT_EQ(GeometrySupport::translationOf(child->drawnUnder[0]), Math::Vector3(0, 3, 0));
    EXPECT_EQ(child->drawnUnder[0], instance->getCaptures()[1].matrix);
}

TEST_F(ArraysGL, NodesThatReachThemselvesThroughTheirTargetsAreStopped) {
    Core::Ref<SG::Node> root(new SG::Node);
    // A clone of a radial array of that clone, and a radial array of itself.
    Core::Ref<SG::Clone> clone(new SG::Clone);
    Core::Ref<SG::RadialArray> radial(new SG::RadialArray);
    root->addChild(clone);
    root->addChild(radial);
    clone->setTarget(radial);
    radial->setTarget(clone);
    clone->onDraw(&app);
    radial->onDraw(&app);
    radial->setTarget(radial);
    radial->onDraw(&app);

    // An instance inside the subtree it shows draws the rest of it once.
    Core::Ref<ProbeNode> group(new ProbeNode("group"));
    root->addChild(group);
    Core::Ref<SG::Instance> instance(new SG::Instance);
    group->addChild(instance);
    instance->setTarget(group);
    instance->onDraw(&app);
    EXPECT_EQ(group->draws, 1);
}

TEST_F(ArraysGL, NestingIsLimitedInDepthAndInCopies) {
    // Chains of single-copy radial arrays: the probe at the end is drawn
    // while the chain fits the depth limit.
    for (const int length : {SG::ShowGuard::kMaxDepth, SG::ShowGuard::kMaxDepth + 1}) {
        Core::Ref<SG::Node> root(new SG::Node);
        Core::Ref<ProbeNode> probe(new ProbeNode);
        root->addChild(probe);
        SG::Node* next = probe.get();
        Core::Ref<SG::RadialArray> first;
        for (int i = 0; i < length; ++i) {
            Core::Ref<SG::RadialArray> radial(new SG::RadialArray);
            radial->setCount(1);
            radial->setTarget(Core::Ref<SG::Node>(next));
            root->addChild(radial);
            next = radial.get();
            first = radial;
        }
        drawAsTheSceneDoes(*first);
        EXPECT_EQ(probe->draws, length <= SG::ShowGuard::kMaxDepth ? 1 : 0) << length;
    }

    // Three arrays of 4096 copies each would draw the probe 4096^3 times.
    Core::Ref<SG::Node> root(new SG::Node);
    Core::Ref<ProbeNode> probe(new ProbeNode);
    root->addChild(probe);
    SG::Node* next = probe.get();
    Core::Ref<SG::RadialArray> first;
    for (int i = 0; i < 3; ++i) {
        Core::Ref<SG::RadialArray> radial(new SG::RadialArray);
        radial->setCount(SG::RadialArray::kMaxCopies);
        radial->setTarget(Core::Ref<SG::Node>(next));
        root->addChild(radial);
        next = radial.get();
        first = radial;
    }
    first->onDraw(&app);
    EXPECT_GT(probe->draws, 0);
    EXPECT_LE(probe->draws, SG::ShowGuard::kMaxCopies);
}

} // namespace
