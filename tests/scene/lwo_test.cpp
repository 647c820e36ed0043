/*
 * Builds LightWave objects byte by byte with the TestLWO helpers, reads them from memory and
 * checks the tree that comes back: layers with points, triangles and vertex maps, and the
 * surfaces, clips and envelopes kept on the object itself. A test joins chunks inside form(),
 * hands the bytes to load() and asserts the pointer before looking inside, since a refused object
 * comes back as null. Triangles refer to surfaces, vertex maps and discontinuous entries by
 * address, so pointers are compared directly and the object must stay alive meanwhile. Chunk order
 * in the input matters: points and polygons go to the layer whose LAYR came before them.
 */
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene/LWO2.h"
#include "tests/scene/LWOBuilder.h"
#include "tests/support/TestFiles.h"

using namespace TestLWO;

namespace {

// The name becomes the prefix of the layers' names ("cube.lwo" gives "cube.lwo:0"). Null means the
// bytes were refused.
std::unique_ptr<LWO2::Object> load(const std::string& bytes, const std::string& name = "obj") {
    return LWO2::loadMemory(name, bytes.data(), bytes.size());
}

// Keeps the corner order, so a comparison with a plain list also checks the winding; the corners'
// map positions and discontinuous entries are left out.
std::vector<uint32_t> cornerPoints(const LWO2::Polygon& polygon) {
    std::vector<uint32_t> points;
    for (const auto& c : polygon.corners)
        points.push_back(c.point);
    return points;
}

// Looks a map up by name because the layer lists its maps newest first, so an index would not
// follow the order of the chunks in the test's bytes. The pointer leads into the layer and is null
// when no map has the name.
const LWO2::VertexMap* findMap(const LWO2::Layer& layer, const std::string& name) {
    for (const auto& map : layer.vertexMaps)
        if (map.name == name)
            return &map;
    return nullptr;
}

// The texture coordinates a generated map gives a point.
std::pair<float, float> generated(const LWO2::Layer& layer, uint32_t point) {
    // A generated map goes to the end of the list, after the maps read from the file, so the list
    // must not be empty here. Its entries list the points as 0, 1, 2, so a point's index and its
    // entry's position are the same number.
    const LWO2::VertexMap& map = layer.vertexMaps.back();
    return {map.value(point, 0), map.value(point, 1)};
}

} // namespace

TEST(LightWaveReader, CubeLayerIsTriangulatedWithNormalsSurfacesAndBounds) {
    const auto object = load(cube(), "cube.lwo");
    ASSERT_TRUE(object);
    ASSERT_EQ(object->layers.size(), 1u);
    const LWO2::Layer& layer = object->layers[0];
    EXPECT_EQ(layer.name, "cube.lwo:0");
    ASSERT_EQ(layer.points.count(), 8u);
    ASSERT_EQ(layer.polygons.size(), 12u);
    ASSERT_EQ(object->surfaces.size(), 1u);
    EXPECT_FLOAT_EQ(object->surfaces[0].diffuse.value, 0.8f);

    // Quad (a, b, c, d) gives (a, b, c) and (a, c, d) in its place, with its surface and plane.
    const auto quads = cubeQuads();
    // In the order of cubeQuads(): quad 0 (4, 5, 7, 6) has bit 2 set in each point, which is z =
    // 1, so its normal is +z.
    const Math::Vector3 outward[6] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (size_t q = 0; q < 6; ++q) {
        for (size_t t = 0; t < 2; ++t) {
            const LWO2::Polygon& triangle = layer.polygons[2 * q + t];
            // Both triangles start at the quad's first corner, and t shifts the other two: quad 0
            // (4, 5, 7, 6) gives (4, 5, 7) for t = 0 and (4, 7, 6) for t = 1.
            EXPECT_EQ(cornerPoints(triangle),
                      (std::vector<uint32_t>{quads[q][0], quads[q][1 + t], quads[q][2 + t]}))
                << q << " " << t;
            EXPECT_EQ(triangle.surface, &object->surfaces[0]);
            EXPECT_EQ(triangle.normal, outward[q]);
            // A point p on the plane satisfies normal . p + d = 0. Each face lies one unit from
            // the origin along its outward normal, so d is -1 on all six; an inward normal would
            // give +1.
            EXPECT_FLOAT_EQ(triangle.d, -1.0f);
            EXPECT_EQ(triangle.squaredNormalLength, 0.0f);
        }
    }
    // Every corner's normal points away from the centre.
    const float k = 1.0f / std::sqrt(3.0f);
    // The bits of a point's index give the signs of its x, y and z. Three faces at right angles
    // meet there, so the normal is (1, 1, 1) with those signs, divided by sqrt(3): point 5 (binary
    // 101) has (k, -k, k).
    for (uint32_t i = 0; i < 8; ++i) {
        const Math::Vector3& n = layer.points.normals[i];
        EXPECT_NEAR(n.x, (i & 1 ? k : -k), 1e-6f) << i;
        EXPECT_NEAR(n.y, (i & 2 ? k : -k), 1e-6f) << i;
        EXPECT_NEAR(n.z, (i & 4 ? k : -k), 1e-6f) << i;
    }
    EXPECT_EQ(layer.boundsMin, Math::Vector3(-1, -1, -1));
    EXPECT_EQ(layer.boundsMax, Math::Vector3(1, 1, 1));
}

