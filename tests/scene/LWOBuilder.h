#pragma once

// Writes LightWave objects byte by byte for the tests, the fuzz corpus and the
// example production.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace TestLWO {

// Big-endian fields.
struct Bytes {
    std::string s;
    Bytes& id(const char* four) { return s.append(four, 4), *this; }
    Bytes& u1(uint8_t v) { return s.push_back(char(v)), *this; }
    Bytes& u2(uint16_t v) { return u1(uint8_t(v >> 8)).u1(uint8_t(v)); }
    Bytes& u4(uint32_t v) { return u2(uint16_t(v >> 16)).u2(uint16_t(v)); }
    Bytes& f4(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u4(bits);
    }
    Bytes& vec(float x, float y, float z) { return f4(x).f4(y).f4(z); }
    // The short form below 0xFF00, the long one (0xFF and 24 bits) from there on.
    Bytes& vx(uint32_t v) { return v < 0xFF00 ? u2(uint16_t(v)) : u4(0xFF000000u | v); }
    // Text, zero byte, and a pad byte to an even size.
    Bytes& s0(const std::string& text) {
        s += text;
        s.push_back('\0');
        if (text.size() % 2 == 0)
            s.push_back('\0');
        return *this;
    }
    Bytes& raw(const std::string& bytes) { return s += bytes, *this; }
    operator std::string() const { return s; }
};

// ID, size in sizeBytes bytes, data and a pad byte after odd data.
inline std::string sized(const char* id, const std::string& data, int sizeBytes) {
    Bytes b;
    b.id(id);
    if (sizeBytes == 4)
        b.u4(uint32_t(data.size()));
    else
        b.u2(uint16_t(data.size()));
    b.raw(data);
    if (data.size() % 2)
        b.u1(0);
    return b;
}

inline std::string chunk(const char* id, const std::string& data) {
    return sized(id, data, 4);
}

// Sub-chunks, inside surfaces, blocks, clips and envelopes, have 2-byte sizes.
inline std::string sub(const char* id, const std::string& data) {
    return sized(id, data, 2);
}

inline std::string form(const std::string& chunks, const char* type = "LWO2") {
    return chunk("FORM", Bytes().id(type).raw(chunks));
}

inline std::string layr(uint16_t number, const std::string& name, bool withParent = true,
                        uint16_t parent = 0) {
    Bytes b;
    b.u2(number).u2(0).vec(0, 0, 0).s0(name);
    if (withParent)
        b.u2(parent);
    return chunk("LAYR", b);
}

struct Point {
    float x, y, z;
};

inline std::string pnts(const std::vector<Point>& points) {
    Bytes b;
    for (const Point& p : points)
        b.vec(p.x, p.y, p.z);
    return chunk("PNTS", b);
}

inline std::string pols(const std::vector<std::vector<uint32_t>>& polygons, const char* type = "FACE") {
    Bytes b;
    b.id(type);
    for (const auto& polygon : polygons) {
        b.u2(uint16_t(polygon.size()));
        for (uint32_t i : polygon)
            b.vx(i);
    }
    return chunk("POLS", b);
}

inline std::string tags(const std::vector<std::string>& texts) {
    Bytes b;
    for (const auto& t : texts)
        b.s0(t);
    return chunk("TAGS", b);
}

// (polygon, tag) pairs of one tag type.
inline std::string ptag(const char* type, const std::vector<std::pair<uint32_t, uint16_t>>& entries) {
    Bytes b;
    b.id(type);
    for (const auto& [polygon, tag] : entries)
        b.vx(polygon).u2(tag);
    return chunk("PTAG", b);
}

struct MapEntry {
    uint32_t point;
    std::vector<float> values;
};

inline std::string vmap(const char* type, const std::string& name, uint16_t dimension,
                        const std::vector<MapEntry>& entries) {
    Bytes b;
    b.id(type).u2(dimension).s0(name);
    for (const auto& e : entries) {
        b.vx(e.point);
        for (float v : e.values)
            b.f4(v);
    }
    return chunk("VMAP", b);
}

