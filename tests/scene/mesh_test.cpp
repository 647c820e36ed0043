// Triangle meshes without a context: derived geometry, edges, hits, tangents,
// material groups and the stream record.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "render/State.h"
#include "scene/Mesh.h"
#include "tests/scene/MeshFixtures.h"

namespace {

using Math::Vector3;
using MeshFixtures::fillCube;
using MeshFixtures::triangle;
using MeshFixtures::vertex;
using SG::Mesh;

// Each call makes a new shader object, so a test that wants several triangles on one material
// keeps the returned reference and passes it again.
Core::Ref<Rend::Shader> material(const char* name, bool blends = false) {
    Core::Ref<Rend::Shader> shader(new Rend::Shader(name));
    // An enabled blend state is what makes the mesh count as blended once its groups are built.
    if (blends) {
        Core::Ref<Rend::BlendState> blend(new Rend::BlendState);
        blend->setEnabled(true);
        shader->addState(blend);
    }
    return shader;
}

// Compares each component with an absolute tolerance of 1e-6, which suits the small coordinates
// and unit vectors used here.
void expectNear(const Vector3& actual, const Vector3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-6f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-6f) << what;
}

// Bits 0, 1 and 2 of the corner number choose the sign of x, y and z. Corner 5 is binary 101 and
// gives (1, -1, 1). The cube's vertices have to be numbered the same way for the outward checks to
// hold.
Vector3 sign(uint32_t corner) {
    return {corner & 1 ? 1.f : -1.f, corner & 2 ? 1.f : -1.f, corner & 4 ? 1.f : -1.f};
}

TEST(Mesh, DefaultsFlagsAndStreamRecord) {
    Mesh mesh;
    EXPECT_EQ(mesh.getFlags(), 9);
    // hasFlags wants every bit of the mask. An empty mask therefore holds, while 0x0A fails on bit
    // 1 because the default 0x09 has only bits 0 and 3.
    EXPECT_TRUE(mesh.hasFlags(0));
    EXPECT_TRUE(mesh.hasFlags(0x09));
    EXPECT_FALSE(mesh.hasFlags(0x0A));
    EXPECT_EQ(mesh.getBounds().radius(), 1.0f);

    mesh.setName("cube");
    std::ostringstream out;
    mesh.write(out);
    // The record is the name, a zero byte and the flags in two bytes, low byte first. The length
    // of 7 is passed explicitly because the string would otherwise end at its first zero.
    EXPECT_EQ(out.str(), std::string("cube\0\x09\x00", 7));

    Mesh copy;
    // The bytes 0x34 and 0x12 must come back as 0x1234, so a reader that swapped them would be
    // caught.
    std::istringstream in(std::string("box\0\x34\x12", 6));
    copy.read(in);
    EXPECT_EQ(copy.getName(), "box");
    EXPECT_EQ(copy.getFlags(), 0x1234);
}

