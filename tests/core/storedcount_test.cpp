#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/GzipStream.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/Resource.h"
#include "core/StoredCount.h"
#include "core/VQCFormat.h"
#include "core/Variable.h"
#include "core/VariableMap.h"
#include "math/Classes.h"
#include "math/Envelope.h"
#include "render/Classes.h"
#include "render/Shader.h"
#include "scene/Classes.h"
#include "scene/Group.h"
#include "scene/Scene.h"
#include "scene/SceneLibrary.h"
#include "scene/Switch.h"
#include "scene/deformers/Faces.h"
#include "scene/deformers/InverseKinematics.h"
#include "scene/deformers/Morph.h"
#include "scene/deformers/Skin.h"
#include "scene/systems/Octree.h"
#include "scene/systems/Particles.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/TestFiles.h"

namespace {

// What a count far past its data may cost through a stream that cannot tell
// its size: what was read, and a few KiB of first arrays, far under the total.
constexpr size_t kReadCostBytes = 4u << 20;

void registerAll() {
    Core::registerClasses();
    Math::registerClasses();
    Rend::registerClasses();
    SG::registerClasses();
}

std::string le32(uint32_t v) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &v, 4);
    return bytes;
}

std::string typedBytes(const Core::Ref<Core::Streamable>& object) {
    std::ostringstream out;
    Core::writeObject(out, object);
    return out.str();
}

// The record with the zero count that starts at pos replaced by count.
std::string withCount(std::string bytes, size_t pos, uint32_t count) {
    EXPECT_EQ(bytes.substr(pos, 4), le32(0)) << "no empty count at " << pos;
    bytes.replace(pos, 4, le32(count));
    return bytes;
}

// A typed record whose empty list's count lies fromEnd bytes before its end.
std::function<std::string(uint32_t)> countFromEnd(std::function<Core::Ref<Core::Streamable>()> make,
                                                  size_t fromEnd) {
    return [=](uint32_t count) {
        const std::string bytes = typedBytes(make());
        return withCount(bytes, bytes.size() - fromEnd, count);
    };
}

// A typed record whose empty list's count follows the first marker.
std::function<std::string(uint32_t)> countAfter(std::function<Core::Ref<Core::Streamable>()> make,
                                                std::string marker) {
    return [=](uint32_t count) {
        const std::string bytes = typedBytes(make());
        const size_t at = bytes.find(marker);
        EXPECT_NE(at, std::string::npos) << "no marker";
        return withCount(bytes, at + marker.size(), count);
    };
}

void readTyped(std::istream& in) {
    Core::readObject<Core::Streamable>(in);
}

struct Row {
    const char* what; // what the error names
    std::function<std::string(uint32_t)> record;
    std::function<void(std::istream&)> read = readTyped;
};

template <class T> std::function<Core::Ref<Core::Streamable>()> plain() {
    return [] { return Core::Ref<Core::Streamable>(new T); };
}

