// Buffer objects, the renderer's particle buffer and index batches drawn on the
// shared test context.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "render/ApplicationAdapter.h"
#include "render/BufferObject.h"
#include "render/IndexBatch.h"
#include "render/Shader.h"
#include "render/State.h"
#include "tests/render/GLQueries.h"
#include "tests/support/GLTest.h"

namespace {

using Rend::BufferObject;
using Rend::IndexBatch;
using TestSupport::GLTest;

// A renderer the tests can construct and call directly. No frame loop runs here, so update has
// nothing to do.
class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

// Only for queries that yield a single value, as OpenGL would write a longer answer past v. A
// failed query leaves 0.
GLint integer(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

// Asks about the buffer bound to the target at the moment, not about a certain BufferObject, so
// the callers bind first.
GLint bufferParameter(GLenum target, GLenum name) {
    GLint v = 0;
    glGetBufferParameteriv(target, name, &v);
    return v;
}

class BufferGL : public GLTest {};

// The bytes start as 0xEE, so any that getSubData leaves unwritten stand out instead of passing
// for zeros. The buffer must be bound and not mapped.
std::vector<uint8_t> contents(BufferObject& buffer, int size) {
    std::vector<uint8_t> bytes(size, 0xEE);
    EXPECT_TRUE(buffer.getSubData(0, size, bytes.data()));
    return bytes;
}

// Follows one buffer from before its creation to after its destruction. Every refused call is
// followed by checks or further use that would show if it had changed something.
TEST_F(BufferGL, BufferObjectLifecycleAndMisuse) {
    BufferObject buffer;
    // Before create there is no OpenGL name, so each use is refused. Only destroy succeeds,
    // because having nothing to delete is no failure.
    EXPECT_FALSE(buffer.bind());
    EXPECT_FALSE(buffer.unbind());
    EXPECT_FALSE(buffer.setData(4, nullptr, BufferObject::kStaticDraw));
    EXPECT_EQ(buffer.map(BufferObject::kWriteOnly), nullptr);
    EXPECT_TRUE(buffer.destroy()) << "nothing to delete";
    EXPECT_FALSE(buffer.create(2, false)) << "no such target";

    ASSERT_TRUE(buffer.create(BufferObject::kArrayBuffer, false));
    const GLuint name = buffer.getCurrentName();
    // A second create must not replace the first: the name, the target and the single buffering
    // all stay, though this call asks for another target and two buffers.
    EXPECT_FALSE(buffer.create(BufferObject::kElementArrayBuffer, true));
    EXPECT_EQ(buffer.getCurrentName(), name);
    EXPECT_EQ(buffer.getTarget(), BufferObject::kArrayBuffer);
    EXPECT_FALSE(buffer.isDoubleBuffered());

    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // OpenGL writes to whatever is bound to the target, so without this refusal the data could
    // land in a different buffer.
    EXPECT_FALSE(buffer.setData(8, data, BufferObject::kStaticDraw)) << "not bound yet";
    ASSERT_TRUE(buffer.bind());
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(name));
    EXPECT_FALSE(buffer.setData(8, data, 9)) << "no such usage";
    EXPECT_FALSE(buffer.setData(-1, data, BufferObject::kStaticDraw));
    ASSERT_TRUE(buffer.setData(8, data, BufferObject::kStaticRead));
    // Size and usage are read from OpenGL itself, which shows that the data arrived there and that
    // the refused calls before it left no trace.
    EXPECT_EQ(bufferParameter(GL_ARRAY_BUFFER, GL_BUFFER_SIZE), 8);
    EXPECT_EQ(bufferParameter(GL_ARRAY_BUFFER, GL_BUFFER_USAGE), GL_STATIC_READ);
    EXPECT_EQ(contents(buffer, 8), std::vector<uint8_t>(data, data + 8));

    const uint8_t patch[2] = {42, 43};
    // Offset 3 and length 2 replace the fourth and fifth bytes, so 4 and 5 become 42 and 43 and
    // their neighbours stay.
    EXPECT_TRUE(buffer.setSubData(3, 2, patch));
    EXPECT_FALSE(buffer.setSubData(0, 2, nullptr));
    EXPECT_EQ(contents(buffer, 8), (std::vector<uint8_t>{1, 2, 3, 42, 43, 6, 7, 8}));

    EXPECT_EQ(buffer.map(3), nullptr) << "no such access";
    auto* mapped = static_cast<uint8_t*>(buffer.map(BufferObject::kReadWrite));
    ASSERT_NE(mapped, nullptr);
    // The refused second map must leave the first mapping alone, as the write through the old
    // pointer and the unmap below depend on it.
    EXPECT_EQ(buffer.map(BufferObject::kReadWrite), nullptr) << "already mapped";
    mapped[0] = 99;
    EXPECT_TRUE(buffer.unmap());
    EXPECT_FALSE(buffer.unmap());
    // Read only after unmap, since getSubData is refused while the buffer is mapped.
    EXPECT_EQ(contents(buffer, 1), std::vector<uint8_t>{99});

    EXPECT_TRUE(buffer.unbind());
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), 0);
    EXPECT_FALSE(buffer.getSubData(0, 1, mapped)) << "not bound";
    EXPECT_TRUE(buffer.destroy());
    EXPECT_FALSE(buffer.exists());
    // Uses the name copied after create, because the object no longer has one once it is
    // destroyed.
    EXPECT_FALSE(glIsBuffer(name));
}

