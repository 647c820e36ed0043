// Meshes drawn by the renderer on the shared test context: from buffer objects
// with 16- and 32-bit indices, from client memory, and after the driver lost
// their buffers.
#include <gtest/gtest.h>

#include <vector>

#include "core/Budget.h"
#include "render/Renderer.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/support/PlainGL.h"

namespace {

using MeshFixtures::triangle;
using MeshFixtures::vertex;
using SG::Mesh;

// Packed as red, green, blue, alpha from the top byte down, so the clear colour (0, 0, 0, 1) reads
// back as 0x000000FF.
constexpr uint32_t kBlack = 0x000000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Tests here clear to black, draw, then read single pixels back: white means the triangle over
// that pixel was drawn, black means it was not.
class MeshGL : public TestSupport::PlainGL {
protected:
    static void clear() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    static uint32_t middle() { return pixelRGBA(kWidth / 2, kHeight / 2); }
    static uint32_t corner() { return pixelRGBA(2, 2); }

    // `padding` unused vertices first, then two triangles on two materials: a
    // small one in the lower-left corner and one over the middle. Drawing both
    // right needs each batch's offset in the element buffer.
    static Core::Ref<Mesh> twoTriangles(uint32_t padding) {
        Core::Ref<Mesh> mesh(new Mesh);
        // The padding lies at (5, 5), outside the -1 to 1 range of the two triangles, and no
        // triangle refers to it. It serves only to push the real indices up.
        for (uint32_t i = 0; i < padding; ++i)
            mesh->addVertex(vertex(5, 5, 0));
        // Two separate shader objects make buildShaderGroups produce two batches, the corner one
        // at 0 and the middle one at 1. Tests below rely on that order when they pick group 1.
        const Core::Ref<Rend::Shader> a(new Rend::Shader("corner")), b(new Rend::Shader("middle"));
        // Read after the padding went in, so the triangles index the six real vertices that follow
        // it.
        const uint32_t base = mesh->getVertexCount();
        mesh->addVertex(vertex(-1, -1, 0));
        mesh->addVertex(vertex(-0.8f, -1, 0));
        mesh->addVertex(vertex(-1, -0.8f, 0));
        mesh->addVertex(vertex(-0.5f, -0.5f, 0));
        mesh->addVertex(vertex(0.5f, -0.5f, 0));
        mesh->addVertex(vertex(0, 0.5f, 0));
        mesh->addTriangle(triangle(base, base + 1, base + 2, a));
        mesh->addTriangle(triangle(base + 3, base + 4, base + 5, b));
        // Both steps need the finished triangle list: normals are derived from the triangles, and
        // the groups collect their indices.
        mesh->computeNormals();
        mesh->buildShaderGroups();
        return mesh;
    }
};

TEST_F(MeshGL, DrawsFromBufferObjectsWith16And32BitIndices) {
    const struct {
        uint32_t padding;
        GLenum type;
        // Byte offset of the second batch, which follows the three indices of the first: 3 * 2 = 6
        // with 16-bit indices, 3 * 4 = 12 with 32-bit ones. The type switches on the vertex count:
        // 65535 vertices still use 16 bits, while 65536 use 32, although their highest index,
        // 65535, would fit in 16.
        int32_t secondOffset;
    } cases[] = {
        {0, GL_UNSIGNED_SHORT, 6},
        {65535 - 6, GL_UNSIGNED_SHORT, 6}, // 65535 vertices
        {65536 - 6, GL_UNSIGNED_INT, 12},  // 65536 vertices
    };
    for (const auto& c : cases) {
        clear();
        // The counters add up over draws, so without this the exact counts below would include the
        // previous case.
        app.resetStatistics();
        const Core::Ref<Mesh> mesh = twoTriangles(c.padding);
        ASSERT_TRUE(mesh->hasFlags(Mesh::kBuffered));
        app.draw(*mesh);

        EXPECT_NE(mesh->getVertexBuffer(), 0u);
        // glIsBuffer is true only for a name that has been bound and not deleted, which says more
        // than a nonzero name does.
        EXPECT_TRUE(glIsBuffer(mesh->getIndexBuffer()));
        // Three floats of position and three of normal: 6 * 4 = 24 bytes.
        EXPECT_EQ(mesh->getStride(), 24u) << "position and normal";
        for (const Rend::IndexBatch& batch : mesh->getShaderGroups()) {
            EXPECT_EQ(batch.getIndexType(), c.type) << c.padding;
            EXPECT_EQ(batch.getFlags() & Rend::IndexBatch::kInElementBuffer,
                      Rend::IndexBatch::kInElementBuffer);
        }
        EXPECT_EQ(mesh->getShaderGroups()[1].getBufferOffset(), c.secondOffset);
        EXPECT_EQ(middle(), kWhite) << c.padding;
        EXPECT_EQ(corner(), kWhite) << c.padding;
        // This pixel near the upper-right corner lies outside both triangles, so a draw that
        // flooded the viewport would show here.
        EXPECT_EQ(pixelRGBA(kWidth - 2, kHeight - 2), kBlack);
        // Vertices count once for the whole mesh, padding included, even though two batches are
        // drawn.
        EXPECT_EQ(app.getVertexCount(), int(mesh->getVertexCount()));
        EXPECT_EQ(app.getObjectCount(), 2);
        EXPECT_EQ(app.getTriangleCount(), 2);
        // Starts at -1 so that a query that writes nothing cannot pass for an unbound buffer. A
        // binding left behind would make later client-memory pointers be read as offsets into that
        // buffer.
        GLint bound = -1;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0) << "unbound after the draw";
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(MeshGL, DynamicMeshDrawsFromClientMemoryAndGoesBack) {
    const Core::Ref<Mesh> mesh = twoTriangles(0);
    app.draw(*mesh);
    // Kept aside because releaseBuffers resets the mesh's own names to 0, and the old ones are
    // needed to see that the driver's objects are gone.
    const GLuint vertices = mesh->getVertexBuffer(), indices = mesh->getIndexBuffer();
    ASSERT_TRUE(glIsBuffer(vertices));

    mesh->releaseBuffers();
    // Releasing swaps the buffered flag for the dynamic one and leaves the normals flag alone;
    // uploadBuffers swaps them back.
    EXPECT_EQ(mesh->getFlags(), Mesh::kNormals | Mesh::kDynamic);
    EXPECT_EQ(mesh->getVertexBuffer(), 0u);
    EXPECT_FALSE(glIsBuffer(vertices));
    EXPECT_FALSE(glIsBuffer(indices));
    EXPECT_EQ(mesh->getShaderGroups()[1].getFlags(), 0) << "indices back in the batch";
    // In client memory the indices are 32-bit again, although six vertices get 16-bit indices in
    // the element buffer.
    EXPECT_EQ(mesh->getShaderGroups()[1].getIndexType(), static_cast<GLenum>(GL_UNSIGNED_INT));

    // Moved on the CPU: the middle triangle now covers the upper-right corner.
    for (uint32_t i = 3; i < 6; ++i)
        mesh->getVertex(i).position += Math::Vector3(0.6f, 0.6f, 0);
    clear();
    app.draw(*mesh);
    EXPECT_EQ(mesh->getVertexBuffer(), 0u) << "no buffers for a dynamic mesh";
    // After the move the triangle has corners (0.1, 0.1), (1.1, 0.1) and (0.6, 1.1), so a white
    // pixel here shows that the draw read the changed positions.
    EXPECT_EQ(pixelRGBA(kWidth - 12, kHeight - 12), kWhite);
    EXPECT_EQ(corner(), kWhite);

    // The buffers exist as soon as this returns, before the next draw. They must be filled from
    // the moved positions, or the pixel near the upper right would stay black.
    mesh->uploadBuffers();
    EXPECT_EQ(mesh->getFlags(), Mesh::kNormals | Mesh::kBuffered);
    EXPECT_TRUE(glIsBuffer(mesh->getVertexBuffer()));
    clear();
    app.draw(*mesh);
    EXPECT_EQ(pixelRGBA(kWidth - 12, kHeight - 12), kWhite);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MeshGL, BuffersTheDriverLostAreMadeAgain) {
    const Core::Ref<Mesh> mesh = twoTriangles(0);
    app.draw(*mesh);
    GLuint names[2] = {mesh->getVertexBuffer(), mesh->getIndexBuffer()};
    // Deleted behind the mesh's back: it still holds both names, and the next draw has to notice
    // that they no longer stand for buffers.
    glDeleteBuffers(2, names);

    clear();
    app.draw(*mesh);
    // Checked with glIsBuffer instead of against the old names, because the driver may hand out
    // the same names again.
    EXPECT_TRUE(glIsBuffer(mesh->getVertexBuffer()));
    EXPECT_TRUE(glIsBuffer(mesh->getIndexBuffer()));
    EXPECT_EQ(middle(), kWhite);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The driver keeps a copy of each buffer: it counts in the content total
// while held, and a mesh whose copies the total cannot hold draws the same
// from client memory.
TEST_F(MeshGL, BufferCopiesAreChargedWhileHeldAndPastTheTotalDrawFromClientMemory) {
    // Everything is compared with this starting value, since other content may already be counted
    // in the total.
    const int64_t before = Core::contentBytesHeld();
    {
        // The inner scope ends the mesh's life, so the total must be back at its starting value
        // afterwards without an explicit release.
        const Core::Ref<Mesh> mesh = twoTriangles(0);
        app.draw(*mesh);
        ASSERT_NE(mesh->getVertexBuffer(), 0u);
        // Six vertices of position and normal, six 16-bit indices.
        EXPECT_EQ(mesh->bufferBytes(), 6 * 24 + 6 * 2);
        // The charge is 144 bytes of vertices plus 12 of indices, 156 in all.
        EXPECT_EQ(Core::contentBytesHeld() - before, mesh->bufferBytes());
        mesh->releaseBuffers();
        EXPECT_EQ(mesh->bufferBytes(), 0);
        // A second upload charges the same 156 bytes once more, not on top of the charge that was
        // given back.
        mesh->uploadBuffers();
        app.draw(*mesh);
        EXPECT_EQ(mesh->bufferBytes(), 6 * 24 + 6 * 2);
    }
    EXPECT_EQ(Core::contentBytesHeld(), before);

    Core::ContentCharge crowd;
    Core::ContentTotal& total = Core::contentTotal();
    // Leaves 100 bytes free, fewer than the 156 the mesh needs, so its buffers cannot be charged.
    ASSERT_TRUE(crowd.take(total.limit() - total.held() - 100, "crowd"));
    const Core::Ref<Mesh> mesh = twoTriangles(0);
    clear();
    app.draw(*mesh);
    EXPECT_EQ(mesh->getVertexBuffer(), 0u);
    EXPECT_EQ(mesh->bufferBytes(), 0);
    EXPECT_EQ(middle(), kWhite);
    EXPECT_EQ(corner(), kWhite);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MeshGL, BatchReachingPastTheVerticesIsNotDrawn) {
    // Both paths have to refuse the batch: indices in the element buffer and indices in client
    // memory.
    for (const bool buffered : {true, false}) {
        const Core::Ref<Mesh> mesh = twoTriangles(0);
        if (!buffered)
            mesh->releaseBuffers();
        // The middle batch names a vertex that does not exist.
        Rend::IndexBatch& middleBatch = mesh->getShaderGroups()[1];
        // The index and the declared range change together, so that 3 to 1000000 still describes
        // the indices 3, 4 and 1000000. The mesh has only six vertices.
        middleBatch.getIndices()[2] = 1000000;
        middleBatch.setIndexRange(3, 1000000);
        clear();
        app.resetStatistics();
        app.draw(*mesh);
        EXPECT_EQ(middle(), kBlack) << buffered;
        EXPECT_EQ(corner(), kWhite) << buffered;
        // Only the batch that was really drawn counts; the bad one is skipped without taking the
        // corner batch with it.
        EXPECT_EQ(app.getObjectCount(), 1) << buffered;
    }
}

TEST_F(MeshGL, TexturedMeshWithTangentsInterleavesEveryAttribute) {
    const Core::Ref<Mesh> mesh = twoTriangles(0);
    // Setting the flag by hand announces the coordinates filled in below. With uv equal to x and
    // y, u runs along +x and v along +y, which gives the tangent (1, 0, 0) with w = 1.
    mesh->setFlags(mesh->getFlags() | Mesh::kTexCoords);
    for (Mesh::Vertex& v : mesh->getVertices())
        v.uv = {v.position.x, v.position.y};
    mesh->computeTangents();
    // A vertex added afterwards has no tangent: it is buffered with zeros.
    mesh->addVertex(vertex(0, 0, 0));
    app.draw(*mesh);
    // 3 position, 3 normal, 2 texture and 4 tangent floats make 12, or 48 bytes. The bitangent is
    // not buffered.
    EXPECT_EQ(mesh->getStride(), 48u);
    glBindBuffer(GL_ARRAY_BUFFER, mesh->getVertexBuffer());
    // Seven vertices of 12 floats, prefilled with -1 so that a read that returns nothing cannot
    // look like the expected zeros.
    std::vector<float> data(7 * 12, -1.0f);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(data.size() * 4), data.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Vertex 4 is the right-hand corner of the middle triangle, at (0.5, -0.5, 0).
    const float* v4 = &data[4 * 12];
    EXPECT_EQ((std::vector<float>(v4, v4 + 3)), (std::vector<float>{0.5f, -0.5f, 0})) << "position";
    EXPECT_EQ((std::vector<float>(v4 + 3, v4 + 6)), (std::vector<float>{0, 0, 1})) << "normal";
    EXPECT_EQ((std::vector<float>(v4 + 6, v4 + 8)), (std::vector<float>{0.5f, -0.5f}))
        << "texture coordinate";
    EXPECT_EQ((std::vector<float>(v4 + 8, v4 + 12)), (std::vector<float>{1, 0, 0, 1})) << "tangent";
    const float* v6 = &data[6 * 12];
    EXPECT_EQ((std::vector<float>(v6 + 8, v6 + 12)), (std::vector<float>(4, 0.0f))) << "no tangent";
    EXPECT_EQ(middle(), kWhite);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MeshGL, ModelDrawsItsMeshOnlyWhileEveryScaleComponentIsPositive) {
    const Core::Ref<Mesh> mesh = twoTriangles(0);
    const Core::Ref<SG::Model> model(new SG::Model), other(new SG::Model);
    model->setMesh(mesh);
    other->setMesh(mesh);
    const struct {
        Math::Vector3 scale;
        bool drawn;
    } cases[] = {{{1, 1, 1}, true}, {{1, 0, 1}, false}, {{-1, 1, 1}, false}, {{1, 1, 0.5f}, true}};
    for (const auto& c : cases) {
        clear();
        app.resetStatistics();
        model->setScale(c.scale);
        model->onDraw(&app);
        EXPECT_EQ(middle(), c.drawn ? kWhite : kBlack);
        // The pixel alone would not tell: a triangle flattened by a scale of 0 also leaves it
        // black. A count of 0 shows that nothing was submitted.
        EXPECT_EQ(app.getVertexCount(), c.drawn ? 6 : 0);
    }
    EXPECT_EQ(other->getMesh(), model->getMesh()) << "one mesh object for both";
    // Passes if the call returns; there is no result to compare.
    model->onDraw(nullptr); // no renderer: nothing
}

} // namespace
