// The caps bench's read rows (see the top of bench/caps.cpp): what a record's
// stored count asks for when the stream cannot tell how many bytes are left,
// and what a stored tree of octree cells holds.
#include <sys/mman.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/caps/Caps.h"
#include "core/Factory.h"
#include "core/GzipStream.h"
#include "core/Property.h"
#include "core/Resource.h"
#include "core/SEL.h"
#include "core/Streamable.h"
#include "core/Variable.h"
#include "scene/Group.h"
#include "scene/Mesh.h"
#include "scene/MeshResource.h"
#include "scene/Switch.h"
#include "scene/deformers/InverseKinematics.h"
#include "scene/deformers/Morph.h"
#include "scene/deformers/Skin.h"
#include "scene/systems/Octree.h"
#include "scene/systems/ParticleEmitters.h"
#include "scene/systems/ParticleOperators.h"
#include "scene/systems/Particles.h"
#include "tests/scene/LWOBuilder.h"

namespace Caps {

namespace {

constexpr int64_t kKiB = 1024;

// ---- Gzip data written as our writers write a ".vqz", piece by piece, so
// that a record of hundreds of MiB of entries is never held whole.

class GzipWriter {
public:
    GzipWriter() {
        // 16 above the window bits: a gzip header and trailer.
        if (deflateInit2(&m_stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("no deflate stream");
    }
    ~GzipWriter() { deflateEnd(&m_stream); }
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;

    void add(const std::string& bytes) { pump(bytes.data(), bytes.size(), Z_NO_FLUSH); }
    // The bytes taken in so far, before compression.
    uint64_t bytesIn() const { return m_stream.total_in; }
    // The bytes repeated count times.
    void repeat(const std::string& bytes, int64_t count) {
        if (bytes.empty() || count <= 0)
            return;
        // About 64 KiB at a time.
        const int64_t per = std::max<int64_t>(1, (64 * kKiB) / int64_t(bytes.size()));
        std::string block;
        for (int64_t i = 0; i < std::min(per, count); ++i)
            block += bytes;
        for (int64_t done = 0; done < count; done += per) {
            const int64_t n = std::min(per, count - done);
            pump(block.data(), size_t(n) * bytes.size(), Z_NO_FLUSH);
        }
    }
    std::string finish() {
        pump(nullptr, 0, Z_FINISH);
        return std::move(m_out);
    }

private:
    void pump(const char* data, size_t size, int flush) {
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        m_stream.avail_in = uInt(size);
        char buffer[1 << 16];
        int result = Z_OK;
        do {
            m_stream.next_out = reinterpret_cast<Bytef*>(buffer);
            m_stream.avail_out = sizeof buffer;
            result = deflate(&m_stream, flush);
            m_out.append(buffer, sizeof buffer - m_stream.avail_out);
        } while (m_stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    }

    z_stream m_stream{};
    std::string m_out;
};

// ---- Counted names: one record of a kind whose stored count asks for count
// entries, written by our own writer with none and with one entry; the
// second tells where the count is and what an entry stores.

struct Counted {
    const char* what;
    // The record up to its count, one entry, and what follows the entries.
    std::string before, entry, after;
};

std::string recordOf(const Core::Ref<Core::Streamable>& object) {
    std::ostringstream out;
    Core::Factory::instance().writeObject(out, object);
    return out.str();
}

// The record made by make(false) holds no entry of the kind, make(true) one.
Counted counted(const char* what, const std::function<Core::Ref<Core::Streamable>(bool one)>& make) {
    const std::string none = recordOf(make(false)), one = recordOf(make(true));
    size_t at = 0;
    while (at < none.size() && at < one.size() && none[at] == one[at])
        ++at;
    const size_t entryBytes = one.size() - none.size();
    if (at + 4 > none.size() || one.size() <= none.size() || static_cast<unsigned char>(one[at]) != 1 ||
        none.compare(at + 4, std::string::npos, one, at + 4 + entryBytes, std::string::npos) != 0)
        throw std::runtime_error(std::string("no stored count found for ") + what);
    return {what, none.substr(0, at), one.substr(at + 4, entryBytes), none.substr(at + 4)};
}

template <class T> Core::Ref<T> made(const std::string& className) {
    return Core::refCast<T>(Core::Factory::instance().create(className));
}

template <class T> Core::Ref<Core::Streamable> asRecord(const Core::Ref<T>& object) {
    return Core::Ref<Core::Streamable>(object.get());
}

// Every kind whose reader builds an entry for each of a stored count's
// entries, with entries as small as our writers store them (empty names).
const std::vector<Counted>& countedKinds() {
    static const std::vector<Counted> kinds = [] {
        std::vector<Counted> list;
        list.push_back(counted("particle emitter names", [](bool one) {
            Core::Ref<SG::Particles> system(new SG::Particles);
            if (one)
                system->addEmitter(made<SG::ParticleEmitter>("SphereEmitter"));
            return asRecord(system);
        }));
        list.push_back(counted("particle operator names", [](bool one) {
            Core::Ref<SG::Particles> system(new SG::Particles);
            if (one)
                system->addOperator(made<SG::ParticleOperator>("Force"));
            return asRecord(system);
        }));
        // The nodes added are held by these lists while the records are written.
        static std::vector<Core::Ref<SG::Node>> held;
        list.push_back(counted("switch targets", [](bool one) {
            // A switch controller lists children of the switch it is on.
            Core::Ref<SG::Switch> node(new SG::Switch);
            held.push_back(Core::Ref<SG::Node>(node.get()));
            Core::Ref<SG::SwitchController> controller(new SG::SwitchController);
            node->addController(Core::Ref<SG::Controller>(controller.get()));
            if (one) {
                Core::Ref<SG::Group> target(new SG::Group);
                node->addChild(Core::Ref<Core::Node>(target.get()));
                controller->addTarget(Core::Ref<SG::Node>(target.get()));
            }
            return asRecord(controller);
        }));
        list.push_back(counted("skin bones", [](bool one) {
            Core::Ref<SG::SkinController> skin(new SG::SkinController);
            if (one) {
                Core::Ref<SG::Bone> bone(new SG::Bone);
                held.push_back(Core::Ref<SG::Node>(bone.get()));
                skin->addBone(bone.get());
            }
            return asRecord(skin);
        }));
        list.push_back(counted("bone weights", [](bool one) {
            Core::Ref<SG::Bone> bone(new SG::Bone);
            if (one)
                bone->setVertex(0, Math::Vector3(), 1.0f);
            return asRecord(bone);
        }));
        list.push_back(counted("inverse kinematics joints", [](bool one) {
            Core::Ref<SG::IKController> ik(new SG::IKController);
            if (one) {
                Core::Ref<SG::IKJoint> joint(new SG::IKJoint);
                held.push_back(Core::Ref<SG::Node>(joint.get()));
                ik->addJoint(joint.get());
            }
            return asRecord(ik);
        }));
        list.push_back(counted("inverse kinematics goals", [](bool one) {
            Core::Ref<SG::IKController> ik(new SG::IKController);
            if (one) {
                Core::Ref<SG::IKGoal> goal(new SG::IKGoal);
                held.push_back(Core::Ref<SG::Node>(goal.get()));
                ik->addGoal(goal.get());
            }
            return asRecord(ik);
        }));
        list.push_back(counted("node controllers", [](bool one) {
            Core::Ref<SG::Group> node(new SG::Group);
            if (one)
                node->addController(Core::Ref<SG::Controller>(new SG::SwitchController));
            return asRecord(node);
        }));
        list.push_back(counted("node children", [](bool one) {
            Core::Ref<SG::Group> node(new SG::Group);
            if (one)
                node->addChild(Core::Ref<Core::Node>(new SG::Group));
            return asRecord(node);
        }));
        list.push_back(counted("morph targets", [](bool one) {
            Core::Ref<SG::MorphController> morph(new SG::MorphController);
            if (one)
                morph->appendTarget("", {});
            return asRecord(morph);
        }));
        list.push_back(counted("octree leaf batches", [](bool one) {
            Core::Ref<SG::OctreeLeafNode> leaf(new SG::OctreeLeafNode);
            if (one) {
                SG::Mesh::Triangle triangle;
                leaf->setTriangles({triangle}, {0});
            }
            return asRecord(leaf);
        }));
        return list;
    }();
    return kinds;
}

// Entries a unit of the row adds to each record: about 64 KiB of empty
// names, compressed to about 64 bytes.
constexpr int64_t kEntriesPerUnit = 64 * kKiB;

// One kind's record asking count entries, gzip-compressed: units times
// kEntriesPerUnit entries follow the count, the record ending where they
// reach it; a stored count past them ends the stream first. One kind a
// production, as the player stops reading a package at its first refused
// record.
Maker countedNames(const Counted& kind, int64_t count) {
    Maker maker;
    maker.build = [&kind, count](int64_t units) {
        Production production;
        const int64_t entries = std::min(count, units * kEntriesPerUnit);
        GzipWriter gzip;
        std::ostringstream head;
        head << kind.before;
        Core::writeUInt32(head, static_cast<uint32_t>(count));
        gzip.add(head.str());
        gzip.repeat(kind.entry, entries);
        if (entries == count)
            gzip.add(kind.after);
        production.gzipped.push_back(gzip.finish());
        production.track = emptyTrackEntry();
        return production;
    };
    return maker;
}

// A kind's words as a row's name ends: "skin bones" as "skin-bones".
std::string rowWord(const char* what) {
    std::string word = what;
    std::replace(word.begin(), word.end(), ' ', '-');
    return word;
}

// ---- Stored full octrees over the window quad: every internal cell has
// eight children down to the leaves, each leaf listing one of the quad's two
// triangles.

Core::Ref<SG::OctreeNode> fullCell(const Vis::BoundingBox& box, int depth, const SG::Mesh& mesh, uint32_t& next) {
    if (depth == 0) {
        Core::Ref<SG::OctreeLeafNode> leaf(new SG::OctreeLeafNode);
        leaf->setBox(box);
        leaf->setTriangles(mesh.getTriangles(), {next++ % uint32_t(mesh.getTriangleCount())});
        return Core::Ref<SG::OctreeNode>(leaf.get());
    }
    Core::Ref<SG::OctreeInternalNode> cell(new SG::OctreeInternalNode);
    cell->setBox(box);
    Vis::BoundingBox octants[8];
    cell->subdivide(octants);
    for (int i = 0; i < 8; ++i)
        cell->setChild(i, fullCell(octants[i], depth - 1, mesh, next));
    return Core::Ref<SG::OctreeNode>(cell.get());
}

// Stored bytes of a full tree of that depth: a leaf's record (its class name,
// cell, one batch of an empty material name and three indices) and an
// internal cell's (its class name and cell).
int64_t fullTreeBytes(int depth) {
    const int64_t leafBytes = 15 + 32 + 4 + 1 + 4 + 12, cellBytes = 19 + 32;
    int64_t leaves = 1, cells = 0;
    for (int d = 0; d < depth; ++d) {
        cells += leaves;
        leaves *= 8;
    }
    return leaves * leafBytes + cells * cellBytes;
}

Maker octreeTrees(int64_t bytes) {
    // The deepest full tree that fits the row's bytes; as many as fill them.
    int depth = 1;
    while (fullTreeBytes(depth + 1) <= bytes)
        ++depth;
    const auto kind = [depth](const MeshOf& meshOf) {
        return nodeKindAt(
            [depth, meshOf](int64_t k) {
                const Core::Ref<SG::Mesh> mesh = meshOf(k);
                Core::Ref<SG::Octree> tree(new SG::Octree);
                // The tree's root box: the builder's, over the mesh's bounds.
                tree->build(mesh, 16, 1, 2);
                uint32_t next = 0;
                tree->setRoot(fullCell(tree->getRoot()->getBox(), depth, *mesh, next));
                return Core::Ref<SG::Node>(tree.get());
            },
            kOverOrigin);
    };
    return meshMaker(kind, quadNeighbour(kWindowQuad, 0), nullptr, Showing{});
}

// ---- What records make the program hold beside their stored bytes: for each
// kind whose built form outgrows its bytes the most, records of its worst
// shape, each gzip-compressed and read through the gzip stream as a package's
// entries are, the empty track drawn after them ("read/held/<kind>").

// The k-th unit's record, gzip-compressed.
using UnitRecord = std::function<std::string(int64_t k)>;

std::string compressed(const std::string& record) {
    GzipWriter gzip;
    gzip.add(record);
    return gzip.finish();
}

// The record with every marker in it replaced by text, gzip-compressed, so
// that the long texts are never held twice.
std::string compressedSpliced(const std::string& record, const std::string& marker, const std::string& text) {
    GzipWriter gzip;
    size_t from = 0;
    for (size_t at = record.find(marker); at != std::string::npos; at = record.find(marker, from)) {
        gzip.add(record.substr(from, at - from));
        gzip.add(text);
        from = at + marker.size();
    }
    gzip.add(record.substr(from));
    return gzip.finish();
}

// A production of units records made by record(k), each read through a gzip
// stream of its own, after the records other gives (the meshes they name).
Maker heldRecords(const UnitRecord& record, const std::function<std::string()>& other = nullptr) {
    // A row's production is sized by building it again with more units:
    // each unit is compressed once.
    auto made = std::make_shared<std::vector<std::string>>();
    Maker maker;
    maker.build = [record, other, made](int64_t units) {
        Production production;
        if (other)
            production.records = other();
        for (int64_t k = 0; k < units; ++k) {
            if (k == int64_t(made->size()))
                made->push_back(record(k));
            production.gzipped.push_back((*made)[size_t(k)]);
        }
        production.track = emptyTrackEntry();
        return production;
    };
    return maker;
}

// Expressions: a sum of side^3 ones in three levels of parentheses (side
// groups of side groups of side ones), the longest whose text is within the
// text cap and whose nesting the parser takes. Thin: every term but each
// level's last a single one, as deep as the whole and far shorter.
std::string nestedSum(int side, bool thin) {
    const auto sum = [side](const std::string& term, const std::string& last) {
        std::string text;
        for (int i = 0; i + 1 < side; ++i)
            (text += term) += '+';
        return text + last;
    };
    std::string text = sum("1", "1");
    for (int level = 0; level < 3; ++level) {
        const std::string group = "(" + text + ")";
        text = level < 2 ? sum(thin ? "1" : group, group) : group;
    }
    return text;
}

uint64_t nestedSumBytes(int side) {
    const uint64_t s = uint64_t(side);
    uint64_t bytes = 2 * s - 1;
    for (int level = 0; level < 2; ++level)
        bytes = s * (bytes + 2) + s - 1;
    return bytes + 2;
}

bool compiles(const std::string& text) {
    try {
        Core::Ref<Core::SEL> expression(new Core::SEL);
        expression->setSource(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

const std::string& widestNestedSum() {
    static const std::string text = [] {
        int side = 2;
        while (nestedSumBytes(side + 1) <= Core::kMaxTextBytes && compiles(nestedSum(side + 1, true)))
            ++side;
        std::string sum = nestedSum(side, false);
        if (sum.size() != nestedSumBytes(side))
            throw std::runtime_error("nested sum of unexpected length");
        return sum;
    }();
    return text;
}

// A number that the expression's record holds nowhere else, replaced by the
// sum as the record is compressed.
constexpr const char* kExpressionMarker = "271828.5";

// Each unit a controller whose float variable's function is that sum, the
// same record every time.
Maker heldExpressions() {
    return heldRecords([](int64_t) {
        static const std::string record = [] {
            Core::Ref<Core::SEL> expression(new Core::SEL);
            expression->setSource(kExpressionMarker);
            Core::Ref<Core::FloatVariable> variable(new Core::FloatVariable);
            variable->setName("sum");
            variable->setFunction(Core::Ref<Core::Function>(expression.get()));
            Core::Ref<SG::SwitchController> controller(new SG::SwitchController);
            controller->addVariable(Core::Ref<Core::Variable>(variable.get()));
            return compressedSpliced(recordOf(asRecord(controller)), kExpressionMarker, widestNestedSum());
        }();
        return record;
    });
}

// Texts at the text cap: the units are, in turn, a text property of a
// package entry and the description of a text variable of a controller, twenty
// of each to a record.
constexpr int64_t kTextsPerRecord = 20;
constexpr const char* kTextMarker = "@held-text@";

Maker heldTexts() {
    Maker maker;
    maker.build = [](int64_t units) {
        const std::string text(Core::kMaxTextBytes, 't');
        Production production;
        const int64_t properties = (units + 1) / 2, descriptions = units / 2;
        for (int64_t first = 0; first < properties; first += kTextsPerRecord) {
            Core::Ref<Core::Resource> entry(new Core::Resource);
            entry->setName("texts" + shortName(first));
            for (int64_t i = first; i < std::min(properties, first + kTextsPerRecord); ++i)
                entry->add(Core::Ref<Core::Property>(new Core::StringProperty(shortName(i), kTextMarker)));
            production.gzipped.push_back(compressedSpliced(recordOf(asRecord(entry)), kTextMarker, text));
        }
        for (int64_t first = 0; first < descriptions; first += kTextsPerRecord) {
            Core::Ref<SG::SwitchController> controller(new SG::SwitchController);
            for (int64_t i = first; i < std::min(descriptions, first + kTextsPerRecord); ++i) {
                Core::Ref<Core::StringVariable> variable(new Core::StringVariable);
                variable->setName(shortName(i));
                variable->setDescription(kTextMarker);
                controller->addVariable(Core::Ref<Core::Variable>(variable.get()));
            }
            production.gzipped.push_back(compressedSpliced(recordOf(asRecord(controller)), kTextMarker, text));
        }
        production.track = emptyTrackEntry();
        return production;
    };
    return maker;
}

// A mesh resource's record holding data, its flags those made in code (its
// own writer would ask the mesh library for them).
std::string meshResourceRecord(const std::string& name, const std::string& data) {
    Core::Ref<SG::MeshResource> resource(new SG::MeshResource);
    resource->setName(name);
    resource->setData(data);
    std::ostringstream out;
    Core::writeString(out, Core::Factory::instance().findClassName(typeid(SG::MeshResource)));
    resource->Core::Resource::write(out);
    return out.str();
}

// LightWave objects: the first of many polygons of no corners, the others
// fans of faces of the most corners a polygon may have, each face listing
// every point.
constexpr uint32_t kEmptyPolygons = 2'500'000;
constexpr int kFanFaces = 1500, kFanCorners = 1023;

Maker heldLightWave() {
    return heldRecords([](int64_t k) {
        std::vector<TestLWO::Point> points;
        for (int i = 0; i < kFanCorners; ++i) {
            const float turn = 6.2831853f * float(i) / kFanCorners;
            points.push_back({std::cos(turn), std::sin(turn), 0});
        }
        std::string polygons;
        if (k == 0) {
            polygons = TestLWO::chunk("POLS", TestLWO::Bytes().id("FACE").raw(std::string(2 * kEmptyPolygons, '\0')));
        } else {
            TestLWO::Bytes face;
            face.u2(kFanCorners);
            for (uint32_t i = 0; i < uint32_t(kFanCorners); ++i)
                face.vx(i);
            TestLWO::Bytes faces;
            faces.id("FACE");
            for (int f = 0; f < kFanFaces; ++f)
                faces.raw(face.s);
            polygons = TestLWO::chunk("POLS", faces);
        }
        const std::string object = TestLWO::form(TestLWO::layr(0, "held") + TestLWO::pnts(points) + polygons);
        return compressed(meshResourceRecord((k == 0 ? "empty" : "fan" + shortName(k)) + ".lwo", object));
    });
}

// Mesh files: three vertices and triangles over them, each naming its
// material (the empty name: none), and no groups.
std::string mshHead(uint32_t triangles) {
    std::ostringstream out;
    out.write("MESH version 1.0", 16);
    Core::writeUInt32(out, 3);
    const float vertices[3][8] = {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}};
    for (const auto& vertex : vertices)
        for (const float value : vertex)
            Core::writeFloat(out, value);
    Core::writeUInt32(out, triangles);
    return out.str();
}

std::string mshTriangle(const std::string& material) {
    std::ostringstream out;
    for (const uint32_t i : {0u, 1u, 2u})
        Core::writeUInt32(out, i);
    for (const float value : {0.0f, 0.0f, 1.0f, 0.0f})
        Core::writeFloat(out, value);
    Core::writeString(out, material);
    return out.str();
}

std::string mshTail() {
    std::ostringstream out;
    Core::writeUInt32(out, 0);
    return out.str();
}

// Many meshes of a million triangles each.
constexpr uint32_t kHeldMeshTriangles = 1u << 20;

Maker heldMeshes() {
    return heldRecords([](int64_t k) {
        const std::string triangle = mshTriangle("");
        const std::string data = mshHead(kHeldMeshTriangles), tail = mshTail();
        const uint64_t size = data.size() + uint64_t(kHeldMeshTriangles) * triangle.size() + tail.size();
        // The record up to its block, the block piece by piece.
        std::string record = meshResourceRecord("mesh" + shortName(k) + ".msh", "");
        record.resize(record.size() - 4);
        std::ostringstream sized;
        Core::writeUInt32(sized, uint32_t(size));
        GzipWriter gzip;
        gzip.add(record + sized.str());
        const uint64_t blockBegin = gzip.bytesIn();
        gzip.add(data);
        gzip.repeat(triangle, kHeldMeshTriangles);
        gzip.add(tail);
        if (gzip.bytesIn() - blockBegin != size)
            throw std::runtime_error("mesh file of another size than its record says");
        return gzip.finish();
    });
}

// Meshes whose every triangle names a material no other names.
constexpr uint32_t kNamingTriangles = 16384;

Maker heldMaterials() {
    return heldRecords([](int64_t k) {
        std::string data = mshHead(kNamingTriangles);
        for (uint32_t t = 0; t < kNamingTriangles; ++t)
            data += mshTriangle(shortName(k * kNamingTriangles + t));
        data += mshTail();
        return compressed(meshResourceRecord("named" + shortName(k) + ".msh", data));
    });
}

// One stored octree over the window quad, as large as the row's bytes allow:
// every cell covers the quad's whole box and every leaf lists its first
// triangle, so that the record repeats itself and compresses as far as a
// tree of cells can. The units are full subtrees of kSubtreeDepth, filling
// in order the kTopLevels levels of cells above them (the rest left empty).
constexpr int kSubtreeDepth = 4, kTopLevels = 3;

Maker heldOctree() {
    const Neighbours quad = quadNeighbour(kWindowQuad, 0);
    Maker maker;
    maker.build = [quad](int64_t units) {
        Production production;
        production.records = quad.records();
        const Core::Ref<SG::Mesh> mesh = quad.meshOf(0);
        Core::Ref<SG::Octree> tree(new SG::Octree);
        tree->build(mesh, 16, 1, 2);
        const Vis::BoundingBox box = tree->getRoot()->getBox();
        tree->setRoot({});
        // The records of an empty tree and of a cell with no children end in
        // their empty cells (an empty text each): the cells written follow.
        std::string head = recordOf(asRecord(tree));
        head.pop_back();
        Core::Ref<SG::OctreeInternalNode> cell(new SG::OctreeInternalNode);
        cell->setBox(box);
        std::string cellHead = recordOf(asRecord(cell));
        cellHead.resize(cellHead.size() - 8);
        Core::Ref<SG::OctreeLeafNode> leaf(new SG::OctreeLeafNode);
        leaf->setBox(box);
        leaf->setTriangles(mesh->getTriangles(), {0});
        const std::string leafRecord = recordOf(asRecord(leaf));
        const std::function<std::string(int)> full = [&](int depth) {
            if (depth == 0)
                return leafRecord;
            std::string record = cellHead;
            const std::string child = full(depth - 1);
            for (int i = 0; i < 8; ++i)
                record += child;
            return record;
        };
        const std::string subtree = full(kSubtreeDepth);
        GzipWriter gzip;
        gzip.add(head);
        int64_t left = units;
        const std::function<void(int)> top = [&](int level) {
            if (left == 0) {
                gzip.add(std::string(1, '\0'));
            } else if (level == 0) {
                gzip.add(subtree);
                --left;
            } else {
                gzip.add(cellHead);
                for (int i = 0; i < 8; ++i)
                    top(level - 1);
            }
        };
        top(kTopLevels);
        production.gzipped.push_back(gzip.finish());
        production.track = emptyTrackEntry();
        return production;
    };
    maker.prepare = quad.forget;
    return maker;
}

} // namespace

void readGzipped(const std::string& stored, const std::function<void(std::istream&)>& read) {
    struct Descriptor {
        int fd = memfd_create("caps-gzipped", 0);
        ~Descriptor() {
            if (fd >= 0)
                close(fd);
        }
    } file;
    if (file.fd < 0 || write(file.fd, stored.data(), stored.size()) != ssize_t(stored.size()) ||
        lseek(file.fd, 0, SEEK_SET) != 0)
        throw std::runtime_error("no file in memory for gzip data");
    Core::gzifstream in(file.fd, std::ios::in | std::ios::binary);
    read(in);
}

void addReadRows(const AddRow& add) {
    for (const auto& [power, count] : {std::pair<int, int64_t>{25, int64_t(1) << 25}, {28, int64_t(1) << 28}})
        for (const int64_t size : {64 * kKiB, 640 * kKiB})
            for (const Counted& kind : countedKinds())
                add("read/counted-names/2^" + std::to_string(power) + "/" + std::to_string(size / kKiB) + "KiB/" +
                        rowWord(kind.what),
                    countedNames(kind, count), size);
    for (const int64_t size : {64 * kKiB, 640 * kKiB, 16 * 1024 * kKiB})
        add("read/octree-trees/" + (size < 1024 * kKiB ? std::to_string(size / kKiB) + "KiB"
                                                       : std::to_string(size / 1024 / kKiB) + "MiB"),
            octreeTrees(size), size);
    for (const auto& [kind, maker] : std::vector<std::pair<const char*, Maker (*)()>>{{"expression", heldExpressions},
                                                                                    {"texts", heldTexts},
                                                                                    {"lwo", heldLightWave},
                                                                                    {"msh-meshes", heldMeshes},
                                                                                    {"msh-materials", heldMaterials},
                                                                                    {"octree", heldOctree}})
        for (const int64_t size : {64 * kKiB, 640 * kKiB})
            add(std::string("read/held/") + kind + "/" + std::to_string(size / kKiB) + "KiB", maker(), size);
}

} // namespace Caps