TEST_F(BufferGL, DataStaysPutWhileMappedAndWithoutAContextTheNamesAreForgotten) {
    for (const bool doubleBuffered : {false, true}) {
        SCOPED_TRACE(doubleBuffered);
        BufferObject buffer;
        ASSERT_TRUE(buffer.create(BufferObject::kArrayBuffer, doubleBuffered));
        ASSERT_TRUE(buffer.bind());
        const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        ASSERT_TRUE(buffer.setData(8, data, BufferObject::kStaticDraw));
        auto* mapped = static_cast<uint8_t*>(buffer.map(BufferObject::kReadWrite));
        ASSERT_NE(mapped, nullptr);

        // OpenGL would unmap the buffer and free what the pointer points into.
        uint8_t out[2] = {};
        // All three calls must be refused before they reach OpenGL. That is why no error is
        // pending afterwards, the buffer is still mapped and its size is still 8 rather than 64.
        EXPECT_FALSE(buffer.setData(64, nullptr, BufferObject::kDynamicDraw));
        EXPECT_FALSE(buffer.setSubData(0, 2, data));
        EXPECT_FALSE(buffer.getSubData(0, 2, out));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(bufferParameter(GL_ARRAY_BUFFER, GL_BUFFER_MAPPED), GL_TRUE);
        EXPECT_EQ(bufferParameter(GL_ARRAY_BUFFER, GL_BUFFER_SIZE), 8);
        // The pointer still reaches the storage: the first byte becomes 42, while the second keeps
        // its 2 and was not overwritten by setSubData.
        mapped[0] = 42;
        EXPECT_TRUE(buffer.unmap());
        EXPECT_EQ(contents(buffer, 2), (std::vector<uint8_t>{42, 2}));

        // Copied now, because destroy makes the object forget its names while the OpenGL buffers
        // live on.
        const GLuint names[2] = {buffer.getName(0), buffer.getName(1)};
        {
            // The inner scope brings the context back as soon as destroy is done, so that
            // glIsBuffer below has one to ask.
            TestSupport::NoContext none;
            EXPECT_TRUE(buffer.destroy());
        }
        EXPECT_FALSE(buffer.exists());
        EXPECT_FALSE(buffer.isBound());
        EXPECT_TRUE(glIsBuffer(names[0])) << "no OpenGL call without a context";
        // Nobody else knows these names any more, so the test deletes the buffers itself.
        // glDeleteBuffers ignores a name of 0, so the pair can be passed in both modes.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDeleteBuffers(2, names);
    }
}

