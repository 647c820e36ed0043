// Ribbons: the strip built along the node's own transform path, its sample
// count, draw order and record.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "core/Budget.h"
#include "render/Shader.h"
#include "render/ShaderLibrary.h"
#include "render/State.h"
#include "scene/geometry/Ribbon.h"
#include "tests/scene/geometry/GeometrySupport.h"
#include "tests/scene/geometry/PathSupport.h"
#include "tests/support/Bytes.h"

namespace {

using Math::Vector2;
using Math::Vector3;
using SG::Ribbon;

class RibbonTest : public SceneSupport::SceneTest {
protected:
    // A ribbon whose path is (t, 0, -10) on [-128, 128].
    Core::Ref<Ribbon> along() {
        Core::Ref<Ribbon> ribbon(new Ribbon);
        transform = PathSupport::followLine(*ribbon, -128, {-128, 0, -10}, 128, {128, 0, -10});
        return ribbon;
    }
    Core::Ref<SG::TransformController> transform;
};

TEST_F(RibbonTest, DefaultsBuildOneQuadFromTheTailToTheHeadFacingTheEye) {
    const auto ribbon = along();
    ribbon->update(1);
    // The eye is still (0, 0, 0): every side vector is (0, -1, 0) x width.
    EXPECT_EQ(ribbon->getVertices(),
              (std::vector<Vector3>{{1, -1, -10}, {1, 1, -10}, {0, -1, -10}, {0, 1, -10}}));
    EXPECT_EQ(ribbon->getTexCoords(), (std::vector<Vector2>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(ribbon->getIndices(), (std::vector<uint32_t>{0, 2, 3, 0, 3, 1}));
    EXPECT_EQ(ribbon->getNormals(), std::vector<Vector3>(4, Vector3(0, 0, -1)));
    // Built in the parent's space: the node is put back at the origin.
    EXPECT_EQ(ribbon->getPosition(), Vector3());
    EXPECT_EQ(ribbon->getRotation(), Vector3());
    // Half the box diagonal plus twice the width.
    EXPECT_EQ(ribbon->getLocalBounds().center(), Vector3(0.5f, 0, -10));
    EXPECT_EQ(ribbon->getLocalBounds().radius(), 2.5f);

    // Each update builds from scratch.
    ribbon->setWidth(0.5f);
    ribbon->update(3);
    EXPECT_EQ(ribbon->getVertices(),
              (std::vector<Vector3>{{3, -0.5f, -10}, {3, 0.5f, -10}, {2, -0.5f, -10}, {2, 0.5f, -10}}));
}

TEST_F(RibbonTest, SamplesRunFromTheHeadBackOverTheLength) {
    const auto ribbon = along();
    ribbon->setDensity(3);
    ribbon->setLength(0.75f); // (3 + 1) x 0.75 = 3 samples, 0.375 apart
    ribbon->update(10);
    const auto& v = ribbon->getVertices();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(ribbon->getIndices().size(), 12u);
    const float xs[] = {10, 9.625f, 9.25f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(v[2 * i].x, xs[i]);
        EXPECT_EQ(ribbon->getTexCoords()[2 * i + 1], Vector2(1, 0.5f * float(i)));
    }
    // Corners of a strip: every normal is the unit sum of its faces' normals.
    for (const Vector3& n : ribbon->getNormals())
        EXPECT_FLOAT_EQ(n.z, -1.0f);
}

TEST_F(RibbonTest, SampleCountIsSaturatedAndCapped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        int32_t density;
        float length;
        int32_t samples;
    } cases[] = {
        {1, 1, 2},
        {1, 0.99f, 1},
        {4, 0.39f, 1}, // below 2 / (density + 1)
        {2, 2, 6},
        {-5, 1, -4},
        {1, -3, -6},
        {1, nan, 0},
        // Mended: the product is saturated (it used to overflow the integer) and cut
        // to the cap.
        {1000000, 1000, Ribbon::kMaxSamples},
        {INT_MAX, 1, Ribbon::kMaxSamples},
        {INT_MAX, -1e30f, INT_MIN},
    };
    for (const auto& c : cases) {
        // Stored values are taken as they are: set through a record.
        Core::Ref<Ribbon> read = SceneSupport::readBytes<Ribbon>([&] {
            Core::Ref<Ribbon> r(new Ribbon);
            std::string bytes = SceneSupport::bytesOf(r);
            bytes.resize(bytes.size() - 12);
            bytes += TestSupport::i32(c.density) + TestSupport::f32(c.length) + TestSupport::f32(1);
            return bytes;
        }());
        EXPECT_EQ(read->sampleCount(), c.samples) << c.density << " x " << c.length;
    }

    // The capped count builds, with arrays of the cap's size.
    const auto ribbon = along();
    ribbon->setDensity(1000000);
    ribbon->setLength(1000);
    ribbon->update(0);
    EXPECT_EQ(ribbon->getVertices().size(), 2u * Ribbon::kMaxSamples);
    EXPECT_EQ(ribbon->getIndices().size(), 6u * (Ribbon::kMaxSamples - 1));

    // Too few samples: empty.
    ribbon->setDensity(1);
    ribbon->setLength(0.5f);
    ribbon->update(0);
    EXPECT_TRUE(ribbon->getVertices().empty());
    EXPECT_TRUE(ribbon->getIndices().empty());
}

TEST_F(RibbonTest, WithoutAPositionPathTheRibbonIsEmptyAndTheNodeKeepsItsPosition) {
    const auto ribbon = along();
    ribbon->update(1);
    ASSERT_FALSE(ribbon->getVertices().empty());

    transform->add("Position", new Core::FloatVariable, "position");
    PathSupport::setChannel(*transform, "Rotation", {0, 1, 0});
    ribbon->update(2);
    EXPECT_TRUE(ribbon->getVertices().empty());
    EXPECT_TRUE(ribbon->getNormals().empty());
    EXPECT_TRUE(ribbon->getTexCoords().empty());
    EXPECT_TRUE(ribbon->getIndices().empty());
    EXPECT_EQ(ribbon->getRotation(), Vector3(0, 1, 0)) << "the controller's values stay in effect";

    Core::Ref<Ribbon> bare(new Ribbon);
    bare->setPosition({1, 2, 3});
    bare->update(1);
    EXPECT_TRUE(bare->getVertices().empty());
    EXPECT_EQ(bare->getPosition(), Vector3(1, 2, 3));
}

TEST_F(RibbonTest, AStillPathGivesAZeroWidthStrip) {
    Core::Ref<Ribbon> ribbon(new Ribbon);
    PathSupport::followLine(*ribbon, 0, {1, 2, 3}, 1, {1, 2, 3});
    ribbon->update(0.5f);
    EXPECT_EQ(ribbon->getVertices(), std::vector<Vector3>(4, Vector3(1, 2, 3)));
    EXPECT_EQ(ribbon->getNormals(), std::vector<Vector3>(4, Vector3()));
}

TEST_F(RibbonTest, MaterialSetsSortOrderOnlyAndTheRecordComesBackAsWritten) {
    Core::Ref<Ribbon> ribbon(new Ribbon);
    EXPECT_TRUE(ribbon->isDrawable());
    EXPECT_EQ(ribbon->getDensity(), 1);
    EXPECT_EQ(ribbon->getLength(), 1.0f);
    EXPECT_EQ(ribbon->getWidth(), 1.0f);
    ribbon->setDensity(-3);
    ribbon->setWidth(-2);
    EXPECT_EQ(ribbon->getDensity(), 1);
    EXPECT_EQ(ribbon->getWidth(), 0.0f);

    const auto glow = GeometrySupport::libraryMaterial("glow", true);
    ribbon->setMaterial(glow);
    EXPECT_EQ(ribbon->getSortOrder(), 4);
    EXPECT_FALSE(ribbon->isTransparent()) << "the transparent flag is left alone";
    ribbon->setTransparent();
    ribbon->setMaterial(GeometrySupport::libraryMaterial("solid", false));
    EXPECT_EQ(ribbon->getSortOrder(), 0);
    EXPECT_TRUE(ribbon->isTransparent());
    ribbon->setMaterial(Core::Ref<Rend::Shader>());
    EXPECT_EQ(ribbon->getSortOrder(), 0);

    ribbon->setMaterial(glow);
    ribbon->setDensity(7);
    ribbon->setLength(2.5f);
    ribbon->setWidth(0.25f);
    const auto copy = SceneSupport::roundTrip(ribbon);
    EXPECT_EQ(copy->getMaterial(), glow);
    EXPECT_EQ(copy->getSortOrder(), 4);
    EXPECT_EQ(copy->getDensity(), 7);
    EXPECT_EQ(copy->getLength(), 2.5f);
    EXPECT_EQ(copy->getWidth(), 0.25f);

    // An unknown name: no material, sort order 0, the name written back.
    const std::string bytes = SceneSupport::bytesOf(copy);
    Rend::ShaderLibrary::destroy();
    const auto unresolved = SceneSupport::readBytes<Ribbon>(bytes);
    EXPECT_FALSE(unresolved->getMaterial());
    EXPECT_EQ(unresolved->getSortOrder(), 0);
    EXPECT_EQ(unresolved->getMaterialName(), "glow");
    EXPECT_EQ(SceneSupport::bytesOf(unresolved), bytes);
}

// The ribbons of a frame build from one budget of two ribbons at the cap, and
// take turns: one past it keeps its last strip. Each strip is charged to the
// content total, and given back when the ribbon goes.
TEST_F(RibbonTest, RibbonsShareAFrameBudgetOfSamplesAndChargeTheirStrips) {
    const int64_t before = Core::contentBytesHeld();
    const int64_t strip = int64_t(Ribbon::kMaxSamples) * Ribbon::kSampleBytes;
    {
        std::vector<Core::Ref<Ribbon>> ribbons;
        for (int i = 0; i < 3; ++i) {
            ribbons.push_back(along());
            ribbons.back()->setDensity(1 << 20);
            ribbons.back()->setLength(1);
        }
        // Which ribbons build in each frame; the others keep the strip of the
        // frame they last built in (none yet: empty).
        const struct {
            float t;
            bool built[3];
            float head[3];
        } frames[] = {
            {10, {true, true, false}, {10, 10, 0}},
            {20, {true, false, true}, {20, 10, 20}},
            {30, {true, true, false}, {30, 30, 20}},
        };
        for (const auto& frame : frames) {
            SCOPED_TRACE(frame.t);
            Core::beginFrame();
            for (int i = 0; i < 3; ++i) {
                ribbons[size_t(i)]->update(frame.t);
                const Ribbon& r = *ribbons[size_t(i)];
                EXPECT_EQ(r.isWaiting(), !frame.built[i]) << i;
                EXPECT_EQ(r.getPosition(), Vector3()) << i;
                if (frame.head[i] == 0) {
                    EXPECT_TRUE(r.getVertices().empty()) << i;
                    EXPECT_EQ(r.getChargedBytes(), 0) << i;
                    continue;
                }
                ASSERT_EQ(r.getVertices().size(), 2u * Ribbon::kMaxSamples) << i;
                EXPECT_EQ(r.getVertices()[0].x, frame.head[i]) << i;
                EXPECT_EQ(r.getChargedBytes(), strip) << i;
            }
        }
        EXPECT_EQ(Core::contentBytesHeld(), before + 3 * strip);
        // Too few samples: nothing is held.
        ribbons[0]->setLength(0);
        ribbons[0]->update(40);
        EXPECT_EQ(ribbons[0]->getChargedBytes(), 0);
    }
    EXPECT_EQ(Core::contentBytesHeld(), before);
}

} // namespace
