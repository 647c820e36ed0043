#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "core/Resource.h"
#include "render/Registry.h"
#include "scene/Mesh.h"

namespace SG {

// The process-wide list of triangle meshes, in order of addition, found by name
// (names need not be unique: the first added wins). Mesh resources fill it while
// the package is read; models and procedural nodes look their meshes up.
//
// The mesh file (".msh"; little-endian uint32 counts and indices, float32 values,
// texts ending in a zero byte): the 16 bytes "MESH version 1.0"; the vertex count
// and the 32-byte vertex records; the triangle count and per triangle its three
// corner indices, its plane (a, b, c, d) and its material's name; the group count
// and per group, in batch order, the material's name, the index count and the
// indices.
class MeshLibrary : public Rend::Registry<MeshLibrary, Mesh> {
public:
    // Start-up hook; nothing to do.
    void init() {}

    // Appends unless this very mesh is already held.
    void add(const Core::Ref<Mesh>& mesh);
    // The first mesh in order of addition of exactly that name; empty when none.
    Core::Ref<Mesh> find(const std::string& name) const;
    const std::vector<Core::Ref<Mesh>>& getMeshes() const { return m_items; }

    // Builds the meshes of a mesh resource: a name containing ".lwo" goes to the
    // LightWave reader, else one containing ".msh" to the mesh-file reader; any
    // other name throws "unsupported mesh type: " and the name as
    // Core::shownName shows it (a stored name may be any bytes at any length).
    void load(const Core::Resource& resource);
    // The mesh-file reader: the new mesh (named after the resource, buffered, with
    // normals and texture coordinates, bounds computed), also added to the library;
    // empty, with nothing added anywhere, for a resource that is not a mesh
    // resource or data that is not a whole, consistent mesh file.
    Core::Ref<Mesh> loadMSH(const Core::Resource& resource);
    // The LightWave reader: the first new mesh, or empty.
    Core::Ref<Mesh> loadLWO(const Core::Resource& resource);

    // The mesh file of a mesh; a triangle or group without a material gets an
    // empty name.
    static void writeMSH(const Mesh& mesh, std::ostream& out);
    // Writes the mesh file through a temporary file beside fileName, renamed over
    // it once complete; throws "unable to write mesh file " + fileName otherwise.
    static void saveMSH(const Mesh& mesh, const std::string& fileName);

private:
    friend class Rend::Registry<MeshLibrary, Mesh>;
    MeshLibrary() = default;
};

} // namespace SG