TEST_F(BufferGL, DoubleBufferedDataGoesToBothAndSwapBindsTheOther) {
    BufferObject buffer;
    ASSERT_TRUE(buffer.create(BufferObject::kElementArrayBuffer, true));
    const GLuint first = buffer.getName(0), second = buffer.getName(1);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    ASSERT_NE(first, second);

    ASSERT_TRUE(buffer.bind());
    const uint8_t data[4] = {1, 2, 3, 4}, patch[1] = {9};
    // Both calls are made with only the first buffer bound, yet must reach the two of them. To do
    // so the object has to bind the second in between and then go back to the first.
    ASSERT_TRUE(buffer.setData(4, data, BufferObject::kDynamicDraw));
    ASSERT_TRUE(buffer.setSubData(1, 1, patch));
    EXPECT_EQ(integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), static_cast<GLint>(first)) << "the current one last";
    // Reads each buffer by its OpenGL name, past the wrapper, which would only show the current
    // one. The 9 written at offset 1 turns 1, 2, 3, 4 into 1, 9, 3, 4.
    for (const GLuint name : {first, second}) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
        std::array<uint8_t, 4> bytes{};
        glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, 4, bytes.data());
        EXPECT_EQ(bytes, (std::array<uint8_t, 4>{1, 9, 3, 4})) << name;
        EXPECT_EQ(bufferParameter(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_USAGE), GL_DYNAMIC_DRAW) << name;
    }

    buffer.swap();
    EXPECT_EQ(buffer.getCurrent(), 1);
    // The loop above left the second buffer bound. Unbinding first makes sure that the binding
    // checked next comes from bind after the swap and not from the loop.
    buffer.unbind();
    buffer.bind();
    EXPECT_EQ(integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), static_cast<GLint>(second));
    buffer.unbind();
    EXPECT_TRUE(buffer.destroy());
    EXPECT_FALSE(glIsBuffer(first));
    EXPECT_FALSE(glIsBuffer(second));
}

TEST_F(BufferGL, ParticleBufferGrowsOnlyWhenAskedForMore) {
    App app;
    BufferObject* buffer = app.getParticleBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_FALSE(buffer->exists()) << "no GL object before the first reserve";

    // Reserving creates the buffer, binds it and sizes it: 100 vertices of 64 bytes are 6400
    // bytes.
    ASSERT_TRUE(app.reserveParticleVertices(100));
    const GLuint name = buffer->getCurrentName();
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(name));
    EXPECT_EQ(bufferParameter(GL_ARRAY_BUFFER, GL_BUFFER_SIZE), 100 * 64);
    EXPECT_EQ(bufferParameter(GL_ARRAY_BUFFER, GL_BUFFER_USAGE), GL_DYNAMIC_DRAW);
    // A count other than 0, so that the next reserve can be seen to reset it.
    app.setParticleVertexCount(7);

    // Still bound from the first call, as the particle draws leave it only after use.
    ASSERT_TRUE(app.reserveParticleVertices(50));
    // A smaller request keeps the same buffer with its room for 100 vertices. Only the vertex
    // count starts again from 0.
    EXPECT_EQ(buffer->getCurrentName(), name);
    EXPECT_EQ(app.getParticleVertexCount(), 0);
    EXPECT_EQ(app.getParticleVertexCapacity(), 100);
    EXPECT_EQ(bufferParameter(GL_ARRAY_BUFFER, GL_BUFFER_SIZE), 100 * 64);

    // Recreated while the old one was bound: the new one must be bound and sized.
    ASSERT_TRUE(app.reserveParticleVertices(200));
    EXPECT_EQ(app.getParticleVertexCapacity(), 200);
    EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer->getCurrentName()));
    EXPECT_EQ(bufferParameter(GL_ARRAY_BUFFER, GL_BUFFER_SIZE), 200 * 64);
    // Mapping works only on a bound buffer with storage, so this tries the new one the way a
    // particle draw would use it.
    EXPECT_NE(buffer->map(BufferObject::kWriteOnly), nullptr);
    EXPECT_TRUE(buffer->unmap());

    // A request over the limit is refused up front and leaves the buffer of 200 as it was.
    EXPECT_FALSE(app.reserveParticleVertices(Rend::Renderer::kMaxParticleVertices + 1));
    EXPECT_EQ(app.getParticleVertexCapacity(), 200);

    const GLuint last = buffer->getCurrentName();
    app.releaseResources();
    // Releasing twice must do no harm. Afterwards getParticleBuffer returns null, so the pointer
    // taken at the start must not be used any more, and reserving fails.
    app.releaseResources();
    EXPECT_EQ(app.getParticleBuffer(), nullptr);
    EXPECT_FALSE(glIsBuffer(last));
    EXPECT_FALSE(app.reserveParticleVertices(10));
}