// A layer's name counts its position in the object from 0, while its number is the one stored in
// the file. The numbers here start at 1, so that mixing the two up would show.
TEST(LightWaveReader, LayersAreNamedByPositionAndTagsBeforeTheFirstLayerMakeNoExtraLayer) {
    const std::string bytes =
        form(tags({"Box"}) + cubeLayer(1, "first") + layr(2, "second", true, 1) +
             pnts({{5, 6, 7}, {8, 9, 10}, {1, 1, 1}}) + pols({{0, 1, 2}}) + surf("Box"));
    const auto object = load(bytes, "ship.lwo");
    ASSERT_TRUE(object);
    ASSERT_EQ(object->layers.size(), 2u);
    EXPECT_EQ(object->layers[0].name, "ship.lwo:0");
    EXPECT_EQ(object->layers[0].number, 1);
    EXPECT_EQ(object->layers[0].points.count(), 8u);
    EXPECT_EQ(object->layers[1].name, "ship.lwo:1");
    EXPECT_EQ(object->layers[1].number, 2);
    // The parent stays the number written in the file: 1 is the first layer's number, and its
    // position would be 0.
    EXPECT_EQ(object->layers[1].parent, 1);
    EXPECT_EQ(object->layers[1].points.count(), 3u);
    // The bounds are taken per layer from its own points: the third point (1, 1, 1) gives the
    // minimum and the second (8, 9, 10) the maximum. The cube in the first layer would pull the
    // minimum down to -1 if the two were mixed.
    EXPECT_EQ(object->layers[1].boundsMin, Math::Vector3(1, 1, 1));
    EXPECT_EQ(object->layers[1].boundsMax, Math::Vector3(8, 9, 10));
    // The second layer's polygon has no surface tag.
    ASSERT_EQ(object->layers[1].polygons.size(), 1u);
    EXPECT_EQ(object->layers[1].polygons[0].surface, nullptr);
}

TEST(LightWaveReader, LayerWithoutParentFieldReadsToItsEndAndNoFurther) {
    // The last chunk of the object: a parent read past the chunk would run off the data.
    const auto object = load(form(layr(0, "only", false)));
    ASSERT_TRUE(object);
    ASSERT_EQ(object->layers.size(), 1u);
    // 0xFFFF marks a layer without a parent; 0 would not do, as it is a valid layer number.
    EXPECT_EQ(object->layers[0].parent, 0xFFFF);
    EXPECT_EQ(object->layers[0].points.count(), 0u);

    // In the middle, the chunk after it reads from its own start.
    const auto middle = load(form(layr(0, "ab", false) + pnts({{1, 2, 3}})));
    ASSERT_TRUE(middle);
    ASSERT_EQ(middle->layers[0].points.count(), 1u);
    EXPECT_EQ(middle->layers[0].points.positions[0], Math::Vector3(1, 2, 3));
}

TEST(LightWaveReader, PaddingAfterOddChunksAndTexts) {
    // "ab" and "abc" both take 4 bytes, "x" 2: 10 bytes, then a chunk of odd size and its pad byte.
    const std::string bytes =
        form(tags({"ab", "abc", "x", ""}) + chunk("ODD ", "\x01\x02\x03") + layr(0, "") + pnts({{1, 2, 3}}));
    const auto object = load(bytes);
    ASSERT_TRUE(object);
    // The tags must keep their places, because a surface assignment picks its tag by index into
    // this list.
    EXPECT_EQ(object->tags, (std::vector<std::string>{"ab", "abc", "x", ""}));
    // The LAYR chunk comes after three bytes and a pad byte. A reader that moved on by the stated
    // size alone would start on the pad byte and miss the layer's identifier.
    ASSERT_EQ(object->layers.size(), 1u);
    ASSERT_EQ(object->layers[0].points.count(), 1u);
    EXPECT_EQ(object->layers[0].points.positions[0], Math::Vector3(1, 2, 3));
}

TEST(LightWaveReader, UnreadChunksPolygonKindsAndSubChunksAreSkipped) {
    const std::string bytes =
        form(chunk("DESC", "hello") + tags({"S"}) + layr(0, "l") + pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
             pols({{0, 1}, {1, 2}}, "PTCH") + pols({{0, 1, 2}}) + ptag("SURF", {{0, 0}}) +
             chunk("SHAP", std::string(7, 'x')) +
             surf("S", sub("XXXX", "12345") + imap(sub("ZZZZ", "abc")) + value("TRAN", 0.25f)));
    const auto object = load(bytes);
    ASSERT_TRUE(object);
    const LWO2::Layer& layer = object->layers[0];
    // The two "PTCH" polygons are dropped whole. They take no index either: the surface entry for
    // polygon 0 reaches the "FACE" polygon, as the surface check at the end shows.
    ASSERT_EQ(layer.polygons.size(), 1u);
    EXPECT_EQ(layer.polygons[0].type, LWO2::makeID("FACE"));
    EXPECT_EQ(cornerPoints(layer.polygons[0]), (std::vector<uint32_t>{0, 1, 2}));
    ASSERT_EQ(object->surfaces.size(), 1u);
    ASSERT_EQ(object->surfaces[0].blocks.size(), 1u);
    EXPECT_EQ(object->surfaces[0].blocks[0].channel, LWO2::makeID("COLR"));
    // This value is the surface's last sub-chunk, behind an unknown one of 5 bytes and an image
    // map holding an unknown one of 3. It is read correctly only if both odd sizes were stepped
    // over with their padding.
    EXPECT_FLOAT_EQ(object->surfaces[0].transparency.value, 0.25f);
    EXPECT_EQ(layer.polygons[0].surface, &object->surfaces[0]);
}

