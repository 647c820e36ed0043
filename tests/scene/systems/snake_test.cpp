// Snakes: the frames of the copies along the path, the count and offset from
// the controller, the cap on the count, and the record.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "core/Variable.h"
#include "math/Matrix4.h"
#include "scene/MeshLibrary.h"
#include "scene/systems/Snake.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/geometry/GeometrySupport.h"
#include "tests/scene/geometry/PathSupport.h"

namespace {

using Math::Matrix4;
using Math::Vector3;
using SG::Snake;

Vector3 column(const Matrix4& m, int c) {
    return {m.get(0, c), m.get(1, c), m.get(2, c)};
}

class SnakeTest : public SceneSupport::SceneTest {
protected:
    void TearDown() override {
        SG::MeshLibrary::destroy();
        SceneTest::TearDown();
    }
    std::vector<Matrix4> frames(const Snake& snake) {
        std::vector<Matrix4> out;
        snake.copyMatrices(out);
        return out;
    }
};

// The path (s, 1, 0): each copy sits where the position was i offsets ago,
// facing back along the path (x), with the up axis the first frame seeded.
TEST_F(SnakeTest, CopiesTrailAlongThePastPositions) {
    Core::Ref<Snake> snake(new Snake);
    PathSupport::followLine(*snake, -128, {-128, 1, 0}, 128, {128, 1, 0});
    snake->setPosition({4, 5, 6});
    snake->setRotation({1, 2, 3});
    snake->setOffset(0.5f);
    snake->setCount(3);
    snake->onPostUpdate(2);
    EXPECT_EQ(snake->getTime(), 2.0f);
    EXPECT_EQ(snake->getPosition(), Vector3());
    EXPECT_EQ(snake->getRotation(), Vector3());
    const std::vector<Matrix4> m = frames(*snake);
    ASSERT_EQ(m.size(), size_t(3));
    const float heads[] = {2, 1.5f, 1};
    for (size_t i = 0; i < m.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(column(m[i], 0), Vector3(-1, 0, 0));
        EXPECT_EQ(column(m[i], 1), Vector3(0, 1, 0));
        EXPECT_EQ(column(m[i], 2), Vector3(0, 0, -1));
        EXPECT_EQ(column(m[i], 3), Vector3(heads[i], 1, 0));
    }
    // Offset 0 stacks every copy on the head; the axes collapse but stay finite.
    snake->setOffset(0);
    for (const Matrix4& f : frames(*snake)) {
        EXPECT_EQ(column(f, 3), Vector3(2, 1, 0));
        for (float v : f.m)
            EXPECT_TRUE(std::isfinite(v));
    }
    // Bounds never follow the path.
    EXPECT_EQ(snake->getLocalBounds().radius(), 512.0f);
    EXPECT_EQ(snake->getLocalBounds().center(), Vector3());
}

// Without a transform controller every sample is the cleared position: all
// copies at the origin with zero axes.
TEST_F(SnakeTest, WithoutAPathAllCopiesCollapseAtTheOrigin) {
    Core::Ref<Snake> snake(new Snake);
    snake->setPosition({3, 3, 3});
    snake->onPostUpdate(1);
    const std::vector<Matrix4> m = frames(*snake);
    ASSERT_EQ(m.size(), size_t(10)) << "ten copies by default";
    for (const Matrix4& f : m)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(column(f, c), Vector3());
}

// The controller's "Count" is animated content: below 1 nothing, and a huge
// value is cut to the cap rather than looping (and allocating) for ever.
TEST_F(SnakeTest, TheControllerSetsCountAndOffsetAndTheCountIsCapped) {
    Core::Ref<Snake> snake(new Snake);
    Core::Ref<SG::SnakeController> controller(new SG::SnakeController);
    EXPECT_EQ(controller->getName(), "SnakeCtrl");
    snake->addController(controller);
    const struct {
        int32_t count;
        size_t drawn;
    } cases[] = {{0, 0},         {-7, 0}, {1, 1}, {25, 25}, {Snake::kMaxCount + 1, Snake::kMaxCount},
                 {INT_MAX, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        SceneSupport::variableOf<Core::IntegerVariable>(*controller, "Count")->setValue(c.count);
        SceneSupport::variableOf<Core::FloatVariable>(*controller, "Offset")->setValue(0.25f);
        snake->update(1);
        EXPECT_EQ(snake->getCount(), c.count);
        EXPECT_EQ(snake->getOffset(), 0.25f);
        EXPECT_EQ(frames(*snake).size(), c.drawn);
    }
    // The controller's defaults: offset 0, count 10.
    snake->removeController(controller);
    snake->addController(Core::Ref<SG::SnakeController>(new SG::SnakeController));
    snake->update(2);
    EXPECT_EQ(snake->getCount(), 10);
    EXPECT_EQ(snake->getOffset(), 0.0f);
}

TEST_F(SnakeTest, RecordKeepsTheMeshNameResolvedOrNot) {
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    MeshFixtures::fillCube(*mesh, nullptr, nullptr);
    mesh->setName("cube");
    SG::MeshLibrary::instance().add(mesh);
    Core::Ref<Snake> snake(new Snake);
    snake->setName("snake");
    snake->setOffset(3);
    snake->setMesh(mesh);
    snake->addController(Core::Ref<SG::SnakeController>(new SG::SnakeController));
    const Core::Ref<Snake> back = SceneSupport::roundTrip(snake);
    EXPECT_EQ(back->getMesh(), mesh);
    EXPECT_EQ(back->getOffset(), 1.0f) << "offset and count are not stored";
    EXPECT_EQ(back->getCount(), 10);
    ASSERT_EQ(back->getControllers().size(), size_t(1));

    const std::string missing =
        GeometrySupport::withLastName(SceneSupport::bytesOf(Core::Ref<Snake>(new Snake)), "gone");
    const Core::Ref<Snake> unresolved = SceneSupport::readBytes<Snake>(missing);
    EXPECT_FALSE(unresolved->getMesh());
    EXPECT_EQ(SceneSupport::bytesOf(unresolved), missing);
}

} // namespace