// The particle buffer's room is charged to the content total; past it there is
// no buffer to write into, until there is room again.
TEST_F(BufferGL, ParticleBufferIsChargedAndNotMadePastTheContentTotal) {
    constexpr int64_t kVertex = Rend::Renderer::kParticleVertexBytes;
    App app;
    BufferObject* buffer = app.getParticleBuffer();
    // Other content may be charged already, so every check below is relative to this amount.
    const int64_t before = Core::contentBytesHeld();
    ASSERT_TRUE(app.reserveParticleVertices(100));
    EXPECT_EQ(Core::contentBytesHeld(), before + 100 * kVertex);
    ASSERT_TRUE(app.reserveParticleVertices(50));
    // The charge follows the room and not the request: asking for 50 keeps the buffer for 100 and
    // its charge.
    EXPECT_EQ(Core::contentBytesHeld(), before + 100 * kVertex);

    Core::ContentCharge others;
    // Leaves 200 * kVertex - 1 bytes beside the particle buffer's own charge, one byte too few for
    // 200 vertices even after the old 100 are given back.
    ASSERT_TRUE(others.take(Core::kContentBytes - before - 200 * kVertex + 1, "other content"));
    EXPECT_FALSE(app.reserveParticleVertices(200));
    // A failed growth costs the old buffer as well: the capacity falls to 0 and its charge is
    // returned, leaving only what the others hold.
    EXPECT_FALSE(buffer->exists());
    EXPECT_EQ(app.getParticleVertexCapacity(), 0);
    EXPECT_EQ(app.beginParticleVertices(200), nullptr);
    EXPECT_EQ(Core::contentBytesHeld(), before + others.bytes());
    // 150 vertices fit into the room that is left, so an earlier refusal does not block the buffer
    // for good.
    ASSERT_TRUE(app.reserveParticleVertices(150));
    EXPECT_EQ(Core::contentBytesHeld(), before + others.bytes() + 150 * kVertex);

    others.release();
    // The total is shared by the whole process, so the test must end with the amount it found.
    app.releaseResources();
    EXPECT_EQ(Core::contentBytesHeld(), before);
}

// A triangle over the middle of the window, counter-clockwise, in clip space.
class BatchGL : public GLTest {
protected:
    // The base class goes first because the calls after it need its context. With identity
    // matrices the vertices are clip coordinates, and with depth test, blending and texturing off
    // a pixel has exactly the colour of the last triangle drawn over it.
    void SetUp() override {
        GLTest::SetUp();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
        glEnableClientState(GL_VERTEX_ARRAY);
        // With no array buffer bound, OpenGL keeps this address and reads it at each draw, so the
        // array has to outlive the draws. As a static member it does.
        glVertexPointer(2, GL_FLOAT, 0, kTriangles);
        clear();
    }
    void TearDown() override {
        glDisableClientState(GL_VERTEX_ARRAY);
        // One test enables the colour array with a pointer to its own local array. Left enabled,
        // later draws would read memory that is gone.
        glDisableClientState(GL_COLOR_ARRAY);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        GLTest::TearDown();
    }
    static void clear() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The centre lies well inside the triangle, which at half its height reaches from -0.4 to 0.4.
    // Pixels read as RGBA from the high byte down, so 0x000000FF is the cleared black.
    static uint32_t middle() { return pixelRGBA(kWidth / 2, kHeight / 2); }

