// Billboards, particle meshes and bevelled models drawn on the shared test context
// and read back as pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/ApplicationAdapter.h"
#include "render/BufferObject.h"
#include "render/GLExtensions.h"
#include "render/GLSLProgram.h"
#include "render/Sprites.h"
#include "render/State.h"
#include "scene/Camera.h"
#include "scene/geometry/BevelModel.h"
#include "scene/geometry/Billboard.h"
#include "scene/geometry/ParticleMesh.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/SpriteView.h"

namespace {

using Math::Vector3;
using MeshFixtures::triangle;
using MeshFixtures::vertex;

using SpriteView::kBlack;
using SpriteView::kWhite;
using SpritesGL = SpriteView::SpriteViewGL;

// The size is measured from the centre to each edge, so {1, 2} covers x from -1 to 1 and y from -2
// to 2. The samples lie just inside and just outside those edges.
TEST_F(SpritesGL, BillboardCoversTwiceItsSizeAndCountsOneQuad) {
    Core::Ref<SG::Billboard> billboard(new SG::Billboard);
    billboard->setSize({1, 2});
    billboard->onDraw(&app);
    EXPECT_EQ(at(0, 0), kWhite);
    EXPECT_EQ(at(0.8f, 1.8f), kWhite);
    EXPECT_EQ(at(-0.8f, -1.8f), kWhite);
    EXPECT_EQ(at(1.3f, 0), kBlack);
    EXPECT_EQ(at(0, 2.3f), kBlack);
    EXPECT_EQ(app.getObjectCount(), 1);
    EXPECT_EQ(app.getVertexCount(), 4);
    EXPECT_EQ(app.getTriangleCount(), 2);

    // Alignment 7 draws nothing visible and still counts.
    clear();
    // An alignment above 5 collapses all four corners onto one point, so the quad is still
    // submitted but has no area to fill.
    billboard->setAlignment(7);
    billboard->onDraw(&app);
    EXPECT_EQ(at(0, 0), kBlack);
    EXPECT_EQ(app.getVertexCount(), 4);
}

class ParticleMeshGL : public SpritesGL {
protected:
    void SetUp() override {
        SpritesGL::SetUp();
        // The points are added nearest first, at z = 0, -1 and -2. Drawing back to front therefore
        // has to reverse the mesh order, and a draw that skipped the sort would show up in the
        // buffer.
        mesh->addVertex(vertex(-2, 0, 0));
        mesh->addVertex(vertex(2, 0, -1));
        mesh->addVertex(vertex(0, 2, -2));
        node->setMesh(mesh);
        node->setSpriteSize(0.4f);
        node->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("plain")));
    }
    // The particle vertex buffer as the last draw left it.
    std::vector<Rend::ParticleVertex> written(int count) {
        // The checks below are EXPECT rather than ASSERT because a fatal assertion returns without
        // a value, which this function's return type does not allow. The buffer has to be bound
        // while it is read.
        std::vector<Rend::ParticleVertex> vertices(count);
        Rend::BufferObject* buffer = app.getParticleBuffer();
        EXPECT_TRUE(buffer->bind());
        EXPECT_TRUE(buffer->getSubData(0, count * int(sizeof(Rend::ParticleVertex)), vertices.data()));
        buffer->unbind();
        return vertices;
    }

    Core::Ref<SG::Mesh> mesh{new SG::Mesh};
    Core::Ref<SG::ParticleMesh> node{new SG::ParticleMesh};
};

TEST_F(ParticleMeshGL, DrawsOneSquarePerPointBackToFront) {
    node->updateTransform();
    node->onDraw(&app);
    for (const SG::Mesh::Vertex& v : mesh->getVertices()) {
        const Vector3& p = v.position;
        // Each sample is 0.4 right of and below its point, just inside the corner of a square
        // whose half side is 0.5.
        EXPECT_EQ(at(p.x + 0.4f, p.y - 0.4f), kWhite) << p.x << ", " << p.y;
    }
    EXPECT_EQ(at(0, 0), kBlack);
    // The half side is the sprite size plus 0.1, here 0.4 + 0.1 = 0.5, so a sample 0.7 above the
    // point misses the square.
    EXPECT_EQ(at(-2, 0.7f), kBlack) << "half side 0.5";
    EXPECT_EQ(app.getObjectCount(), 1);
    EXPECT_EQ(app.getVertexCount(), 12);
    EXPECT_EQ(app.getTriangleCount(), 6);
    EXPECT_EQ(app.getParticleVertexCount(), 12);

    // The deepest point first; each square carries its centre and size.
    const auto vertices = written(12);
    // Four vertices make one square, so indices 0, 4 and 8 are the first corners of the three
    // squares. The w component holds the sprite size 0.4, not the half side 0.5.
    EXPECT_EQ(vertices[0].texCoord1, Math::Vector4(0, 2, -2, 0.4f));
    EXPECT_EQ(vertices[4].texCoord1, Math::Vector4(2, 0, -1, 0.4f));
    EXPECT_EQ(vertices[8].texCoord1, Math::Vector4(-2, 0, 0, 0.4f));
    // The second corner is the upper left one: (0 - 0.5, 2 + 0.5, -2).
    EXPECT_EQ(vertices[1].position, Vector3(-0.5f, 2.5f, -2));
    EXPECT_EQ(vertices[11].color, Math::Vector4(1, 1, 1, 1));
}

