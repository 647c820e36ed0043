// The mesh library, the mesh file and the mesh resource.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Property.h"
#include "render/ShaderLibrary.h"
#include "scene/MeshLibrary.h"
#include "scene/MeshResource.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"
#include "tests/support/TestFiles.h"

namespace {

using MeshFixtures::fillCube;
using SG::Mesh;
using SG::MeshLibrary;
using TestSupport::Bytes;
using TestSupport::errorOf;

// Asks for the instance on each call instead of keeping a reference, so that after
// MeshLibrary::destroy() the next call gets the new, empty library and not the one just destroyed.
// What a test adds stays until then, and the size checks below count on a library that holds
// nothing when the test starts.
MeshLibrary& library() {
    return MeshLibrary::instance();
}

// Wraps bytes as a mesh resource without going through a package. The name matters as much as the
// data: load() picks the reader by it, and the mesh that comes out is found in the library under
// it.
Core::Ref<SG::MeshResource> resource(const std::string& name, const std::string& data) {
    Core::Ref<SG::MeshResource> r(new SG::MeshResource);
    r->setName(name);
    r->setData(data);
    return r;
}

Core::Ref<Mesh> namedMesh(const std::string& name) {
    Core::Ref<Mesh> mesh(new Mesh);
    mesh->setName(name);
    return mesh;
}

// Turns memory into a string so that floats and indices compare bit for bit: 0.0f and -0.0f differ
// here, though == calls them equal. The n bytes must hold no padding, or equal values could
// compare as different.
std::string bytesOf(const void* p, size_t n) {
    return std::string(static_cast<const char*>(p), n);
}

// A mesh file by hand: two vertices of one triangle, the triangle on material
// "m", one group; tweak marks the field to damage.
enum Damage {
    kNone,
    kMagic,
    kVertexCount,
    kTriangleCount,
    kTriangleIndex,
    kGroupCount,
    kGroupIndexCount,
    kGroupIndex,
    // The file itself stays well formed: its group names "other" while its triangle names "m", so
    // whether it loads depends on what the shader library holds.
    kGroupMaterial,
    // Ends the file one byte into the triangle's material name.
    kNameCut
};
// Lays out the version text of 16 bytes, a count and 32 bytes a vertex, a count and 28 bytes plus
// a material name a triangle, then a count and the groups, each a name, a count and its indices.
// Each damage changes one field or cuts the end, so a refusal can be put down to that one change.
std::string meshFile(Damage damage = kNone) {
    Bytes b;
    b.raw(damage == kMagic ? "MESH version 1.1" : "MESH version 1.0", 16);
    // Three vertices follow whatever the count says. With a count of 4, the fourth vertex would
    // take up the next 32 bytes, which are the triangle count, the three corners and the plane (4
    // + 12 + 16).
    b.u32(damage == kVertexCount ? 4 : 3);
    for (int v = 0; v < 3; ++v)
        b.f32(float(v)).f32(float(v * v)).f32(0).f32(0).f32(0).f32(1).f32(0.5f).f32(float(v));
    // A thousand triangles would need 28,000 bytes for their corners and planes alone, and one
    // triangle follows.
    b.u32(damage == kTriangleCount ? 1000 : 1);
    // Corners 0 to 2 are valid, so 3 is the first one out of range and catches a check that is off
    // by one.
    b.u32(0).u32(1).u32(damage == kTriangleIndex ? 3 : 2).f32x4(0, 0, 1, 0);
    if (damage == kNameCut)
        return b.raw("m", 1);
    b.text("m");
    b.u32(damage == kGroupCount ? 2 : 1);
    b.text(damage == kGroupMaterial ? "other" : "m");
    // The group lists 2, 1, 0 where the triangle has 0, 1, 2: a group carries indices of its own,
    // which need their own range check. A count of 4 asks for 16 bytes where the last 12 of the
    // file are left.
    b.u32(damage == kGroupIndexCount ? 4 : 3).u32(2).u32(damage == kGroupIndex ? 3 : 1).u32(0);
    return b;
}

TEST(MeshLibrary, FindAddAndRemove) {
    const auto ship = namedMesh("ship"), again = namedMesh("ship"), boat = namedMesh("boat");
    library().add(ship);
    library().add(ship);
    library().add(again);
    library().add(boat);
    // Four adds leave three meshes: a duplicate is told by the object and not by its name, so
    // again is kept beside ship.
    EXPECT_EQ(library().getMeshes().size(), 3u) << "the same mesh once";
    EXPECT_EQ(library().find("ship"), ship) << "the first of its name";
    EXPECT_FALSE(library().find("Ship")) << "case-sensitive";
    EXPECT_FALSE(library().find("shi"));

    // The library isn't told of the rename, so find() has to go by the name a mesh has at the time
    // of the call, not the one it was added under.
    ship->setName("renamed");
    EXPECT_EQ(library().find("ship"), again) << "a renamed mesh no longer answers";
    EXPECT_EQ(library().find("renamed"), ship) << "but answers to its new name";
    library().remove(again);
    EXPECT_FALSE(library().find("ship"));
    EXPECT_EQ(library().find("boat"), boat);

    MeshLibrary::destroy();
    EXPECT_TRUE(library().getMeshes().empty()) << "a new, empty library";
}

TEST(MeshLibrary, MeshFileRoundTripsThroughAFile) {
    // Red is in the shader library before the load and blue is known to the built mesh alone, so
    // one file takes both paths: a material that is found and one that has to be made.
    const Core::Ref<Rend::Shader> red(new Rend::Shader("red"));
    Rend::ShaderLibrary::instance().add(red);
    Mesh built;
    fillCube(built, red, Core::Ref<Rend::Shader>(new Rend::Shader("blue")));
    built.computeNormals();
    for (uint32_t i = 0; i < built.getVertexCount(); ++i)
        built.getVertex(i).uv = {float(i) / 8, 1 - float(i) / 8};
    // The groups have to exist before the save, since they are written to the file and compared
    // with the loaded ones below.
    built.buildShaderGroups();

    MeshLibrary::saveMSH(built, "box.msh");
    const std::string stored = TestSupport::readFile("box.msh");
    EXPECT_EQ(stored.substr(0, 16), "MESH version 1.0");
    EXPECT_EQ(std::filesystem::directory_iterator(".")->path().filename(), "box.msh") << "no temporary left";

    const Core::Ref<Mesh> mesh = library().loadMSH(*resource("box.msh", stored));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(library().find("box.msh"), mesh);
    EXPECT_EQ(mesh->getFlags(), Mesh::kNormals | Mesh::kTexCoords | Mesh::kBuffered);
    // The file stores no bounds, so this radius comes from the vertices read: √3 is the distance
    // from the centre of a cube of side 2 to a corner.
    EXPECT_FLOAT_EQ(mesh->getBounds().radius(), std::sqrt(3.0f));
    ASSERT_EQ(mesh->getVertexCount(), 8u);
    EXPECT_EQ(bytesOf(mesh->getVertices().data(), 8 * 32), bytesOf(built.getVertices().data(), 8 * 32));
    ASSERT_EQ(mesh->getTriangleCount(), 12u);
    for (uint32_t t = 0; t < 12; ++t) {
        const Mesh::Triangle& got = mesh->getTriangle(t);
        const Mesh::Triangle& want = built.getTriangle(t);
        EXPECT_EQ(bytesOf(got.indices, 12), bytesOf(want.indices, 12));
        EXPECT_EQ(bytesOf(&got.plane, 16), bytesOf(&want.plane, 16));
        // Compared by name because the loaded blue is a new object, not the one the built mesh
        // holds.
        EXPECT_EQ(got.shader->getName(), want.shader->getName());
    }
    EXPECT_EQ(mesh->getTriangle(0).shader, red) << "a known material is the library's";
    const auto blue = Rend::ShaderLibrary::instance().find("blue");
    ASSERT_TRUE(blue) << "an unknown one is made and added";
    EXPECT_EQ(mesh->getTriangle(2).shader, blue);
    ASSERT_EQ(mesh->getShaderGroups().size(), 2u);
    for (size_t g = 0; g < 2; ++g) {
        const Rend::IndexBatch& got = mesh->getShaderGroups()[g];
        const Rend::IndexBatch& want = built.getShaderGroups()[g];
        EXPECT_EQ(got.getShader()->getName(), want.getShader()->getName());
        EXPECT_EQ(bytesOf(got.getIndices(), got.getCount() * 4),
                  bytesOf(want.getIndices(), want.getCount() * 4));
        // The lowest and highest index aren't in the file either. They have to be worked out from
        // the group's indices on loading.
        EXPECT_EQ(got.getMinIndex(), want.getMinIndex());
        EXPECT_EQ(got.getMaxIndex(), want.getMaxIndex());
    }

    std::ostringstream again;
    MeshLibrary::writeMSH(*mesh, again);
    EXPECT_EQ(again.str(), stored) << "what was read writes back byte for byte";
}

TEST(MeshLibrary, EmptyMeshFileAndMissingMaterials) {
    // The smallest whole file: 28 bytes, the version text and three counts of zero. It gives a
    // mesh and not a null reference, with a radius of 0.
    const std::string empty = Bytes().raw("MESH version 1.0", 16).u32(0).u32(0).u32(0);
    const Core::Ref<Mesh> mesh = library().loadMSH(*resource("empty.msh", empty));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getVertexCount(), 0u);
    EXPECT_EQ(mesh->getBounds().radius(), 0.0f);