    // Three copies of the triangle: vertices 0-2, 3-5, 6-8.
    static constexpr float kTriangles[] = {
        -0.8f, -0.8f, 0.8f, -0.8f, 0.0f, 0.8f, //
        -0.8f, -0.8f, 0.8f, -0.8f, 0.0f, 0.8f, //
        -0.8f, -0.8f, 0.8f, -0.8f, 0.0f, 0.8f,
    };
    App app;
};

TEST_F(BatchGL, DrawsItsTrianglesFromEachIndexSource) {
    // 16-bit indices 0, 1, 2 behind three other ones, so the offset matters.
    const uint16_t shortIndices[] = {7, 7, 7, 0, 1, 2};
    BufferObject elements;
    ASSERT_TRUE(elements.create(BufferObject::kElementArrayBuffer, false));
    // setData needs the binding, and the unbind after it lets each case choose for itself whether
    // an element buffer is bound.
    elements.bind();
    elements.setData(sizeof shortIndices, shortIndices, BufferObject::kStaticDraw);
    elements.unbind();

    enum Source { kOwnArray, kOwnArrayWhileABufferIsBound, kElementBuffer, kElementBufferNotBound, kEmpty };
    const struct {
        const char* what;
        Source source;
        bool drawn;
    } cases[] = {
        {"own array", kOwnArray, true},
        {"own array while an element buffer is bound", kOwnArrayWhileABufferIsBound, true},
        {"16-bit indices in an element buffer", kElementBuffer, true},
        {"element buffer flag with none bound", kElementBufferNotBound, false},
        {"no indices", kEmpty, false},
    };
    for (const auto& c : cases) {
        clear();
        app.resetStatistics();
        IndexBatch batch(3);
        // The batch's own indices name the second copy of the triangle and the element buffer
        // names the first, so both sources give the same picture.
        if (c.source != kEmpty)
            for (const unsigned i : {3u, 4u, 5u})
                batch.addIndex(i);
        if (c.source == kElementBuffer || c.source == kElementBufferNotBound) {
            batch.setFlags(IndexBatch::kInElementBuffer);
            // An offset in bytes, not in indices: three 16-bit indices make 6, which skips the
            // three sevens.
            batch.setBufferOffset(3 * sizeof(uint16_t));
            batch.setIndexType(GL_UNSIGNED_SHORT);
            batch.setIndexRange(0, 2);
        }
        // In the case left out here the batch expects an element buffer and none is bound. OpenGL
        // would then take the offset 6 for a memory address, so draw must not pass it on.
        if (c.source == kElementBuffer || c.source == kOwnArrayWhileABufferIsBound)
            elements.bind();

        batch.draw(app);

        EXPECT_EQ(middle(), c.drawn ? 0xFFFFFFFFu : 0x000000FFu) << c.what;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
        // Indices from the batch's own array can only be read with no element buffer bound, so
        // draw has to take the binding away for a moment and restore it.
        if (c.source == kOwnArrayWhileABufferIsBound) {
            EXPECT_EQ(integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), static_cast<GLint>(elements.getCurrentName()))
                << "the bound buffer is put back";
        }
        elements.unbind();
        // The statistics count what was submitted, not what was seen. The case with no buffer
        // bound still counts one object, three indices and one triangle, and the empty batch
        // counts one object with 0 and 0.
        const int count = c.source == kEmpty ? 0 : 3;
        EXPECT_EQ(app.getObjectCount(), 1) << c.what;
        EXPECT_EQ(app.getIndexCount(), count) << c.what;
        EXPECT_EQ(app.getTriangleCount(), count / 3) << c.what;
    }
}