TEST(LightWaveReader, IndexFormsAndPolygonFlagBits) {
    // 0xFEFF in two bytes; 0x1234 and 0x10000 in four.
    const std::string map = chunk("VMAP", Bytes()
                                              .id("WGHT")
                                              .u2(1)
                                              .s0("w")
                                              .raw("\xFE\xFF")
                                              .f4(1)
                                              .raw(std::string("\xFF\x00\x12\x34", 4))
                                              .f4(2)
                                              .vx(0x10000)
                                              .f4(3));
    // A four-byte index of a small value in a polygon, then a polygon whose count
    // carries flag bits (0x8403 is 3 corners); the tag after the polygons applies.
    const std::string polygons =
        chunk("POLS", Bytes().id("FACE").u2(3).u4(0xFF000003u).u2(1).u2(2).u2(0x8403).u2(0).u2(2).u2(3));
    // A leading 0xFF byte announces the four-byte form, and the index is in the other three bytes:
    // FF 00 12 34 is 0x1234. The largest two-byte index is therefore 0xFEFF, the first entry of
    // the map.
    const std::string bytes =
        form(tags({"S"}) + layr(0, "l") + pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}) + map +
             polygons + ptag("SURF", {{1, 0}}) + surf("S"));
    const auto object = load(bytes);
    ASSERT_TRUE(object);
    const LWO2::Layer& layer = object->layers[0];
    ASSERT_EQ(layer.vertexMaps.size(), 1u);
    // The layer has four points, yet entries for points far beyond them stay in the map as they
    // were read.
    EXPECT_EQ(layer.vertexMaps[0].points, (std::vector<uint32_t>{0xFEFF, 0x1234, 0x10000}));
    EXPECT_EQ(layer.vertexMaps[0].values, (std::vector<float>{1, 2, 3}));
    ASSERT_EQ(layer.polygons.size(), 2u);
    EXPECT_EQ(cornerPoints(layer.polygons[0]), (std::vector<uint32_t>{3, 1, 2}));
    // The corner count is the low ten bits of its word: 0x8403 & 0x3FF is 3. Taken whole, the
    // count would run far past the end of the chunk.
    EXPECT_EQ(cornerPoints(layer.polygons[1]), (std::vector<uint32_t>{0, 2, 3}));
    EXPECT_EQ(layer.polygons[1].surface, &object->surfaces[0]);
    EXPECT_EQ(layer.points.maps[1], &layer.vertexMaps[0]); // the "WGHT" slot
}

TEST(LightWaveReader, VertexMapsAssignTheFirstEntryOfEachCornerAndSkipUnusableMaps) {
    // "UV" lists point 3 twice and the points out of order; "W" has one value per
    // entry and "E" no entries, so the blocks naming them are passed over.
    const std::string bytes = form(
        tags({"S"}) + layr(0, "l") + pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) +
        pols({{0, 1, 2, 3}}) + ptag("SURF", {{0, 0}}) +
        vmap("TXUV", "UV", 2, {{3, {0.0f, 1.0f}}, {1, {1.0f, 0.0f}}, {3, {9.0f, 9.0f}}, {0, {0.0f, 0.0f}}}) +
        vmap("WGHT", "W", 1, {{0, {1.0f}}}) + vmap("TXUV", "E", 2, {}) +
        surf("S", imapUsing("W") + imapUsing("E") + imapUsing("none") + imapUsing("UV")));
    const auto object = load(bytes);
    ASSERT_TRUE(object);
    const LWO2::Layer& layer = object->layers[0];
    // The surface has four blocks, and the first one whose map can be used decides: "W" has the
    // wrong number of values, "E" is empty and "none" does not exist, which leaves "UV".
    const LWO2::VertexMap* uv = findMap(layer, "UV");
    ASSERT_TRUE(uv);
    ASSERT_EQ(layer.polygons.size(), 2u);
    // Point 2 has no entry and takes position 0.
    const uint32_t positions[2][3] = {{3, 1, 0}, {3, 0, 0}};
    // The entries of "UV" are for points 3, 1, 3, 0 at positions 0 to 3. The quad splits into (0,
    // 1, 2) and (0, 2, 3), so the first triangle gets 3, 1, 0 and the second 3, 0, 0. A point
    // without an entry cannot be told from the one whose entry comes first: point 2 shares point
    // 3's coordinates.
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(layer.polygons[t].vertexMap, uv);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(layer.polygons[t].corners[k].mapPosition, positions[t][k]) << t << k;
    }
    // The last map of each type in list order (newest first) fills the point slots.
    EXPECT_EQ(layer.points.maps[3]->name, "UV");
    // The list runs "E", "W", "UV". Slot 3 is for texture coordinates and slot 1 for weights, and
    // a later map of the same type replaces an earlier one, which is why "UV" and not "E" is in
    // slot 3.
    EXPECT_EQ(layer.points.maps[1]->name, "W");
}

