// Stored names that records keep (a mesh's, an octree's mesh and leaf
// materials, a particle system's operators, the names of texture and program
// states) may each be as long as the text cap: each is charged as it is read,
// held once at its length, and given back when its holder goes.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "render/Classes.h"
#include "render/Shader.h"
#include "render/State.h"
#include "render/TextureEnv.h"
#include "scene/Mesh.h"
#include "scene/systems/Octree.h"
#include "scene/systems/Particles.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/geometry/GeometrySupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"
#include "tests/support/HeldMeasure.h"

namespace {

using SceneSupport::bytesOf;
using TestSupport::Bytes;

class LongNames : public SceneSupport::SceneTest {
protected:
    void SetUp() override {
        SceneSupport::SceneTest::SetUp();
        Rend::registerClasses();
    }
};

struct Row {
    const char* what;
    std::string record; // typed, as a list or a package holds it
    std::string refusal; // when the content total has no room for the name
};

std::vector<Row> rows(const std::string& name) {
    const std::string env = bytesOf(Core::Ref<Rend::TextureEnv>(new Rend::TextureEnv));
    // A particle system ends in its emitter and operator name lists.
    const std::string particles = bytesOf(Core::Ref<SG::Particles>(new SG::Particles));
    // A tree ends in its mesh name and its root cell (none).
    const std::string tree = bytesOf(Core::Ref<SG::Octree>(new SG::Octree));
    Core::Ref<SG::OctreeLeafNode> leaf(new SG::OctreeLeafNode);
    leaf->setTriangles({MeshFixtures::triangle(0, 1, 2, Core::Ref<Rend::Shader>(new Rend::Shader(name)))}, {0});
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    mesh->setName(name);
    return {
        {"particle operator", particles.substr(0, particles.size() - 4) + std::string(Bytes().u32(1).text(name)),
         "unable to read particle operators"},
        {"octree leaf material", bytesOf(leaf), "unable to read octree leaf batches"},
        {"octree mesh", GeometrySupport::withLastName(tree.substr(0, tree.size() - 1), name) + '\0',
         "unable to read node texts"},
        {"mesh", bytesOf(mesh), "unable to read mesh name"},
        {"texture state sampler",
         Bytes().text("TextureState").u8(1).text(name).i32(0).text("").bytes(env),
         "unable to read class Rend::TextureState"},
        {"texture state texture",
         Bytes().text("TextureState").u8(1).text("").i32(0).text(name).bytes(env),
         "unable to read class Rend::TextureState"},
        {"program state", Bytes().text("ProgramState").u8(1).text(name), "unable to read class Rend::ProgramState"},
    };
}

TEST_F(LongNames, AreChargedAsTheyAreReadAndHeldOnce) {
    const std::string name(200000, 'n');
    for (const Row& row : rows(name)) {
        SCOPED_TRACE(row.what);
        const int64_t before = Core::contentBytesHeld();
        Core::Ref<Core::Streamable> read;
        std::istringstream in(row.record);
        const TestSupport::Held held =
            TestSupport::measureHeld([&] { read = Core::readObject<Core::Streamable>(in); });
        EXPECT_TRUE(held.within()) << held.describe();
        ASSERT_TRUE(read);
        EXPECT_EQ(bytesOf(read), row.record) << "the name is kept to be written back";
        read = nullptr;
        EXPECT_EQ(Core::contentBytesHeld(), before) << "the holder gives the name's charge back";

        // With less room in the total than the name holds, the record is refused.
        Core::ContentCharge crowd;
        ASSERT_TRUE(crowd.take(Core::contentTotal().limit() - before - (100 << 10), "crowd"));
        std::istringstream again(row.record);
        EXPECT_EQ(TestSupport::errorOf([&] { Core::readObject<Core::Streamable>(again); }), row.refusal);
        crowd.release();
        EXPECT_EQ(Core::contentBytesHeld(), before);
    }
}

} // namespace
