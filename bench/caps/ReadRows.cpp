// The caps bench's read rows (see the top of bench/caps.cpp): what a record's
// stored count asks for when the stream cannot tell how many bytes are left,
// and what a stored tree of octree cells holds.
#include <sys/mman.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/caps/Caps.h"
#include "core/Factory.h"
#include "core/GzipStream.h"
#include "core/Streamable.h"
#include "scene/Group.h"
#include "scene/Mesh.h"
#include "scene/Switch.h"
#include "scene/deformers/InverseKinematics.h"
#include "scene/deformers/Morph.h"
#include "scene/deformers/Skin.h"
#include "scene/systems/Octree.h"
#include "scene/systems/ParticleEmitters.h"
#include "scene/systems/ParticleOperators.h"
#include "scene/systems/Particles.h"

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
}

} // namespace Caps
