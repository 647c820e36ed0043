// Billboards: defaults, size and bounds, draw order from the material, record.
#include <gtest/gtest.h>

#include "scene/geometry/Billboard.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/geometry/GeometrySupport.h"
#include "tests/support/Bytes.h"

namespace {

using GeometrySupport::libraryMaterial;
using SG::Billboard;
using TestSupport::Bytes;

class BillboardTest : public SceneSupport::SceneTest {};

TEST_F(BillboardTest, DefaultsSizeBoundsAndDrawOrder) {
    // The radius of a new billboard is its starting value, not one worked out from the size: the
    // radii after setSize below fit twice the longer side, which would give 2 for a 1 by 1
    // billboard.
    Core::Ref<Billboard> b(new Billboard);
    EXPECT_TRUE(b->isDrawable());
    EXPECT_EQ(b->getAlignment(), 2);
    EXPECT_EQ(b->getSize(), Math::Vector2(1, 1));
    EXPECT_EQ(b->getLocalBounds().radius(), 1.0f);

    // Here 2 * max(2, 0.5) = 4, so the longer side alone decides the radius.
    b->setSize({2, 0.5f});
    EXPECT_EQ(b->getLocalBounds().radius(), 4.0f);
    EXPECT_EQ(b->getLocalBounds().center(), Math::Vector3());

    b->setMaterial(libraryMaterial("glow", true));
    EXPECT_EQ(b->getSortOrder(), 3);
    EXPECT_TRUE(b->isTransparent());
    // The second material has to undo both effects of the first, order 3 and transparency.
    b->setMaterial(libraryMaterial("solid", false));
    EXPECT_EQ(b->getSortOrder(), 0);
    EXPECT_FALSE(b->isTransparent());
}

TEST_F(BillboardTest, RecordFindsItsMaterialAndKeepsAnUnknownName) {
    const auto glow = libraryMaterial("glow", true);
    Core::Ref<Billboard> b(new Billboard);
    b->setName("sprite");
    b->setAlignment(4);
    b->setSize({2, 3});
    b->setMaterial(glow);
    const std::string bytes = SceneSupport::bytesOf(b);
    // The node record, then the fields.
    const std::string tail = Bytes().i32(4).f32(2).f32(3).text("glow");
    // Without this check a shorter record would wrap the unsigned subtraction below, and substr
    // would throw.
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);

    const auto copy = SceneSupport::roundTrip(b);
    EXPECT_EQ(copy->getAlignment(), 4);
    EXPECT_EQ(copy->getSize(), Math::Vector2(2, 3));
    EXPECT_EQ(copy->getLocalBounds().radius(), 6.0f);
    // The fields hold just the name, so the same pointer here means the material was looked up
    // while reading.
    EXPECT_EQ(copy->getMaterial(), glow);
    EXPECT_EQ(copy->getSortOrder(), 3);

    // A name no material has: drawn with the current states, opaque, and the
    // name written back.
    b->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("missing")));
    // This shader was made directly, not through libraryMaterial, so reading finds no material by
    // its name.
    const auto unknown = SceneSupport::roundTrip(b);
    EXPECT_EQ(unknown->getMaterial(), nullptr);
    EXPECT_EQ(unknown->getMaterialName(), "missing");
    EXPECT_EQ(unknown->getSortOrder(), 0);
    EXPECT_FALSE(unknown->isTransparent());
}

} // namespace