TEST(LightWaveReader, DiscontinuousEntriesAttachToCornersAndFollowTriangulation) {
    const auto object = load(texturedCube());
    ASSERT_TRUE(object);
    const LWO2::Layer& layer = object->layers[0];
    ASSERT_EQ(layer.discontinuousMaps.size(), 1u);
    const auto& entries = layer.discontinuousMaps[0].entries;
    // Corners hold the addresses of these entries, so growing or reordering this vector after the
    // corners are attached would leave them pointing at the wrong place.
    ASSERT_EQ(entries.size(), 2u);
    // Newest first: the entry of point 5, then that of point 4.
    EXPECT_EQ(entries[0].point, 5u);
    EXPECT_EQ(entries[1].point, 4u);
    // Quad 0 (4, 5, 7, 6) became triangles 0 (4, 5, 7) and 1 (4, 7, 6).
    EXPECT_EQ(layer.polygons[0].corners[0].discontinuous, &entries[1]);
    EXPECT_EQ(layer.polygons[0].corners[1].discontinuous, &entries[0]);
    EXPECT_EQ(layer.polygons[0].corners[2].discontinuous, nullptr);
    // A quad's first corner is in both of its triangles, so both point at the same entry.
    EXPECT_EQ(layer.polygons[1].corners[0].discontinuous, &entries[1]);
    EXPECT_EQ(entries[0].polygon, 0u);
    EXPECT_EQ(entries[1].polygon, 1u); // shared by both triangles: the last one
    // Point 5 is also a corner of quad 2 (1, 3, 7, 5), but an entry counts for its own polygon
    // alone, so triangle 5 (1, 7, 5) keeps the continuous map's value there.
    for (size_t i = 2; i < layer.polygons.size(); ++i)
        for (const auto& c : layer.polygons[i].corners)
            EXPECT_EQ(c.discontinuous, nullptr) << i;
}

// Either kind of transparency, "TRAN" or "ADTR", moves a polygon to the back. Within the opaque
// and the transparent group the file's order holds, and a polygon without a surface counts as
// opaque.
TEST(LightWaveReader, TransparentSurfacesGoBehindOpaqueOnesKeepingOrder) {
    const std::string bytes =
        form(tags({"A", "T", "D"}) + layr(0, "l") + pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
             pols({{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {1, 0, 2}}) +
             ptag("SURF", {{0, 1}, {1, 0}, {2, 2}, {3, 1}, {9, 0}, {4, 7}}) + surf("A") +
             surf("T", value("TRAN", 0.5f)) + surf("D", value("ADTR", 1.0f)));
    const auto object = load(bytes);
    ASSERT_TRUE(object);
    const auto& polygons = object->layers[0].polygons;
    ASSERT_EQ(polygons.size(), 5u);
    // Polygons 1 (A) and 4 (none: its tag index is out of range, like the polygon
    // index of the last entry) first, then 0 (T), 2 (D), 3 (T).
    const std::vector<uint32_t> firstCorners = {1, 1, 0, 2, 0};
    // First corners alone would not identify the polygons: 1 and 4 both start at point 1, and 0
    // and 3 at point 0. The third corners tell them apart.
    const std::vector<uint32_t> thirdCorners = {0, 2, 2, 1, 1};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(polygons[i].corners[0].point, firstCorners[i]) << i;
        EXPECT_EQ(polygons[i].corners[2].point, thirdCorners[i]) << i;
    }
    // This is polygon 4 of the file. Its tag index 7 is past the three tags, which leaves it
    // without a surface but does not refuse the object.
    EXPECT_EQ(polygons[1].surface, nullptr);
}

