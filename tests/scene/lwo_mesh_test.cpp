// LightWave objects turned into the mesh library's meshes, one per layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Property.h"
#include "render/ShaderLibrary.h"
#include "render/State.h"
#include "scene/MeshLibrary.h"
#include "scene/MeshResource.h"
#include "tests/scene/LWOBuilder.h"

using namespace TestLWO;
using SG::Mesh;
using SG::MeshLibrary;

namespace {

Core::Ref<SG::MeshResource> resource(const std::string& name, const std::string& data, int32_t flags = 8) {
    Core::Ref<SG::MeshResource> r(new SG::MeshResource);
    r->setName(name);
    r->setData(data);
    r->findAs<Core::IntegerProperty>("Flags")->setValue(flags);
    return r;
}

Core::Ref<Mesh> convert(const std::string& data, int32_t flags = 8, const std::string& name = "box.lwo") {
    return MeshLibrary::instance().loadLWO(*resource(name, data, flags));
}

std::vector<uint32_t> indices(const Mesh::Triangle& t) {
    return {t.indices[0], t.indices[1], t.indices[2]};
}

// The cube with a vertex map on every point (u from x, v from y) and surfaces
// "A" on the first three quads and "B" on the others; extra chunks follow.
std::string mappedCube(const std::string& extra = "") {
    std::vector<MapEntry> uv;
    for (uint32_t i = 0; i < 8; ++i)
        uv.push_back({i, {i & 1 ? 0.75f : 0.25f, i & 2 ? 1.0f : 0.5f}});
    return form(tags({"A", "B"}) + cubeLayer(0, "c") + ptag("SURF", {{3, 1}, {4, 1}, {5, 1}}) +
                vmap("TXUV", "UV", 2, uv) + extra + surf("A", imapUsing("UV")) + surf("B", imapUsing("UV")));
}

} // namespace

TEST(LightWaveMeshes, OneMeshPerLayerNamedAfterTheResource) {
    const std::string bytes =
        form(tags({"Box"}) + cubeLayer(0, "a") + cubeLayer(1, "b") + cubeLayer(2, "c") + surf("Box"));
    const Core::Ref<Mesh> first = convert(bytes, 8, "ship.lwo");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getName(), "ship.lwo");
    EXPECT_EQ(MeshLibrary::instance().find("ship.lwo"), first);
    for (const char* name : {"ship.lwo:2", "ship.lwo:3"}) {
        const Core::Ref<Mesh> mesh = MeshLibrary::instance().find(name);
        ASSERT_TRUE(mesh) << name;
        EXPECT_EQ(mesh->getVertexCount(), 8u);
        EXPECT_EQ(mesh->getTriangleCount(), 12u);
    }
    EXPECT_FALSE(MeshLibrary::instance().find("ship.lwo:1"));
    EXPECT_EQ(MeshLibrary::instance().getMeshes().size(), 3u);
}

TEST(LightWaveMeshes, MappedCubeGivesVerticesTrianglesMaterialsAndFlags) {
    const Core::Ref<Mesh> mesh = convert(mappedCube());
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->getVertexCount(), 8u);
    ASSERT_EQ(mesh->getTriangleCount(), 12u);
    EXPECT_EQ(mesh->getFlags(), 0x0B);
    const float k = 1.0f / std::sqrt(3.0f);
    for (uint32_t i = 0; i < 8; ++i) {
        const Mesh::Vertex& v = mesh->getVertex(i);
        EXPECT_EQ(v.position, Math::Vector3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1)) << i;
        EXPECT_NEAR(v.normal.x, i & 1 ? k : -k, 1e-6f) << i;
        // (u, 1 - v) of the vertex map.
        EXPECT_EQ(v.uv, Math::Vector2(i & 1 ? 0.75f : 0.25f, i & 2 ? 0.0f : 0.5f)) << i;
    }
    // The quads' fans in order, each triangle on its quad's plane.
    const auto quads = cubeQuads();
    for (size_t q = 0; q < 6; ++q) {
        EXPECT_EQ(indices(mesh->getTriangle(2 * q)),
                  (std::vector<uint32_t>{quads[q][0], quads[q][1], quads[q][2]}));
        EXPECT_EQ(indices(mesh->getTriangle(2 * q + 1)),
                  (std::vector<uint32_t>{quads[q][0], quads[q][2], quads[q][3]}));
        EXPECT_EQ(mesh->getTriangle(2 * q).plane.d, -1.0f);
        EXPECT_EQ(mesh->getTriangle(2 * q).shader->getName(), q < 3 ? "A" : "B");
    }
    EXPECT_EQ(mesh->getTriangle(0).plane.c, 1.0f);
    // One batch per surface, and the surfaces' materials are now in the shader library.
    ASSERT_EQ(mesh->getShaderGroups().size(), 2u);
    EXPECT_EQ(mesh->getShaderGroups()[0].getCount(), 18u);
    EXPECT_EQ(mesh->getShaderGroups()[0].getShader(), Rend::ShaderLibrary::instance().find("A"));
    EXPECT_EQ(mesh->getShaderGroups()[1].getShader(), Rend::ShaderLibrary::instance().find("B"));
    EXPECT_FLOAT_EQ(mesh->getBounds().radius(), std::sqrt(3.0f));
}

