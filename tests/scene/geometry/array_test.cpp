// Grid and radial arrays: cells and bounds, counts and their caps, the copies'
// matrices, the radial array's controller and the records.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/Variable.h"
#include "scene/MeshLibrary.h"
#include "scene/geometry/Array.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/geometry/GeometrySupport.h"

namespace {

using GeometrySupport::withLastInts;
using SceneSupport::bytesOf;
using SceneSupport::readBytes;
using SG::Array;
using SG::RadialArray;

class ArrayTest : public SceneSupport::SceneTest {
protected:
    void TearDown() override {
        SG::MeshLibrary::destroy();
        SceneTest::TearDown();
    }
};

Core::Ref<SG::Mesh> libraryMesh(const std::string& name, const Core::Ref<Rend::Shader>& shader) {
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    mesh->setName(name);
    mesh->addVertex(MeshFixtures::vertex(0, 0, 0));
    mesh->addVertex(MeshFixtures::vertex(1, 0, 0));
    mesh->addVertex(MeshFixtures::vertex(0, 1, 0));
    mesh->addTriangle(MeshFixtures::triangle(0, 1, 2, shader));
    mesh->buildShaderGroups();
    SG::MeshLibrary::instance().add(mesh);
    return mesh;
}

Core::Ref<Rend::Shader> blendingMaterial() {
    Core::Ref<Rend::Shader> shader(new Rend::Shader("glass"));
    Core::Ref<Rend::BlendState> blend(new Rend::BlendState);
    blend->setEnabled(true);
    shader->addState(blend);
    return shader;
}

TEST_F(ArrayTest, CellsSitAroundTheNodeAndTheBoundsFollowTheLargestExtent) {
    const struct {
        int32_t x, y, z;
        Math::Vector3 spacing;
        std::vector<float> cellsX; // offsets of the cells along x
        float radius;
    } cases[] = {
        {3, 1, 1, {2, 1, 1}, {-2, 0, 2}, 3},
        {4, 1, 1, {1, 1, 1}, {-2, -1, 0, 1}, 2}, // an even count is not centred
        {2, 3, 1, {3, 2, 1}, {-3, 0}, 3},        // 6 and 6: x stays chosen
        {1, 2, 5, {1, 1, 0.5f}, {0}, 1.25f},     // z passes y, which passed x
        {1, 1, 1, {-4, -2, -1}, {0}, -0.5f},     // signed comparison, as stored
    };
    for (const auto& c : cases) {
        Core::Ref<Array> array(new Array);
        array->setCountX(c.x);
        array->setCountY(c.y);
        array->setCountZ(c.z);
        array->setSpacing(c.spacing.x, c.spacing.y, c.spacing.z);
        array->setPivot({1, 2, 3});
        for (size_t k = 0; k < c.cellsX.size(); ++k)
            EXPECT_EQ(array->getCellOffset(int32_t(k), 0, 0).x, c.cellsX[k]) << c.x << " cell " << k;
        array->update(0);
        EXPECT_EQ(array->getLocalBounds().radius(), c.radius) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(array->getLocalBounds().center(), Math::Vector3(1, 2, 3));
    }
    // Along y and z the same halving.
    Core::Ref<Array> array(new Array);
    array->setCountY(2);
    array->setCountZ(3);
    array->setSpacing(1, 5, 7);
    EXPECT_EQ(array->getCellOffset(0, 0, 0), Math::Vector3(0, -5, -7));
    EXPECT_EQ(array->getCellOffset(0, 1, 2), Math::Vector3(0, 0, 7));
}

TEST_F(ArrayTest, SettersKeepCountsAboveZeroAndStoredCountsAreCappedWhenDrawn) {
    Core::Ref<Array> array(new Array);
    EXPECT_TRUE(array->isDrawable());
    array->setCountX(0);
    array->setCountY(-7);
    array->setCountZ(INT_MIN);
    EXPECT_EQ(array->getCountX(), 1);
    EXPECT_EQ(array->getCountY(), 1);
    EXPECT_EQ(array->getCountZ(), 1);

    // Stored counts are kept as stored (and written back), but only a grid of
    // 1 to kMaxCells cells is drawn.
    const std::string plain = bytesOf(array);
    const struct {
        int32_t x, y, z;
        int64_t drawn;
    } cases[] = {
        {3, 1, 2, 6},
        {256, 256, 1, Array::kMaxCells},
        {256, 256, 2, 0},
        {0, 5, 5, 0},
        {-1, -1, 1, 0}, // a positive product of negative counts
        {INT_MAX, INT_MAX, INT_MAX, 0},
        {65536, 65536, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string bytes = withLastInts(plain, {c.x, c.y, c.z});
        const auto read = readBytes<Array>(bytes);
        EXPECT_EQ(read->getCountX(), c.x);
        EXPECT_EQ(read->getDrawnCellCount(), c.drawn) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(bytesOf(read), bytes);
    }
}

TEST_F(ArrayTest, ReadingFindsTheMeshKeepsTheDrawOrderAndWritesUnknownNamesBack) {
    const auto glass = libraryMesh("glass", blendingMaterial());
    ASSERT_TRUE(glass->hasFlags(SG::Mesh::kBlended));
    Core::Ref<Array> array(new Array);
    array->setMesh(glass);
    EXPECT_EQ(array->getSortOrder(), 3);
    EXPECT_TRUE(array->isTransparent());
    array->setCountX(3);
    array->setSpacing(0.5f, 2, 4);
    array->setName("grid");

    const std::string bytes = bytesOf(array);
    const auto read = readBytes<Array>(bytes);
    EXPECT_EQ(read->getMesh(), glass);
    EXPECT_EQ(read->getSortOrder(), 0) << "reading does not set the draw order";
    EXPECT_FALSE(read->isTransparent());
    EXPECT_EQ(read->getCountX(), 3);
    EXPECT_EQ(read->getSpacing(), Math::Vector3(0.5f, 2, 4));
    EXPECT_EQ(bytesOf(read), bytes);

    array->setMesh(Core::Ref<SG::Mesh>());
    EXPECT_EQ(array->getSortOrder(), 0);
    EXPECT_FALSE(array->isTransparent());

    // Without the mesh (and then without any library) the name comes back.
    SG::MeshLibrary::destroy();
    libraryMesh("other", nullptr);
    const auto missing = readBytes<Array>(bytes);
    EXPECT_FALSE(missing->getMesh());
    EXPECT_EQ(missing->getMeshName(), "glass");
    EXPECT_EQ(bytesOf(missing), bytes);
    SG::MeshLibrary::destroy();
    EXPECT_EQ(bytesOf(readBytes<Array>(bytes)), bytes);
}

// The rotation point of the axis bits is fixed by every copy's matrix, and the
// copy turns a vector across the rotation axis by its angle.
TEST_F(ArrayTest, RadialCopiesTurnStepByStepAboutThePointOfTheAxisBits) {
    const float pi = std::numbers::pi_v<float>;
    const float step = 2 * pi / 3 * (pi / 4); // the defaults' angle and offset
    const struct {
        int32_t axis;
        Math::Vector3 point, across; // across: a direction the turn moves
    } cases[] = {
        {1, {2, 0, 0}, {0, 1, 0}}, // pitch
        {2, {0, 0, 2}, {1, 0, 0}}, // heading
        {4, {0, 2, 0}, {1, 0, 0}}, // bank
        {6, {0, 2, 2}, {0, 0, 0}}, // heading and bank together
    };
    for (const auto& c : cases) {
        Core::Ref<RadialArray> array(new RadialArray);
        array->setRadius(2);
        array->setAxis(c.axis);
        ASSERT_EQ(array->getDrawnCopyCount(), 4);
        for (int32_t i = 0; i < 4; ++i) {
            const Math::Matrix4 m = array->getCopyMatrix(i);
            const Math::Vector3 p = m * c.point;
            EXPECT_NEAR(p.distance(c.point), 0, 1e-5) << "axis " << c.axis << " copy " << i;
            if (c.axis == 6)
                continue;
            const Math::Vector3 turned = m * (c.point + c.across) - c.point;
            EXPECT_NEAR(turned.dot(c.across), std::cos(i * step), 1e-5) << "axis " << c.axis << " copy " << i;
        }
    }
    // Axis 6 turns about two axes: heading and bank by the same angle.
    Core::Ref<RadialArray> array(new RadialArray);
    array->setAxis(6);
    Math::Matrix4 expected;
    Math::Matrix4::makeRotationHPB(expected, step, 0, step);
    const Math::Matrix4 m = array->getCopyMatrix(1);
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            EXPECT_NEAR(m.get(r, col), expected.get(r, col), 1e-6);
}

TEST_F(ArrayTest, RadialCountsAxesAndTheSingleCopy) {
    Math::Matrix4 identity;
    Math::Matrix4::makeIdentity(identity);

    Core::Ref<RadialArray> array(new RadialArray);
    EXPECT_TRUE(array->isDrawable());
    EXPECT_EQ(array->getCount(), 4);
    EXPECT_EQ(array->getAxis(), 1);
    EXPECT_EQ(array->getOffset(), 0.7853982f);
    EXPECT_EQ(array->getAngle(), 6.2831855f);
    EXPECT_EQ(array->getRadius(), 1.0f);

    // Axis 8 keeps no bit: every copy untransformed.
    array->setAxis(8);
    EXPECT_EQ(array->getAxis(), 0);
    array->setAxis(-3);
    EXPECT_EQ(array->getAxis(), 1);
    array->setAxis(8);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(array->getCopyMatrix(i), identity);

    // One copy: no step to divide by, one untransformed copy.
    array->setAxis(7);
    array->setRadius(2);
    array->setCount(1);
    EXPECT_EQ(array->getDrawnCopyCount(), 1);
    EXPECT_EQ(array->getCopyMatrix(0), identity);

    array->setCount(0);
    EXPECT_EQ(array->getCount(), 1);
    array->setCount(INT_MAX);
    EXPECT_EQ(array->getCount(), RadialArray::kMaxCopies);

    // Stored counts: kept and written back; below 1 nothing is drawn, above the
    // cap only the cap. The count is the first field after the node record.
    array->setCount(4);
    const std::string plain = bytesOf(array);
    const size_t countAt = plain.size() - 17; // count, axis, offset, angle, "\0"
    for (const int32_t stored : {0, -5, 1, 5000, INT_MAX}) {
        std::string bytes = plain;
        for (int b = 0; b < 4; ++b)
            bytes[countAt + b] = static_cast<char>((static_cast<uint32_t>(stored) >> (8 * b)) & 0xFF);
        const auto read = readBytes<RadialArray>(bytes);
        EXPECT_EQ(read->getCount(), stored);
        EXPECT_EQ(read->getDrawnCopyCount(), std::clamp(stored, 0, RadialArray::kMaxCopies));
        EXPECT_EQ(bytesOf(read), bytes);
    }
}

TEST_F(ArrayTest, RadialControllerHandsItsValuesOverWithTheCountCapped) {
    Core::Ref<SG::RadialArrayController> controller(new SG::RadialArrayController);
    EXPECT_EQ(controller->getName(), "RadialArrayCtrl");
    const struct {
        const char* key;
        const char* description;
        float value;
        uint8_t flagA;
    } declared[] = {
        {"Count", "count", 4, 1},     {"Axis", "axis", 1, 1},     {"Offset", "angle offset", 0, 0},
        {"Angle", "max angle", 0, 0}, {"Radius", "radius", 0, 0},
    };
    const auto variables = controller->getVariables();
    ASSERT_EQ(variables.size(), std::size(declared));
    for (size_t i = 0; i < variables.size(); ++i) {
        EXPECT_EQ(variables[i]->getName(), declared[i].key);
        EXPECT_EQ(variables[i]->getDescription(), declared[i].description);
        EXPECT_EQ(variables[i]->flagA(), declared[i].flagA) << declared[i].key;
        if (i < 2)
            EXPECT_EQ(
                SceneSupport::variableOf<Core::IntegerVariable>(*controller, declared[i].key)->getValue(),
                int32_t(declared[i].value));
        else
            EXPECT_EQ(SceneSupport::variableOf<Core::FloatVariable>(*controller, declared[i].key)->getValue(),
                      declared[i].value);
    }

    // Not attached, or attached to another kind of node: nothing happens.
    controller->apply(0);
    Core::Ref<SG::Node> plain(new SG::Node);
    plain->addController(controller);
    controller->apply(0);
    plain->removeController(controller);

    Core::Ref<RadialArray> array(new RadialArray);
    array->addController(controller);
    SceneSupport::variableOf<Core::IntegerVariable>(*controller, "Count")->setValue(1000000);
    SceneSupport::variableOf<Core::IntegerVariable>(*controller, "Axis")->setValue(8);
    SceneSupport::variableOf<Core::FloatVariable>(*controller, "Offset")->setValue(0.5f);
    SceneSupport::variableOf<Core::FloatVariable>(*controller, "Angle")->setValue(3);
    SceneSupport::variableOf<Core::FloatVariable>(*controller, "Radius")->setValue(7);
    array->update(1);
    EXPECT_EQ(array->getCount(), RadialArray::kMaxCopies);
    EXPECT_EQ(array->getAxis(), 0);
    EXPECT_EQ(array->getOffset(), 0.5f);
    EXPECT_EQ(array->getAngle(), 3.0f);
    EXPECT_EQ(array->getRadius(), 7.0f);
}

} // namespace
