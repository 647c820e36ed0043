/*
 * Reads and writes the binary mesh file and keeps the list of loaded meshes. Loading walks the
 * resource's bytes once with a Cursor: vertices, then triangles, then groups, an order that
 * matters because the later parts check their indices against the vertex count. Each array is
 * charged to the mesh before it is allocated, and new materials wait in a MeshMaterials until
 * everything has been read, so a refused file adds nothing to either library. Saving writes the
 * same layout to a temporary file and renames it into place.
 */
#include "scene/MeshLibrary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string_view>

#include "core/Factory.h"
#include "core/HeapBlock.h"
#include "core/TemporaryFile.h"
#include "render/ShaderLibrary.h"
#include "scene/MeshLibraryMaterials.h"
#include "scene/MeshResource.h"

namespace SG {

namespace {

// Exactly 16 characters with no closing zero, so it must be compared and written by its size, not
// as a C string.
constexpr char kMagic[16] = {'M', 'E', 'S', 'H', ' ', 'v', 'e', 'r', 's', 'i', 'o', 'n', ' ', '1', '.', '0'};
// Smallest stored triangle (indices, plane, an empty name) and group (an empty
// name and a count).
constexpr uint64_t kMinTriangleBytes = 12 + 16 + 1;
constexpr uint64_t kMinGroupBytes = 1 + 4;
// What the log names a mesh file past the content total.
constexpr const char* kMeshWhat = "mesh from a mesh file";
constexpr const char* kMadeWhat = "material made by name";

// Reads the fields of a mesh file held in memory. Every read says whether the
// whole field was there.
class Cursor {
public:
    // Only borrows the resource's bytes: the resource must outlive the cursor and the views that
    // text() hands out.
    explicit Cursor(const Core::Resource& resource)
        : m_at(resource.getData()), m_end(resource.getData() + resource.getSize()) {}