    // Triangles and groups without a material are written with an empty name and
    // read back without one for the group.
    Mesh built;
    fillCube(built, Core::Ref<Rend::Shader>(), Core::Ref<Rend::Shader>());
    built.buildShaderGroups();
    std::ostringstream out;
    MeshLibrary::writeMSH(built, out);
    const Core::Ref<Mesh> read = library().loadMSH(*resource("bare.msh", out.str()));
    ASSERT_TRUE(read);
    // Both materials are null, so all the cube's triangles fall into a single group.
    ASSERT_EQ(read->getShaderGroups().size(), 1u);
    std::ostringstream again;
    MeshLibrary::writeMSH(*read, again);
    EXPECT_EQ(again.str(), out.str());

    // A group may name a material only the library has.
    Rend::ShaderLibrary::instance().add(Core::Ref<Rend::Shader>(new Rend::Shader("other")));
    // The same bytes are refused in DamagedMeshFilesGiveNoMesh, where the library has no "other".
    // A triangle's unknown material is made, but a group's has to be one that a triangle named or
    // the library holds.
    EXPECT_TRUE(library().loadMSH(*resource("group.msh", meshFile(kGroupMaterial))));
}

// Materials are found through the library's name index: the first of a name,
// under its current name.
TEST(MeshLibrary, MeshFileTakesTheFirstMaterialOfItsName) {
    const Core::Ref<Rend::Shader> first(new Rend::Shader("m")), second(new Rend::Shader("m"));
    Rend::ShaderLibrary::instance().add(first);
    Rend::ShaderLibrary::instance().add(second);
    const Core::Ref<Mesh> mesh = library().loadMSH(*resource("a.msh", meshFile()));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getTriangle(0).shader, first);
    EXPECT_EQ(mesh->getShaderGroups()[0].getShader(), first);

    // The rename leaves second as the first material called "m", so the same bytes now resolve to
    // it, with no call to tell the library.
    first->setName("renamed");
    const Core::Ref<Mesh> again = library().loadMSH(*resource("b.msh", meshFile()));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getTriangle(0).shader, second);
    EXPECT_EQ(again->getShaderGroups()[0].getShader(), second);
    EXPECT_EQ(Rend::ShaderLibrary::instance().getShaders().size(), 2u) << "nothing made";
}

