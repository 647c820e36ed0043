// Fractal point systems and the IFS system without OpenGL: the iterators'
// first points, the node's generation and bounds, the chaos game's map choice,
// the controller and the records.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/Budget.h"
#include "core/Variable.h"
#include "math/Envelope.h"
#include "scene/systems/Fractals.h"
#include "scene/systems/IFS.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/geometry/GeometrySupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"

namespace {

using Math::Vector2;
using SG::FractalIterator;
using SG::FractalSystem;
using SG::IFSSystem;
using SG::IFSSystemController;

using FractalsTest = SceneSupport::SceneTest;

std::vector<Vector2> firstPoints(FractalIterator& iterator, size_t n) {
    std::vector<Vector2> points;
    iterator.reset();
    for (size_t i = 0; i < n; ++i)
        points.push_back(iterator.next());
    return points;
}

// Each generator's first points after a reset (the last value given is
// repeated), and after a second reset the same again.
TEST_F(FractalsTest, IteratorsYieldTheirPinnedFirstPoints) {
    struct Case {
        const char* name;
        std::function<FractalIterator*()> make;
        std::vector<Vector2> expected;
    };
    const float s = 1.0f / 256;
    const Case cases[] = {
        {"gingerbread",
         [] { return new SG::GingerbreadFractalIterator; },
         {{1.1f, -0.1f}, {2.2f, 1.1f}, {2.1f, 2.2f}}},
        // Draws 850, 436, 927, 149, 635 of the generator seeded 1103515245.
        {"fern",
         [] { return new SG::BarnsleyFernFractalIterator; },
         {{0, 1.6f},
          {0.064f, 2.96f},
          {0.1728f, 4.11344004f},
          {1.12584317f, 1.47215366f},
          {1.01585281f, 2.80629683f}}},
        // sqrt(1.25 - 0.1i) + 0.5 lands on the fixed point; the seventh sign
        // draw (40) negates it.
        {"julia",
         [] { return new SG::JuliaFractalIterator; },
         {{1.61892664f, -0.0446856841f},
          {1.61892664f, -0.0446856841f},
          {1.61892664f, -0.0446856841f},
          {1.61892664f, -0.0446856841f},
          {1.61892664f, -0.0446856841f},
          {1.61892664f, -0.0446856841f},
          {-1.61892664f, 0.0446856841f},
          {-0.0351200923f, 0.787502468f}}},
        {"mandelbrot", [] { return new SG::MandelbrotFractalIterator; }, {{0, 0}, {-1, 0}, {-1, 0}, {-1, 0}}},
        {"sierpinski",
         [] { return new SG::SierpinskiFractalIterator; },
         {{-128 * s, -128 * s}, {-128 * s, -127 * s}, {-127 * s, -127 * s}, {-128 * s, -126 * s}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Core::Ref<FractalIterator> iterator(c.make());
        for (int pass = 0; pass < 2; ++pass) {
            const std::vector<Vector2> points = firstPoints(*iterator, c.expected.size());
            for (size_t i = 0; i < points.size(); ++i) {
                EXPECT_FLOAT_EQ(points[i].x, c.expected[i].x) << "point " << i;
                EXPECT_FLOAT_EQ(points[i].y, c.expected[i].y) << "point " << i;
            }
        }
    }
}

TEST_F(FractalsTest, SierpinskiHolds6561PointsThenRepeatsTheLast) {
    SG::SierpinskiFractalIterator sierpinski;
    std::vector<Vector2> points = firstPoints(sierpinski, 6563);
    EXPECT_EQ(points[6560], Vector2(127.0f / 256, 127.0f / 256));
    EXPECT_EQ(points[6561], points[6560]);
    EXPECT_EQ(points[6562], points[6560]);
    EXPECT_NE(points[6559], points[6560]);
}

TEST_F(FractalsTest, PopcornOrbitsAGridOfStartsAndStartsOver) {
    SG::PopcornFractalIterator popcorn;
    const std::vector<Vector2> points = firstPoints(popcorn, 2 * 8192 + 2);
    // The orbit of (0, 0) stays there; the next starts from (1/16, 0).
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(points[i], Vector2(0, 0)) << i;
    EXPECT_FLOAT_EQ(points[32].x, 0.0625f);
    EXPECT_NEAR(points[32].y, -0.0124781346f, 1e-7f);
    EXPECT_NEAR(points[33].x, 0.0649954677f, 1e-7f);
    // After 16 x 16 orbits of 32 steps it resets and yields (0, 0), then the
    // same sequence again.
    EXPECT_EQ(points[8192], Vector2(0, 0));
    EXPECT_EQ(points[8193], points[0]);
    EXPECT_EQ(points[8193 + 32], points[32]);
}

class FractalSystemTest : public FractalsTest {
protected:
    Core::Ref<FractalSystem> system{new FractalSystem};
};

TEST_F(FractalSystemTest, GeneratesTheFirstCountPointsEveryUpdateWithTheirBounds) {
    EXPECT_EQ(system->getCount(), 1000);
    system->update(0); // no iterator: nothing
    EXPECT_TRUE(system->getPoints().empty());
    EXPECT_EQ(system->getLocalBounds().radius(), 1.0f);

    system->setIterator(Core::Ref<FractalIterator>(new SG::GingerbreadFractalIterator));
    system->setCount(3);
    system->update(0);
    system->update(1);
    EXPECT_EQ(system->getPoints(), (std::vector<Vector2>{{1.1f, -0.1f}, {2.2f, 1.1f}, {2.1f, 2.2f}}));
    EXPECT_FLOAT_EQ(system->getLocalBounds().radius(), 1.1f);

    // Count 0 keeps the previous points.
    system->setCount(-4);
    EXPECT_EQ(system->getCount(), 0);
    system->update(2);
    EXPECT_EQ(system->getPoints().size(), 3u);

    // All points within 1: the radius stays 0.5.
    system->setIterator(Core::Ref<FractalIterator>(new SG::SierpinskiFractalIterator));
    system->setCount(100);
    system->update(3);
    EXPECT_EQ(system->getPoints().size(), 100u);
    EXPECT_EQ(system->getLocalBounds().radius(), 0.5f);
}

TEST_F(FractalSystemTest, StoredCountsAreKeptButUsedWithinZeroAndTheCap) {
    system->setIterator(Core::Ref<FractalIterator>(new SG::SierpinskiFractalIterator));
    const std::string bytes = SceneSupport::bytesOf(system);
    // The count sits before the material name and the iterator's record.
    const std::string iteratorBytes = SceneSupport::bytesOf(system->getIterator());
    const size_t at = bytes.size() - iteratorBytes.size() - 1 - 4;
    for (int32_t stored : {-5, INT_MAX}) {
        SCOPED_TRACE(stored);
        const std::string record = bytes.substr(0, at) + TestSupport::i32(stored) + bytes.substr(at + 4);
        Core::Ref<FractalSystem> read = SceneSupport::readBytes<FractalSystem>(record);
        EXPECT_EQ(SceneSupport::bytesOf(read), record);
        read->update(0);
        EXPECT_EQ(read->getPoints().size(), stored < 0 ? 0u : size_t(FractalSystem::kMaxCount));
    }
}

// Counts the points asked of it.
struct CountingIterator : FractalIterator {
    int64_t points = 0;
    void reset() override {}
    Math::Vector2 next() override {
        ++points;
        return {0.5f, 0.5f};
    }
    void read(std::istream&) override {}
    void write(std::ostream&) const override {}
};

// Generating takes from a frame budget of two systems at the cap: a third
// waits a frame, drawn as it was, and none generates again while its iterator
// and count stay. The points held are charged, past four systems at the cap
// refused, and given back when a system goes.
TEST_F(FractalSystemTest, GenerationIsChargedAndTakesTurnsAtTheFrameBudget) {
    Core::FrameBudget::resetAll();
    const int64_t heldBefore = Core::contentBytesHeld();
    constexpr int32_t cap = FractalSystem::kMaxCount;
    static_assert(FractalSystem::kFramePoints == 2 * int64_t(cap) &&
                  FractalSystem::kTotalPoints == 4 * int64_t(cap));
    std::vector<Core::Ref<FractalSystem>> systems;
    std::vector<CountingIterator*> iterators;
    for (int k = 0; k < 5; ++k) {
        Core::Ref<FractalSystem> s(new FractalSystem);
        auto* iterator = new CountingIterator;
        s->setIterator(Core::Ref<FractalIterator>(iterator));
        s->setCount(cap);
        systems.push_back(s);
        iterators.push_back(iterator);
    }
    const auto frame = [&](float t, size_t n) {
        Core::beginFrame();
        for (size_t k = 0; k < n; ++k)
            systems[k]->update(t);
    };
    const struct {
        size_t updated;
        int64_t generated[5]; // the points each iterator has yielded by then
    } frames[] = {
        {3, {cap, cap, 0, 0, 0}}, // the third waits
        {3, {cap, cap, cap, 0, 0}},
        {4, {cap, cap, cap, cap, 0}}, // nothing generated again
        {5, {cap, cap, cap, cap, 0}}, // the fifth is past the total
    };
    float t = 1;
    for (const auto& f : frames) {
        SCOPED_TRACE(t);
        frame(t++, f.updated);
        for (size_t k = 0; k < 5; ++k) {
            EXPECT_EQ(iterators[k]->points, f.generated[k]) << k;
            EXPECT_EQ(systems[k]->getPoints().size(), size_t(f.generated[k])) << k;
        }
    }
    const int64_t bytes = int64_t(cap) * int64_t(sizeof(Vector2));
    EXPECT_EQ(systems[0]->getChargedBytes(), bytes);
    EXPECT_EQ(systems[4]->getChargedBytes(), 0);
    EXPECT_EQ(Core::contentBytesHeld(), heldBefore + 4 * bytes);

    // Changed counts wait for the frame's budget, showing the old points; one
    // system gone gives its charge back, and the fifth fits.
    const auto fromSecond = [&](float at) {
        Core::beginFrame();
        for (size_t k = 1; k < 5; ++k)
            systems[k]->update(at);
    };
    for (size_t k = 1; k < 4; ++k)
        systems[k]->setCount(cap - 1);
    systems[0].reset();
    fromSecond(t++);
    EXPECT_EQ(systems[2]->getPoints().size(), size_t(cap - 1));
    EXPECT_EQ(systems[3]->getPoints().size(), size_t(cap)) << "the last points, until its turn";
    EXPECT_TRUE(systems[4]->getPoints().empty());
    fromSecond(t++);
    EXPECT_EQ(systems[3]->getPoints().size(), size_t(cap - 1));
    EXPECT_EQ(systems[4]->getPoints().size(), size_t(cap));
    systems.clear();
    EXPECT_EQ(Core::contentBytesHeld(), heldBefore);
}

TEST_F(FractalSystemTest, RecordsCarryTheIteratorAndTheNames) {
    // Every iterator kind with its stored fields.
    for (FractalIterator* iterator : std::initializer_list<FractalIterator*>{
             new SG::GingerbreadFractalIterator, new SG::BarnsleyFernFractalIterator,
             new SG::JuliaFractalIterator, new SG::MandelbrotFractalIterator,
             new SG::SierpinskiFractalIterator, new SG::PopcornFractalIterator}) {
        Core::Ref<FractalIterator> held(iterator);
        for (int i = 0; i < 40; ++i)
            held->next(); // a state away from the start
        system->setIterator(held);
        Core::Ref<FractalSystem> copy = SceneSupport::roundTrip(system);
        ASSERT_TRUE(copy->getIterator());
        const FractalIterator& read = *copy->getIterator();
        EXPECT_EQ(typeid(read), typeid(*iterator));
    }
    // Julia stores z then c.
    Core::Ref<SG::JuliaFractalIterator> julia(new SG::JuliaFractalIterator);
    EXPECT_EQ(SceneSupport::bytesOf(julia),
              TestSupport::Bytes().text("JuliaFractalIterator").f32(0.25f).f32(0).f32(-1).f32(0.1f).s);

    // No iterator: an empty class name, read back as none.
    system->setIterator(Core::Ref<FractalIterator>());
    EXPECT_FALSE(SceneSupport::roundTrip(system)->getIterator());

    // A material the library does not hold keeps its name; reading leaves the
    // draw order alone, the setter sets it.
    std::string bytes = SceneSupport::bytesOf(system);
    bytes = bytes.substr(0, bytes.size() - 2) + "glow" + std::string(2, '\0');
    Core::Ref<FractalSystem> named = SceneSupport::readBytes<FractalSystem>(bytes);
    EXPECT_FALSE(named->getMaterial());
    EXPECT_EQ(SceneSupport::bytesOf(named), bytes);
    Core::Ref<Rend::Shader> glow = GeometrySupport::libraryMaterial("glow", true);
    named = SceneSupport::readBytes<FractalSystem>(bytes);
    EXPECT_EQ(named->getMaterial(), glow);
    EXPECT_EQ(named->getSortOrder(), 0);
    named->setMaterial(glow);
    EXPECT_EQ(named->getSortOrder(), 4);

    // Another class where the iterator belongs.
    const std::string wrong = bytes.substr(0, bytes.size() - 1) +
                              SceneSupport::bytesOf(Core::Ref<FractalSystem>(new FractalSystem));
    EXPECT_EQ(TestSupport::errorOf([&] { SceneSupport::readBytes<FractalSystem>(wrong); }),
              "unable to read class SG::FractalIterator but found class SG::FractalSystem");
}

class IFSTest : public FractalsTest {
protected:
    // A map that sends every point to (x, y): its points tell which map was
    // chosen.
    void constant(int index, float x, float y, float p) { ifs->setMap(index, 0, 0, 0, 0, x, y, p); }
    std::vector<Math::Vector4> generate() {
        std::vector<Math::Vector4> out(static_cast<size_t>(ifs->getCount()));
        out.resize(static_cast<size_t>(ifs->generate(out.data())));
        return out;
    }
    Core::Ref<IFSSystem> ifs{new IFSSystem};
};

TEST_F(IFSTest, ThresholdsChooseTheMapsAsACumulativeDistribution) {
    ifs->setCount(10000);
    constant(0, 0, 0, 0.01f);
    constant(1, 1, 0, 0.86f);
    constant(2, 2, 0, 0.93f);
    constant(3, 3, 0, 1.0f);
    const std::vector<Math::Vector4> points = generate();
    ASSERT_EQ(points.size(), 10000u);
    // The first draw of the generator seeded 0 is 484: the second map.
    EXPECT_EQ(points[0], Math::Vector4(1, 0, 0, 1));
    int shares[4] = {};
    for (const Math::Vector4& p : points)
        ++shares[static_cast<int>(p.x)];
    EXPECT_NEAR(shares[0], 100, 40);
    EXPECT_NEAR(shares[1], 8500, 150);
    EXPECT_NEAR(shares[2], 700, 100);
    EXPECT_NEAR(shares[3], 700, 100);
    // Seeded anew: the same points every generation.
    EXPECT_EQ(generate(), points);
    EXPECT_FLOAT_EQ(ifs->getLocalBounds().radius(), 1.5f);

    // No threshold above the draw: the last map, here the only one.
    Core::Ref<IFSSystem> single(new IFSSystem);
    single->setCount(5);
    single->setMap(0, 0.5f, 0, 0, 0.5f, 1, 2, 0);
    std::vector<Math::Vector4> out(5);
    ASSERT_EQ(single->generate(out.data()), 5);
    EXPECT_EQ(out[0], Math::Vector4(1, 2, 0, 1)); // (c, f) from the origin
    EXPECT_EQ(out[1], Math::Vector4(1.5f, 3, 0, 1));
}

TEST_F(IFSTest, PointsThatAreNotFiniteAreLeftOutOfTheBufferAndTheBounds) {
    ifs->setCount(100);
    ifs->setMap(0, 1e30f, 0, 0, 1e30f, 1, 1, 1);
    const std::vector<Math::Vector4> points = generate();
    EXPECT_EQ(points.size(), 2u); // 1, then 1e30; then infinite
    EXPECT_TRUE(std::isfinite(ifs->getLocalBounds().radius()));
    EXPECT_EQ(ifs->getLocalBounds().radius(), 0.5e30f);
}

TEST_F(IFSTest, ControllersWriteTheirMapByIndexWithinTheCap) {
    Core::Ref<IFSSystemController> controller(new IFSSystemController);
    EXPECT_EQ(controller->getName(), "IFSController");
    ifs->addController(controller);
    SceneSupport::variableOf<Core::IntegerVariable>(*controller, "Index")->setValue(3);
    SceneSupport::variableOf<Core::Vector3Variable>(*controller, "X")->setValue({1, 2, 3});
    SceneSupport::variableOf<Core::Vector3Variable>(*controller, "Y")->setValue({4, 5, 6});
    SceneSupport::variableOf<Core::FloatVariable>(*controller, "Prob")->setValue(0.5f);
    ifs->update(0);
    ASSERT_EQ(ifs->getMaps().size(), 4u);
    for (int i = 0; i < 3; ++i) {
        const IFSSystem::Map& zero = ifs->getMaps()[i];
        EXPECT_EQ(zero.a + zero.b + zero.c + zero.d + zero.e + zero.f + zero.p, 0);
    }
    const IFSSystem::Map& m = ifs->getMaps()[3];
    EXPECT_EQ((std::vector<float>{m.a, m.b, m.c, m.d, m.e, m.f, m.p}),
              (std::vector<float>{1, 2, 3, 4, 5, 6, 0.5f}));

    // Below 0 or past the cap, stored or animated: no map is written.
    auto index = SceneSupport::variableOf<Core::IntegerVariable>(*controller, "Index");
    for (int32_t value : {-1, IFSSystem::kMaxMaps, INT_MAX}) {
        index->setValue(value);
        ifs->update(1);
    }
    Core::Ref<Math::Envelope> far(new Math::Envelope);
    far->addKey(Math::makeLinearKey(1e9f, 0));
    index->setEnvelope(far);
    ifs->update(2);
    EXPECT_EQ(ifs->getMaps().size(), 4u);
    SceneSupport::roundTrip(Core::Ref<IFSSystemController>(controller));
}

TEST_F(IFSTest, CountsAreAtLeastOneAndCappedAndNothingIsGeneratedWithoutAContext) {
    ifs->setMaterial(GeometrySupport::libraryMaterial("dots", false));
    const std::string bytes = SceneSupport::bytesOf(ifs);
    const size_t at = bytes.size() - 5 - 4;
    for (int32_t stored : {0, -7, INT_MAX, 12}) {
        SCOPED_TRACE(stored);
        const std::string record = bytes.substr(0, at) + TestSupport::i32(stored) + bytes.substr(at + 4);
        Core::Ref<IFSSystem> read = SceneSupport::readBytes<IFSSystem>(record);
        EXPECT_EQ(read->getCount(), stored == 12 ? 12 : stored == INT_MAX ? IFSSystem::kMaxCount : 1);
        EXPECT_EQ(SceneSupport::bytesOf(read), record);
        read->setMap(0, 0, 0, 0, 0, 1, 1, 1);
        read->update(0);
        EXPECT_EQ(read->getDrawCount(), 0);
    }
}

} // namespace
