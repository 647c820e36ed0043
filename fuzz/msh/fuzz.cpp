// Reads a mesh file from arbitrary bytes through a mesh resource record. A mesh
// that reads must index only its own vertices, write back as the bytes it was read
// from, and survive the geometry operations.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/Factory.h"
#include "fuzz/support/HeldCheck.h"
#include "render/ShaderLibrary.h"
#include "scene/MeshLibrary.h"
#include "scene/MeshResource.h"

namespace {

// The resource record around the mesh file, as a package stores it.
std::string resourceRecord(const uint8_t* data, size_t size) {
    SG::MeshResource resource;
    resource.setName("fuzz.msh");
    resource.setData(std::string_view(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    resource.write(out);
    return out.str();
}

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (Core::registerClasses(), true);
    (void)registered;
    SG::MeshLibrary::destroy();
    Rend::ShaderLibrary::destroy();

    std::istringstream in(resourceRecord(data, size));
    SG::MeshResource resource;
    FuzzSupport::checkHeld("mesh file", [&] { resource.read(in); });
    const Core::Ref<SG::Mesh> mesh = SG::MeshLibrary::instance().find("fuzz.msh");
    if (!mesh)
        return 0;

    const uint32_t vertices = mesh->getVertexCount();
    for (const SG::Mesh::Triangle& t : mesh->getTriangles())
        for (const uint32_t i : t.indices)
            check(i < vertices);
    for (const Rend::IndexBatch& batch : mesh->getShaderGroups())
        check(batch.getCount() == 0 || batch.getMaxIndex() < vertices);

    std::ostringstream out;
    SG::MeshLibrary::writeMSH(*mesh, out);
    const std::string written = out.str();
    check(written.size() <= size &&
          written.compare(0, written.size(), reinterpret_cast<const char*>(data), written.size()) == 0);

    mesh->computeNormals();
    mesh->computeBounds();
    mesh->computeEdgePlanes();
    mesh->computeTangents();
    mesh->buildEdges();
    mesh->buildShaderGroups();
    Math::Vector3 hit;
    mesh->intersectSegment({0, 0, 1}, {0, 0, -1}, hit);
    return 0;
}
