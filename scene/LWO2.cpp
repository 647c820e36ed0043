#include "scene/LWO2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/HeapBlock.h"

namespace LWO2 {

namespace {

// Ends a parse: the object is damaged, so nothing of it is kept.
struct BadObject {};

// A field running past the end of a sub-chunk: the sub-chunk keeps the fields
// that fit and its parent is read on after it (some writers leave fields out).
struct ShortSubChunk {};

// What the object holds while it is parsed and finished, charged to the
// content total as it is made, at what the heap holds for it: past the total
// the object is damaged. Lists grow in steps charged before they are made.
class Budget {
public:
    explicit Budget(Core::ContentCharge& charge) : m_charge(charge) {}

    void charge(int64_t bytes) {
        if (!m_charge.add(bytes, "LightWave object"))
            throw BadObject{};
    }
    // Room in list for one more element: the array doubles, old and new both
    // charged while the elements move.
    template <class T> void room(std::vector<T>& list) {
        if (list.size() == list.capacity())
            reserve(list, std::max<size_t>(4, list.capacity() * 2));
    }
    // Room in list for count elements in all.
    template <class T> void reserve(std::vector<T>& list, size_t count) {
        if (count <= list.capacity())
            return;
        const int64_t old = Core::heapBlockBytes(list);
        charge(Core::heapBlockBytes(uint64_t(count) * sizeof(T)));
        list.reserve(count);
        charge(-old);
    }
    // One more element of a deque: its share of a node of elements and of the
    // map of nodes (which grows by doubling).
    template <class T> void dequeElement() {
        const uint64_t perNode = nodeElements<T>();
        charge((Core::heapBlockBytes(perNode * sizeof(T)) + int64_t(perNode) - 1) / int64_t(perNode) + 16);
    }
    // What an empty deque holds: its map and its first node.
    template <class T> static int64_t emptyDeque() {
        return Core::heapBlockBytes(8 * sizeof(void*)) + Core::heapBlockBytes(nodeElements<T>() * sizeof(T));
    }

private:
    template <class T> static constexpr uint64_t nodeElements() { return sizeof(T) < 512 ? 512 / sizeof(T) : 1; }

    Core::ContentCharge& m_charge;
};

// Bytes charged for what lives only while a step runs, given back when it ends.
class Transient {
public:
    explicit Transient(Budget& budget) : m_budget(budget) {}
    ~Transient() { m_budget.charge(-m_bytes); }
    Transient(const Transient&) = delete;
    Transient& operator=(const Transient&) = delete;
    void charge(int64_t bytes) {
        m_budget.charge(bytes);
        m_bytes += bytes;
    }

private:
    Budget& m_budget;
    int64_t m_bytes = 0;
};

// A node of a std::map or std::unordered_map of keys and values of these
// sizes, and its share of the buckets.
constexpr int64_t kMapNodeOverhead = 32;
int64_t mapNodeBytes(size_t keyAndValue) {
    return Core::heapBlockBytes(kMapNodeOverhead + keyAndValue) + 16;
}

// Reads big-endian fields from [pos, end) of the object's bytes. Nothing is
// read past end: a field that does not fit ends the parse, or in a sub-chunk
// the reading of that sub-chunk.
class Cursor {
public:
    Cursor(const uint8_t* data, size_t pos, size_t end, bool subChunk = false)
        : m_data(data), m_pos(pos), m_end(end), m_subChunk(subChunk) {}

    bool atEnd() const { return m_pos >= m_end; }
    size_t left() const { return m_end - m_pos; }