TEST(LightWaveMeshes, LayerWithoutVertexMapKeepsZeroTextureCoordinates) {
    const Core::Ref<Mesh> mesh = convert(cube());
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getFlags(), 0x09);
    for (const Mesh::Vertex& v : mesh->getVertices())
        EXPECT_EQ(v.uv, Math::Vector2(0, 0));
}

TEST(LightWaveMeshes, SeamsSplitVerticesOncePerPointAndValues) {
    // Quad 0 (4, 5, 7, 6) and quad 2 (1, 3, 7, 5): point 4 and point 5 (on both quads,
    // with equal values) leave the map; point 7 stays within the tolerance.
    const float near = 1.0f + 1.0f / 4096.0f;
    const Core::Ref<Mesh> mesh = convert(mappedCube(
        vmad("UV", {{4, 0, 0.5f, 0.5f}, {5, 0, 0.0f, 0.25f}, {5, 2, 0.0f, 0.25f}, {7, 2, 0.75f, near}})));
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->getVertexCount(), 10u);
    const Mesh::Vertex& split4 = mesh->getVertex(8);
    const Mesh::Vertex& split5 = mesh->getVertex(9);
    EXPECT_EQ(split4.position, mesh->getVertex(4).position);
    EXPECT_EQ(split4.uv, Math::Vector2(0.5f, 0.5f));
    EXPECT_EQ(split5.position, mesh->getVertex(5).position);
    EXPECT_EQ(split5.uv, Math::Vector2(0.0f, 0.75f));
    // Quad 0 gives (4, 5, 7) and (4, 7, 6); quad 2 gives (1, 3, 7) and (1, 7, 5).
    EXPECT_EQ(indices(mesh->getTriangle(0)), (std::vector<uint32_t>{8, 9, 7}));
    EXPECT_EQ(indices(mesh->getTriangle(1)), (std::vector<uint32_t>{8, 7, 6}));
    EXPECT_EQ(indices(mesh->getTriangle(4)), (std::vector<uint32_t>{1, 3, 7}));
    EXPECT_EQ(indices(mesh->getTriangle(5)), (std::vector<uint32_t>{1, 7, 9}));
    EXPECT_EQ(mesh->getVertex(7).uv, Math::Vector2(0.75f, 0.0f));
}