TEST(Mesh, CubeNormalsPlanesAreasAndBounds) {
    Mesh mesh;
    fillCube(mesh, material("a"), material("b"));
    // Each face is 2 by 2 and split in half, so a triangle has area 2. This is checked before any
    // compute call, hence the area comes from adding the triangle.
    for (const Mesh::Triangle& t : mesh.getTriangles())
        EXPECT_FLOAT_EQ(t.area, 2.0f) << "addTriangle computes the area";

    mesh.computeNormals();
    // The length of (±1, ±1, ±1) is the square root of 3, so each component of the normalised
    // diagonal is ±k.
    const float k = 1.0f / std::sqrt(3.0f);
    // Corners 0 and 7 touch both triangles of each of their faces: the diagonal.
    // The others weigh their faces 1 or 2 triangles' worth, but point outwards.
    expectNear(mesh.getVertex(0).normal, sign(0) * k, "corner 0");
    expectNear(mesh.getVertex(7).normal, sign(7) * k, "corner 7");
    // Each remaining corner meets one face with two triangles and two faces with one. The weights
    // 2, 1 and 1 normalise to about 0.816, 0.408 and 0.408, so only the signs and the length are
    // checked.
    for (uint32_t i = 0; i < 8; ++i) {
        const Vector3 n = mesh.getVertex(i).normal;
        EXPECT_FLOAT_EQ(n.length(), 1.0f);
        for (int c = 0; c < 3; ++c)
            EXPECT_GT(n[c] * sign(i)[c], 0.0f) << i;
    }
    for (const Mesh::Triangle& t : mesh.getTriangles()) {
        const Vector3 n = t.plane.normal();
        EXPECT_FLOAT_EQ(n.length(), 1.0f);
        // With n·p + d = 0, the face x = 1 with normal (1, 0, 0) gives d = -1. A normal pointing
        // inwards would give +1.
        EXPECT_FLOAT_EQ(t.plane.d, -1.0f) << "faces one unit from the centre, normals outwards";
        EXPECT_FLOAT_EQ(t.area, 2.0f);
    }

    // The planes by points and the normals from them agree with the above.
    Mesh again;
    fillCube(again, material("a"), material("b"));
    // Has to run before computeNormalsFromPlanes, which takes the triangle planes as its input.
    again.updateTrianglePlanes();
    // Clears the normals flag, which a new mesh already has, so that the check below proves
    // computeNormalsFromPlanes sets it.
    again.setFlags(0);
    again.computeNormalsFromPlanes();
    EXPECT_TRUE(again.hasFlags(Mesh::kNormals));
    for (uint32_t i = 0; i < 8; ++i)
        expectNear(again.getVertex(i).normal, mesh.getVertex(i).normal, "normals from planes");
    for (uint32_t t = 0; t < 12; ++t)
        expectNear(again.getTriangle(t).plane.normal(), mesh.getTriangle(t).plane.normal(),
                   "plane by points");

    mesh.getVertex(0).position = {-3, -1, -1}; // box from (-3, -1, -1) to (1, 1, 1)
    mesh.computeBounds();
    // The centre is the middle of the box, (-3 + 1) / 2 = -1 in x. Averaging the eight vertices
    // would give -0.25 instead.
    expectNear(mesh.getBounds().center(), {-1, 0, 0}, "centre of the box");
    // Half the diagonal of a 4 by 2 by 2 box, about 2.449.
    EXPECT_FLOAT_EQ(mesh.getBounds().radius(), std::sqrt(16.0f + 4.0f + 4.0f) * 0.5f);
}

TEST(Mesh, EmptyMeshHasBoundsOfRadiusZeroAtTheOrigin) {
    Mesh mesh;
    // Starts from a sphere that is neither the default nor the expected one, so computeBounds must
    // overwrite it even without vertices.
    mesh.getBounds().set({5, 5, 5}, 3);
    mesh.computeBounds();
    expectNear(mesh.getBounds().center(), {0, 0, 0}, "empty");
    EXPECT_EQ(mesh.getBounds().radius(), 0.0f);
}

TEST(Mesh, NormalLeansTowardsTheLargerTriangle) {
    // Vertex 0 is shared by a large triangle facing +z and a small one facing +x.
    Mesh mesh;
    mesh.addVertex(vertex(0, 0, 0));
    mesh.addVertex(vertex(10, 0, 0));
    mesh.addVertex(vertex(0, 10, 0));
    mesh.addVertex(vertex(0, 1, 0));
    mesh.addVertex(vertex(0, 0, 1));
    // The cross product of its sides is (0, 0, 100), so its area is 50. The next triangle's is (1,
    // 0, 0), with area 0.5.
    mesh.addTriangle(triangle(0, 1, 2));
    mesh.addTriangle(triangle(0, 3, 4));
    mesh.computeNormals();
    const Vector3 n = mesh.getVertex(0).normal;
    EXPECT_GT(n.z, 0.9f);
    EXPECT_GT(n.x, 0.0f);
    // The weighted sum is (0.5, 0, 50). Normalising divides both components by the same length, so
    // their ratio stays 100.
    EXPECT_NEAR(n.z / n.x, 100.0f, 1e-3f) << "weights are the areas 50 and 0.5";
}

TEST(Mesh, EdgesAndNeighbours) {
    Mesh cube;
    fillCube(cube, material("a"), material("b"));
    cube.buildEdges();
    EXPECT_TRUE(cube.hasFlags(Mesh::kEdges));
    // Twelve triangles have 36 sides, and in a closed mesh two triangles share each edge: 36 / 2 =
    // 18.
    ASSERT_EQ(cube.getEdges().size(), 18u);
    ASSERT_EQ(cube.getTriangleEdges().size(), 12u);
    for (int32_t t = 0; t < 12; ++t) {
        for (int k = 0; k < 3; ++k) {
            const int32_t n = cube.getTriangleEdges()[t].neighbours[k];
            // Stops the test on -1, because n is used as an index right after.
            ASSERT_NE(n, -1) << "closed cube";
            // Being neighbours must work both ways: triangle n has to list t on one of its own
            // three sides, whichever that is.
            const auto& across = cube.getTriangleEdges()[n].neighbours;
            EXPECT_TRUE(across[0] == t || across[1] == t || across[2] == t) << "neighbours are mutual";
        }
    }

    Mesh single;
    single.addVertex(vertex(0, 0, 0));
    single.addVertex(vertex(1, 0, 0));
    single.addVertex(vertex(0, 1, 0));
    single.addTriangle(triangle(0, 1, 2));
    single.buildEdges();
    ASSERT_EQ(single.getEdges().size(), 3u);
    const Mesh::TriangleEdges& record = single.getTriangleEdges()[0];
    // Side k runs from corner k to corner (k + 1) % 3. Edges are numbered in the order they are
    // met and keep the direction of the triangle that met them first, so the last one is stored as
    // 2 to 0. A side without a second triangle has the neighbour -1.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(record.edges[k], k);
        EXPECT_EQ(record.neighbours[k], -1);
        const Mesh::Edge& e = single.getEdges()[k];
        EXPECT_EQ(e.a, uint32_t(k));
        EXPECT_EQ(e.b, uint32_t((k + 1) % 3));
    }
}