std::vector<Row> rows() {
    return {
        {"particle emitters", countFromEnd(plain<SG::Particles>(), 8)},
        {"particle operators", countFromEnd(plain<SG::Particles>(), 4)},
        {"switch targets", countFromEnd(plain<SG::SwitchController>(), 4)},
        {"skin bones", countFromEnd(plain<SG::SkinController>(), 4)},
        {"bone weights", countFromEnd(plain<SG::Bone>(), 4)},
        {"joints", countFromEnd(plain<SG::IKController>(), 8)},
        {"goals", countFromEnd(plain<SG::IKController>(), 4)},
        {"morph targets", countFromEnd(plain<SG::MorphController>(), 4)},
        {"faces", countFromEnd(plain<SG::ExtrudeController>(), 4)},
        {"faces", countFromEnd(plain<SG::BevelController>(), 4)},
        {"node controllers", countFromEnd(plain<SG::Switch>(), 4)},
        {"node children", countAfter(
                              [] {
                                  Core::Ref<SG::Switch> node(new SG::Switch);
                                  node->setName("kids");
                                  return Core::Ref<Core::Streamable>(node.get());
                              },
                              std::string("kids", 5))},
        {"camera switches", countFromEnd(
                                [] {
                                    Core::Ref<SG::Scene> scene(new SG::Scene);
                                    scene->setRoot(new SG::Switch);
                                    return Core::Ref<Core::Streamable>(scene.get());
                                },
                                4)},
        {"envelope keys", countFromEnd(plain<Math::Envelope>(), 4)},
        {"enumeration entries", countFromEnd(plain<Core::EnumVariable>(), 6)},
        {"variable map", countFromEnd(plain<Core::VariableMap>(), 4)},
        {"property list", countAfter(plain<Core::Resource>(), std::string("Resource", 9))},
        {"resource data", countFromEnd(plain<Core::Resource>(), 4)},
        {"class Rend::Shader", countFromEnd(plain<Rend::Shader>(), 4)},
        {"octree leaf batches", countFromEnd(plain<SG::OctreeLeafNode>(), 4)},
        {"octree leaf indices",
         [](uint32_t count) {
             // One batch of an empty material name, whose index count is count.
             std::string bytes = typedBytes(new SG::OctreeLeafNode);
             bytes.replace(bytes.size() - 4, 4, le32(1) + std::string(1, '\0') + le32(0));
             return withCount(bytes, bytes.size() - 4, count);
         }},
        {"package entries",
         [](uint32_t count) {
             Core::VQCFormat package;
             std::ostringstream out;
             package.write(out);
             return withCount(out.str(), out.str().size() - 4, count);
         },
         [](std::istream& in) {
             Core::VQCFormat package;
             package.read(in);
         }},
        {"scenes", [](uint32_t count) { return le32(count); },
         [](std::istream& in) { SG::SceneLibrary::instance().read(in); }},
    };
}

