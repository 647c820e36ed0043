// What a production makes the program hold, read as the player reads it
// (through the gzip stream, with every class registered and the libraries set
// up), weighed against what the content total holds for it: each production
// is refused, or held within its charge at the read's height and once read.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Property.h"
#include "core/Resource.h"
#include "core/SEL.h"
#include "core/VQCFormat.h"
#include "core/Variable.h"
#include "effects/Track.h"
#include "effects/TrackResource.h"
#include "effects/geometric/TentacleEffect.h"
#include "player/Libraries.h"
#include "scene/Scene.h"
#include "scene/SceneLibrary.h"
#include "scene/systems/Octree.h"
#include "tests/scene/HeavyMeshes.h"
#include "tests/support/HeldMeasure.h"

namespace {

// One production: what it fills a package with, and whether reading it may
// be refused (a production past the content total) or must read.
struct Production {
    const char* what;
    std::function<void(Core::VQCFormat&)> fill;
    bool mayBeRefused;
};

// A plain resource of the given bytes.
Core::Ref<Core::Resource> plainResource(const std::string& name, const std::string& bytes) {
    Core::Ref<Core::Resource> resource(new Core::Resource);
    resource->setName(name);
    resource->setData(bytes);
    return resource;
}

// A full octree of the given depth below one internal cell, each leaf listing
// the given triangles, one batch a material.
Core::Ref<SG::OctreeNode> fullCell(int depth, const std::vector<SG::Mesh::Triangle>& triangles) {
    if (depth == 0) {
        Core::Ref<SG::OctreeLeafNode> leaf(new SG::OctreeLeafNode);
        std::vector<uint32_t> list(triangles.size());
        std::iota(list.begin(), list.end(), 0u);
        leaf->setTriangles(triangles, list);
        return Core::Ref<SG::OctreeNode>(leaf.get());
    }
    Core::Ref<SG::OctreeInternalNode> cell(new SG::OctreeInternalNode);
    for (int i = 0; i < 8; ++i)
        cell->setChild(i, fullCell(depth - 1, triangles));
    return Core::Ref<SG::OctreeNode>(cell.get());
}

// A scene of one octree: a full tree of the given depth whose leaves each list
// one triangle of each of batches materials, whose names of 16 characters are
// held on the heap. The tree names a mesh no entry holds: its cells are all it
// makes.
std::function<void(Core::VQCFormat&)> octreeScene(int depth, int batches) {
    return [depth, batches](Core::VQCFormat& package) {
        std::vector<SG::Mesh::Triangle> triangles(size_t(batches), SG::Mesh::Triangle{});
        for (int b = 0; b < batches; ++b)
            triangles[size_t(b)].shader =
                Core::Ref<Rend::Shader>(new Rend::Shader(std::to_string(1000000000000000 + b)));
        Core::Ref<SG::Octree> tree(new SG::Octree);
        tree->setRoot(fullCell(depth, triangles));
        Core::Ref<SG::Scene> scene(new SG::Scene);
        scene->setName("cells");
        scene->setRoot(Core::Ref<SG::Node>(tree.get()));
        SG::SceneLibrary::instance().add(scene);
        package.addResource(Core::Ref<Core::Resource>(new SG::SceneResource));
    };
}

std::vector<Production> productions() {
    return {
        // A data block: held as read.
        {"a plain resource of 8 MiB",
         [](Core::VQCFormat& package) { package.addResource(plainResource("block", std::string(8 << 20, 'x'))); },
         false},

        // Expressions and texts.
        {"a package entry of 20 text properties of 1 MiB",
         [](Core::VQCFormat& package) {
             Core::Ref<Core::Resource> resource = plainResource("texts", "");
             for (int i = 0; i < 20; ++i)
                 resource->add(new Core::StringProperty("text" + std::to_string(i), std::string(1 << 20, 't')));
             package.addResource(resource);
         },
         false},
        {"an effect track of 20 variables described in 1 MiB, each with an expression of 30^3 ones",
         [](Core::VQCFormat& package) {
             Core::Ref<EFX::Track> track(new EFX::Track);
             std::string ones = "1";
             for (int level = 0; level < 3; ++level) {
                 std::string sum = "(" + ones;
                 for (int i = 1; i < 30; ++i)
                     sum += "+" + ones;
                 ones = sum + ")";
             }
             for (int i = 0; i < 20; ++i) {
                 Core::Ref<Core::SEL> expression(new Core::SEL);
                 expression->setSource(ones);
                 Core::Ref<Core::FloatVariable> variable(new Core::FloatVariable);
                 variable->setFunction(expression);
                 track->add("v" + std::to_string(i), variable, std::string(1 << 20, 'd'));
             }
             package.addResource(new EFX::TrackResource(track));
         },
         false},

        // LightWave objects.
        {"three objects of 40 fans of 1,023 corners",
         [](Core::VQCFormat& package) {
             for (int i = 0; i < 3; ++i)
                 package.addResource(HeavyMeshes::meshResource("fans" + std::to_string(i) + ".lwo",
                                                               HeavyMeshes::fanObject(40, 1023)));
         },
         false},
        {"an object of 200,000 polygons of no corners",
         [](Core::VQCFormat& package) {
             package.addResource(
                 HeavyMeshes::meshResource("empty.lwo", HeavyMeshes::emptyPolygonObject(200000)));
         },
         false},

        // Meshes from mesh files and the materials they name.
        {"four mesh files of 20,000 triangles",
         [](Core::VQCFormat& package) {
             for (int i = 0; i < 4; ++i)
                 package.addResource(HeavyMeshes::meshResource("mesh" + std::to_string(i) + ".msh",
                                                               HeavyMeshes::meshFile(20000, false)));
         },
         false},
        {"a mesh file whose 20,000 triangles each name a new material",
         [](Core::VQCFormat& package) {
             package.addResource(HeavyMeshes::meshResource("named.msh", HeavyMeshes::meshFile(20000, true)));
         },
         false},

        // Effect tracks: each track a resource reads, and what effects build
        // from their values.
        {"300 effect tracks",
         [](Core::VQCFormat& package) {
             for (int i = 0; i < 300; ++i)
                 package.addResource(new EFX::TrackResource(Core::Ref<EFX::Track>(new EFX::Track)));
         },
         false},
        {"a track of 40 tentacles at their joint cap",
         [](Core::VQCFormat& package) {
             Core::Ref<EFX::Track> track(new EFX::Track);
             for (int i = 0; i < 40; ++i) {
                 Core::Ref<EFX::TentacleEffect> tentacle(new EFX::TentacleEffect);
                 dynamic_cast<Core::IntegerVariable&>(*tentacle->findVariable("Num. Joints"))
                     .setValue(EFX::TentacleEffect::kMaxJoints);
                 track->addChild(Core::Ref<Core::Node>(tentacle.get()));
             }
             package.addResource(new EFX::TrackResource(track));
         },
         false},

        // Octrees.
        // Many cells, and a leaf of many small blocks (a name and three
        // indices a batch) whose allocator rounding is much of what they hold.
        {"an octree of 37,449 cells, its leaves empty", octreeScene(5, 0), false},
        {"an octree leaf of 32,768 batches of one triangle", octreeScene(0, 32768), false},
    };
}

class HeldCharges : public ::testing::Test {
protected:
    void SetUp() override { Libraries::registerClasses(); }
    void TearDown() override { Libraries::destroyLibraries(); }
};

TEST_F(HeldCharges, ProductionsAreRefusedOrHeldWithinTheirCharge) {
    for (const Production& production : productions()) {
        SCOPED_TRACE(production.what);
        {
            Core::Ref<Core::VQCFormat> written(new Core::VQCFormat);
            production.fill(*written);
            written->save("production.vqz");
        }
        Libraries::destroyLibraries();
        Libraries::init();
        const int64_t heldBefore = Core::contentBytesHeld();
        std::string error;
        Core::Ref<Core::VQCFormat> package(new Core::VQCFormat);
        const TestSupport::Held held = TestSupport::measureHeld([&] {
            try {
                package->load("production.vqz");
            } catch (const std::runtime_error& e) {
                error = e.what();
            }
        });
        if (!production.mayBeRefused) {
            EXPECT_EQ(error, "");
        }
        EXPECT_TRUE(held.within()) << held.describe();
        EXPECT_LE(Core::contentBytesHeld(), Core::contentTotal().limit());
        package = nullptr;
        Libraries::destroyLibraries();
        EXPECT_EQ(Core::contentBytesHeld(), heldBefore);
    }
}

} // namespace