// The edge rules spelled out as a scan of the edge list for every triangle side.
void scanEdges(const Mesh& mesh, std::vector<Mesh::Edge>& edges, std::vector<Mesh::TriangleEdges>& records) {
    const auto& tris = mesh.getTriangles();
    for (size_t t = 0; t < tris.size(); ++t) {
        Mesh::TriangleEdges record;
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = tris[t].indices[k], b = tris[t].indices[(k + 1) % 3];
            size_t e = 0;
            // Both directions count as the same edge, since neighbouring triangles with the same
            // winding run along it in opposite ways.
            while (e < edges.size() &&
                   !((edges[e].a == a && edges[e].b == b) || (edges[e].a == b && edges[e].b == a)))
                ++e;
            // A new edge stores this triangle as first. A later triangle replaces second, so
            // triangles 0, 1 and 2 on one side leave 0 and 2. Only when second is already this
            // triangle does it replace first: if triangle 3 meets an edge held by 0 and 1 twice,
            // both entries end up as 3.
            if (e == edges.size())
                edges.push_back({a, b, int32_t(t), -1});
            else if (edges[e].second == int32_t(t))
                edges[e].first = int32_t(t);
            else
                edges[e].second = int32_t(t);
            record.edges[k] = int32_t(e);
        }
        records.push_back(record);
    }
    // Runs after all triangles are entered, because later ones still change first and second. A
    // triangle pushed out of an edge gets first as its neighbour: with 0 and 2 left, triangle 1
    // sees 0, though 0 sees 2. Neighbours need not be mutual here, unlike in the closed cube.
    for (size_t t = 0; t < records.size(); ++t)
        for (int k = 0; k < 3; ++k) {
            const Mesh::Edge& e = edges[records[t].edges[k]];
            records[t].neighbours[k] = e.first == int32_t(t) ? e.second : e.first;
        }
}

TEST(Mesh, EdgesFollowTheScanRulesWithSharedAndRepeatedSides) {
    // Few vertices and many triangles: sides met by three or more triangles, in
    // both directions, and degenerate triangles repeating a corner.
    std::mt19937 rng(7);
    Mesh mesh;
    for (int i = 0; i < 6; ++i)
        mesh.addVertex(vertex(float(i), float(i * i), 0));
    // Six vertices allow at most 21 different edges, corner pairs with themselves included, so 180
    // sides must repeat many of them. The three draws may be evaluated in any order, but that does
    // no harm: both results are built from the same mesh.
    for (int t = 0; t < 60; ++t)
        mesh.addTriangle(triangle(rng() % 6, rng() % 6, rng() % 6));
    mesh.buildEdges();

    std::vector<Mesh::Edge> edges;
    std::vector<Mesh::TriangleEdges> records;
    scanEdges(mesh, edges, records);
    // Stops on a size mismatch before the loop indexes both lists together.
    ASSERT_EQ(mesh.getEdges().size(), edges.size());
    for (size_t e = 0; e < edges.size(); ++e) {
        const Mesh::Edge& got = mesh.getEdges()[e];
        EXPECT_EQ(got.a, edges[e].a) << e;
        EXPECT_EQ(got.b, edges[e].b) << e;
        EXPECT_EQ(got.first, edges[e].first) << e;
        EXPECT_EQ(got.second, edges[e].second) << e;
    }
    for (size_t t = 0; t < records.size(); ++t)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(mesh.getTriangleEdges()[t].edges[k], records[t].edges[k]) << t;
            EXPECT_EQ(mesh.getTriangleEdges()[t].neighbours[k], records[t].neighbours[k]) << t;
        }
}

