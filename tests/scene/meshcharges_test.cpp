// What mesh records make the program hold, read through the gzip stream as a
// package is read, weighed against the content total: LightWave objects (their
// parse and their meshes), meshes from mesh files and the materials they make
// by name. Each is refused or held within its charge.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Property.h"
#include "core/VQCFormat.h"
#include "render/ShaderLibrary.h"
#include "scene/MeshLibrary.h"
#include "tests/scene/HeavyMeshes.h"
#include "tests/scene/SceneSupport.h"
#include "tests/support/HeldMeasure.h"

namespace {

using HeavyMeshes::meshResource;

class MeshCharges : public ::testing::Test {
protected:
    void SetUp() override { SceneSupport::registerAll(); }
    void TearDown() override { destroyLibraries(); }
    static void destroyLibraries() {
        SG::MeshLibrary::destroy();
        Rend::ShaderLibrary::destroy();
    }
};

// A package of the resources, written and read back through the gzip stream
// with the heap measured; error is the read's error, if any.
struct Read {
    Core::Ref<Core::VQCFormat> package;
    TestSupport::Held held;
    std::string error;
};

Read readThroughGzip(const std::vector<Core::Ref<Core::Resource>>& resources) {
    {
        Core::Ref<Core::VQCFormat> written(new Core::VQCFormat);
        for (const auto& resource : resources)
            written->addResource(resource);
        written->save("meshes.vqz");
    }
    SG::MeshLibrary::destroy();
    Read read;
    read.package = new Core::VQCFormat;
    read.held = TestSupport::measureHeld([&] {
        try {
            read.package->load("meshes.vqz");
        } catch (const std::runtime_error& e) {
            read.error = e.what();
        }
    });
    return read;
}

// A mesh resource writes the flags of the library's mesh of its name: one
// stands in until the package is written.
Core::Ref<Core::Resource> withFlags(Core::Ref<SG::MeshResource> resource, int32_t flags) {
    Core::Ref<SG::Mesh> standIn(new SG::Mesh);
    standIn->setName(resource->getName());
    standIn->setFlags(uint16_t(flags));
    SG::MeshLibrary::instance().add(standIn);
    return Core::Ref<Core::Resource>(resource.get());
}

struct Row {
    const char* what;
    std::function<std::vector<Core::Ref<Core::Resource>>()> resources;
};

std::vector<Core::Ref<Core::Resource>> many(int count, const char* suffix,
                                            const std::function<std::string()>& bytes, int32_t flags) {
    std::vector<Core::Ref<Core::Resource>> resources;
    const std::string data = bytes();
    for (int i = 0; i < count; ++i)
        resources.push_back(withFlags(meshResource("mesh" + std::to_string(i) + suffix, data), flags));
    return resources;
}

// At their worst each of these held hundreds of MiB the content total never saw.
TEST_F(MeshCharges, MeshRecordsAreRefusedOrHeldWithinTheirCharge) {
    constexpr int32_t kBuffered = SG::Mesh::kBuffered;
    constexpr int32_t kEverything = SG::Mesh::kEdges | SG::Mesh::kEdgePlanes | SG::Mesh::kTangents | kBuffered;
    const Row rows[] = {
        {"eight LightWave objects of 300 fans of 1,023 corners",
         [] { return many(8, ".lwo", [] { return HeavyMeshes::fanObject(300, 1023); }, kBuffered); }},
        {"a LightWave object of fans with edges, edge planes and tangents",
         [] { return many(1, ".lwo", [] { return HeavyMeshes::fanObject(100, 1023); }, kEverything); }},
        {"a LightWave object of 2.5 million polygons of no corners",
         [] { return many(1, ".lwo", [] { return HeavyMeshes::emptyPolygonObject(2500000); }, kBuffered); }},
        {"eight mesh files of 200,000 triangles",
         [] { return many(8, ".msh", [] { return HeavyMeshes::meshFile(200000, false); }, kBuffered); }},
        {"a mesh file whose 400,000 triangles each name a new material",
         [] { return many(1, ".msh", [] { return HeavyMeshes::meshFile(400000, true); }, kBuffered); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int64_t heldBefore = Core::contentBytesHeld();
        Read read = readThroughGzip(row.resources());
        EXPECT_TRUE(read.held.within()) << read.held.describe();
        EXPECT_LE(Core::contentBytesHeld(), Core::contentTotal().limit());
        // Every mesh and material kept is charged what it holds.
        size_t unchargedMeshes = 0, unchargedMaterials = 0;
        for (const auto& mesh : SG::MeshLibrary::instance().getMeshes())
            unchargedMeshes += mesh->chargedBytes() < mesh->heldBytes();
        for (const auto& shader : Rend::ShaderLibrary::instance().getShaders())
            unchargedMaterials += shader->madeBytes() <= int64_t(sizeof(Rend::Shader));
        EXPECT_EQ(unchargedMeshes, 0u);
        EXPECT_EQ(unchargedMaterials, 0u);
        read.package = nullptr;
        destroyLibraries();
        EXPECT_EQ(Core::contentBytesHeld(), heldBefore);
    }
}

// Fills the content total but for room bytes while it lives.
struct Crowd {
    explicit Crowd(int64_t room) {
        Core::ContentTotal& total = Core::contentTotal();
        EXPECT_TRUE(charge.take(total.limit() - total.held() - room, "crowd"));
    }
    Core::ContentCharge charge;
};

TEST_F(MeshCharges, MeshPastTheTotalIsRefusedWithItsMaterialsAndNothingElseGoes) {
    SG::MeshLibrary& library = SG::MeshLibrary::instance();
    const auto small = meshResource("small.msh", HeavyMeshes::meshFile(1, true));
    ASSERT_TRUE(library.loadMSH(*small));
    ASSERT_EQ(Rend::ShaderLibrary::instance().getShaders().size(), 1u);
    const int64_t held = Core::contentBytesHeld();
    {
        // Room for neither a material for each triangle nor the fans.
        const Crowd crowd(1 << 20);
        const auto named = meshResource("named.msh", HeavyMeshes::meshFile(20000, true));
        EXPECT_FALSE(library.loadMSH(*named));
        const auto fans = meshResource("fans.lwo", HeavyMeshes::fanObject(100, 1023));
        EXPECT_FALSE(library.loadLWO(*fans));
    }
    EXPECT_EQ(library.getMeshes().size(), 1u);
    EXPECT_EQ(Rend::ShaderLibrary::instance().getShaders().size(), 1u);
    EXPECT_EQ(Core::contentBytesHeld(), held);
    // With room again the same records read.
    EXPECT_TRUE(library.loadMSH(*meshResource("named.msh", HeavyMeshes::meshFile(20000, true))));
    EXPECT_TRUE(library.loadLWO(*meshResource("fans.lwo", HeavyMeshes::fanObject(100, 1023))));
}

} // namespace
