// A converted LightWave mesh makes its GPU buffers when first bound, not while read.
#include <gtest/gtest.h>

#include "core/Property.h"
#include "scene/MeshLibrary.h"
#include "scene/MeshResource.h"
#include "tests/scene/LWOBuilder.h"
#include "tests/support/GLTest.h"

using SG::Mesh;

namespace {
class LightWaveGL : public TestSupport::GLTest {};
} // namespace

TEST_F(LightWaveGL, MeshGetsItsBuffersAtTheFirstBind) {
    Core::Ref<SG::MeshResource> resource(new SG::MeshResource);
    resource->setName("box.lwo");
    resource->setData(TestLWO::texturedCube());
    const Core::Ref<Mesh> mesh = SG::MeshLibrary::instance().loadLWO(*resource);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getFlags(), 0x0B);
    EXPECT_EQ(mesh->getVertexBuffer(), 0u);

    mesh->bindVertexArrays();
    mesh->unbindVertexArrays();
    EXPECT_NE(mesh->getVertexBuffer(), 0u);
    EXPECT_NE(mesh->getIndexBuffer(), 0u);
    // Position, normal and texture coordinate in each vertex.
    EXPECT_EQ(mesh->getStride(), 32u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