TEST(Mesh, SegmentAndRayHits) {
    // Triangle in z = 0 facing +z around the origin, and a second one behind it.
    Mesh mesh;
    mesh.addVertex(vertex(-1, -1, 0));
    mesh.addVertex(vertex(1, -1, 0));
    mesh.addVertex(vertex(0, 1, 0));
    mesh.addVertex(vertex(-1, -1, -2));
    mesh.addVertex(vertex(1, -1, -2));
    mesh.addVertex(vertex(0, 1, -2));
    mesh.addTriangle(triangle(0, 1, 2));
    mesh.addTriangle(triangle(3, 4, 5));
    // Computes the triangle planes as well as the normals; the edge planes remain a separate step,
    // and without them nothing is hit.
    mesh.computeNormals();

    Vector3 hit;
    EXPECT_FALSE(mesh.intersectSegment({0, 0, 1}, {0, 0, -1}, hit)) << "no edge planes yet";
    mesh.computeEdgePlanes();
    EXPECT_TRUE(mesh.hasFlags(Mesh::kEdgePlanes));

    // A segment must start strictly in front of the plane, and it may end on it or behind it.
    // Points on an edge count as inside. The last case starts at z = -1, already behind triangle
    // 0, so it passes that one over and reaches triangle 1 at z = -2.
    const struct {
        const char* what;
        Vector3 from, to;
        bool hits;
        Vector3 at;
        uint32_t triangle;
    } segments[] = {
        {"through the middle", {0, 0, 1}, {0, 0, -1}, true, {0, 0, 0}, 0},
        {"reversed", {0, 0, -1}, {0, 0, 1}, false, {}, 0},
        {"starting on the plane", {0, 0, 0}, {0, 0, -1}, false, {}, 0},
        {"ending on the plane", {0, 0, 1}, {0, 0, 0}, true, {0, 0, 0}, 0},
        {"through a point of an edge", {0, -1, 1}, {0, -1, -1}, true, {0, -1, 0}, 0},
        {"beside the triangle", {2, 0, 1}, {2, 0, -1}, false, {}, 0},
        {"on to the one behind", {0, 0, -1}, {0, 0, -3}, true, {0, 0, -2}, 1},
    };
    for (const auto& s : segments) {
        uint32_t index = 99;
        Vector3 at(7, 7, 7);
        EXPECT_EQ(mesh.intersectSegment(s.from, s.to, at, &index), s.hits) << s.what;
        // On a miss only the return value is checked, not what happens to the point and the index.
        if (s.hits) {
            expectNear(at, s.at, s.what);
            EXPECT_EQ(index, s.triangle) << s.what;
        }
    }

    uint32_t index = 99;
    // The line also crosses the second triangle at z = -2, but the search follows the triangle
    // order and reports triangle 0.
    ASSERT_TRUE(mesh.intersectRay({0, 0.5f, 5}, {0, 0, -1}, hit, &index));
    expectNear(hit, {0, 0.5f, 0}, "ray");
    EXPECT_EQ(index, 0u) << "first triangle in order";
    // The direction runs along the normals, so both triangles face away and neither is hit.
    EXPECT_FALSE(mesh.intersectRay({0, 0, 5}, {0, 0, 1}, hit)) << "seen from behind";
    // The ray acts as a full line in its direction. Both triangles lie behind the origin at z =
    // -5, and triangle 0 is returned although triangle 1 at z = -2 is nearer. A caller that wants
    // only hits ahead has to compare the distance itself.
    ASSERT_TRUE(mesh.intersectRay({0, 0, -5}, {0, 0, -1}, hit)) << "behind the origin counts";
    expectNear(hit, {0, 0, 0}, "ray behind its origin");
}

TEST(Mesh, TangentsFollowTheTextureDirections) {
    // A quad in z = 0 facing +z; u runs along +x, v along +y (or u mirrored).
    for (const float du : {1.0f, -1.0f}) {
        Mesh mesh;
        mesh.addVertex(vertex(0, 0, 0, 0, 0));
        mesh.addVertex(vertex(1, 0, 0, du, 0));
        mesh.addVertex(vertex(1, 1, 0, du, 1));
        mesh.addVertex(vertex(0, 1, 0, 0, 1));
        mesh.addTriangle(triangle(0, 1, 2));
        mesh.addTriangle(triangle(0, 2, 3));
        mesh.computeNormals();
        mesh.computeTangents();
        mesh.computeTangents(); // again: still one per vertex
        EXPECT_TRUE(mesh.hasFlags(Mesh::kTangents));
        ASSERT_EQ(mesh.getTangents().size(), 4u);
        for (const Mesh::Tangent& t : mesh.getTangents()) {
            expectNear(t.tangent, {du, 0, 0}, "tangent along u");
            // w is the handedness: the normal crossed with the tangent, times w, gives the
            // bitangent. Mirroring u turns the tangent to (-1, 0, 0), so w becomes -1 and the
            // bitangent stays (0, 1, 0).
            EXPECT_EQ(t.w, du);
            expectNear(t.bitangent, {0, 1, 0}, "bitangent along v");
        }
    }
}