// Projections and axes as the files number them: "PROJ" 0 planar, 1 cylindrical,
// 2 spherical, 3 cubic, 4 front, 5 UV; "AXIS" 0 X, 1 Y, 2 Z.
TEST(LightWaveReader, ProjectionsGenerateTextureMaps) {
    // One projection of one point. A straight coordinate is (p - centre) / size + 0.5, so with
    // size 2 a value of 1 gives 1.0, -1 gives 0.0 and 0.5 gives 0.75. The axis picks which
    // components are used: a planar map takes (x, y) along Z, (z, y) along X and (x, z) along Y.
    // Around a cylinder or sphere, u is an angle as a fraction of a full turn.
    struct Case {
        uint16_t projection, axis;
        Point point;
        // Not compared when map is null.
        float u, v;
        const char* map; // the generated map, or nothing
    };
    // Centre (0, 0, 0), size (2, 2, 2); the triangle (p, p + x, p + y) faces +z.
    const Case cases[] = {
        {0, 2, {1, -1, 0}, 1.0f, 0.0f, "planar_uv_2"},
        {0, 0, {1, -1, 0.5f}, 0.75f, 0.0f, "planar_uv_2"},
        {0, 1, {1, -1, 0.5f}, 1.0f, 0.75f, "planar_uv_2"},
        {3, 0, {0.5f, -1, 0.5f}, 0.75f, 0.0f, "cubic_uv_2"},
        {1, 1, {1, 0, 0}, 0.75f, 0.5f, "cylinder_uv_2"},
        {1, 2, {0, 1, -0.5f}, 0.5f, 0.25f, "cylinder_uv_2"},
        // About X the angle is taken in the YZ plane: opposite sides differ by a half turn.
        {1, 0, {0.5f, 0, 1}, 0.75f, 0.75f, "cylinder_uv_2"},
        {1, 0, {-1, 1, 0}, 0.5f, 0.0f, "cylinder_uv_2"},
        {1, 0, {0.5f, -1, 0}, 1.0f, 0.75f, "cylinder_uv_2"},
        {2, 1, {0, 1, 0}, 1.0f, 1.0f, "sphere_uv_2"},
        {2, 2, {1, 0, 0}, 0.75f, 0.5f, "sphere_uv_2"},
        {2, 0, {1, 0, 1}, 0.75f, 0.75f, "sphere_uv_2"},
        {4, 2, {1, -1, 0}, 0, 0, nullptr}, // front
        {5, 2, {1, -1, 0}, 0, 0, nullptr}, // UV
        {6, 2, {1, -1, 0}, 0, 0, nullptr},
    };
    // The tested point is point 0. The layer already has a map, "other", which the block names, so
    // a projection that generates nothing must leave both the map list and the block's name as
    // they were.
    for (const Case& c : cases) {
        const Point p = c.point;
        const std::string bytes =
            form(tags({"S"}) + layr(0, "l") + pnts({p, {p.x + 1, p.y, p.z}, {p.x, p.y + 1, p.z}}) +
                 vmap("TXUV", "other", 2, {{0, {0, 0}}}) + pols({{0, 1, 2}}) + ptag("SURF", {{0, 0}}) +
                 surf("S", projected(c.projection, c.axis, {0, 0, 0}, {2, 2, 2}, "other")));
        const auto object = load(bytes);
        ASSERT_TRUE(object) << c.projection << " " << c.axis;
        const LWO2::Layer& layer = object->layers[0];
        if (!c.map) {
            EXPECT_EQ(layer.vertexMaps.size(), 1u) << c.projection;
            EXPECT_EQ(object->surfaces[0].blocks[0].imageMap->textureMap, "other") << c.projection;
            continue;
        }
        // The number at the end of a generated name is the map's place in the layer's list counted
        // from 1: "other" is the first, so this one ends in 2.
        ASSERT_EQ(layer.vertexMaps.size(), 2u) << c.projection;
        const LWO2::VertexMap& map = layer.vertexMaps.back();
        EXPECT_EQ(map.name, c.map);
        EXPECT_EQ(map.type, LWO2::makeID("TXUV"));
        // The map covers every point of the layer, not just the one the case is about.
        EXPECT_EQ(map.points, (std::vector<uint32_t>{0, 1, 2}));
        const auto [u, v] = generated(layer, 0);
        EXPECT_NEAR(u, c.u, 1e-6f) << c.projection << " " << c.axis;
        EXPECT_NEAR(v, c.v, 1e-6f) << c.projection << " " << c.axis;
        // The block now names the generated map, which the polygon uses.
        EXPECT_EQ(object->surfaces[0].blocks[0].imageMap->textureMap, map.name);
        // "other" could serve this polygon too, as it has two values per entry and is not empty.
        // Getting the generated map shows that the block was renamed before the polygons chose
        // their maps.
        EXPECT_EQ(layer.polygons[0].vertexMap, &map);
    }
}

TEST(LightWaveReader, ProjectionsStayFiniteAndNeedATextureMap) {
    // A cylinder about Z, centred on the origin. Point 0 is p, and its second coordinate is p.z /
    // size.z + 0.5, wrapped into [0, 1).
    const auto cylinder = [](Point p, Point size) {
        return form(tags({"S"}) + layr(0, "l") + pnts({p, {p.x + 1, p.y, p.z}, {p.x, p.y + 1, p.z}}) +
                    pols({{0, 1, 2}}) + ptag("SURF", {{0, 0}}) + surf("S", projected(1, 2, {0, 0, 0}, size)));
    };
    // Far below the centre along the axis: wrapping by adding 1 would never end.
    const auto far = load(cylinder({0, 1, -1e30f}, {1, 1, 1}));
    ASSERT_TRUE(far);
    // At 1e30 neighbouring floats are much more than 1 apart, so adding 1 changes nothing. The
    // wrap has to take the fraction in one step.
    const auto [farU, farV] = generated(far->layers[0], 0);
    EXPECT_TRUE(std::isfinite(farU));
    EXPECT_GE(farV, 0.0f);
    EXPECT_LT(farV, 1.0f);
    // Negative t wraps into [0, 1): -0.75 gives 0.25.
    const auto below = load(cylinder({0, 1, -2.5f}, {2, 2, 2}));
    ASSERT_TRUE(below);
    EXPECT_FLOAT_EQ(generated(below->layers[0], 0).second, 0.25f);
    // A zero size gives coordinate 0 instead of an infinity.
    const auto flat = load(cylinder({0, 1, 3}, {0, 0, 0}));
    ASSERT_TRUE(flat);
    // The coordinate itself is 0, without the half that a point at the centre would get.
    EXPECT_EQ(generated(flat->layers[0], 0).second, 0.0f);

    // An image map with a projection and no texture map, or with a texture map
    // and no projection, generates nothing.
    for (const std::string& attributes :
         {sub("PROJ", Bytes().u2(0)), sub("AXIS", Bytes().u2(2)) + textureMap({0, 0, 0}, {2, 2, 2})}) {
        const auto object =
            load(form(tags({"S"}) + layr(0, "l") + pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                      pols({{0, 1, 2}}) + ptag("SURF", {{0, 0}}) + surf("S", imap(attributes))));
        ASSERT_TRUE(object);
        // The layer has no vertex map of its own, so an empty list means that nothing was
        // generated, and the polygon is left without a map.
        EXPECT_TRUE(object->layers[0].vertexMaps.empty());
        EXPECT_EQ(object->layers[0].polygons[0].vertexMap, nullptr);
    }
}

