// Paper splines without a context: the strip built in client memory along the
// path, its growth and freezing, the capped layout, and the record.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "core/Budget.h"
#include "render/Shader.h"
#include "render/ShaderLibrary.h"
#include "scene/systems/PaperSpline.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/geometry/GeometrySupport.h"
#include "tests/scene/geometry/PathSupport.h"
#include "tests/support/Bytes.h"

namespace {

using Math::Vector3;
using SG::PaperSpline;

void expectNear(const Vector3& got, const Vector3& want) {
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], 1e-6f) << "component " << k;
}

class PaperSplineTest : public SceneSupport::SceneTest {
protected:
    void TearDown() override {
        Rend::ShaderLibrary::destroy();
        SceneTest::TearDown();
    }
    // A strip of half width 0.5 from beat 0 to end, 4 samples per beat, along
    // the path (s, 1, 0).
    static Core::Ref<PaperSpline> alongX(float end) {
        Core::Ref<PaperSpline> spline(new PaperSpline);
        spline->setTimes(0, end);
        spline->setWidth(0.5f);
        PathSupport::followLine(*spline, -128, {-128, 1, 0}, 128, {128, 1, 0});
        return spline;
    }
};

// At t = 1 (n = 8, step 0.25, four samples) the strip runs through
// Position(0.25), (0.5), (0.75) and (1.25), the last one step after now, flat
// in the plane z = 0 between y = 0.5 and 1.5.
TEST_F(PaperSplineTest, BuildsAFlatStripAlongThePath) {
    const Core::Ref<PaperSpline> spline = alongX(2);
    spline->setPosition({3, 3, 3});
    spline->setRotation({1, 1, 1});
    spline->onPostUpdate(1);
    const std::vector<SG::Mesh::Vertex>& v = spline->getVertices();
    ASSERT_EQ(v.size(), size_t(8));
    const float xs[] = {0.25f, 0.5f, 0.75f, 1.25f};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        expectNear(v[2 * i].position, Vector3(xs[i], 0.5f, 0));
        expectNear(v[2 * i + 1].position, Vector3(xs[i], 1.5f, 0));
        expectNear(v[2 * i].normal, Vector3(0, 0, 1));
        expectNear(v[2 * i + 1].normal, Vector3(0, 0, 1));
        EXPECT_EQ(v[2 * i].uv, Math::Vector2(0, 0.25f * float(i)));
        EXPECT_EQ(v[2 * i + 1].uv, Math::Vector2(1, 0.25f * float(i)));
    }
    EXPECT_EQ(spline->getPosition(), Vector3());
    EXPECT_EQ(spline->getRotation(), Vector3());
    // The box from (0, 1, 0) to (1.25, 1, 0), grown by twice the width.
    expectNear(spline->getLocalBounds().center(), Vector3(0.625f, 1, 0));
    EXPECT_FLOAT_EQ(spline->getLocalBounds().radius(), 0.625f + 1);
    EXPECT_EQ(spline->getBufferVertexCount(), 0) << "no context: nothing in a buffer yet";
}

// Nothing before two samples or without a path; after the end the strip stays
// as it was last built; back before the begin it empties.
TEST_F(PaperSplineTest, GrowsUntilTheEndThenStays) {
    const Core::Ref<PaperSpline> spline = alongX(2.6f);
    spline->onPostUpdate(0.2f);
    EXPECT_TRUE(spline->getVertices().empty()) << "one sample";
    spline->onPostUpdate(2.6f);
    EXPECT_EQ(spline->getVertices().size(), size_t(22));
    const std::vector<SG::Mesh::Vertex> done = spline->getVertices();
    spline->setPosition({1, 2, 3});
    spline->onPostUpdate(9);
    EXPECT_EQ(spline->getVertices().size(), done.size());
    EXPECT_EQ(spline->getVertices().back().position, done.back().position);
    EXPECT_EQ(spline->getPosition(), Vector3()) << "still cleared after the end";
    spline->onPostUpdate(-1);
    EXPECT_TRUE(spline->getVertices().empty());

    Core::Ref<PaperSpline> pathless(new PaperSpline);
    pathless->setTimes(0, 2);
    pathless->onPostUpdate(1);
    EXPECT_TRUE(pathless->getVertices().empty());
    EXPECT_EQ(pathless->layoutAt(1).steps, 4);
}

// A path through the origin along its own direction has no first binormal:
// the strip collapses to zero width, and stays finite.
TEST_F(PaperSplineTest, APathThroughTheOriginGivesZeroWidth) {
    Core::Ref<PaperSpline> spline(new PaperSpline);
    spline->setTimes(0, 2);
    PathSupport::followLine(*spline, -128, {-128, 0, 0}, 128, {128, 0, 0});
    spline->onPostUpdate(1.5f);
    ASSERT_EQ(spline->getVertices().size(), size_t(12));
    for (size_t i = 0; i < 12; i += 2) {
        EXPECT_EQ(spline->getVertices()[i].position, spline->getVertices()[i + 1].position);
        EXPECT_EQ(spline->getVertices()[i].normal, Vector3());
    }
}