TEST(Mesh, TriangleWithoutTextureAreaAddsNoTangent) {
    // Triangle 0 has proper coordinates; triangle 1 shares two of its corners,
    // and its own corner 3 repeats the coordinates of corner 1: determinant 0.
    Mesh mesh;
    mesh.addVertex(vertex(0, 0, 0, 0, 0));
    mesh.addVertex(vertex(1, 0, 0, 1, 0));
    mesh.addVertex(vertex(0, 1, 0, 0, 1));
    mesh.addVertex(vertex(1, 1, 0, 1, 0));
    mesh.addTriangle(triangle(0, 1, 2));
    // Its coordinates are (1, 0), (1, 0) and (0, 1), so one texture side is (0, 0). Dividing by
    // that determinant of 0 would spread infinities or NaNs to the shared corners 1 and 2.
    mesh.addTriangle(triangle(1, 3, 2));
    mesh.computeNormals();
    mesh.computeTangents();
    for (const Mesh::Tangent& t : mesh.getTangents())
        for (const float f :
             {t.tangent.x, t.tangent.y, t.tangent.z, t.w, t.bitangent.x, t.bitangent.y, t.bitangent.z})
            EXPECT_TRUE(std::isfinite(f));
    expectNear(mesh.getTangents()[1].tangent, {1, 0, 0}, "from triangle 0 alone");
    // Corner 3 collects nothing, and its zero sum has to stay zero instead of turning into NaN
    // when normalised.
    expectNear(mesh.getTangents()[3].tangent, {0, 0, 0}, "only the degenerate triangle");
}

TEST(Mesh, ShaderGroupsOnePerMaterialInOrderOfFirstUse) {
    const auto a = material("A"), b = material("B"), c = material("C");
    Mesh mesh;
    for (int i = 0; i < 4; ++i)
        mesh.addVertex(vertex(float(i), 0, 0));
    mesh.addTriangle(triangle(0, 1, 2, a));
    mesh.addTriangle(triangle(1, 2, 3, b));
    // Returns to the first material after another one, so grouping has to go by material and not
    // by runs of neighbouring triangles. The reversed corners 3, 2, 1 must keep their order, as it
    // carries the winding.
    mesh.addTriangle(triangle(3, 2, 1, a));
    mesh.addTriangle(triangle(2, 3, 0, c));
    mesh.buildShaderGroups();
    EXPECT_FALSE(mesh.hasFlags(Mesh::kBlended));

    const auto& groups = mesh.getShaderGroups();
    ASSERT_EQ(groups.size(), 3u);
    const struct {
        Core::Ref<Rend::Shader> shader;
        std::vector<uint32_t> indices;
        // The smallest and largest index in the batch: material A collects 0, 1, 2, 3, 2, 1, which
        // spans 0 to 3, while B covers only 1 to 3.
        uint32_t lo, hi;
    } expected[] = {{a, {0, 1, 2, 3, 2, 1}, 0, 3}, {b, {1, 2, 3}, 1, 3}, {c, {2, 3, 0}, 0, 3}};
    for (size_t g = 0; g < 3; ++g) {
        EXPECT_EQ(groups[g].getShader(), expected[g].shader) << g;
        EXPECT_EQ(
            std::vector<uint32_t>(groups[g].getIndices(), groups[g].getIndices() + groups[g].getCount()),
            expected[g].indices)
            << g;
        EXPECT_EQ(groups[g].getMinIndex(), expected[g].lo) << g;
        EXPECT_EQ(groups[g].getMaxIndex(), expected[g].hi) << g;
        // Before any upload the batches hold their own 32-bit indices, and no flag marks them as
        // being in an element buffer.
        EXPECT_EQ(groups[g].getIndexType(), static_cast<GLenum>(GL_UNSIGNED_INT));
        EXPECT_EQ(groups[g].getFlags(), 0);
    }

    // Replaces C, so there are still three materials. Groups appended to the old ones would number
    // six, and the blended flag appears only once the groups are built again.
    mesh.getTriangle(3).shader = material("blended", true);
    mesh.buildShaderGroups();
    EXPECT_EQ(mesh.getShaderGroups().size(), 3u) << "rebuilt, not appended";
    EXPECT_TRUE(mesh.hasFlags(Mesh::kBlended));
}

} // namespace
