// Roads without a context: command texts to edge pairs, finite joins where the
// mitre lines do not cross, the caps, draw order and the record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/StoredCount.h"
#include "core/TypeName.h"
#include "render/ShaderLibrary.h"
#include "scene/systems/Road.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/geometry/GeometrySupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/TestFiles.h"

namespace {

using SG::Road;

// One vertex as the table gives it: x, z, texture s and v.
struct V {
    float x, z, s, v;
};

std::ostream& operator<<(std::ostream& out, const V& v) {
    return out << "(" << v.x << ", " << v.z << ", s " << v.s << ", v " << v.v << ")";
}

class RoadTest : public SceneSupport::SceneTest {
protected:
    void TearDown() override {
        Rend::ShaderLibrary::destroy();
        SceneTest::TearDown();
    }

    static Core::Ref<Road> road(const std::string& commands, float step = 1, float halfWidth = 0.5f) {
        Core::Ref<Road> r(new Road);
        r->setStep(step);
        r->setHalfWidth(halfWidth);
        r->setCommands(commands);
        return r;
    }

    // The record of a road with step, half width and commands as stored,
    // whatever the setters would make of them.
    static Core::Ref<Road> stored(float step, float halfWidth, const std::string& commands) {
        const std::string plain = SceneSupport::bytesOf(Core::Ref<Road>(new Road));
        // The defaults end the record: two floats and two empty texts.
        const std::string bytes = plain.substr(0, plain.size() - 10) + TestSupport::f32(step) +
                                  TestSupport::f32(halfWidth) + commands + std::string(2, '\0');
        return SceneSupport::readBytes<Road>(bytes);
    }

    static void expectVertices(const Road& road, const std::vector<V>& want) {
        const std::vector<SG::Mesh::Vertex>& got = road.getVertices();
        ASSERT_EQ(got.size(), want.size());
        EXPECT_LE(int32_t(got.size()), road.getReservedVertices());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "vertex " << i << " wants " << want[i]);
            EXPECT_NEAR(got[i].position.x, want[i].x, 1e-5f);
            EXPECT_EQ(got[i].position.y, 0.0f);
            EXPECT_NEAR(got[i].position.z, want[i].z, 1e-5f);
            EXPECT_EQ(got[i].normal, Math::Vector3(0, 1, 0));
            EXPECT_EQ(got[i].uv.x, want[i].s);
            EXPECT_NEAR(got[i].uv.y, want[i].v, 1e-5f);
        }
    }

    static bool finite(const Road& road) {
        for (const SG::Mesh::Vertex& v : road.getVertices())
            for (float f : {v.position.x, v.position.y, v.position.z, v.uv.x, v.uv.y})
                if (!std::isfinite(f))
                    return false;
        const Vis::BoundingSphere& b = road.getLocalBounds();
        return std::isfinite(b.center().x) && std::isfinite(b.center().z) && std::isfinite(b.radius());
    }
};

TEST_F(RoadTest, TextsWithoutMovesBuildNothing) {
    for (const char* text : {"", "m", "xyz", "mm", "C", "Cx", "c", "cx", "cxu", "M U"}) {
        SCOPED_TRACE(text);
        const auto r = road(text);
        EXPECT_TRUE(r->getVertices().empty());
        EXPECT_EQ(r->getLocalBounds().center(), Math::Vector3());
        EXPECT_EQ(r->getLocalBounds().radius(), 1.0f) << "twice the half width";
    }
}

