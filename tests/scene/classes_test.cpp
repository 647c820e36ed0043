/*
 * Checks that the factory, once the core, math and scene classes are registered, links each listed
 * name with its class in both directions: the name creates a fresh object of that type, and the
 * type leads back to the name. A table of names and types drives this check, while two further
 * tests cover the defaults of a created camera and names that must be refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <typeindex>
#include <typeinfo>

#include "core/Factory.h"
#include "math/Classes.h"
#include "scene/Camera.h"
#include "scene/Classes.h"
#include "scene/Controller.h"
#include "scene/Group.h"
#include "scene/Light.h"
#include "scene/Mesh.h"
#include "scene/MeshResource.h"
#include "scene/Model.h"
#include "scene/Scene.h"
#include "scene/SceneLibrary.h"
#include "scene/ScenePPL.h"
#include "scene/Switch.h"
#include "scene/geometry/Array.h"
#include "scene/geometry/Clone.h"
#include "scene/geometry/LightShaft.h"
#include "scene/geometry/SplineOutline.h"
#include "scene/systems/Boids.h"
#include "scene/systems/Octree.h"
#include "scene/systems/PaperSpline.h"
#include "scene/systems/Snake.h"
#include "scene/systems/SoftMesh.h"
#include "scene/systems/SpringSystem.h"

namespace {

// A std::type_info can't be copied, so the type is held as a std::type_index, which can be stored
// in a table and compared by value.
struct Registration {
    const char* name;
    std::type_index type;
};

// The test walks this table and not the factory, so a newly registered class is covered only once
// it has a row here. typeid needs the complete class, hence a header for each.
const Registration kRegistrations[] = {
    {"PerspectiveCamera", typeid(SG::PerspectiveCamera)},
    {"PolarCamera", typeid(SG::PolarCamera)},
    {"PolarCameraController", typeid(SG::PolarCameraController)},
    {"CabinetCamera", typeid(SG::CabinetCamera)},
    {"OrthographicCamera", typeid(SG::OrthographicCamera)},
    {"Switch", typeid(SG::Switch)},
    {"SwitchController", typeid(SG::SwitchController)},
    {"Group", typeid(SG::Group)},
    {"FieldOfViewController", typeid(SG::FieldOfViewController)},
    {"TransformController", typeid(SG::TransformController)},
    {"DrawableController", typeid(SG::DrawableController)},
    {"Mesh", typeid(SG::Mesh)},
    {"Model", typeid(SG::Model)},
    {"MeshResource", typeid(SG::MeshResource)},
    {"DirectionalLight", typeid(SG::DirectionalLight)},
    {"SpotLight", typeid(SG::SpotLight)},
    {"PointLight", typeid(SG::PointLight)},
    {"ProjectiveLight", typeid(SG::ProjectiveLight)},
    {"CubeLight", typeid(SG::CubeLight)},
    {"LightController", typeid(SG::LightController)},
    {"PointLightController", typeid(SG::PointLightController)},
    {"Scene", typeid(SG::Scene)},
    {"SceneResource", typeid(SG::SceneResource)},
    {"ScenePPL", typeid(SG::ScenePPL)},
    {"Array", typeid(SG::Array)},
    {"RadialArray", typeid(SG::RadialArray)},
    {"RadialArrayController", typeid(SG::RadialArrayController)},
    {"Clone", typeid(SG::Clone)},
    {"Instance", typeid(SG::Instance)},
    {"InstanceController", typeid(SG::InstanceController)},
    {"SplineOutline", typeid(SG::SplineOutline)},
    {"SplineOutlineController", typeid(SG::SplineOutlineController)},
    {"LightShaft", typeid(SG::LightShaft)},
    {"LightShaftController", typeid(SG::LightShaftController)},
    {"PaperSpline", typeid(SG::PaperSpline)},
    {"Snake", typeid(SG::Snake)},
    {"SnakeController", typeid(SG::SnakeController)},
    {"Boids", typeid(SG::Boids)},
    {"BoidsController", typeid(SG::BoidsController)},
    {"SpringSystem", typeid(SG::SpringSystem)},
    {"SpringSystemController", typeid(SG::SpringSystemController)},
    {"SoftMesh", typeid(SG::SoftMesh)},
    {"Octree", typeid(SG::Octree)},
    {"OctreeInternalNode", typeid(SG::OctreeInternalNode)},
    {"OctreeLeafNode", typeid(SG::OctreeLeafNode)},
};

class ClassesTest : public ::testing::Test {
protected:
    // Runs before each test on the one shared factory, so registering the same classes again has
    // to work.
    void SetUp() override {
        Core::registerClasses();
        Math::registerClasses();
        SG::registerClasses();
    }
};

TEST_F(ClassesTest, EveryNameCreatesANewObjectOfItsClass) {
    Core::Factory& factory = Core::Factory::instance();
    for (const Registration& r : kRegistrations) {
        const Core::Ref<Core::Streamable> first = factory.create(r.name);
        // The first object is still held at this point, so two different addresses really mean two
        // objects and not one address used again.
        const Core::Ref<Core::Streamable> second = factory.create(r.name);
        ASSERT_TRUE(first) << r.name;
        // The type is taken from the object itself, as the factory returns only a reference to the
        // base class.
        EXPECT_EQ(std::type_index(Core::dynamicType(*first)), r.type) << r.name;
        EXPECT_NE(first, second) << r.name;
        // The reverse lookup gives one name per type, so a class registered under a second name
        // could not match in both rows.
        EXPECT_EQ(factory.findClassName(Core::dynamicType(*first)), r.name);
    }
}

// Creation by name must give the same lens values as constructing the camera directly.
TEST_F(ClassesTest, CreatedCamerasHaveTheirDefaults) {
    const auto camera =
        Core::refCast<SG::PerspectiveCamera>(Core::Factory::instance().create("PerspectiveCamera"));
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->getNear(), 1.0f);
    EXPECT_EQ(camera->getFar(), 256.0f);
    EXPECT_EQ(camera->getFieldOfView(), 45.0f);
}

// Three kinds of name must fail: ones with the namespace in front, ones that differ only in case,
// such as switch for Switch, and base classes that are not registered. An unknown name yields an
// empty reference, which callers have to check.
TEST_F(ClassesTest, NamesAreExactAndCarryNoNamespace) {
    for (const char* name : {"SG::TransformController", "SG::Switch", "switch", "transformController",
                             "Controller", "Node", "SG::Node", "Camera", "Light"})
        EXPECT_FALSE(Core::Factory::instance().create(name)) << name;
}

} // namespace