// Stored ranges and resolutions make sizes that would overflow 32 bits or ask
// for unbounded memory: such a layout builds nothing.
TEST_F(PaperSplineTest, LayoutsPastTheCapBuildNothing) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    const struct {
        int32_t resolution;
        float end, t;
        int64_t capacity;
        bool builds;
    } cases[] = {
        {4, 2, 1, 16, true},
        {4, 2.6f, 2.6f, 22, true},
        {1 << 19, 1, 1, 1 << 20, true},
        {(1 << 19) + 1, 1, 1, (1 << 20) + 2, false},
        {INT_MAX, 1e30f, 1e30f, 2 * int64_t(INT_MAX), false},
        {4, inf, inf, 2 * int64_t(INT_MAX), false},
        {4, nan, 1, 8, false}, // no spans to divide by
        {-4, 2, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.resolution << " " << c.end << " " << c.t);
        TestSupport::Bytes b;
        const std::string bytes = SceneSupport::bytesOf(Core::Ref<PaperSpline>(new PaperSpline));
        b.bytes(bytes.substr(0, bytes.size() - 5 * 4)).i32(c.resolution).f32(1).f32(1).f32(0).f32(c.end);
        const Core::Ref<PaperSpline> spline = SceneSupport::readBytes<PaperSpline>(b);
        const PaperSpline::Layout layout = spline->layoutAt(c.t);
        EXPECT_EQ(layout.capacity, c.capacity);
        EXPECT_EQ(layout.builds(), c.builds);
        if (c.capacity < 64) {
            PathSupport::followLine(*spline, -128, {-128, 1, 0}, 128, {128, 1, 0});
            spline->onPostUpdate(c.t);
            EXPECT_EQ(spline->getVertices().empty(), !c.builds);
        }
    }
}

// Builds take from a frame budget of two strips at the cap: of three strips
// that together pass it (and fit the content total), the third waits, keeping
// the strip it last built, and the one that waited goes first in the next
// frame. Both copies of the whole strip are charged, and given back when the
// strips go.
TEST_F(PaperSplineTest, BuildsTakeTurnsAtTheFrameBudgetAndAreCharged) {
    Core::FrameBudget::resetAll();
    const int64_t heldBefore = Core::contentBytesHeld();
    constexpr int64_t cap = PaperSpline::kMaxVertices;
    static_assert(PaperSpline::kFrameSamples == cap);
    std::vector<Core::Ref<PaperSpline>> strips;
    for (int k = 0; k < 3; ++k) {
        strips.push_back(alongX(2));
        // 3/8 of the budget's samples at t = 2, and 45/128 at t = 1.875.
        strips[k]->setResolution(int32_t(3 * cap / 16));
    }
    const struct {
        float t;
        size_t vertices[3]; // each strip's, after the frame
    } frames[] = {
        {1.875f, {45 * cap / 64, 45 * cap / 64, 0}},
        {2.0f, {3 * cap / 4, 45 * cap / 64, 3 * cap / 4}}, // the second waits, as it was
        {2.0f, {3 * cap / 4, 3 * cap / 4, 3 * cap / 4}},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.t);
        Core::beginFrame();
        for (const auto& strip : strips)
            strip->onPostUpdate(f.t);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(strips[k]->getVertices().size(), f.vertices[k]) << k;
    }
    const int64_t bytes = 2 * (3 * cap / 4) * int64_t(sizeof(SG::Mesh::Vertex));
    EXPECT_EQ(strips[0]->getChargedBytes(), bytes);
    EXPECT_EQ(Core::contentBytesHeld(), heldBefore + 3 * bytes);
    strips.clear();
    EXPECT_EQ(Core::contentBytesHeld(), heldBefore);
}

TEST_F(PaperSplineTest, RecordAndMaterial) {
    const Core::Ref<Rend::Shader> blended = GeometrySupport::libraryMaterial("glass", true);
    GeometrySupport::libraryMaterial("paper", false);
    Core::Ref<PaperSpline> spline(new PaperSpline);
    spline->setMaterial(blended);
    EXPECT_EQ(spline->getSortOrder(), 3);
    EXPECT_TRUE(spline->isTransparent());
    spline->setResolution(0);
    spline->setWidth(-1);
    spline->setSpare(-2);
    EXPECT_EQ(spline->getResolution(), 1);
    EXPECT_EQ(spline->getWidth(), 0.0f);
    EXPECT_EQ(spline->getSpare(), 0.0f);
    spline->setResolution(6);
    spline->setWidth(0.75f);
    spline->setSpare(2);
    spline->setTimes(1, 5);
    const Core::Ref<PaperSpline> back = SceneSupport::roundTrip(spline);
    EXPECT_EQ(back->getMaterial(), blended);
    EXPECT_TRUE(back->isTransparent());
    float begin = 0, end = 0;
    back->getTimes(begin, end);
    EXPECT_EQ(begin, 1.0f);
    EXPECT_EQ(end, 5.0f);
    EXPECT_EQ(back->getResolution(), 6);
    EXPECT_EQ(back->getWidth(), 0.75f);
    EXPECT_EQ(back->getSpare(), 2.0f);

    back->setMaterial(Rend::ShaderLibrary::instance().find("paper"));
    EXPECT_EQ(back->getSortOrder(), 0);
    EXPECT_FALSE(back->isTransparent());

    // An unknown material name is kept and written back.
    TestSupport::Bytes b;
    const std::string bytes = SceneSupport::bytesOf(Core::Ref<PaperSpline>(new PaperSpline));
    b.bytes(bytes.substr(0, bytes.size() - 1 - 5 * 4)).text("lost").bytes(bytes.substr(bytes.size() - 5 * 4));
    const Core::Ref<PaperSpline> unresolved = SceneSupport::readBytes<PaperSpline>(b);
    EXPECT_FALSE(unresolved->getMaterial());
    EXPECT_EQ(unresolved->getMaterialName(), "lost");
    EXPECT_EQ(SceneSupport::bytesOf(unresolved), std::string(b));
}

} // namespace