TEST(LightWaveMeshes, EdgesJoinPointsAcrossSeams) {
    const Core::Ref<Mesh> mesh =
        convert(mappedCube(vmad("UV", {{4, 0, 0.5f, 0.5f}, {5, 0, 0.0f, 0.25f}})), 8 | Mesh::kEdges);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getVertexCount(), 10u);
    EXPECT_TRUE(mesh->hasFlags(Mesh::kEdges));
    ASSERT_EQ(mesh->getEdges().size(), 18u);
    ASSERT_EQ(mesh->getTriangleEdges().size(), 12u);
    for (const Mesh::Edge& e : mesh->getEdges()) {
        EXPECT_LT(e.a, 8u);
        EXPECT_LT(e.b, 8u);
        EXPECT_NE(e.second, -1);
    }
    // The first triangle (4, 5, 7): its edges come first, in corner order.
    const Mesh::TriangleEdges& t0 = mesh->getTriangleEdges()[0];
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(t0.edges[k], k);
    EXPECT_EQ(mesh->getEdge(0).a, 4u);
    EXPECT_EQ(mesh->getEdge(0).b, 5u);
    // Edge (7, 4) is the diagonal shared with the quad's second triangle.
    EXPECT_EQ(mesh->getEdge(2).first, 0);
    EXPECT_EQ(mesh->getEdge(2).second, 1);
    EXPECT_EQ(t0.neighbours[2], 1);
    for (const auto& t : mesh->getTriangleEdges())
        for (int k = 0; k < 3; ++k)
            EXPECT_NE(t.neighbours[k], -1);
}

TEST(LightWaveMeshes, MaterialsComeFromTheShaderLibrary) {
    Core::Ref<Rend::Shader> glass(new Rend::Shader("B"));
    Core::Ref<Rend::State> blend(new Rend::BlendState);
    blend->setEnabled(true);
    glass->addState(blend);
    Rend::ShaderLibrary::instance().add(glass);
    // The first of a name is taken.
    Rend::ShaderLibrary::instance().add(Core::Ref<Rend::Shader>(new Rend::Shader("B")));
    // One triangle without a surface tag.
    const Core::Ref<Mesh> mesh =
        convert(form(tags({"A", "B"}) + cubeLayer(0, "c") + ptag("SURF", {{5, 1}}) + pols({{0, 1, 2}}) +
                     surf("A") + surf("B", value("TRAN", 0.5f))));
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(mesh->hasFlags(Mesh::kBlended));
    ASSERT_EQ(mesh->getTriangleCount(), 13u);
    // The opaque triangles first, the surfaceless one on material "".
    EXPECT_EQ(mesh->getTriangle(10).shader->getName(), "");
    EXPECT_EQ(mesh->getTriangle(11).shader, glass);
    EXPECT_EQ(mesh->getTriangle(12).shader, glass);
    EXPECT_EQ(Rend::ShaderLibrary::instance().find(""), mesh->getTriangle(10).shader);
    EXPECT_EQ(Rend::ShaderLibrary::instance().getShaders().size(), 4u);
}

TEST(LightWaveMeshes, ResourceFlagsAskForEdgePlanesTangentsAndBuffers) {
    const Core::Ref<Mesh> mesh = convert(mappedCube(), Mesh::kEdgePlanes | Mesh::kTangents | 0x18, "t.lwo");
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getEdgePlanes().size(), 12u);
    EXPECT_EQ(mesh->getTangents().size(), 8u);
    // Buffered wins over dynamic; the buffers are made at the first bind.
    EXPECT_TRUE(mesh->hasFlags(Mesh::kBuffered));
    EXPECT_FALSE(mesh->hasFlags(Mesh::kDynamic));
    EXPECT_EQ(mesh->getVertexBuffer(), 0u);

    const Core::Ref<Mesh> dynamic = convert(mappedCube(), 0x10, "d.lwo");
    ASSERT_TRUE(dynamic);
    EXPECT_EQ(dynamic->getFlags(), 0x13);
    EXPECT_TRUE(dynamic->getEdgePlanes().empty());
}

TEST(LightWaveMeshes, BadObjectsGiveNoMeshAndAddNothing) {
    EXPECT_FALSE(convert(form(layr(0, "l") + pnts({{0, 0, 0}}) + pols({{0, 1, 2}}))));
    EXPECT_FALSE(convert(cube().substr(0, 40)));
    // Only mesh resources are converted.
    Core::Resource plain;
    plain.setName("box.lwo");
    plain.setData(cube());
    EXPECT_FALSE(MeshLibrary::instance().loadLWO(plain));
    EXPECT_TRUE(MeshLibrary::instance().getMeshes().empty());
    // The library's dispatch sends ".lwo" names here.
    MeshLibrary::instance().load(*resource("crate.lwo.msh", cube()));
    EXPECT_TRUE(MeshLibrary::instance().find("crate.lwo.msh"));
}