    const uint8_t* take(size_t n) {
        if (left() < n)
            pastEnd();
        const uint8_t* p = m_data + m_pos;
        m_pos += n;
        return p;
    }
    uint8_t u1() { return *take(1); }
    uint16_t u2() {
        const uint8_t* p = take(2);
        return uint16_t(p[0] << 8 | p[1]);
    }
    uint32_t u4() {
        const uint8_t* p = take(4);
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }
    ID4 id4() { return u4(); }
    float f4() {
        const uint32_t bits = u4();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    Math::Vector3 vec3() {
        const float x = f4(), y = f4();
        return {x, y, f4()};
    }
    // A variable-length index: 4 bytes (the low 24 bits) after a 0xFF byte, else 2.
    uint32_t vx() {
        if (left() >= 1 && m_data[m_pos] == 0xFF)
            return u4() & 0xFFFFFF;
        return u2();
    }
    // A zero-terminated text padded to an even size.
    std::string s0() {
        if (atEnd())
            pastEnd();
        const void* zero = std::memchr(m_data + m_pos, 0, left());
        if (!zero)
            pastEnd();
        const size_t length = static_cast<const uint8_t*>(zero) - (m_data + m_pos);
        std::string text(reinterpret_cast<const char*>(m_data + m_pos), length);
        m_pos += length + 1;
        if (length % 2 == 0)
            skipPad();
        return text;
    }
    // A chunk (4-byte size) or sub-chunk (2-byte size) after its ID.
    Cursor chunk() { return part(u4(), false); }
    Cursor subChunk() { return part(u2(), true); }

private:
    [[noreturn]] void pastEnd() const {
        if (m_subChunk)
            throw ShortSubChunk{};
        throw BadObject{};
    }

    // The next n bytes as a cursor of their own; this one moves past them and
    // their pad byte, whatever the reader of the part leaves unread. A part
    // claiming more than is left is damage, in a sub-chunk too.
    Cursor part(size_t n, bool subChunk) {
        if (left() < n)
            throw BadObject{};
        const size_t begin = m_pos;
        m_pos += n;
        if (n % 2)
            skipPad();
        return Cursor(m_data, begin, begin + n, subChunk);
    }

    // A pad byte the data ends before is taken as present.
    void skipPad() {
        if (m_pos < m_end)
            ++m_pos;
    }

    const uint8_t* m_data;
    size_t m_pos;
    size_t m_end;
    bool m_subChunk;
};

constexpr ID4 kFORM = makeID("FORM"), kLWO2 = makeID("LWO2"), kFACE = makeID("FACE"), kBONE = makeID("BONE"),
              kTXUV = makeID("TXUV");

void readEnveloped(Cursor& c, EnvelopedValue& v) {
    v.value = c.f4();
    v.envelope = int32_t(c.vx());
}

void readEnvelopedVector(Cursor& c, Math::Vector3& v, int32_t& envelope) {
    v = c.vec3();
    envelope = int32_t(c.vx());
}

// Hands each sub-chunk to read(id, cursor over its data) until c is used up.
template <class Read> void readSubChunks(Cursor& c, Read read) {
    while (!c.atEnd()) {
        const ID4 id = c.id4();
        Cursor s = c.subChunk();
        try {
            read(id, s);
        } catch (const ShortSubChunk&) {
            // A field ran past the end of s, or of a part of it: s keeps what
            // was read before that field.
        }
    }
}

void readTextureMap(Cursor& c, TextureMap& t) {
    readSubChunks(c, [&](ID4 id, Cursor& s) {
        if (id == makeID("CNTR"))
            readEnvelopedVector(s, t.centre, t.centreEnvelope);
        else if (id == makeID("SIZE"))
            readEnvelopedVector(s, t.size, t.sizeEnvelope);
        else if (id == makeID("ROTA"))
            readEnvelopedVector(s, t.rotation, t.rotationEnvelope);
        else if (id == makeID("OREF"))
            t.referenceObject = s.s0();
        else if (id == makeID("FALL")) {
            t.falloffType = s.u2();
            t.falloff = s.vec3();
            t.falloffEnvelope = uint16_t(s.vx());
        } else if (id == makeID("CSYS"))
            t.coordinateSystem = s.u2();
    });
}

void readImageMap(Cursor& c, Block& block) {
    ImageMap& m = block.imageMap.emplace();
    readSubChunks(c, [&](ID4 id, Cursor& s) {
        if (id == makeID("PROJ"))
            m.projection = s.u2();
        else if (id == makeID("AXIS"))
            m.axis = s.u2();
        else if (id == makeID("IMAG"))
            m.image = s.vx();
        else if (id == makeID("WRAP")) {
            m.widthWrap = s.u2();
            m.heightWrap = s.u2();
        } else if (id == makeID("WRPW"))
            readEnveloped(s, m.wrapWidth);
        else if (id == makeID("WRPH"))
            readEnveloped(s, m.wrapHeight);
        else if (id == makeID("VMAP"))
            m.textureMap = s.s0();
        else if (id == makeID("AAST")) {
            m.antialiasing = s.u2();
            m.antialiasingStrength = s.f4();
        } else if (id == makeID("PIXB"))
            m.pixelBlending = s.u2();
        else if (id == makeID("STCK")) {
            m.sticky = s.u2();
            m.stickyTime = s.f4();
        } else if (id == makeID("TAMP"))
            readEnveloped(s, m.amplitude);
        else if (id == makeID("TMAP"))
            readTextureMap(s, block.textureMap.emplace());
    });
}

void readProcedural(Cursor& c, Block& block) {
    Procedural& p = block.procedural.emplace();
    readSubChunks(c, [&](ID4 id, Cursor& s) {
        if (id == makeID("AXIS"))
            p.axis = s.u2();
        else if (id == makeID("VALU")) {
            for (int i = 0; i < 3 && s.left() >= 4; ++i)
                p.values[i] = s.f4();
        } else if (id == makeID("FUNC")) {
            p.function = s.s0();
            const size_t n = s.left();
            const uint8_t* bytes = s.take(n);
            p.data.assign(bytes, bytes + n);
        } else if (id == makeID("TMAP"))
            readTextureMap(s, block.textureMap.emplace());
    });
}

void readGradient(Cursor& c, Block& block) {
    Gradient& g = block.gradient.emplace();
    readSubChunks(c, [&](ID4 id, Cursor& s) {
        if (id == makeID("FNAM"))
            g.parameter = s.s0();
        else if (id == makeID("INAM"))
            g.item = s.s0();
        else if (id == makeID("GRST"))
            g.start = s.f4();
        else if (id == makeID("GREN"))
            g.end = s.f4();
        else if (id == makeID("GRPT"))
            g.repeat = s.u2();
        else if (id == makeID("FKEY")) {
            g.keys.resize(s.left() / 8);
            for (auto& key : g.keys)
                key = {s.f4(), s.f4()};
        } else if (id == makeID("IKEY")) {
            g.interpolations.resize(g.keys.size());
            for (auto& i : g.interpolations)
                i = s.u2();
        }
    });
}

void readBlock(Cursor& c, Block& block) {
    block.type = c.id4();
    Cursor header = c.subChunk();
    block.ordinal = header.s0();
    readSubChunks(header, [&](ID4 id, Cursor& s) {
        if (id == makeID("ENAB"))
            block.enable = s.u2();
        else if (id == makeID("OPAC")) {
            block.opacityType = s.u2();
            readEnveloped(s, block.opacity);
        } else if (id == makeID("CHAN"))
            block.channel = s.id4();
        else if (id == makeID("AXIS"))
            block.axis = s.u2();
    });
    if (block.type == makeID("IMAP"))
        readImageMap(c, block);
    else if (block.type == makeID("PROC"))
        readProcedural(c, block);
    else if (block.type == makeID("GRAD"))
        readGradient(c, block);
}

void readSurface(Cursor& c, Surface& surface, Budget& budget) {
    surface.name = c.s0();
    surface.source = c.s0();
    const std::pair<ID4, EnvelopedValue Surface::*> values[] = {
        {makeID("DIFF"), &Surface::diffuse},
        {makeID("LUMI"), &Surface::luminosity},
        {makeID("SPEC"), &Surface::specularity},
        {makeID("TRAN"), &Surface::transparency},
        {makeID("GLOS"), &Surface::glossiness},
        {makeID("SHRP"), &Surface::sharpness},
        {makeID("BUMP"), &Surface::bump},
        {makeID("RSAN"), &Surface::reflectionSeamAngle},
        {makeID("RBLR"), &Surface::reflectionBlurring},
        {makeID("RIND"), &Surface::refractiveIndex},
        {makeID("TBLR"), &Surface::refractionBlurring},
        {makeID("CLRH"), &Surface::colourHighlights},
        {makeID("CLRF"), &Surface::colourFilter},
        {makeID("ADTR"), &Surface::additiveTransparency},
    };
    readSubChunks(c, [&](ID4 id, Cursor& s) {
        const auto value = std::find_if(std::begin(values), std::end(values),
                                        [id](const auto& entry) { return entry.first == id; });
        if (value != std::end(values))
            readEnveloped(s, surface.*(value->second));
        else if (id == makeID("COLR"))
            readEnvelopedVector(s, surface.colour, surface.colourEnvelope);
        else if (id == makeID("SIDE"))
            surface.sidedness = s.u2();
        else if (id == makeID("RFOP"))
            surface.reflectionOptions = s.u2();
        else if (id == makeID("TROP"))
            surface.transparencyOptions = s.u2();
        else if (id == makeID("SMAN"))
            surface.maxSmoothingAngle = s.f4();
        else if (id == makeID("RIMG"))
            surface.reflectionImage = s.vx();
        else if (id == makeID("TIMG"))
            surface.refractionImage = s.vx();
        else if (id == makeID("GLOW")) {
            surface.glowType = s.u2();
            readEnveloped(s, surface.glowIntensity);
            readEnveloped(s, surface.glowSize);
        } else if (id == makeID("ALPH")) {
            surface.alphaMode = s.u2();
            surface.alpha = s.f4();
        } else if (id == makeID("VCOL")) {
            readEnveloped(s, surface.vertexColourIntensity);
            surface.vertexColourMapType = s.id4();
            surface.vertexColourMap = s.s0();
        } else if (id == makeID("BLOK")) {
            budget.room(surface.blocks);
            readBlock(s, surface.blocks.emplace_back());
        }
    });
}

void readClip(Cursor& c, std::vector<Clip>& clips) {
    Clip clip;
    clip.index = c.u4();
    bool still = false;
    readSubChunks(c, [&](ID4 id, Cursor& s) {
        if (id == makeID("STIL")) {
            const std::string path = s.s0();
            const size_t slash = path.rfind('/');
            clip.still = slash == std::string::npos ? path : path.substr(slash + 1);
            still = true;
        }
    });
    if (still)
        clips.push_back(std::move(clip));
}

void readEnvelope(Cursor& c, Envelope& envelope, Budget& budget) {
    envelope.index = c.vx();
    readSubChunks(c, [&](ID4 id, Cursor& s) {
        if (id == makeID("TYPE")) {
            envelope.type[0] = s.u1();
            envelope.type[1] = s.u1();
        } else if (id == makeID("PRE "))
            envelope.pre = s.u2();
        else if (id == makeID("POST"))
            envelope.post = s.u2();
        else if (id == makeID("KEY ")) {
            budget.room(envelope.keys);
            EnvelopeKey& key = envelope.keys.emplace_back();
            key.time = s.f4();
            key.value = s.f4();
        } else if (id == makeID("SPAN")) {
            EnvelopeKey span;
            span.shape = s.id4();
            int count = 0;
            if (span.shape == makeID("TCB "))
                count = 3;
            else if (span.shape == makeID("HERM") || span.shape == makeID("BEZI"))
                count = 2;
            else if (span.shape == makeID("BEZ2"))
                count = 4;
            else if (span.shape != makeID("LINE") && span.shape != makeID("STEP"))
                throw BadObject{};
            for (int i = 0; i < count; ++i)
                span.parameters[i] = s.f4();
            // A span before any key has no key to shape.
            if (!envelope.keys.empty()) {
                EnvelopeKey& key = envelope.keys.back();
                key.shape = span.shape;
                std::copy(std::begin(span.parameters), std::end(span.parameters), key.parameters);
            }
        }
    });
}

// h(a, b) of the cylindrical and spherical projections: an angle in [0, 2 pi).
float heading(float a, float b) {
    if (a == 0.0f && b == 0.0f)
        return 0.0f;
    float h;
    if (b == 0.0f)
        h = a < 0.0f ? 1.5707963f : -1.5707963f;
    else
        h = -std::atan2(a, b);
    if (h < 0.0f)
        h += 6.283185f;
    return h;
}

// (v - centre) / size + 1/2, or 0 for a zero size, so a flat texture map gives no infinities.
float scaled(float v, float centre, float size) {
    return size == 0.0f ? 0.0f : (v - centre) / size + 0.5f;
}

// Generated texture coordinates are kept finite whatever the points and sizes.
float finite(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

// The texture maps generated for projected image maps.
enum class Generated { planar, cubic, cylindrical, spherical };
constexpr const char* kGeneratedNames[] = {"planar_uv_", "cubic_uv_", "cylinder_uv_", "sphere_uv_"};

// The map an image map's "PROJ" number generates; front (4) and UV (5)
// projections, and numbers the format does not have, generate none.
std::optional<Generated> generatedBy(const ImageMap& image) {
    if (!image.projection)
        return std::nullopt;
    switch (*image.projection) {
    case 0:
        return Generated::planar;
    case 1:
        return Generated::cylindrical;
    case 2:
        return Generated::spherical;
    case 3:
        return Generated::cubic;
    default:
        return std::nullopt;
    }
}

// The texture coordinates of a generated map for a point p, about the axis 0
// (X), 1 (Y) or any other (Z); n is the normal of the polygon the point is taken
// from (cubic maps only).
std::pair<float, float> project(Generated kind, uint16_t axis, const TextureMap& t, const Math::Vector3& p,
                                const Math::Vector3& n) {
    const Math::Vector3& c = t.centre;
    const Math::Vector3& w = t.size;
    const float sx = scaled(p.x, c.x, w.x), sy = scaled(p.y, c.y, w.y), sz = scaled(p.z, c.z, w.z);
    const Math::Vector3 e = p - c;
    switch (kind) {
    case Generated::planar:
        if (axis == 0)
            return {sz, sy};
        if (axis == 1)
            return {sx, sz};
        return {sx, sy};
    case Generated::cubic: {
        const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        if (ay > ax && ay > az)
            return {sx, sz};
        if (ay <= ax && ax > az)
            return {sz, sy};
        return {sx, sy};
    }
    case Generated::cylindrical: {
        float angle, tt;
        if (axis == 0) {
            // About X the angle lies in the YZ plane, as the spherical map's longitude.
            angle = heading(-e.z, -e.y);
            tt = scaled(e.x, 0.0f, w.x);
        } else if (axis == 1) {
            angle = heading(-e.x, e.z);
            tt = scaled(e.y, 0.0f, w.y);
        } else {
            angle = heading(-e.x, -e.y);
            tt = scaled(e.z, 0.0f, w.z);
        }
        // Wrapped into [0, 1) at once: adding 1 at a time never ends for huge negative t.
        tt = finite(tt);
        if (tt < 0.0f)
            tt -= std::floor(tt);
        return {1.0f - angle / 6.283185f, tt};
    }
    case Generated::spherical:
        break;
    }
    float a, b, cc;
    if (axis == 0)
        a = -e.z, b = -e.x, cc = -e.y;
    else if (axis == 1)
        a = -e.x, b = -e.y, cc = -e.z;
    else
        a = -e.x, b = e.z, cc = -e.y;
    const float longitude = heading(a, cc);
    const float r = std::sqrt(a * a + cc * cc);
    float latitude;
    if (a == 0.0f && cc == 0.0f && b == 0.0f)
        latitude = 0.0f;
    else if ((a == 0.0f && cc == 0.0f) || r == 0.0f)
        latitude = b < 0.0f ? -1.5707963f : 1.5707963f;
    else
        latitude = std::atan(b / r);
    return {1.0f - longitude / 6.283185f, 0.5f - latitude / 3.1415925f};
}

// For one map, the position of the first entry of each point, found by binary search.
class FirstEntries {
public:
    explicit FirstEntries(const std::vector<uint32_t>& points) {
        m_sorted.reserve(points.size());
        for (uint32_t i = 0; i < points.size(); ++i)
            m_sorted.emplace_back(points[i], i);
        std::sort(m_sorted.begin(), m_sorted.end());
    }
    // 0 when the point has no entry.
    uint32_t find(uint32_t point) const {
        const auto it =
            std::lower_bound(m_sorted.begin(), m_sorted.end(), std::make_pair(point, uint32_t(0)));
        return it != m_sorted.end() && it->first == point ? it->second : 0;
    }

private:
    std::vector<std::pair<uint32_t, uint32_t>> m_sorted;
};

class Parser {
public:
    Parser(const uint8_t* data, size_t size, Object& object)
        : m_data(data), m_size(size), m_object(object), m_budget(object.charge), m_lookups(m_budget) {}

    void parse(const std::string& objectName) {
        Cursor file(m_data, 0, m_size);
        if (file.id4() != kFORM)
            throw BadObject{};
        Cursor form = file.chunk();
        if (form.id4() != kLWO2)
            throw BadObject{};
        while (!form.atEnd()) {
            const ID4 id = form.id4();
            Cursor chunk = form.chunk();
            readChunk(id, chunk);
        }
        if (m_object.layers.empty())
            throw BadObject{};

        // The parser's own look-ups, given back with it.
        m_lookups.charge(int64_t(m_object.surfaces.size()) * mapNodeBytes(sizeof(std::string_view) + sizeof(void*)) +
                         Core::heapBlockBytes(m_object.tags.size() * sizeof(const Surface*)));
        for (const Surface& surface : m_object.surfaces)
            m_surfaceByName.emplace(surface.name, &surface);
        m_tagSurfaces.reserve(m_object.tags.size());
        for (const std::string& tag : m_object.tags) {
            const auto it = m_surfaceByName.find(tag);
            m_tagSurfaces.push_back(it == m_surfaceByName.end() ? nullptr : it->second);
        }
        int position = 0;
        for (Layer& layer : m_object.layers)
            finishLayer(layer, objectName, position++);
    }

private:
    void charge(int64_t bytes) { m_budget.charge(bytes); }

    // A layer and the two empty lists of maps it starts with.
    void chargeLayer() {
        m_budget.dequeElement<Layer>();
        charge(Budget::emptyDeque<VertexMap>() + Budget::emptyDeque<DiscontinuousMap>());
    }

    Layer& layer() {
        if (!m_layer)
            throw BadObject{};
        return *m_layer;
    }

    void readChunk(ID4 id, Cursor& c) {
        if (id == makeID("LAYR")) {
            if (!m_pending) {
                chargeLayer();
                m_layer = &m_object.layers.emplace_back();
            }
            m_pending = false;
            charge(-Core::heapBlockBytes(m_layer->name));
            readLayer(c, *m_layer);
            charge(Core::heapBlockBytes(m_layer->name));
        } else if (id == makeID("TAGS")) {
            if (m_object.layers.empty()) {
                chargeLayer();
                m_layer = &m_object.layers.emplace_back();
                m_pending = true;
            } else {
                m_pending = false;
            }
            while (!c.atEnd()) {
                std::string tag = c.s0();
                m_budget.room(m_object.tags);
                charge(Core::heapBlockBytes(tag));
                m_object.tags.push_back(std::move(tag));
            }
        } else if (id == makeID("PNTS"))
            readPoints(c, layer());
        else if (id == makeID("BBOX")) {
            Layer& l = layer();
            l.boundsMin = c.vec3();
            l.boundsMax = c.vec3();
        } else if (id == makeID("POLS"))
            readPolygons(c, layer());
        else if (id == makeID("PTAG"))
            readPolygonTags(c, layer());
        else if (id == makeID("VMAP"))
            readVertexMap(c, layer());
        else if (id == makeID("VMAD"))
            readDiscontinuousMap(c, layer());
        else if (id == makeID("SURF")) {
            layer();
            // Texts, keys and function data take at most the chunk's bytes,
            // and each text a block of its own.
            m_budget.dequeElement<Surface>();
            charge(2 * int64_t(c.left()));
            readSurface(c, m_object.surfaces.emplace_back(), m_budget);
        } else if (id == makeID("CLIP")) {
            layer();
            m_budget.room(m_object.clips);
            charge(Core::heapBlockBytes(c.left()));
            readClip(c, m_object.clips);
        } else if (id == makeID("ENVL")) {
            layer();
            m_budget.dequeElement<Envelope>();
            readEnvelope(c, m_object.envelopes.emplace_front(), m_budget);
        }
    }

    static void readLayer(Cursor& c, Layer& layer) {
        layer.number = c.u2();
        layer.flags = c.u2();
        layer.pivot = c.vec3();
        layer.name = c.s0();
        // The parent field is optional; without it the layer has none.
        if (c.left() >= 2)
            layer.parent = c.u2();
    }

    void readPoints(Cursor& c, Layer& layer) {
        const size_t count = c.left() / 12;
        const int64_t held = Core::heapBlockBytes(layer.points.positions) + Core::heapBlockBytes(layer.points.normals);
        charge(2 * Core::heapBlockBytes(count * sizeof(Math::Vector3)));
        std::vector<Math::Vector3> positions(count);
        for (auto& p : positions)
            p = c.vec3();
        layer.points.positions.swap(positions);
        std::vector<Math::Vector3>(count).swap(layer.points.normals);
        // The points a layer read before go.
        positions = {};
        charge(-held);
    }

    // The polygons of a chunk, and the triangles of the fans they become,
    // counted before any is made: the list is made once at its size, and a
    // chunk of more than the total holds is refused before it is made. Data
    // cut short is damage here as in the reading.
    struct PolygonCount {
        size_t polygons = 0, fanned = 0;
    };
    static PolygonCount countPolygons(Cursor c) {
        PolygonCount count;
        for (; !c.atEnd(); ++count.polygons) {
            const uint16_t corners = c.u2() & 0x3FF;
            count.fanned += corners > 3 ? corners - 2 : 0;
            for (uint16_t k = corners; k > 0; --k)
                c.vx();
        }
        return count;
    }

    void readPolygons(Cursor& c, Layer& layer) {
        const ID4 type = c.id4();
        if (type != kFACE && type != kBONE)
            return;
        const PolygonCount count = countPolygons(c);
        // Whether the triangles fanned out at the finish would fit, asked
        // before the polygons are made; they are charged when made.
        const int64_t fans = Core::heapBlockBytes(count.fanned * sizeof(Polygon)) +
                             int64_t(count.fanned) * Core::heapBlockBytes(3 * sizeof(Corner));
        charge(fans);
        charge(-fans);
        m_budget.reserve(layer.polygons, layer.polygons.size() + count.polygons);
        while (!c.atEnd()) {
            const uint16_t count = c.u2() & 0x3FF;
            m_budget.room(layer.polygons);
            charge(Core::heapBlockBytes(count * sizeof(Corner)));
            Polygon& polygon = layer.polygons.emplace_back();
            polygon.type = type;
            polygon.corners.resize(count);
            for (Corner& corner : polygon.corners)
                corner.point = c.vx();
        }
    }

    void readPolygonTags(Cursor& c, Layer& layer) {
        const ID4 type = c.id4();
        while (!c.atEnd()) {
            m_budget.room(layer.polygonTags);
            PolygonTag& tag = layer.polygonTags.emplace_back();
            tag.type = type;
            tag.polygon = c.vx();
            tag.tag = c.u2();
        }
    }

    void readVertexMap(Cursor& c, Layer& layer) {
        m_budget.dequeElement<VertexMap>();
        VertexMap& map = layer.vertexMaps.emplace_front();
        map.type = c.id4();
        map.dimension = c.u2();
        map.name = c.s0();
        charge(Core::heapBlockBytes(map.name));
        while (!c.atEnd()) {
            m_budget.room(map.points);
            map.points.push_back(c.vx());
            for (int k = 0; k < map.dimension; ++k) {
                m_budget.room(map.values);
                map.values.push_back(c.f4());
            }
        }
    }

    void readDiscontinuousMap(Cursor& c, Layer& layer) {
        m_budget.dequeElement<DiscontinuousMap>();
        DiscontinuousMap& map = layer.discontinuousMaps.emplace_front();
        map.type = c.id4();
        map.dimension = c.u2();
        map.name = c.s0();
        charge(Core::heapBlockBytes(map.name));
        while (!c.atEnd()) {
            m_budget.room(map.entries);
            DiscontinuousEntry& entry = map.entries.emplace_back();
            entry.point = c.vx();
            entry.polygon = c.vx();
            for (int k = 0; k < map.dimension; ++k) {
                const float v = c.f4();
                if (k < 4)
                    entry.values[k] = v;
            }
        }
        std::reverse(map.entries.begin(), map.entries.end());
    }

    void finishLayer(Layer& layer, const std::string& objectName, int position) {
        Points& points = layer.points;
        const size_t pointCount = points.count();
        for (const Polygon& polygon : layer.polygons)
            for (const Corner& corner : polygon.corners)
                if (corner.point >= pointCount)
                    throw BadObject{};

        // Face normals.
        for (Polygon& polygon : layer.polygons) {
            if (polygon.type != kFACE || polygon.corners.size() < 3)
                continue;
            const Math::Vector3& p0 = points.positions[polygon.corners.front().point];
            const Math::Vector3& p1 = points.positions[polygon.corners[1].point];
            const Math::Vector3& pl = points.positions[polygon.corners.back().point];
            Math::Vector3 n = (p1 - p0).cross(pl - p0);
            const float q = n.dot(n);
            polygon.squaredNormalLength = q;
            if (q != 0.0f) {
                const float length = std::sqrt(q);
                n = Math::Vector3(n.x / length, n.y / length, n.z / length);
            }
            polygon.normal = n;
            polygon.d = -n.dot(p0);
        }

        // Point normals, faces weighed by their squared normal length.
        for (const Polygon& polygon : layer.polygons)
            for (const Corner& corner : polygon.corners)
                points.normals[corner.point] += polygon.normal * polygon.squaredNormalLength;
        for (Math::Vector3& n : points.normals)
            n.normalize();

        // Polygon tags; entries out of range are ignored.
        for (const PolygonTag& tag : layer.polygonTags) {
            if (tag.polygon >= layer.polygons.size() || tag.tag >= m_object.tags.size())
                continue;
            Polygon& polygon = layer.polygons[tag.polygon];
            if (tag.type == makeID("SURF"))
                polygon.surface = m_tagSurfaces[tag.tag];
            else if (tag.type == makeID("SMGP"))
                polygon.smoothingGroup = tag.tag;
            else if (tag.type == makeID("PART"))
                polygon.part = tag.tag;
        }

        generateProjections(layer);
        assignTextureMaps(layer);
        if (!layer.discontinuousMaps.empty())
            assignDiscontinuousEntries(layer);
        triangulate(layer);

        if (pointCount > 0) {
            layer.boundsMin = layer.boundsMax = points.positions[0];
            for (const Math::Vector3& p : points.positions)
                for (int k = 0; k < 3; ++k) {
                    if (p[k] < layer.boundsMin[k])
                        layer.boundsMin[k] = p[k];
                    else if (p[k] > layer.boundsMax[k])
                        layer.boundsMax[k] = p[k];
                }
        }

        {
            // The partition moves the polygons through a buffer as large as their list.
            Transient buffer(m_budget);
            buffer.charge(Core::heapBlockBytes(layer.polygons.size() * sizeof(Polygon)));
            std::stable_partition(layer.polygons.begin(), layer.polygons.end(), [](const Polygon& polygon) {
                const Surface* s = polygon.surface;
                return !s || (s->transparency.value == 0.0f && s->additiveTransparency.value == 0.0f);
            });
        }

        std::string name = objectName + ":" + std::to_string(position);
        charge(Core::heapBlockBytes(name) - Core::heapBlockBytes(layer.name));
        layer.name = std::move(name);
    }

    // One generated map per surface whose first projected image map has a texture map.
    void generateProjections(Layer& layer) {
        const Points& points = layer.points;
        for (Surface& surface : m_object.surfaces) {
            const auto block = std::find_if(surface.blocks.begin(), surface.blocks.end(), [](const Block& b) {
                // Without a texture map there is no centre and size to project with.
                return b.imageMap && generatedBy(*b.imageMap) && b.textureMap;
            });
            if (block == surface.blocks.end())
                continue;
            ImageMap& image = *block->imageMap;
            const Generated kind = *generatedBy(image);
            m_budget.dequeElement<VertexMap>();
            charge(Core::heapBlockBytes(points.count() * sizeof(uint32_t)) +
                   Core::heapBlockBytes(points.count() * 2 * sizeof(float)));
            VertexMap& map = layer.vertexMaps.emplace_back();
            map.type = kTXUV;
            map.dimension = 2;
            map.name = kGeneratedNames[int(kind)] + std::to_string(layer.vertexMaps.size());
            charge(Core::heapBlockBytes(map.name));
            map.points.resize(points.count());
            for (uint32_t i = 0; i < map.points.size(); ++i)
                map.points[i] = i;
            map.values.assign(points.count() * 2, 0.0f);
            const auto set = [&](uint32_t point, const Math::Vector3& n) {
                const auto [u, v] = project(kind, image.axis, *block->textureMap, points.positions[point], n);
                map.values[point * 2] = finite(u);
                map.values[point * 2 + 1] = finite(v);
            };
            if (kind == Generated::planar) {
                for (uint32_t i = 0; i < points.count(); ++i)
                    set(i, Math::Vector3());
            } else {
                for (const Polygon& polygon : layer.polygons) {
                    if (polygon.corners.size() < 3)
                        continue;
                    const Math::Vector3& p0 = points.positions[polygon.corners[0].point];
                    Math::Vector3 n = (points.positions[polygon.corners[1].point] - p0)
                                          .cross(points.positions[polygon.corners[2].point] - p0);
                    n.normalize();
                    for (int k = 0; k < 3; ++k)
                        set(polygon.corners[k].point, n);
                }
            }
            image.textureMap = map.name;
        }
    }

    void assignTextureMaps(Layer& layer) {
        Transient lookups(m_budget);
        lookups.charge(int64_t(layer.vertexMaps.size()) * mapNodeBytes(sizeof(std::string_view) + sizeof(void*)) +
                       int64_t(m_object.surfaces.size()) * mapNodeBytes(2 * sizeof(void*)));
        std::map<std::string_view, const VertexMap*> byName;
        for (const VertexMap& map : layer.vertexMaps)
            byName.emplace(map.name, &map);
        // A map without entries or with fewer than two values per entry cannot give texture coordinates.
        const auto textureMapOf = [&](const Surface* surface) -> const VertexMap* {
            for (const Block& block : surface->blocks) {
                if (!block.imageMap)
                    continue;
                const auto it = byName.find(block.imageMap->textureMap);
                if (it != byName.end() && it->second->count() > 0 && it->second->dimension >= 2)
                    return it->second;
            }
            return nullptr;
        };
        std::unordered_map<const Surface*, const VertexMap*> surfaceMaps;
        std::unordered_map<const VertexMap*, FirstEntries> firstEntries;
        for (Polygon& polygon : layer.polygons) {
            if (polygon.type != kFACE || !polygon.surface)
                continue;
            auto found = surfaceMaps.find(polygon.surface);
            if (found == surfaceMaps.end())
                found = surfaceMaps.emplace(polygon.surface, textureMapOf(polygon.surface)).first;
            polygon.vertexMap = found->second;
            if (!polygon.vertexMap)
                continue;
            auto entries = firstEntries.find(polygon.vertexMap);
            if (entries == firstEntries.end()) {
                lookups.charge(mapNodeBytes(sizeof(void*) + sizeof(FirstEntries)) +
                               Core::heapBlockBytes(polygon.vertexMap->points.size() * 2 * sizeof(uint32_t)));
                entries =
                    firstEntries.emplace(polygon.vertexMap, FirstEntries(polygon.vertexMap->points)).first;
            }
            for (Corner& corner : polygon.corners)
                corner.mapPosition = entries->second.find(corner.point);
        }
        for (const VertexMap& map : layer.vertexMaps) {
            const auto slot = std::find(kPointMapTypes.begin(), kPointMapTypes.end(), map.type);
            if (slot != kPointMapTypes.end())
                layer.points.maps[slot - kPointMapTypes.begin()] = &map;
        }
    }

    void assignDiscontinuousEntries(Layer& layer) {
        Transient lookups(m_budget);
        lookups.charge(int64_t(layer.discontinuousMaps.size()) *
                           mapNodeBytes(sizeof(std::string_view) + sizeof(void*)) +
                       int64_t(m_object.surfaces.size()) * mapNodeBytes(2 * sizeof(void*)));
        std::map<std::string_view, DiscontinuousMap*> byName;
        for (DiscontinuousMap& map : layer.discontinuousMaps)
            byName.emplace(map.name, &map);
        const auto mapOf = [&](const Surface* surface) -> DiscontinuousMap* {
            for (const Block& block : surface->blocks) {
                if (!block.imageMap)
                    continue;
                const auto it = byName.find(block.imageMap->textureMap);
                if (it != byName.end())
                    return it->second;
            }
            return nullptr;
        };
        // Per map, its entries' positions ordered by polygon and then by list
        // order, so each polygon walks only its own entries.
        std::unordered_map<const Surface*, DiscontinuousMap*> surfaceMaps;
        std::unordered_map<const DiscontinuousMap*, std::vector<std::pair<uint32_t, uint32_t>>> byPolygon;
        for (uint32_t i = 0; i < layer.polygons.size(); ++i) {
            Polygon& polygon = layer.polygons[i];
            if (!polygon.surface)
                continue;
            auto found = surfaceMaps.find(polygon.surface);
            if (found == surfaceMaps.end())
                found = surfaceMaps.emplace(polygon.surface, mapOf(polygon.surface)).first;
            DiscontinuousMap* map = found->second;
            if (!map)
                continue;
            auto index = byPolygon.find(map);
            if (index == byPolygon.end()) {
                lookups.charge(mapNodeBytes(sizeof(void*) + sizeof(std::vector<int>)) +
                               Core::heapBlockBytes(map->entries.size() * 2 * sizeof(uint32_t)));
                std::vector<std::pair<uint32_t, uint32_t>> order;
                order.reserve(map->entries.size());
                for (uint32_t e = 0; e < map->entries.size(); ++e)
                    order.emplace_back(map->entries[e].polygon, e);
                std::sort(order.begin(), order.end());
                index = byPolygon.emplace(map, std::move(order)).first;
            }
            const auto& order = index->second;
            size_t matched = 0;
            for (auto it = std::lower_bound(order.begin(), order.end(), std::make_pair(i, uint32_t(0)));
                 it != order.end() && it->first == i && matched <= polygon.corners.size(); ++it) {
                DiscontinuousEntry& entry = map->entries[it->second];
                const auto corner = std::find_if(polygon.corners.begin(), polygon.corners.end(),
                                                 [&](const Corner& c) { return c.point == entry.point; });
                if (corner != polygon.corners.end()) {
                    corner->discontinuous = &entry;
                    ++matched;
                }
            }
        }
    }

    // Polygons of more than three corners become fans of triangles in their place.
    void triangulate(Layer& layer) {
        size_t triangles = 0, fanned = 0;
        // What the fanned polygons' corner lists hold, given back once they are fanned out.
        int64_t fannedCorners = 0;
        for (const Polygon& polygon : layer.polygons) {
            const size_t count = polygon.corners.size();
            triangles += count > 3 ? count - 2 : 1;
            if (count > 3) {
                fanned += count - 2;
                fannedCorners += Core::heapBlockBytes(count * sizeof(Corner));
            }
        }
        if (triangles == layer.polygons.size())
            return;
        const int64_t old = Core::heapBlockBytes(layer.polygons) + fannedCorners;
        charge(Core::heapBlockBytes(triangles * sizeof(Polygon)) +
               int64_t(fanned) * Core::heapBlockBytes(3 * sizeof(Corner)));
        std::vector<Polygon> result;
        result.reserve(triangles);
        for (Polygon& polygon : layer.polygons) {
            const size_t count = polygon.corners.size();
            if (count <= 3) {
                result.push_back(std::move(polygon));
                continue;
            }
            for (size_t k = 1; k + 1 < count; ++k) {
                Polygon& triangle = result.emplace_back();
                triangle.type = polygon.type;
                triangle.normal = polygon.normal;
                triangle.d = polygon.d;
                triangle.part = polygon.part;
                triangle.smoothingGroup = polygon.smoothingGroup;
                triangle.surface = polygon.surface;
                triangle.vertexMap = polygon.vertexMap;
                triangle.corners = {polygon.corners[0], polygon.corners[k], polygon.corners[k + 1]};
                for (const Corner& corner : triangle.corners)
                    if (corner.discontinuous)
                        corner.discontinuous->polygon = uint32_t(result.size() - 1);
            }
        }
        layer.polygons = std::move(result);
        charge(-old);
    }

    const uint8_t* m_data;
    size_t m_size;
    Object& m_object;
    Layer* m_layer = nullptr;
    // A layer made by "TAGS" before any "LAYR", which the first "LAYR" fills.
    bool m_pending = false;
    Budget m_budget;
    std::map<std::string_view, const Surface*> m_surfaceByName;
    std::vector<const Surface*> m_tagSurfaces;
    Transient m_lookups;
};

} // namespace

std::unique_ptr<Object> loadMemory(const std::string& objectName, const void* data, size_t size) {
    if (!data && size > 0)
        return nullptr;
    auto object = std::make_unique<Object>();
    try {
        Parser(static_cast<const uint8_t*>(data), size, *object).parse(objectName);
    } catch (const BadObject&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return object;
}

} // namespace LWO2