TEST(LightWaveReader, SubChunksLongerThanTheirFieldsLeaveTheRestReadable) {
    // The value and its envelope index are followed by four bytes the reader does not know. It
    // must go on from the sub-chunk's stated end, or those bytes would be taken for the start of
    // "ADTR".
    const std::string longTran = sub("TRAN", Bytes().f4(0.5f).vx(3).u4(0xDEADBEEF));
    const std::string longProj = sub("PROJ", Bytes().u2(1).u2(77));
    // A "SPAN" describes the key before it. The first one has no key to apply to, and the second
    // gives its shape and three parameters to the key at time 2.
    const std::string envelope =
        chunk("ENVL", Bytes()
                          .vx(1)
                          .raw(sub("SPAN", Bytes().id("LINE"))) // no key yet: ignored
                          .raw(sub("KEY ", Bytes().f4(2).f4(3).u4(0x12345678)))
                          .raw(sub("SPAN", Bytes().id("TCB ").f4(0.1f).f4(0.2f).f4(0.3f)))
                          .raw(sub("POST", Bytes().u2(4))));
    const std::string bytes =
        form(tags({"S"}) + layr(0, "l") + envelope +
             surf("S", longTran + value("ADTR", 0.25f) +
                           imap(longProj + sub("AXIS", Bytes().u2(2)) + textureMap({0, 0, 0}, {1, 1, 1}))));
    const auto object = load(bytes);
    ASSERT_TRUE(object);
    const LWO2::Surface& surface = object->surfaces[0];
    EXPECT_FLOAT_EQ(surface.transparency.value, 0.5f);
    // The envelope is kept as the number from the file. No envelope 3 exists in this object, and
    // that is no error.
    EXPECT_EQ(surface.transparency.envelope, 3);
    EXPECT_FLOAT_EQ(surface.additiveTransparency.value, 0.25f);
    ASSERT_EQ(surface.blocks.size(), 1u);
    // The axis comes right after the overlong projection, so reading 2 here shows that the extra
    // 77 was skipped.
    EXPECT_EQ(surface.blocks[0].imageMap->axis, 2);
    ASSERT_TRUE(surface.blocks[0].textureMap);
    EXPECT_EQ(surface.blocks[0].textureMap->size, Math::Vector3(1, 1, 1));
    ASSERT_EQ(object->envelopes.size(), 1u);
    const LWO2::Envelope& e = object->envelopes[0];
    // The "SPAN" that came too early did not create a key.
    ASSERT_EQ(e.keys.size(), 1u);
    EXPECT_EQ(e.keys[0].time, 2.0f);
    EXPECT_EQ(e.keys[0].shape, LWO2::makeID("TCB "));
    EXPECT_FLOAT_EQ(e.keys[0].parameters[2], 0.3f);
    EXPECT_EQ(e.post, 4);
}

// Some writers leave fields out (an "AAST" of 2 bytes instead of 6): such a
// sub-chunk keeps the fields that fit, and its parent reads on after it.
TEST(LightWaveReader, SubChunksShorterThanTheirFieldsAreSkippedWithinTheirParent) {
    // The key is complete, but the "BEZ2" span brings one parameter of its four. "POST" comes last
    // to show that reading goes on after the short span.
    const std::string envl =
        chunk("ENVL", Bytes()
                          .vx(1)
                          .raw(sub("KEY ", Bytes().f4(2).f4(3)))
                          .raw(sub("SPAN", Bytes().id("BEZ2").f4(1))) // three parameters short
                          .raw(sub("POST", Bytes().u2(4))));
    const std::string attributes = sub("AAST", Bytes().u2(1)) + sub("PROJ", Bytes().u2(0)) +
                                   sub("AXIS", Bytes().u2(2)) +
                                   sub("TMAP", sub("CNTR", Bytes().vec(1, 2, 3)) + // no envelope
                                                   sub("SIZE", Bytes().vec(2, 2, 2).vx(0)));
    const std::string bytes =
        form(tags({"S"}) + layr(0, "l") + pnts({{1, -1, 0}, {2, -1, 0}, {1, 0, 0}}) + pols({{0, 1, 2}}) +
             ptag("SURF", {{0, 0}}) + envl +
             surf("S", sub("COLR", Bytes().vec(1, 0.5f, 0)) + value("TRAN", 0.5f) + imap(attributes)));
    const auto object = load(bytes);
    ASSERT_TRUE(object);
    const LWO2::Surface& surface = object->surfaces[0];
    EXPECT_EQ(surface.colour, Math::Vector3(1, 0.5f, 0));
    // -1 means no envelope: the colour ends after its three floats, and 0 would be a valid
    // envelope index.
    EXPECT_EQ(surface.colourEnvelope, -1);
    EXPECT_FLOAT_EQ(surface.transparency.value, 0.5f);
    ASSERT_EQ(surface.blocks.size(), 1u);
    const LWO2::ImageMap& image = *surface.blocks[0].imageMap;
    // The two bytes present hold the flags, which are kept; the strength did not fit and stays 0.
    EXPECT_EQ(image.antialiasing, 1);
    EXPECT_EQ(image.antialiasingStrength, 0.0f);
    ASSERT_TRUE(surface.blocks[0].textureMap);
    EXPECT_EQ(surface.blocks[0].textureMap->centre, Math::Vector3(1, 2, 3));
    EXPECT_EQ(surface.blocks[0].textureMap->size, Math::Vector3(2, 2, 2));
    // The planar map after the short sub-chunks: ((1 - 1) / 2 + 0.5, (-1 - 2) / 2 + 0.5).
    const LWO2::Layer& layer = object->layers[0];
    ASSERT_EQ(layer.vertexMaps.size(), 1u);
    EXPECT_EQ(layer.vertexMaps[0].name, "planar_uv_1");
    // Planar coordinates are not wrapped into [0, 1) as a cylinder's second coordinate is, so -1
    // stays.
    EXPECT_EQ(generated(layer, 0), std::make_pair(0.5f, -1.0f));
    ASSERT_EQ(layer.polygons.size(), 1u);
    EXPECT_EQ(layer.polygons[0].vertexMap, &layer.vertexMaps[0]);
    const LWO2::Envelope& envelope = object->envelopes[0];
    ASSERT_EQ(envelope.keys.size(), 1u);
    EXPECT_EQ(envelope.keys[0].value, 3.0f);
    // A span cut short does not set the shape, even though its identifier was there to read. The
    // key keeps its time and value.
    EXPECT_NE(envelope.keys[0].shape, LWO2::makeID("BEZ2"));
    EXPECT_EQ(envelope.post, 4);
}