TEST(MeshLibrary, DamagedMeshFilesGiveNoMesh) {
    ASSERT_TRUE(library().loadMSH(*resource("good.msh", meshFile())));
    // Taken before both libraries are destroyed and checked at the end: the undamaged file makes
    // one material, so the empty shader library in each case below comes from the refusal.
    const size_t shaders = Rend::ShaderLibrary::instance().getShaders().size();
    MeshLibrary::destroy();
    Rend::ShaderLibrary::destroy();

    const struct {
        const char* what;
        Damage damage;
    } cases[] = {
        {"another version", kMagic},
        {"more vertices than bytes", kVertexCount},
        {"more triangles than bytes", kTriangleCount},
        {"a corner past the vertices", kTriangleIndex},
        {"more groups than bytes", kGroupCount},
        {"more group indices than bytes", kGroupIndexCount},
        {"a group index past the vertices", kGroupIndex},
        {"a group material nobody has", kGroupMaterial},
        {"a name cut off", kNameCut},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(library().loadMSH(*resource("bad.msh", meshFile(c.damage)))) << c.what;
        EXPECT_TRUE(library().getMeshes().empty()) << c.what;
        // In the group cases the triangle's "m" has been read before the damage is met, so new
        // materials may enter the library only once the whole file has proved good.
        EXPECT_TRUE(Rend::ShaderLibrary::instance().getShaders().empty()) << c.what << ": no material made";
    }

    // Tries each shorter length, from no bytes to one byte short. No part at the end is optional,
    // so every cut has to be refused, including those that fall between two fields.
    const std::string whole = meshFile();
    for (size_t n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(library().loadMSH(*resource("cut.msh", whole.substr(0, n)))) << "cut at " << n;

    // Only a mesh resource holds a mesh file.
    Core::Resource plain;
    plain.setName("plain.msh");
    plain.setData(whole);
    EXPECT_FALSE(library().loadMSH(plain));
    EXPECT_TRUE(library().getMeshes().empty());
    EXPECT_EQ(shaders, 1u);
}

// The data is a good mesh file in each case, so the name alone decides. ".msh" counts anywhere in
// the name and case matters. A name with ".lwo" goes to the LightWave reader, which gives no mesh
// for these bytes and raises no error, and the mesh file reader isn't tried afterwards.
TEST(MeshLibrary, LoadDispatchesByName) {
    const struct {
        std::string name;
        bool meshFileRead;
        std::string error;
    } cases[] = {
        {"ship.msh", true, "no error"},
        {"models/ship.msh.bak", true, "no error"},
        {"ship.lwo", false, "no error"},
        {"ship.lwo.msh", false, "no error"}, // the LightWave test comes first
        {"ship.LWO", false, R"(unsupported mesh type: "ship.LWO")"},
        {"ship.MSH", false, R"(unsupported mesh type: "ship.MSH")"},
        {"ship\x01\"", false, R"(unsupported mesh type: "ship\x01\x22")"},
    };
    for (const auto& c : cases) {
        const auto r = resource(c.name, meshFile());
        EXPECT_EQ(errorOf([&] { library().load(*r); }), c.error) << c.name;
        EXPECT_EQ(bool(library().find(c.name)), c.meshFileRead) << c.name;
    }
}

// A damaged package's name can be any bytes at any length: the error box gets a
// short, printable text.
TEST(MeshLibrary, UnsupportedNameIsShownEscapedAndCut) {
    // Stepping by 37 modulo 255 runs through all values from 1 to 255 (1, 38, 75 and so on), so
    // there are control bytes, quotes and high bytes but no zero. Neighbours are too far from the
    // letters of ".msh" or ".lwo" to spell either, so load() gets as far as the error.
    std::string garbage;
    for (int i = 0; i < 100000; ++i)
        garbage += char(1 + (i * 37) % 255);
    const std::string error = errorOf([&] { library().load(*resource(garbage, meshFile())); });
    const std::string prefix = "unsupported mesh type: \"";
    EXPECT_EQ(error.substr(0, prefix.size()), prefix);
    // At most 64 characters of the escaped name, then the closing quote and three dots: 92 with
    // the prefix of 24.
    EXPECT_LE(error.size(), prefix.size() + 64 + 4);
    EXPECT_EQ(error.substr(error.size() - 4), "\"...");
    for (const char c : error)
        EXPECT_TRUE(c >= 0x20 && c < 0x7f) << int(static_cast<unsigned char>(c));
    EXPECT_TRUE(library().getMeshes().empty());
}

TEST(MeshResource, ReadsIntoTheLibraryAndWritesTheMeshFlags) {
    Core::registerClasses(); // the property list's classes
    SG::MeshResource fresh;
    EXPECT_EQ(fresh.getPriority(), 1000);
    ASSERT_TRUE(fresh.findAs<Core::IntegerProperty>("Flags"));
    EXPECT_EQ(fresh.findAs<Core::IntegerProperty>("Flags")->getValue(), 8);

    // Written while the library has no mesh of its name: "Flags" 0.
    const auto stored = resource("ship.msh", meshFile());
    std::ostringstream out;
    stored->write(out);
    // write() replaces the value in the resource's own property as well as in the stream: it was 8
    // when made and is 0 now.
    EXPECT_EQ(stored->findAs<Core::IntegerProperty>("Flags")->getValue(), 0);

    SG::MeshResource read;
    std::istringstream in(out.str());
    read.read(in);
    const Core::Ref<Mesh> mesh = library().find("ship.msh");
    ASSERT_TRUE(mesh);
    EXPECT_EQ(read.getName(), "ship.msh");

    mesh->setFlags(0x00ff);
    std::ostringstream again;
    read.write(again);
    // Of the eight bits set, write() leaves out 0, 1 and 5 (0xff - 0x23 = 0xdc). The value comes
    // from the library's mesh at the time of writing, not from what was read.
    EXPECT_EQ(read.findAs<Core::IntegerProperty>("Flags")->getValue(), 0x00dc);

    // A resource whose name is not a mesh file's ends the read.
    SG::MeshResource other;
    other.setName("ship.obj");
    std::ostringstream otherOut;
    other.write(otherOut);
    std::istringstream otherIn(otherOut.str());
    EXPECT_EQ(errorOf([&] { SG::MeshResource().read(otherIn); }), R"(unsupported mesh type: "ship.obj")");
}

TEST(MeshLibrary, FailedWriteIsAnErrorAndLeavesNoFile) {
    Mesh mesh;
    fillCube(mesh, Core::Ref<Rend::Shader>(), Core::Ref<Rend::Shader>());
    // The directory "missing" doesn't exist, so the file can't be opened. The check after it needs
    // a working directory that was empty at the start.
    EXPECT_EQ(errorOf([&] { MeshLibrary::saveMSH(mesh, "missing/box.msh"); }),
              "unable to write mesh file missing/box.msh");
    EXPECT_TRUE(std::filesystem::is_empty("."));
}

} // namespace
