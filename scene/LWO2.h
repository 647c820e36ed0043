#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "math/Vector.h"

// Reader of LightWave objects (an IFF "FORM" of type "LWO2"): layers with their
// points, polygons, vertex maps and discontinuous maps, and the object-wide tags,
// surfaces, clips and envelopes. Each layer is finished after reading: normals,
// resolved surfaces, projected texture maps, texture-map assignment, fan
// triangulation, bounds and opaque polygons first.
namespace LWO2 {

// Four characters as a big-endian number, the way chunk tags are compared.
using ID4 = uint32_t;
constexpr ID4 makeID(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// An animated value: the value and the index of its envelope (-1 when none was read).
struct EnvelopedValue {
    float value = 0.0f;
    int32_t envelope = -1;
};

struct VertexMap {
    ID4 type = 0;
    uint16_t dimension = 0;
    std::string name;
    std::vector<uint32_t> points;
    std::vector<float> values; // dimension values per entry

    size_t count() const { return points.size(); }
    // Value k (below the dimension) of an entry.
    float value(size_t entry, size_t k) const { return values[entry * dimension + k]; }
};

struct DiscontinuousEntry {
    uint32_t point = 0;
    uint32_t polygon = 0;
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

struct DiscontinuousMap {
    ID4 type = 0;
    uint16_t dimension = 0;
    std::string name;
    std::vector<DiscontinuousEntry> entries; // newest first
};

// The vertex-map types a layer's points keep a slot for, in slot order.
inline constexpr std::array<ID4, 8> kPointMapTypes = {makeID("PICK"), makeID("WGHT"), makeID("MNVW"),
                                                      makeID("TXUV"), makeID("RGB "), makeID("RGBA"),
                                                      makeID("MORF"), makeID("SPOT")};

struct Points {
    std::vector<Math::Vector3> positions;
    std::vector<Math::Vector3> normals;
    // Per type of kPointMapTypes, the last map of that type in the layer's list.
    std::array<const VertexMap*, kPointMapTypes.size()> maps{};

    size_t count() const { return positions.size(); }
};

struct TextureMap {
    Math::Vector3 centre;
    int32_t centreEnvelope = -1;
    Math::Vector3 size;
    int32_t sizeEnvelope = -1;
    Math::Vector3 rotation;
    int32_t rotationEnvelope = -1;
    std::string referenceObject;
    uint16_t falloffType = 0;
    Math::Vector3 falloff;
    uint16_t falloffEnvelope = 0;
    uint16_t coordinateSystem = 0;
};

// Projection and axis as the file numbers them: "PROJ" 0 planar, 1 cylindrical,
// 2 spherical, 3 cubic, 4 front, 5 UV; "AXIS" 0 X, 1 Y, 2 Z.
struct ImageMap {
    std::optional<uint16_t> projection; // none without a "PROJ"
    uint16_t axis = 0;
    uint32_t image = 0;
    uint16_t widthWrap = 0, heightWrap = 0;
    EnvelopedValue wrapWidth, wrapHeight;
    std::string textureMap; // the name of a vertex map
    uint16_t antialiasing = 0;
    float antialiasingStrength = 0.0f;
    uint16_t pixelBlending = 0;
    uint16_t sticky = 0;
    float stickyTime = 0.0f;
    EnvelopedValue amplitude;
};

struct Procedural {
    uint16_t axis = 0;
    float values[3] = {0.0f, 0.0f, 0.0f};
    std::string function;
    std::vector<uint8_t> data;
};

struct Gradient {
    std::string parameter, item;
    float start = 0.0f, end = 0.0f;
    uint16_t repeat = 0;
    std::vector<std::array<float, 2>> keys;
    std::vector<uint16_t> interpolations;
};

struct Block {
    std::string ordinal;
    ID4 type = 0; // "IMAP", "PROC", "GRAD", ...
    ID4 channel = 0;
    uint16_t enable = 0;
    uint16_t opacityType = 0;
    EnvelopedValue opacity;
    uint16_t axis = 0;
    std::optional<TextureMap> textureMap;
    std::optional<ImageMap> imageMap;
    std::optional<Procedural> procedural;
    std::optional<Gradient> gradient;
};

struct Surface {
    std::string name, source;
    Math::Vector3 colour;
    int32_t colourEnvelope = -1;
    EnvelopedValue diffuse, luminosity, specularity, transparency, glossiness, sharpness, bump,
        reflectionSeamAngle, reflectionBlurring, refractiveIndex, refractionBlurring, colourHighlights,
        colourFilter, additiveTransparency;
    uint16_t sidedness = 0, reflectionOptions = 0, transparencyOptions = 0;
    float maxSmoothingAngle = 0.0f;
    uint32_t reflectionImage = 0, refractionImage = 0;
    uint16_t glowType = 0;
    EnvelopedValue glowIntensity, glowSize;
    uint16_t alphaMode = 0;
    float alpha = 0.0f;
    EnvelopedValue vertexColourIntensity;
    ID4 vertexColourMapType = 0;
    std::string vertexColourMap;
    std::vector<Block> blocks;
};

struct Corner {
    uint32_t point = 0;
    uint32_t mapPosition = 0; // the entry of the corner's point in the polygon's vertex map
    DiscontinuousEntry* discontinuous = nullptr;
};

struct Polygon {
    ID4 type = 0; // "FACE" or "BONE"
    std::vector<Corner> corners;
    Math::Vector3 normal;
    float d = 0.0f;
    uint32_t part = 0, smoothingGroup = 0;
    float squaredNormalLength = 0.0f;
    const Surface* surface = nullptr;
    const VertexMap* vertexMap = nullptr;
};

struct PolygonTag {
    ID4 type = 0;
    uint32_t polygon = 0;
    uint16_t tag = 0;
};

struct Clip {
    uint32_t index = 0;
    std::string still; // the file name after the last "/"
};

struct EnvelopeKey {
    float time = 0.0f, value = 0.0f;
    ID4 shape = 0;
    float parameters[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

struct Envelope {
    uint32_t index = 0;
    uint8_t type[2] = {0, 0};
    uint16_t pre = 0, post = 0;
    std::vector<EnvelopeKey> keys;
};

struct Layer {
    std::string name; // "object name:position" once finished
    uint16_t number = 0, parent = 0xFFFF, flags = 0;
    Math::Vector3 pivot;
    Math::Vector3 boundsMin, boundsMax;
    Points points;
    std::deque<VertexMap> vertexMaps;               // newest first, then the generated maps
    std::deque<DiscontinuousMap> discontinuousMaps; // newest first
    std::vector<Polygon> polygons;
    std::vector<PolygonTag> polygonTags;
};

// A whole object: its layers in file order and what they share. Clips and
// envelopes belong to the object, whichever layer was current when they were read.
struct Object {
    // What the object holds of the content total while it is held: its parse
    // charged what it made as it went.
    Core::ContentCharge charge;
    std::deque<Layer> layers;
    std::vector<std::string> tags;
    std::deque<Surface> surfaces;
    std::vector<Clip> clips;
    std::deque<Envelope> envelopes; // newest first
};

// Reads an object from memory and finishes its layers, named "objectName:n".
// Null for anything that is not a well-formed object with at least one layer,
// or that would hold more than the content total has left: no exception,
// nothing kept.
std::unique_ptr<Object> loadMemory(const std::string& objectName, const void* data, size_t size);

} // namespace LWO2