// A pen from (0, 0): straight moves, a mitred turn, a diagonal repeated, an
// extension, and what "m" first does (nothing).
TEST_F(RoadTest, CommandTextsGiveTheirEdgePairs) {
    const float h = 0.35355339f, m = 0.79289322f; // 0.5 / sqrt(2); 1.5 - sqrt(2) / 2
    const struct {
        const char* text;
        std::vector<V> pairs;
    } cases[] = {
        {"rrr",
         {{0, .5f, 0, 0},
          {0, -.5f, 1, 0},
          {1, .5f, 0, 1},
          {1, -.5f, 1, 1},
          {2, .5f, 0, 2},
          {2, -.5f, 1, 2},
          {3, .5f, 0, 3},
          {3, -.5f, 1, 3}}},
        // The last "r" pair moves to where the edges of "u" cross them, each v
        // by the length its side gains or loses.
        {"ru",
         {{0, .5f, 0, 0},
          {0, -.5f, 1, 0},
          {.5f, .5f, 0, .5f},
          {1.5f, -.5f, 1, 1.5f},
          {.5f, 1, 0, 2},
          {1.5f, 1, 1, 2}}},
        {"ul",
         {{-.5f, 0, 0, 0},
          {.5f, 0, 1, 0},
          {-.5f, .5f, 0, .5f},
          {.5f, 1.5f, 1, 1.5f},
          {-1, .5f, 0, 2},
          {-1, 1.5f, 1, 2}}},
        // The second diagonal repeats the first: its pair only stretches.
        {"rCurCur",
         {{0, .5f, 0, 0},
          {0, -.5f, 1, 0},
          {m, .5f, 0, m},
          {2 - m, -.5f, 1, 2 - m},
          {3 - h, 2 + h, 0, 3},
          {3 + h, 2 - h, 1, 3}}},
        {"rm", {{0, .5f, 0, 0}, {0, -.5f, 1, 0}, {2, .5f, 0, 2}, {2, -.5f, 1, 2}}},
        {"mr", {{0, .5f, 0, 0}, {0, -.5f, 1, 0}, {1, .5f, 0, 1}, {1, -.5f, 1, 1}}},
        // A "c" without a heading to leave passes over its letters.
        {"rcxur",
         {{0, .5f, 0, 0}, {0, -.5f, 1, 0}, {1, .5f, 0, 1}, {1, -.5f, 1, 1}, {2, .5f, 0, 2}, {2, -.5f, 1, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expectVertices(*road(c.text), c.pairs);
    }
    // Step and half width scale the pairs; v runs in steps.
    expectVertices(*road("rr", 2, 0.25f), {{0, .25f, 0, 0},
                                           {0, -.25f, 1, 0},
                                           {2, .25f, 0, 2},
                                           {2, -.25f, 1, 2},
                                           {4, .25f, 0, 4},
                                           {4, -.25f, 1, 4}});
}

// "r" then a corner from "r" to "u": its first pair at the pen, where "r"
// ended with a pair of its own, then seven more along the quarter circle of
// radius step about (1, 1), v growing by step / 7 after each.
TEST_F(RoadTest, ACornerRunsAQuarterCircleOfEightPairs) {
    const auto r = road("rcru", 2, 0.5f);
    std::vector<V> want = {{0, .5f, 0, 0}, {0, -.5f, 1, 0}};
    const float pi = 3.14159265f;
    for (int k = 0; k < 8; ++k) {
        const float a = 1.5f * pi + float(k) * pi / 14;
        const float x = 2 + 2 * std::cos(a), z = 2 + 2 * std::sin(a);
        const float nx = std::cos(a), nz = std::sin(a);
        const float v = 2 + 2.0f * float(k) / 7;
        want.push_back({x - nx * .5f, z - nz * .5f, 0, v});
        want.push_back({x + nx * .5f, z + nz * .5f, 1, v});
    }
    // The corner's first pair doubles the last of "r".
    want.insert(want.begin() + 2, {{2, .5f, 0, 2}, {2, -.5f, 1, 2}});
    expectVertices(*r, want);
    EXPECT_EQ(r->getReservedVertices(), 2 + 16 + 2 + 2 + 2);

    // Every heading pair ends at the pen moved by both letters.
    for (const char* text : {"cru", "cur", "clu", "cul", "crd", "cdr", "cld", "cdl"}) {
        SCOPED_TRACE(text);
        const auto turn = road(text);
        ASSERT_EQ(turn->getVertices().size(), size_t(18));
        const SG::Mesh::Vertex* last = &turn->getVertices()[16];
        const Math::Vector3 end = (last[0].position + last[1].position) * 0.5f;
        const float ex = text[1] == 'r' || text[2] == 'r' ? 1.0f : -1.0f;
        const float ez = text[1] == 'u' || text[2] == 'u' ? 1.0f : -1.0f;
        EXPECT_NEAR(end.x, ex, 1e-5f);
        EXPECT_NEAR(end.z, ez, 1e-5f);
        EXPECT_NEAR(last[0].position.distance(last[1].position), 1.0f, 1e-5f);
    }
}

// Where the edges of a turn do not cross (a reversal, a move on in the same
// direction that is no repeat, a move without length) or step or half width
// is 0 or not a number, the join stays where it was and everything is finite.
TEST_F(RoadTest, JoinsWithoutACrossingStayFinite) {
    for (const char* text : {"ud", "du", "lr", "rl", "rmr", "rCrx", "Cururu", "CurCru", "rCrlu", "Cxxr",
                             "rCxxr", "rcrur", "rcruu", "crr", "rcrdu", "ulrdcurmmCdlcdlru"}) {
        SCOPED_TRACE(text);
        for (const auto& [step, halfWidth] :
             {std::pair{1.0f, 0.5f}, std::pair{0.0f, 0.5f}, std::pair{1.0f, 0.0f}, std::pair{0.0f, 0.0f},
              std::pair{std::nanf(""), 0.5f}, std::pair{1.0f, std::numeric_limits<float>::infinity()},
              std::pair{-1e30f, 1e30f}}) {
            SCOPED_TRACE(testing::Message() << step << " / " << halfWidth);
            const auto r = stored(step, halfWidth, text);
            EXPECT_FALSE(r->getVertices().empty());
            EXPECT_TRUE(finite(*r));
            // Nor is a join thrown far off the path (the last text's sharp
            // mitres do leave it, as they should).
            if (step != 1.0f || halfWidth != 0.5f || std::string(text) == "ulrdcurmmCdlcdlru")
                continue;
            for (const SG::Mesh::Vertex& v : r->getVertices())
                EXPECT_TRUE(r->getLocalBounds().contains(v.position)) << v.position.x << ", " << v.position.z;
        }
    }
    // A reversal: the "u" pair at (0, 1) stays, the road folds back onto itself.
    expectVertices(
        *road("ud"),
        {{-.5f, 0, 0, 0}, {.5f, 0, 1, 0}, {-.5f, 1, 0, 1}, {.5f, 1, 1, 1}, {-.5f, 0, 0, 2}, {.5f, 0, 1, 2}});
    // "r" stretched by "m", then "r" again: one straight edge, no mitre.
    expectVertices(
        *road("rmr"),
        {{0, .5f, 0, 0}, {0, -.5f, 1, 0}, {2, .5f, 0, 2}, {2, -.5f, 1, 2}, {3, .5f, 0, 3}, {3, -.5f, 1, 3}});
}

// The setters hold step and half width at 0.01 or more; bounds span the pen's
// path plus twice the half width.
TEST_F(RoadTest, SettersRebuildAndBoundsCoverThePath) {
    const auto r = road("rruuu");
    EXPECT_TRUE(r->isDrawable());
    EXPECT_EQ(r->getLocalBounds().center(), Math::Vector3(1, 0, 1.5f));
    EXPECT_FLOAT_EQ(r->getLocalBounds().radius(), std::sqrt(4.0f + 9.0f) / 2 + 1);
    r->setStep(-3);
    EXPECT_EQ(r->getStep(), 0.01f);
    r->setHalfWidth(std::nanf(""));
    EXPECT_EQ(r->getHalfWidth(), 0.01f);
    EXPECT_NEAR(r->getVertices().back().position.z, 0.03f, 1e-6f);
    r->setCommands("l");
    EXPECT_EQ(r->getVertices().size(), size_t(4));
    EXPECT_EQ(r->getReservedVertices(), 4);
}

// Only the first kMaxCommands characters are read as commands, so the vertex
// count stays bounded; the whole text is kept and written back.
TEST_F(RoadTest, TheCommandsInterpretedAreCapped) {
    const std::string text = std::string(Road::kMaxCommands - 1, 'r') + "c" + "ru" + std::string(1000, 'c');
    const auto r = stored(1, 0.5f, text);
    EXPECT_EQ(r->getCommands(), text);
    EXPECT_EQ(r->getReservedVertices(), int32_t(2 + 2 * (Road::kMaxCommands - 1) + 16));
    EXPECT_EQ(r->getVertices().size(), size_t(2 * Road::kMaxCommands)) << "the corner lacks its letters";
    EXPECT_EQ(SceneSupport::bytesOf(SceneSupport::roundTrip(r)), SceneSupport::bytesOf(r));
}

// A road charges the vertices its text reserves twice, in memory and in the
// buffer they go to, from its build on; past the content total it builds
// nothing, with one log line, and builds again once there is room.
TEST_F(RoadTest, ARoadChargesWhatItBuildsAndPastTheTotalBuildsNothing) {
    constexpr int64_t kVertex = int64_t(sizeof(SG::Mesh::Vertex));
    const std::string longest = "ru" + std::string(Road::kMaxCommands, 'c');
    const struct {
        const char* what;
        std::string commands;
        int64_t reserved;
    } cases[] = {
        {"one move", "r", 4},
        {"a corner", "cru", 2 + 16 + 2 + 2},
        {"corners on every character interpreted", longest, 2 + 2 * 2 + 16 * (int64_t(Road::kMaxCommands) - 2)},
    };
    const int64_t before = Core::contentBytesHeld();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            const auto r = road(c.commands);
            EXPECT_EQ(r->getReservedVertices(), c.reserved);
            EXPECT_EQ(r->getChargedBytes(), 2 * c.reserved * kVertex);
            EXPECT_EQ(Core::contentBytesHeld(), before + r->getChargedBytes());
            // The road read also holds the command text it keeps.
            const auto read = SceneSupport::roundTrip(r);
            EXPECT_EQ(Core::contentBytesHeld(),
                      before + 2 * r->getChargedBytes() + Core::heapBytes(read->getCommands()));
        }
        EXPECT_EQ(Core::contentBytesHeld(), before);

        const auto r = road("");
        Core::ContentCharge others;
        ASSERT_TRUE(others.take(Core::kContentBytes - Core::contentBytesHeld() + r->getChargedBytes() -
                                    2 * c.reserved * kVertex + 1,
                                "other content"));
        const size_t logged = TestSupport::countOf(TestSupport::readFile("log.txt"), "content budget: road");
        r->setCommands(c.commands);
        EXPECT_TRUE(r->getVertices().empty());
        EXPECT_EQ(r->getChargedBytes(), 0);
        EXPECT_EQ(Core::contentBytesHeld(), before + others.bytes());
        r->setStep(2);
        EXPECT_TRUE(r->getVertices().empty());
        const std::string log = TestSupport::readFile("log.txt");
        EXPECT_EQ(TestSupport::countOf(log, "content budget: road vertices"), logged + 1) << log;
        others.release();
        r->setHalfWidth(1);
        EXPECT_EQ(r->getChargedBytes(), 2 * c.reserved * kVertex);
        EXPECT_FALSE(r->getVertices().empty());
    }
}

TEST_F(RoadTest, MaterialSetsDrawOrderAndTheRecordComesBackAsWritten) {
    const Core::Ref<Core::Streamable> created = Core::Factory::instance().create("Road");
    ASSERT_TRUE(created);
    EXPECT_EQ(Core::Factory::instance().findClassName(Core::dynamicType(*created)), "Road");

    const auto r = road("rcruCurm", 0.75f, 0.3f);
    const auto glass = GeometrySupport::libraryMaterial("glass", true);
    r->setMaterial(glass);
    EXPECT_EQ(r->getSortOrder(), 3);
    EXPECT_TRUE(r->isTransparent());
    r->setMaterial(GeometrySupport::libraryMaterial("tarmac", false));
    EXPECT_EQ(r->getSortOrder(), 0);
    EXPECT_FALSE(r->isTransparent());
    r->setMaterial(glass);

    const auto copy = SceneSupport::roundTrip(r);
    EXPECT_EQ(copy->getMaterial(), glass);
    EXPECT_EQ(copy->getSortOrder(), 3);
    EXPECT_EQ(copy->getStep(), 0.75f);
    EXPECT_EQ(copy->getHalfWidth(), 0.3f);
    EXPECT_EQ(copy->getCommands(), "rcruCurm");
    ASSERT_EQ(copy->getVertices().size(), r->getVertices().size()) << "built while read";
    EXPECT_EQ(copy->getBuffer(), nullptr) << "no buffer without a context";
    const std::string bytes = SceneSupport::bytesOf(copy);
    EXPECT_EQ(bytes, SceneSupport::bytesOf(r));

    // An unknown name: no material, opaque, the name written back; stored
    // floats the setters would raise come back as they were.
    Rend::ShaderLibrary::destroy();
    const auto unresolved = SceneSupport::readBytes<Road>(bytes);
    EXPECT_FALSE(unresolved->getMaterial());
    EXPECT_FALSE(unresolved->isTransparent());
    EXPECT_EQ(unresolved->getMaterialName(), "glass");
    EXPECT_EQ(SceneSupport::bytesOf(unresolved), bytes);
    const auto zero = stored(0, -1, "ru");
    EXPECT_EQ(zero->getStep(), 0.0f);
    EXPECT_EQ(zero->getHalfWidth(), -1.0f);
    const std::string zeroBytes = SceneSupport::bytesOf(zero);
    EXPECT_EQ(SceneSupport::bytesOf(SceneSupport::readBytes<Road>(zeroBytes)), zeroBytes);
}

} // namespace