TEST(LightWaveReader, ClipsAndEnvelopesOfEveryLayerBelongToTheObject) {
    // A clip with its index and one still image.
    const auto clip = [](uint32_t index, const std::string& path) {
        return chunk("CLIP", Bytes().u4(index).raw(sub("STIL", Bytes().s0(path))));
    };
    const std::string bytes =
        form(layr(0, "a") + clip(1, "images/wood/a.png") + chunk("ENVL", Bytes().vx(1)) + layr(1, "b") +
             clip(2, "b.png") + chunk("CLIP", Bytes().u4(3)) + chunk("ENVL", Bytes().vx(2)));
    const auto object = load(bytes);
    ASSERT_TRUE(object);
    ASSERT_EQ(object->layers.size(), 2u);
    // The clip without a still image is dropped.
    ASSERT_EQ(object->clips.size(), 2u);
    // The folders of the stored path are dropped: "images/wood/a.png" becomes "a.png".
    EXPECT_EQ(object->clips[0].still, "a.png");
    EXPECT_EQ(object->clips[1].index, 2u);
    EXPECT_EQ(object->clips[1].still, "b.png");
    ASSERT_EQ(object->envelopes.size(), 2u);
    // Envelopes are listed newest first, unlike the clips, which keep the file's order. They are
    // told apart by their index, not by their place.
    EXPECT_EQ(object->envelopes[0].index, 2u);
    EXPECT_EQ(object->envelopes[1].index, 1u);
}

TEST(LightWaveReader, MalformedObjectsGiveNothing) {
    const std::string layer = layr(0, "l");
    const std::string point = pnts({{0, 0, 0}});
    const std::string triangle = pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    const std::string good = form(layer + triangle + pols({{0, 1, 2}}));
    // The cases below are variations of this object or its parts. It has to read, or they could
    // fail for a reason other than the one they name.
    ASSERT_TRUE(load(good));
    std::string longForm = good;
    // Bytes 4 to 7 are the FORM's size with the highest byte first, so this claims two bytes more
    // than there are. It relies on the low byte being under 254, as nothing carries into the next
    // one.
    longForm[7] += 2;
    // Three bytes are left where a chunk header needs eight, four for the identifier and four for
    // the size.
    std::string shortHeader = form(layer + "PNT");
    // Where a sub-chunk that lacks fields is tolerated, one that claims more bytes than its parent
    // holds is refused, as with "TRAN" and its size of 40. Chunks cut off inside an entry are
    // refused too: the vertex-map entry has an index and one of its two floats. An unknown span
    // shape is an error, although unknown sub-chunks are skipped.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a FORM", "FORX" + good.substr(4)},
        {"another FORM type", form(layer + triangle, "LWOB")},
        {"a FORM cut short", good.substr(0, 6)},
        {"a FORM longer than the data", longForm},
        {"no layer", form(chunk("DESC", "x"))},
        {"a chunk header cut short", shortHeader},
        {"a chunk longer than its FORM", form(layer + Bytes().id("PNTS").u4(1000).vec(0, 0, 0).s)},
        {"points before any layer", form(point + layer)},
        {"a surface before any layer", form(surf("S") + layer)},
        {"a clip before any layer", form(chunk("CLIP", Bytes().u4(1)) + layer)},
        {"a polygon corner beyond the points", form(layer + triangle + pols({{0, 1, 3}}))},
        {"a polygon without points", form(layer + pols({{0, 0, 0}}))},
        {"a polygon cut short", form(layer + triangle + chunk("POLS", Bytes().id("FACE").u2(3).u2(0).u2(1)))},
        {"a long index cut short",
         form(layer + triangle + chunk("POLS", Bytes().id("FACE").u2(1).u2(0xFF00)))},
        {"a short layer header", form(chunk("LAYR", Bytes().u2(0).u2(0).vec(0, 0, 0)))},
        {"a layer name without its zero", form(chunk("LAYR", Bytes().u2(0).u2(0).vec(0, 0, 0).id("name")))},
        {"a tag without its zero", form(chunk("TAGS", "abcd"))},
        {"a short bounding box", form(layer + chunk("BBOX", Bytes().vec(0, 0, 0)))},
        {"a vertex-map entry cut short",
         form(layer + point + chunk("VMAP", Bytes().id("TXUV").u2(2).s0("m").u2(0).f4(1)))},
        {"a discontinuous entry cut short",
         form(layer + point + chunk("VMAD", Bytes().id("TXUV").u2(2).s0("m").u2(0).u2(0).f4(1)))},
        {"a sub-chunk longer than its surface",
         form(layer + surf("S", Bytes().id("TRAN").u2(40).f4(0).u2(0)))},
        {"an image-map sub-chunk longer than its block",
         form(layer + surf("S", imap(Bytes().id("AAST").u2(40).u2(1).f4(1))))},
        {"a block header longer than its block",
         form(layer + surf("S", sub("BLOK", Bytes().id("IMAP").u2(30).s0("x"))))},
        {"an unknown span shape", form(layer + chunk(
                                                   "ENVL", Bytes()
                                                               .vx(0)
                                                               .raw(sub("KEY ", Bytes().f4(0).f4(0)))
                                                               .raw(sub("SPAN", Bytes().id("WHAT")))
                                                               .s))},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(load(c.bytes)) << c.what;
    // A null pointer is refused even with a size that would fit a FORM header.
    EXPECT_FALSE(LWO2::loadMemory("obj", nullptr, 12));
}