TEST_F(ParticleMeshGL, DrawsNothingWithoutMaterialSizeOrBuffer) {
    // Size 0 needs its own early exit: with the 0.1 added to the half side, it would otherwise
    // still give a small visible square.
    node->setSpriteSize(0);
    node->onDraw(&app);
    node->setSpriteSize(1);
    node->setMaterial(Core::Ref<Rend::Shader>());
    node->onDraw(&app);
    EXPECT_EQ(at(-2, 0), kBlack);
    EXPECT_EQ(app.getObjectCount(), 0);

    // Once the renderer has released its buffer, the reservation is refused.
    node->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("plain")));
    app.releaseResources();
    node->onDraw(&app);
    EXPECT_EQ(at(-2, 0), kBlack);
    EXPECT_EQ(app.getObjectCount(), 0);
    // Starting at -1 keeps a query that writes nothing from passing as 0. The refused draw must
    // not leave a buffer bound, or later client-side array pointers would be taken as offsets into
    // it.
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
}

class BevelModelGL : public SpritesGL {
protected:
    // A square over the whole view, its two halves on the two materials.
    Core::Ref<SG::Mesh> square(const Core::Ref<Rend::Shader>& left, const Core::Ref<Rend::Shader>& right) {
        // Vertices 1 and 2 lie on the shared middle line x = 0, so the left half covers x from -4
        // to 0 and the right half 0 to 4. Either material may be null.
        Core::Ref<SG::Mesh> m(new SG::Mesh);
        m->addVertex(vertex(-4, -4, 0));
        m->addVertex(vertex(0, -4, 0));
        m->addVertex(vertex(0, 4, 0));
        m->addVertex(vertex(-4, 4, 0));
        m->addVertex(vertex(4, -4, 0));
        m->addVertex(vertex(4, 4, 0));
        m->addTriangle(triangle(0, 1, 2, left));
        m->addTriangle(triangle(0, 2, 3, left));
        m->addTriangle(triangle(1, 4, 5, right));
        m->addTriangle(triangle(1, 5, 2, right));
        m->computeNormals();
        // Both steps need the complete triangle list. The groups collect triangles by material,
        // which gives the model one batch for each half.
        m->buildShaderGroups();
        return m;
    }
    static Core::Ref<Rend::Shader> withProgram(const Core::Ref<Rend::GLSLProgram>& program) {
        Core::Ref<Rend::ProgramState> state(new Rend::ProgramState);
        state->setEnabled(true);
        state->setProgram(program);
        Core::Ref<Rend::Shader> material(new Rend::Shader("bevel"));
        material->addState(state);
        return material;
    }
};

TEST_F(BevelModelGL, HandsTheFactorsToEachBatchsProgram) {
    Core::Ref<Rend::GLSLProgram> program(new Rend::GLSLProgram);
    program->setVertexSource("void main() { gl_Position = ftransform(); }");
    // Each factor goes into its own colour channel, so a swapped or missing uniform can be told
    // from the pixel read back.
    program->setFragmentSource(
        "uniform float inset_factor, elevate_factor, spike_factor;\n"
        "void main() { gl_FragColor = vec4(inset_factor, elevate_factor, spike_factor, 1.0); }");
    Core::Ref<Rend::GLSLProgram> plain(new Rend::GLSLProgram);
    plain->setVertexSource("void main() { gl_Position = ftransform(); }");
    plain->setFragmentSource("void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }");
    program->upload();
    plain->upload();

    Core::Ref<SG::BevelModel> model(new SG::BevelModel);
    model->setMesh(square(withProgram(program), withProgram(plain)));
    // If this scale were applied, the square would shrink to a line at x = 0 and both samples
    // would miss it.
    model->setScale({0, 1, 1}); // drawn all the same
    model->setInset(0.2f);
    model->setElevate(0.6f);
    model->setSpike(1);
    model->onDraw(&app);
    const uint32_t left = at(-2, 0), right = at(2, 0);
    // Pixels are packed with red in the top byte. Inset 0.2 gives 0.2 x 255 = 51 in red and
    // elevate 0.6 gives 153 in green, each with one step allowed for rounding. Spike and alpha are
    // both 1 and fill the low 16 bits.
    EXPECT_NEAR(int(left >> 24), 51, 1);
    EXPECT_NEAR(int(left >> 16 & 0xff), 153, 1);
    EXPECT_EQ(left & 0xffff, 0xffffu);
    EXPECT_EQ(right, 0x0000FFFFu) << "a program without the uniforms draws as it is";
    // Two batches of two triangles, each counted twice, make 8.
    EXPECT_EQ(app.getTriangleCount(), 8) << "each batch counted twice";
    // A program left bound would go on shading whatever is drawn after the model.
    EXPECT_FALSE(app.isProgramBound());
}

// A batch without a material is skipped, and one whose material has no program
// is drawn without uniforms, rather than a null program or material being used.
TEST_F(BevelModelGL, SkipsBatchesWithoutMaterialAndUniformsWithoutProgram) {
    Core::Ref<SG::BevelModel> model(new SG::BevelModel);
    // The left material has no states at all, so its half comes out in the plain white drawing
    // colour. The right half has no material.
    model->setMesh(
        square(Core::Ref<Rend::Shader>(new Rend::Shader("states only")), Core::Ref<Rend::Shader>()));
    model->setInset(0.5f);
    model->onDraw(&app);
    EXPECT_EQ(at(-2, 0), kWhite);
    EXPECT_EQ(at(2, 0), kBlack);
    // The left batch's two triangles count twice, and the skipped batch adds nothing.
    EXPECT_EQ(app.getTriangleCount(), 4);
}

} // namespace
