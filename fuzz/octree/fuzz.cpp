// Reads an octree, spring-system or soft-mesh record (or a tree node of an
// octree) from arbitrary bytes through the class factory, as a scene is read,
// with a mesh of nine vertices in the library under the name "rock"; whatever
// reads must write, and what it writes must read back and write again byte for
// byte.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/Factory.h"
#include "fuzz/support/HeldCheck.h"
#include "fuzz/support/SceneGraph.h"
#include "scene/MeshLibrary.h"
#include "scene/systems/Octree.h"
#include "scene/systems/SoftMesh.h"
#include "scene/systems/SpringSystem.h"

namespace {

bool ours(const Core::Streamable& object) {
    return dynamic_cast<const SG::Octree*>(&object) || dynamic_cast<const SG::OctreeNode*>(&object) ||
           dynamic_cast<const SG::SpringSystem*>(&object) || dynamic_cast<const SG::SoftMesh*>(&object);
}

std::string roundTrip(const std::string& bytes, bool& kept) {
    std::istringstream in(bytes);
    Core::Ref<Core::Streamable> object;
    FuzzSupport::checkHeld("octree record", [&] { object = Core::readObject<Core::Streamable>(in); });
    kept = ours(*object);
    std::ostringstream out;
    Core::writeObject(out, object);
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::freshSceneGraph();
    Core::Ref<SG::Mesh> rock(new SG::Mesh);
    rock->setName("rock");
    for (int i = 0; i < 9; ++i)
        rock->addVertex(SG::Mesh::Vertex{{float(i), 0, 0}, {}, {}});
    rock->computeBounds();
    SG::MeshLibrary::instance().add(rock);
    std::string once;
    bool kept = false;
    try {
        once = roundTrip(std::string(reinterpret_cast<const char*>(data), size), kept);
    } catch (const std::runtime_error&) {
        return 0;
    }
    // Other kinds of node have targets of their own.
    if (kept && roundTrip(once, kept) != once)
        __builtin_trap();
    return 0;
}