TEST(LightWaveReader, RecordsAskingForMoreThanTheCapAreRefused) {
    // Polygons of 1023 corners on one point: 2 KiB each in the file, about a
    // thousand triangles each once fanned out.
    const auto fans = [](int count) {
        // 1023 is the largest count that fits the ten bits of a corner count. Each polygon takes 2
        // + 1023 * 2 = 2048 bytes.
        Bytes polygons;
        polygons.id("FACE");
        for (int i = 0; i < count; ++i) {
            polygons.u2(1023);
            for (int k = 0; k < 1023; ++k)
                polygons.u2(0);
        }
        return form(layr(0, "l") + pnts({{0, 0, 0}}) + chunk("POLS", polygons));
    };
    const auto few = load(fans(4));
    ASSERT_TRUE(few);
    // A fan of n corners makes n - 2 triangles, so four polygons give 4084. They are kept although
    // all their corners are one point and they have no area.
    EXPECT_EQ(few->layers[0].polygons.size(), 4u * 1021u);
    // About 8 MB of polygons would become 4000 * 1021 = 4,084,000 triangles. Passing the cap gives
    // null, like any other refusal.
    EXPECT_FALSE(load(fans(4000)));
}

// The seed corpus of the LightWave fuzz target: each seed reads. With
// QM_LWO_CORPUS set to a folder, the seeds are written there too.
TEST(LightWaveReader, SeedObjectsRead) {
    // One small object for each group of chunks the reader knows. The name is also the name of the
    // file written for it, so it must be unique and usable as one.
    const struct {
        const char* name;
        std::string bytes;
        size_t layers;
    } seeds[] = {
        {"cube", cube(), 1},
        {"textured-cube", texturedCube(), 1},
        {"two-layers",
         form(tags({"Box", "Glass"}) + cubeLayer(0, "a") + cubeLayer(1, "b", 1) + surf("Box") +
              surf("Glass", value("TRAN", 0.5f))),
         2},
        {"projections",
         form(tags({"P", "C", "Y", "S"}) + cubeLayer(0, "p") + ptag("SURF", {{1, 1}, {2, 2}, {3, 3}}) +
              surf("P", projected(0, 2, {0, 0, 0}, {2, 2, 2})) +
              surf("C", projected(3, 0, {0, 0, 0}, {2, 2, 2})) +
              surf("Y", projected(1, 1, {0, 0, 0}, {2, 2, 2})) +
              surf("S", projected(2, 0, {0, 0, 0}, {2, 2, 2}))),
         1},
        {"clips-envelopes",
         form(layr(0, "l") + chunk("CLIP", Bytes().u4(1).raw(sub("STIL", Bytes().s0("a/b.png")))) +
              chunk("ENVL", Bytes()
                                .vx(1)
                                .raw(sub("TYPE", Bytes().u1(0).u1(1)))
                                .raw(sub("KEY ", Bytes().f4(0).f4(1)))
                                .raw(sub("SPAN", Bytes().id("BEZ2").f4(1).f4(2).f4(3).f4(4))))),
         1},
        {"blocks",
         form(tags({"S"}) + cubeLayer(0, "b") +
              surf("S", value("DIFF", 1) + sub("COLR", Bytes().vec(1, 0, 0).vx(0)) +
                            sub("BLOK", Bytes()
                                            .raw(sub("PROC", Bytes().s0("\x80")))
                                            .raw(sub("FUNC", Bytes().s0("Turbulence").u4(7)))
                                            .raw(sub("VALU", Bytes().f4(1).f4(2).f4(3)))) +
                            sub("BLOK", Bytes()
                                            .raw(sub("GRAD", Bytes().s0("\x80")))
                                            .raw(sub("FKEY", Bytes().f4(0).f4(1).f4(1).f4(2)))
                                            .raw(sub("IKEY", Bytes().u2(1).u2(0)))))),
         1},
    };
    // Null when the variable is not set, and then nothing is written.
    const char* folder = std::getenv("QM_LWO_CORPUS");
    for (const auto& seed : seeds) {
        const auto object = load(seed.bytes);
        // A seed that does not read ends the test here, before it or any later seed is written.
        ASSERT_TRUE(object) << seed.name;
        EXPECT_EQ(object->layers.size(), seed.layers) << seed.name;
        if (folder)
            TestSupport::writeFile(std::string(folder) + "/" + seed.name, seed.bytes);
    }
}