struct DiscontinuousEntry {
    uint32_t point, polygon;
    float u, v;
};

inline std::string vmad(const std::string& name, const std::vector<DiscontinuousEntry>& entries) {
    Bytes b;
    b.id("TXUV").u2(2).s0(name);
    for (const auto& e : entries)
        b.vx(e.point).vx(e.polygon).f4(e.u).f4(e.v);
    return chunk("VMAD", b);
}

// A float and an envelope index, the form of most surface values.
inline std::string value(const char* id, float v) {
    return sub(id, Bytes().f4(v).vx(0));
}

inline std::string surf(const std::string& name, const std::string& subChunks = "") {
    return chunk("SURF", Bytes().s0(name).s0("").raw(subChunks));
}

inline std::string textureMap(Point centre, Point size) {
    return sub("TMAP", Bytes()
                           .raw(sub("CNTR", Bytes().vec(centre.x, centre.y, centre.z).vx(0)))
                           .raw(sub("SIZE", Bytes().vec(size.x, size.y, size.z).vx(0))));
}

// An image-map block: header with its ordinal and channel, then the attributes.
inline std::string imap(const std::string& attributes) {
    const std::string header = sub("IMAP", Bytes().s0("\x80").raw(sub("CHAN", Bytes().id("COLR"))));
    return sub("BLOK", Bytes().raw(header).raw(attributes));
}

inline std::string imapUsing(const std::string& vertexMap) {
    return imap(sub("VMAP", Bytes().s0(vertexMap)));
}

inline std::string projected(uint16_t projection, uint16_t axis, Point centre, Point size,
                             const std::string& vertexMap = "") {
    return imap(Bytes()
                    .raw(sub("PROJ", Bytes().u2(projection)))
                    .raw(sub("AXIS", Bytes().u2(axis)))
                    .raw(textureMap(centre, size))
                    .raw(sub("VMAP", Bytes().s0(vertexMap))));
}

// The corners of a cube of side 2 about the origin: point i has x, y, z
// positive where bits 0, 1, 2 of i are set.
inline std::vector<Point> cubePoints() {
    std::vector<Point> points;
    for (int i = 0; i < 8; ++i)
        points.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    return points;
}

// Six quads, each with its first edge and last corner turning round its outward normal:
// +z, -z, +x, -x, +y, -y.
inline std::vector<std::vector<uint32_t>> cubeQuads() {
    return {{4, 5, 7, 6}, {0, 2, 3, 1}, {1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}};
}

// A cube layer whose quads all have the surface named by the only tag.
inline std::string cubeLayer(uint16_t number, const std::string& name, uint16_t surfaceTag = 0) {
    std::vector<std::pair<uint32_t, uint16_t>> surfaces;
    for (uint32_t i = 0; i < 6; ++i)
        surfaces.push_back({i, surfaceTag});
    return layr(number, name) + pnts(cubePoints()) + chunk("BBOX", Bytes().vec(-1, -1, -1).vec(1, 1, 1)) +
           pols(cubeQuads()) + ptag("SURF", surfaces);
}

inline std::string cube() {
    return form(tags({"Box"}) + cubeLayer(0, "cube") + surf("Box", value("DIFF", 0.8f)));
}

// A cube with a vertex map "UV" on every point and a seam given by a
// discontinuous map on quad 0.
inline std::string texturedCube() {
    std::vector<MapEntry> uv;
    for (uint32_t i = 0; i < 8; ++i)
        uv.push_back({i, {float(i & 1), float((i >> 1) & 1)}});
    return form(tags({"Box"}) + cubeLayer(0, "cube") + vmap("TXUV", "UV", 2, uv) +
                vmad("UV", {{4, 0, 0.5f, 0.5f}, {5, 0, 0.25f, 0.75f}}) + surf("Box", imapUsing("UV")));
}

} // namespace TestLWO