TEST_F(BatchGL, BatchesDrawInOrderEachWithItsMaterialOrTheCurrentState) {
    // Red, green and blue triangles in the same place.
    const float colors[] = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1,
                            0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1};
    glEnableClientState(GL_COLOR_ARRAY);
    // Four floats a vertex, three vertices a colour: vertices 0-2 are red, 3-5 green and 6-8 blue,
    // matching the three batches.
    glColorPointer(4, GL_FLOAT, 0, colors);

    // The blue batch's material culls front faces, so it draws nothing, and its
    // restore puts the default culling (back faces) back.
    Core::Ref<Rend::CullState> cullFront(new Rend::CullState);
    cullFront->setCullFace(1);
    Core::Ref<Rend::Shader> material(new Rend::Shader("cull front"));
    material->addState(cullFront);

    std::vector<IndexBatch> batches(3);
    for (unsigned b = 0; b < 3; ++b) {
        // Batch b takes the indices 3b to 3b + 2, so the last one reaches vertex 8 and needs all
        // nine vertices.
        batches[b].reserve(3);
        for (unsigned i = 0; i < 3; ++i)
            batches[b].addIndex(3 * b + i);
    }
    batches[2].setShader(material);

    app.resetStatistics();
    app.drawBatches(batches, 9);
    // The depth test is off, so the later triangle wins. Green shows both that red came first and
    // that the material hid blue.
    EXPECT_EQ(middle(), 0x00FF00FFu) << "green, drawn after red; blue culled";
    EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_BACK);
    // The culled blue batch counts as well, because culling happens in OpenGL after the draw was
    // submitted.
    EXPECT_EQ(app.getObjectCount(), 3);
    EXPECT_EQ(app.getIndexCount(), 9);
    EXPECT_EQ(app.getTriangleCount(), 3);

    // With fewer vertices bound, a batch that reaches past them is skipped.
    const struct {
        uint32_t vertices;
        int drawn;
        uint32_t colour;
    } cases[] = {{6, 2, 0x00FF00FFu}, {5, 1, 0xFF0000FFu}, {2, 0, 0x000000FFu}};
    // With 6 vertices the batches ending at 2 and 5 fit, and green is on top. With 5 the second
    // batch would need vertex 5, so only red is drawn. With 2 even the first lacks its vertex 2,
    // and the window stays black. Skipped batches are not counted.
    for (const auto& c : cases) {
        clear();
        app.resetStatistics();
        app.drawBatches(batches, c.vertices);
        EXPECT_EQ(middle(), c.colour) << c.vertices;
        EXPECT_EQ(app.getObjectCount(), c.drawn) << c.vertices;
    }
}

TEST_F(BatchGL, InstancedDrawsNeedTheExtension) {
    IndexBatch batch(3);
    for (const unsigned i : {0u, 1u, 2u})
        batch.addIndex(i);

    batch.drawInstanced(app, 2); // the renderer reports no extensions
    EXPECT_EQ(middle(), 0x000000FFu);
    // Unlike a plain draw that shows nothing, a refused instanced draw is not counted at all.
    EXPECT_EQ(app.getObjectCount(), 0);

    app.setExtensions(Rend::GLExtensions::fromCurrentContext());
    // The skip comes after the refusal was checked, so that half of the test runs on every driver.
    if (!app.hasExtension("GL_ARB_draw_instanced"))
        GTEST_SKIP() << "the driver has no GL_ARB_draw_instanced";
    batch.drawInstanced(app, 2);
    EXPECT_EQ(middle(), 0xFFFFFFFFu);
    // Both instances fall on the same pixels. The statistics count the batch once, with one
    // triangle, and do not multiply by the number of instances.
    EXPECT_EQ(app.getObjectCount(), 1);
    EXPECT_EQ(app.getTriangleCount(), 1);
}

} // namespace