    uint64_t left() const { return static_cast<uint64_t>(m_end - m_at); }
    bool bytes(void* to, uint64_t count) {
        if (count > left())
            return false;
        // An empty vector may give a null pointer, which memcpy must not receive even for zero
        // bytes.
        if (count)
            std::memcpy(to, m_at, count);
        m_at += count;
        return true;
    }
    // Copies the bytes unswapped, so the value is right where the machine is little-endian like
    // the file.
    bool u32(uint32_t& value) { return bytes(&value, 4); }
    // A count of items of at least itemBytes each that the data can still hold.
    bool count(uint32_t& value, uint64_t itemBytes) {
        // left() is taken after the count itself has been consumed. With 290 bytes left and items
        // of at least 29, a count of 10 passes and 11 (319 bytes) is refused, which keeps a
        // damaged count from causing a huge allocation.
        return u32(value) && uint64_t(value) * itemBytes <= left();
    }
    // A text up to its zero byte; false when the data ends first.
    bool text(std::string_view& value) {
        const void* zero = std::memchr(m_at, 0, left());
        if (!zero)
            return false;
        const uint8_t* stop = static_cast<const uint8_t*>(zero);
        // The view excludes the zero byte and points into the resource; the cursor then steps past
        // the zero.
        value = std::string_view(reinterpret_cast<const char*>(m_at), static_cast<size_t>(stop - m_at));
        m_at = stop + 1;
        return true;
    }

private:
    const uint8_t* m_at;
    const uint8_t* m_end;
};

bool readVertices(Cursor& in, Mesh& mesh) {
    uint32_t count = 0;
    if (!in.count(count, sizeof(Mesh::Vertex)))
        return false;
    // Charged before the resize, so a mesh over the total is refused without the memory being
    // taken.
    if (!mesh.charge(Core::heapBlockBytes(uint64_t(count) * sizeof(Mesh::Vertex)), kMeshWhat))
        return false;
    std::vector<Mesh::Vertex>& vertices = mesh.getVertices();
    vertices.resize(count);
    return in.bytes(vertices.data(), uint64_t(count) * sizeof(Mesh::Vertex));
}

bool readTriangles(Cursor& in, Mesh& mesh, MeshMaterials& materials) {
    uint32_t count = 0;
    if (!in.count(count, kMinTriangleBytes))
        return false;
    const uint32_t vertexCount = mesh.getVertexCount();
    if (!mesh.charge(Core::heapBlockBytes(uint64_t(count) * sizeof(Mesh::Triangle)), kMeshWhat))
        return false;
    std::vector<Mesh::Triangle>& triangles = mesh.getTriangles();
    triangles.resize(count);
    // The file stores no area, so each triangle's area keeps its default of 0 here.
    for (Mesh::Triangle& t : triangles) {
        std::string_view name;
        float plane[4];
        if (!in.bytes(t.indices, 12) || !in.bytes(plane, 16) || !in.text(name))
            return false;
        for (const uint32_t i : t.indices)
            if (i >= vertexCount)
                return false;
        t.plane.a = plane[0];
        t.plane.b = plane[1];
        t.plane.c = plane[2];
        t.plane.d = plane[3];
        // An empty name makes a material too, so a triangle written without one comes back with a
        // material named "". Null means that the content total refused a new one.
        t.shader = materials.findOrMake(name);
        if (!t.shader)
            return false;
    }
    return true;
}

// Runs after readTriangles, because the materials made there are the ones a group may name besides
// those in the library.
bool readGroups(Cursor& in, Mesh& mesh, const MeshMaterials& materials) {
    uint32_t count = 0;
    if (!in.count(count, kMinGroupBytes))
        return false;
    const uint32_t vertexCount = mesh.getVertexCount();
    if (!mesh.charge(Core::heapBlockBytes(uint64_t(count) * sizeof(Rend::IndexBatch)), kMeshWhat))
        return false;
    std::vector<Rend::IndexBatch>& groups = mesh.getShaderGroups();
    groups.resize(count);
    for (Rend::IndexBatch& batch : groups) {
        std::string_view name;
        uint32_t indexCount = 0;
        if (!in.text(name) || !in.count(indexCount, 4))
            return false;
        // A group's material comes from a triangle or the library; only a group
        // written without one may have none.
        Rend::Shader* shader = materials.find(name);
        if (!shader && !name.empty())
            return false;
        batch.setShader(Core::Ref<Rend::Shader>(shader));
        if (!mesh.charge(Core::heapBlockBytes(uint64_t(indexCount) * 4), kMeshWhat))
            return false;
        batch.reserve(indexCount);
        if (!in.bytes(batch.getIndices(), uint64_t(indexCount) * 4))
            return false;
        batch.setCount(indexCount);
        // With no indices there is no smallest or largest element to dereference below.
        if (indexCount == 0)
            continue;
        const uint32_t* indices = batch.getIndices();
        const auto [lo, hi] = std::minmax_element(indices, indices + indexCount);
        // Checking the largest index covers them all. Indices 4, 7, 5 give the range 4 to 7 and
        // need at least 8 vertices.
        if (*hi >= vertexCount)
            return false;
        batch.setIndexRange(*lo, *hi);
    }
    return true;
}

} // namespace

Rend::Shader* MeshMaterials::find(std::string_view name) const {
    // The local Ref ends at the return, so the raw pointer is good only while another owner holds
    // the material.
    if (const Core::Ref<Rend::Shader> shader = Rend::ShaderLibrary::instance().find(std::string(name)))
        return shader.get();
    const auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second;
}

Rend::Shader* MeshMaterials::findOrMake(std::string_view name) {
    if (Rend::Shader* shader = find(name))
        return shader;
    // A map node of a name's view and a pointer, and a place in the list
    // (held up to three times while it grows).
    constexpr int64_t kLookupBytes =
        Core::heapBlockBytes(32 + sizeof(std::string_view) + sizeof(void*)) + 3 * int64_t(sizeof(void*));
    Core::Ref<Rend::Shader> shader(new Rend::Shader(std::string(name)));
    if (!shader->chargeMade(kMadeWhat, false) || !m_lookup.add(kLookupBytes, kMadeWhat))
        return nullptr;
    m_made.push_back(shader);
    // The key is taken from the shader's own name, not from the caller's view, which may point
    // into file data.
    m_byName.emplace(shader->getName(), shader.get());
    return shader.get();
}

bool MeshMaterials::addMadeToLibrary() {
    // Every material is charged before the first is added, so a refusal halfway leaves the library
    // unchanged.
    for (const auto& shader : m_made)
        if (!shader->chargeMade(kMadeWhat, true))
            return false;
    for (const auto& shader : m_made)
        Rend::ShaderLibrary::instance().add(shader);
    return true;
}

void MeshLibrary::add(const Core::Ref<Mesh>& mesh) {
    if (mesh && !contains(mesh))
        Registry::add(mesh);
}

Core::Ref<Mesh> MeshLibrary::find(const std::string& name) const {
    return findFirst(name);
}

void MeshLibrary::load(const Core::Resource& resource) {
    const std::string& name = resource.getName();
    // Matches anywhere in the name and by exact case: "a.lwo.msh" goes to loadLWO, and "A.MSH"
    // throws. Unreadable data does not throw here; the empty result is dropped.
    if (name.find(".lwo") != std::string::npos)
        loadLWO(resource);
    else if (name.find(".msh") != std::string::npos)
        loadMSH(resource);
    else
        throw std::runtime_error("unsupported mesh type: " + Core::shownName(name));
}

Core::Ref<Mesh> MeshLibrary::loadMSH(const Core::Resource& resource) {
    if (!dynamic_cast<const MeshResource*>(&resource))
        return {};
    Cursor in(resource);
    char magic[sizeof kMagic];
    if (!in.bytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        return {};
    Core::Ref<Mesh> mesh(new Mesh);
    mesh->setName(resource.getName());
    // The mesh is charged as it is made; past the content total it is refused
    // as a bad file is, with its materials, and nothing else is lost.
    MeshMaterials materials;
    // The order counts. The first chargeHeld sets the base, the readers add to it, and the second
    // replaces that running sum with what the mesh really holds. addMadeToLibrary comes last
    // because it is the first step that changes anything outside this mesh and its materials.
    if (!mesh->chargeHeld(kMeshWhat) || !readVertices(in, *mesh) || !readTriangles(in, *mesh, materials) ||
        !readGroups(in, *mesh, materials) || !mesh->chargeHeld(kMeshWhat) ||
        !mesh->charge(placeBytes(mesh->getName()), kMeshWhat) || !materials.addMadeToLibrary())
        return {};
    // The file stores no flags, so every mesh read here gets these three.
    mesh->setFlags(Mesh::kNormals | Mesh::kTexCoords | Mesh::kBuffered);
    mesh->computeBounds();
    // A mesh just made cannot be in the list yet.
    Registry::add(mesh);
    return mesh;
}

// Must write the fields in the order and sizes the readers above expect; a change here needs the
// same change there. Stream errors are left for the caller to check.
void MeshLibrary::writeMSH(const Mesh& mesh, std::ostream& out) {
    const auto nameOf = [](const Core::Ref<Rend::Shader>& shader) {
        return shader ? shader->getName() : std::string();
    };
    out.write(kMagic, sizeof kMagic);
    Core::writeUInt32(out, mesh.getVertexCount());
    out.write(reinterpret_cast<const char*>(mesh.getVertices().data()),
              static_cast<std::streamsize>(mesh.getVertices().size() * sizeof(Mesh::Vertex)));
    Core::writeUInt32(out, mesh.getTriangleCount());
    for (const Mesh::Triangle& t : mesh.getTriangles()) {
        for (const uint32_t i : t.indices)
            Core::writeUInt32(out, i);
        for (int k = 0; k < 4; ++k)
            Core::writeFloat(out, t.plane[k]);
        Core::writeString(out, nameOf(t.shader));
    }
    const std::vector<Rend::IndexBatch>& groups = mesh.getShaderGroups();
    Core::writeUInt32(out, static_cast<uint32_t>(groups.size()));
    for (const Rend::IndexBatch& batch : groups) {
        Core::writeString(out, nameOf(batch.getShader()));
        Core::writeUInt32(out, batch.getCount());
        // The count is widened before the multiplication, so 2^30 indices give 2^32 bytes instead
        // of wrapping to 0.
        out.write(reinterpret_cast<const char*>(batch.getIndices()),
                  static_cast<std::streamsize>(batch.getCount()) * 4);
    }
}

void MeshLibrary::saveMSH(const Mesh& mesh, const std::string& fileName) {
    const std::string error = "unable to write mesh file " + fileName;
    // Beside the target, so that the rename stays within one file system.
    const std::string temporary = Core::createTemporaryBeside(fileName);
    if (temporary.empty())
        throw std::runtime_error(error);
    std::ofstream out(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
    if (out.is_open())
        writeMSH(mesh, out);
    // Closing flushes the last bytes and can itself fail, so the test comes after it. Closing a
    // file that never opened also sets the fail state, so that case takes the same path.
    out.close();
    if (out.fail() || std::rename(temporary.c_str(), fileName.c_str()) != 0) {
        // A failed save leaves no temporary file behind, and the target has not been written to.
        std::remove(temporary.c_str());
        throw std::runtime_error(error);
    }
}

} // namespace SG