// Reads bytes through the gzip stream, which cannot tell its bytes left.
void readGzipped(const std::string& bytes, const std::function<void(std::istream&)>& read) {
    {
        Core::gzofstream out("record.gz", std::ios::out | std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    Core::gzifstream in("record.gz", std::ios::in | std::ios::binary);
    ASSERT_TRUE(in.is_open());
    read(in);
}

// Reads one typed object from bytes, through the gzip stream or a plain one.
Core::Ref<Core::Streamable> readTypedFrom(const std::string& bytes, bool gzipped) {
    Core::Ref<Core::Streamable> read;
    const auto readOne = [&](std::istream& in) { read = Core::readObject<Core::Streamable>(in); };
    if (gzipped) {
        readGzipped(bytes, readOne);
    } else {
        std::istringstream in(bytes);
        readOne(in);
    }
    return read;
}

std::string errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// Kinds whose read builds all that is left of the content total, as a kind
// that builds as much as the total lets it (its geometry at its caps) does.
template <class Base> class Greedy : public Base {
public:
    void read(std::istream& in) override {
        Base::read(in);
        const Core::ContentTotal& total = Core::contentTotal();
        m_built.take(total.limit() - total.held(), "greedy build");
    }
    int64_t built() const { return m_built.bytes(); }

private:
    Core::ContentCharge m_built;
};
using GreedyGroup = Greedy<SG::Group>;
using GreedyController = Greedy<SG::SwitchController>;
using GreedyScene = Greedy<SG::Scene>;
CORE_CREATOR(GreedyGroup);
CORE_CREATOR(GreedyController);
CORE_CREATOR(GreedyScene);

class StoredCounts : public testing::Test {
protected:
    void SetUp() override { registerAll(); }
};

// Every reader of a stored count: a count far past its data is refused at once
// where the stream knows its size, and through a gzip stream costs only what
// was read (the read then ends at the data's end, with an error, or not).
TEST_F(StoredCounts, CountPastTheDataCostsOnlyWhatWasRead) {
    for (const Row& row : rows()) {
        for (const uint32_t count : {1u << 25, 1u << 28}) {
            SCOPED_TRACE(std::string(row.what) + " " + std::to_string(count));
            const std::string bytes = row.record(count);
            const int64_t heldBefore = Core::contentBytesHeld();
            {
                std::istringstream in(bytes);
                EXPECT_EQ(errorOf([&] { row.read(in); }), std::string("unable to read ") + row.what);
            }
            size_t peak = 0;
            std::string error;
            {
                TestSupport::HeapPeak heap;
                error = errorOf([&] { readGzipped(bytes, row.read); });
                peak = heap.peakBytes();
            }
            EXPECT_TRUE(error.empty() || error.rfind("unable to read", 0) == 0) << error;
            EXPECT_LT(peak, kReadCostBytes);
            SG::SceneLibrary::destroy();
            EXPECT_EQ(Core::contentBytesHeld(), heldBefore);
        }
    }
}

// A list whose elements are all there is read whole through either stream and
// comes back as written; what it holds stays charged while its owner holds it.
TEST_F(StoredCounts, ListsThatFitReadBackAndStayCharged) {
    Core::Ref<SG::SwitchController> written(new SG::SwitchController);
    std::string bytes = typedBytes(written.get());
    // 3000 names, one past the small-text buffer, so each holds heap memory.
    std::string names;
    for (int i = 0; i < 3000; ++i)
        names += "a name longer than sixteen " + std::to_string(i) + std::string(1, '\0');
    bytes = withCount(bytes, bytes.size() - 4, 3000) + names;
    const int64_t heldBefore = Core::contentBytesHeld();
    for (const bool gzipped : {false, true}) {
        SCOPED_TRACE(gzipped);
        Core::Ref<Core::Streamable> read = readTypedFrom(bytes, gzipped);
        ASSERT_TRUE(read);
        EXPECT_EQ(typedBytes(read), bytes);
        // The names' heap texts and their entries at the least.
        EXPECT_GE(Core::contentBytesHeld() - heldBefore, int64_t(3000 * (32 + 29)));
        read.reset();
        EXPECT_EQ(Core::contentBytesHeld(), heldBefore);
    }
}

// Typed objects in a list (a node's children, its controllers) are charged
// what their own class holds, not their base class's size: a node or a
// controller holds several times the base's bytes.
TEST_F(StoredCounts, ObjectsInListsAreChargedWhatTheirClassHolds) {
    constexpr int kCount = 200;
    struct Case {
        const char* what;
        std::function<Core::Ref<SG::Node>()> make;
        size_t objectSize;
    };
    const Case cases[] = {
        {"children",
         [] {
             Core::Ref<SG::Group> node(new SG::Group);
             for (int i = 0; i < kCount; ++i)
                 node->addChild(Core::Ref<Core::Node>(new SG::Group));
             return Core::Ref<SG::Node>(node.get());
         },
         sizeof(SG::Group)},
        {"controllers",
         [] {
             Core::Ref<SG::Group> node(new SG::Group);
             for (int i = 0; i < kCount; ++i)
                 node->addController(Core::Ref<SG::Controller>(new SG::SwitchController));
             return Core::Ref<SG::Node>(node.get());
         },
         sizeof(SG::SwitchController)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = typedBytes(c.make().get());
        const int64_t heldBefore = Core::contentBytesHeld();
        std::istringstream in(bytes);
        Core::Ref<Core::Streamable> read = Core::readObject<Core::Streamable>(in);
        ASSERT_TRUE(read);
        EXPECT_GE(Core::contentBytesHeld() - heldBefore, int64_t(kCount * c.objectSize));
        read.reset();
        EXPECT_EQ(Core::contentBytesHeld(), heldBefore);
    }
}

// Where the content total cannot take what the elements hold, the read ends.
TEST_F(StoredCounts, ListPastTheContentTotalIsRefused) {
    // All of the total but 64 KiB is held elsewhere.
    Core::ContentCharge elsewhere;
    ASSERT_TRUE(elsewhere.take(Core::contentTotal().limit() - Core::contentBytesHeld() - (64 << 10), "test"));
    std::string bytes = typedBytes(new SG::SwitchController);
    bytes = withCount(bytes, bytes.size() - 4, 100000) + std::string(100000, '\0');
    EXPECT_EQ(errorOf([&] { readGzipped(bytes, readTyped); }), "unable to read switch targets");
    elsewhere.release();
    EXPECT_EQ(errorOf([&] { readGzipped(bytes, readTyped); }), "");
}

// A list charges each element what its class holds before the element is
// read, so that an element building to the content total is not refused
// after it: the list's share of a byte or a few hundred comes first.
TEST_F(StoredCounts, ElementsAreChargedBeforeWhatTheyBuild) {
    Core::Factory& factory = Core::Factory::instance();
    factory.registerClass<GreedyGroup>("GreedyGroup", new GreedyGroupCreator);
    factory.registerClass<GreedyController>("GreedyController", new GreedyControllerCreator);
    factory.registerClass<GreedyScene>("GreedyScene", new GreedySceneCreator);
    struct Case {
        const char* what;
        std::function<std::string()> bytes;
        std::function<void(std::istream&)> read;
    };
    const Case cases[] = {
        {"node children",
         [] {
             Core::Ref<SG::Group> node(new SG::Group);
             node->addChild(Core::Ref<Core::Node>(new GreedyGroup));
             return typedBytes(node.get());
         },
         readTyped},
        {"node controllers",
         [] {
             Core::Ref<SG::Group> node(new SG::Group);
             node->addController(Core::Ref<SG::Controller>(new GreedyController));
             return typedBytes(node.get());
         },
         readTyped},
        {"scenes",
         [] {
             Core::Ref<GreedyScene> scene(new GreedyScene);
             scene->setRoot(new SG::Group);
             SG::SceneLibrary::instance().add(Core::Ref<SG::Scene>(scene.get()));
             std::ostringstream out;
             SG::SceneLibrary::instance().write(out);
             SG::SceneLibrary::destroy();
             return out.str();
         },
         [](std::istream& in) { SG::SceneLibrary::instance().read(in); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = c.bytes();
        const int64_t heldBefore = Core::contentBytesHeld();
        for (const bool gzipped : {false, true}) {
            SCOPED_TRACE(gzipped);
            std::string error;
            if (gzipped)
                error = errorOf([&] { readGzipped(bytes, c.read); });
            else {
                std::istringstream in(bytes);
                error = errorOf([&] { c.read(in); });
            }
            EXPECT_EQ(error, "");
            SG::SceneLibrary::destroy();
            EXPECT_EQ(Core::contentBytesHeld(), heldBefore);
        }
    }
}

// A resource's data block counts in the content total while the resource
// holds it, through either stream: a gzip package can name far more bytes
// than it stores, and a block past the total is refused.
TEST_F(StoredCounts, ResourceDataIsChargedWhileHeld) {
    constexpr int64_t kDataBytes = 3 << 20;
    Core::Ref<Core::Resource> written(new Core::Resource);
    written->setData(std::string(size_t(kDataBytes), 'x'));
    const std::string bytes = typedBytes(written.get());
    const int64_t heldBefore = Core::contentBytesHeld();
    for (const bool gzipped : {false, true}) {
        SCOPED_TRACE(gzipped);
        Core::Ref<Core::Streamable> read = readTypedFrom(bytes, gzipped);
        ASSERT_TRUE(read);
        EXPECT_EQ(Core::contentBytesHeld() - heldBefore, kDataBytes);
        // Read again, the resource holds its new block alone.
        std::ostringstream record;
        written->write(record);
        std::istringstream again(record.str());
        read->read(again);
        EXPECT_EQ(Core::contentBytesHeld() - heldBefore, kDataBytes);
        read.reset();
        EXPECT_EQ(Core::contentBytesHeld(), heldBefore);
    }
    // A read that fails leaves the block held before, and its charge.
    {
        const Core::Ref<Core::Resource> held = Core::refCast<Core::Resource>(readTypedFrom(bytes, false));
        ASSERT_TRUE(held);
        std::ostringstream record;
        written->write(record);
        const std::string cut = record.str().substr(0, record.str().size() - kDataBytes / 2);
        EXPECT_EQ(errorOf([&] { readGzipped(cut, [&](std::istream& in) { held->read(in); }); }),
                  "unable to read resource data");
        EXPECT_EQ(held->getSize(), uint32_t(kDataBytes));
        EXPECT_EQ(Core::contentBytesHeld() - heldBefore, kDataBytes);
    }
    EXPECT_EQ(Core::contentBytesHeld(), heldBefore);
    Core::ContentCharge elsewhere;
    ASSERT_TRUE(elsewhere.take(Core::contentTotal().limit() - heldBefore - kDataBytes / 2, "test"));
    for (const bool gzipped : {false, true}) {
        SCOPED_TRACE(gzipped);
        EXPECT_EQ(errorOf([&] { readTypedFrom(bytes, gzipped); }), "unable to read resource data");
        EXPECT_EQ(Core::contentBytesHeld(), Core::contentTotal().limit() - kDataBytes / 2);
    }
}

// A stored list writes the log lines of its first elements' reads and one
// line for the rest: a list of a million objects would otherwise write and
// flush a line for each.
TEST_F(StoredCounts, LongListsWriteOneLogLineForTheirRest) {
    constexpr int kChildren = 1000;
    Core::Ref<SG::Group> node(new SG::Group);
    for (int i = 0; i < kChildren; ++i)
        node->addChild(Core::Ref<Core::Node>(new SG::Group));
    const std::string bytes = typedBytes(node.get());
    Core::Log::instance().open();
    {
        std::istringstream in(bytes);
        ASSERT_TRUE(Core::readObject<Core::Streamable>(in));
    }
    std::istringstream log(TestSupport::readFile("log.txt"));
    Core::Log::instance().open();
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    const int logged = int(Core::CountedRead::kLoggedElements);
    ASSERT_GE(lines.size(), size_t(logged + 1));
    // A child's read writes one line; the first ones are all there.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), lines.front()), logged);
    EXPECT_LE(lines.size(), size_t(logged + 3));
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        std::to_string(kChildren - logged) + " more lines of node children not written"),
              lines.end());
}

// Octree nodes count in the content total while the tree holds them, and a
// tree past the total is refused.
TEST_F(StoredCounts, OctreeNodesAreCharged) {
    // A full tree of two levels: one internal node over eight leaves.
    Core::Ref<SG::OctreeInternalNode> root(new SG::OctreeInternalNode);
    for (int i = 0; i < 8; ++i)
        root->setChild(i, new SG::OctreeLeafNode);
    const std::string bytes = typedBytes(root.get());
    const int64_t heldBefore = Core::contentBytesHeld();
    Core::Ref<Core::Streamable> tree;
    readGzipped(bytes, [&](std::istream& in) { tree = Core::readObject<Core::Streamable>(in); });
    ASSERT_TRUE(tree);
    EXPECT_GE(Core::contentBytesHeld() - heldBefore,
              int64_t(sizeof(SG::OctreeInternalNode) + 8 * sizeof(SG::OctreeLeafNode)));
    tree.reset();
    EXPECT_EQ(Core::contentBytesHeld(), heldBefore);

    Core::ContentCharge elsewhere;
    ASSERT_TRUE(elsewhere.take(Core::contentTotal().limit() - heldBefore -
                                   int64_t(sizeof(SG::OctreeInternalNode) + 4 * sizeof(SG::OctreeLeafNode)),
                               "test"));
    EXPECT_EQ(errorOf([&] { readGzipped(bytes, readTyped); }), "unable to read octree nodes");
}

// A small production whose particle system names 2^25 empty operators, read
// from a gzip package as the player reads "demo.vqz": refused, having held
// no more than the content total lets a read hold.
TEST_F(StoredCounts, PackageWithMillionsOfParticleNamesIsRefused) {
    constexpr uint32_t kNames = 1u << 25;
    {
        Core::Ref<SG::Scene> scene(new SG::Scene);
        scene->setName("scene");
        scene->setRoot(new SG::Particles);
        SG::SceneLibrary::instance().add(scene);
        Core::VQCFormat package;
        package.addResource(new SG::SceneResource);
        std::ostringstream out;
        package.write(out);
        // The particle system's operator count, then the scene's switch count,
        // end the package.
        std::string bytes = withCount(out.str(), out.str().size() - 8, kNames);
        bytes.insert(bytes.size() - 4, std::string(kNames, '\0'));
        Core::gzofstream file("demo.vqz", std::ios::out | std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        SG::SceneLibrary::destroy();
    }
    std::ifstream file("demo.vqz", std::ios::binary | std::ios::ate);
    RecordProperty("package_bytes", std::to_string(file.tellg()));
    Core::Ref<Core::VQCFormat> package(new Core::VQCFormat);
    Core::ResourceReaderVQC reader(package);
    size_t peak = 0;
    std::string error;
    {
        TestSupport::HeapPeak heap;
        error = errorOf([&] { reader.open("demo.vqz"); });
        peak = heap.peakBytes();
    }
    RecordProperty("peak_bytes", std::to_string(peak));
    EXPECT_EQ(error, "unable to read particle operators");
    EXPECT_LT(peak, size_t(Core::kContentBytes));
}

} // namespace
