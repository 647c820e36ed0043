// The seed corpora of the fuzz targets. Read as each target reads its input,
// the committed seeds make an object of every class the factory knows, so that
// fuzzing starts from every kind of record. The seeds made here come from our
// own writers and read back as they were written; with QM_FUZZ_CORPUS set to
// the fuzz folder, they are written to their targets' corpora.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Function.h"
#include "core/GzipStream.h"
#include "core/VQCFormat.h"
#include "core/VariableMap.h"
#include "effects/Classes.h"
#include "effects/ImageEffect.h"
#include "effects/SceneEffect.h"
#include "effects/TrackResource.h"
#include "fuzz/support/Gzipped.h"
#include "fuzz/support/Images.h"
#include "image/ImageManager.h"
#include "image/ImageResource.h"
#include "math/Classes.h"
#include "player/Libraries.h"
#include "render/ApplicationAdapter.h"
#include "render/Classes.h"
#include "render/FontLibrary.h"
#include "render/FontResource.h"
#include "render/GLSLResource.h"
#include "render/RendResource.h"
#include "render/Shader.h"
#include "render/ShaderLibrary.h"
#include "render/State.h"
#include "render/TextureEnv.h"
#include "render/TextureImage.h"
#include "render/TextureLibrary.h"
#include "scene/Camera.h"
#include "scene/Classes.h"
#include "scene/Group.h"
#include "scene/Light.h"
#include "scene/MeshLibrary.h"
#include "scene/MeshResource.h"
#include "scene/Model.h"
#include "scene/Scene.h"
#include "scene/SceneLibrary.h"
#include "scene/Switch.h"
#include "scene/deformers/InverseKinematics.h"
#include "scene/deformers/Skin.h"
#include "scene/geometry/Array.h"
#include "scene/geometry/Clone.h"
#include "scene/systems/Octree.h"
#include "tests/image/TestImages.h"
#include "tests/scene/LWOBuilder.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/support/TestFiles.h"
#include "tests/tools/FrameSeeds.h"

namespace {

namespace fs = std::filesystem;
using Core::Ref;

const fs::path kFuzz = fs::path(QM_SOURCE_DIR) / "fuzz";

// Creates as the creator it wraps does, noting the class name first.
class CountingCreator : public Core::Creator {
public:
    CountingCreator(const Ref<Core::Creator>& inner, std::string name, std::set<std::string>& made)
        : m_inner(inner), m_name(std::move(name)), m_made(made) {}
    Ref<Core::Streamable> create() const override {
        m_made.insert(m_name);
        return m_inner->create();
    }

private:
    Ref<Core::Creator> m_inner;
    std::string m_name;
    std::set<std::string>& m_made;
};

class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

// Every class the player registers, the image resource included.
void registerEveryClass() {
    Libraries::registerClasses();
    Img::ImageManager::instance();
}

// The libraries that records add to, emptied between inputs as the targets do.
void freshLibraries() {
    SG::SceneLibrary::destroy();
    SG::MeshLibrary::destroy();
    Rend::ShaderLibrary::destroy();
    Rend::TextureLibrary::destroy();
}

std::string bytesOf(const Ref<Core::Streamable>& object) {
    std::ostringstream out;
    Core::writeObject(out, object);
    return out.str();
}

// Reads a seed (the bytes of the file) as its target does and gives back what
// it read, written again.
using Reader = std::function<std::string(const fs::path& seed, const std::string& bytes)>;

template <class T> Reader typedObject() {
    return [](const fs::path&, const std::string& bytes) {
        std::istringstream in(bytes);
        return bytesOf(Core::readObject<T>(in));
    };
}

// A package is written back as it was stored: plain, or gzip-compressed for
// a ".vqz".
std::string packageReader(const fs::path& seed, const std::string&) {
    Ref<Core::VQCFormat> package(new Core::VQCFormat);
    package->load(seed.string());
    const std::string written = "written" + seed.extension().string();
    package->save(written);
    return TestSupport::readFile(written);
}

// The bytes gzip-compressed as our writers compress a ".vqz".
std::string gzipped(const std::string& bytes) {
    {
        Core::gzofstream out("gzipped.gz", std::ios::out | std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    return TestSupport::readFile("gzipped.gz");
}

// A typed record as the scene target reads it: gzip data through the gzip
// stream, and written back compressed the same way.
std::string sceneReader(const fs::path&, const std::string& bytes) {
    const std::string written = FuzzSupport::readMaybeGzipped(
        bytes, [](std::istream& in) { return bytesOf(Core::readObject<Core::Streamable>(in)); });
    return FuzzSupport::isGzip(bytes) ? gzipped(written) : written;
}

// The reader of each target; empty for the targets that read no typed records.
// A target missing here fails the coverage test.
std::map<std::string, Reader> targetReaders() {
    return {
        {"audio", {}},
        {"expression", {}},
        {"font", {}},
        {"image", {}},
        {"lwo", {}},
        {"motion", {}},
        {"string", {}},
        {"msh", {}}, // the mesh file, put into a resource record the target makes
        {"envelope", typedObject<Core::Streamable>()},
        {"scene", sceneReader},
        {"octree", typedObject<Core::Streamable>()},
        {"functions", typedObject<Core::Function>()},
        {"variables", typedObject<Core::VariableMap>()},
        {"materials", typedObject<Rend::Shader>()},
        {"track", typedObject<Core::Resource>()},
        // Records one after another, each replacing the lists, with the
        // target's pictures loaded: what each one read, written again.
        {"rend",
         [](const fs::path&, const std::string& bytes) {
             Img::ImageManager& pictures = Img::ImageManager::instance();
             if (!pictures.find("tile.png"))
                 FuzzSupport::addPictures(pictures);
             std::istringstream in(bytes);
             std::ostringstream out;
             while (in.peek() != std::char_traits<char>::eof()) {
                 Rend::RendResource().read(in);
                 Rend::RendResource().write(out);
             }
             return out.str();
         }},
        {"glsl",
         [](const fs::path&, const std::string& bytes) {
             App app;
             Core::Resource resource;
             resource.setData(bytes);
             std::ostringstream record;
             record << "GLSLResource" << '\0';
             resource.write(record);
             std::istringstream in(record.str());
             return bytesOf(Core::readObject<Rend::GLSLResource>(in));
         }},
        {"package", packageReader},
        {"frame", packageReader},
        {"imageres",
         [](const fs::path&, const std::string& bytes) {
             std::istringstream in(bytes);
             std::string out;
             while (in.peek() != std::char_traits<char>::eof())
                 out += bytesOf(Core::readObject<Core::Resource>(in));
             return out;
         }},
    };
}

// The classes each registration adds, in the player's order, for those whose
// default records make seeds (the core classes and the image resource have
// seeds of their own).
struct ClassSets {
    std::vector<std::string> math, scene, effects, render;
};

ClassSets classSets() {
    Img::ImageManager::destroy();
    Core::Factory::destroyInstance();
    ClassSets sets;
    std::vector<std::string> others;
    std::set<std::string> known;
    const auto added = [&](std::vector<std::string>& into) {
        for (const std::string& name : Core::Factory::instance().classNames())
            if (known.insert(name).second)
                into.push_back(name);
    };
    Core::registerClasses();
    added(others);
    Math::registerClasses();
    added(sets.math);
    SG::registerClasses();
    added(sets.scene);
    EFX::registerClasses();
    added(sets.effects);
    Rend::registerClasses();
    added(sets.render);
    Img::ImageManager::instance();
    added(others);
    return sets;
}

template <class T> Ref<T> make(const std::string& name) {
    return Core::refCast<T>(Core::Factory::instance().create(name));
}

using Seeds = std::map<std::string, std::string>; // file name -> bytes

// A default record of every scene-graph class but the package entries (the
// production holds those).
Seeds sceneSeeds(const std::vector<std::string>& classes) {
    Seeds seeds;
    for (const std::string& name : classes) {
        const Ref<Core::Streamable> object = make<Core::Streamable>(name);
        if (Core::refCast<Core::Resource>(object))
            continue;
        // A scene is written with its root.
        if (const Ref<SG::Scene> scene = Core::refCast<SG::Scene>(object))
            scene->setRoot(Ref<SG::Node>(new SG::Group));
        seeds["class-" + name] = bytesOf(object);
    }
    return seeds;
}

// Every timeline class below a sequence of a track, as the track entry stores it.
Seeds trackSeeds(const std::vector<std::string>& classes) {
    Seeds seeds;
    for (const std::string& name : classes) {
        const Ref<EFX::Node> node = make<EFX::Node>(name);
        if (!node || Core::refCast<EFX::Track>(node) || Core::refCast<EFX::Sequence>(node))
            continue;
        Ref<EFX::Track> track(new EFX::Track);
        Ref<EFX::Sequence> sequence(new EFX::Sequence);
        sequence->addChild(Ref<Core::Node>(node.get()));
        track->addChild(Ref<Core::Node>(sequence.get()));
        seeds["class-" + name] = bytesOf(Ref<Core::Streamable>(new EFX::TrackResource(track)));
    }
    return seeds;
}

// Every function of time in the functions corpus, every other value class
// (the envelopes) in the envelope corpus.
void mathSeeds(const std::vector<std::string>& classes, Seeds& functions, Seeds& envelopes) {
    for (const std::string& name : classes) {
        const Ref<Core::Streamable> object = make<Core::Streamable>(name);
        (Core::refCast<Core::Function>(object) ? functions : envelopes)["class-" + name] = bytesOf(object);
    }
}

// Every render state in a material of its own; the texture state with an
// environment of its own.
Seeds materialSeeds(const std::vector<std::string>& classes) {
    Seeds seeds;
    for (const std::string& name : classes) {
        const Ref<Rend::State> state = make<Rend::State>(name);
        if (!state)
            continue;
        if (const Ref<Rend::TextureState> texture = Core::refCast<Rend::TextureState>(state))
            texture->setTextureEnv(Ref<Rend::TextureEnv>(new Rend::TextureEnv));
        Ref<Rend::Shader> material(new Rend::Shader("class-" + name));
        material->addState(state);
        seeds["class-" + name] = bytesOf(Ref<Core::Streamable>(material.get()));
    }
    return seeds;
}

Ref<Core::Streamable> imageResource(const std::string& name, const std::string& type, int format,
                                    const std::string& alias, const std::string& data) {
    Ref<Img::ImageResource> resource(new Img::ImageResource);
    resource->setName(name);
    resource->setData(data);
    resource->findAs<Core::StringProperty>("Type")->setValue(type);
    resource->findAs<Core::IntegerProperty>("Format")->setValue(format);
    resource->findAs<Core::StringProperty>("Alias")->setValue(alias);
    return Ref<Core::Streamable>(resource.get());
}

// Picture entries as a package stores them, each aliased as its seed: PNG and
// JPEG pictures as lines and planes of several formats (the picture loaders
// make no volumes), and a cube map over six PNG faces read before it.
Seeds imageSeeds() {
    using namespace TestImages;
    const std::string png = encodePNG(4, 3, 4, gradient(4, 3, 4));
    JpegPicture jpeg;
    jpeg.width = 8;
    jpeg.height = 8;
    jpeg.samples = gradient(8, 8, 3);
    const std::string jpg = encodeJPEG(jpeg);
    jpeg.components = 1;
    jpeg.samples = gradient(8, 8, 1);
    const std::string grey = encodeJPEG(jpeg);
    Seeds seeds;
    seeds["png-2d-rgba"] = bytesOf(imageResource("tile.png", "2D", Img::PF_RGBA, "png-2d-rgba", png));
    seeds["png-1d-luminance"] =
        bytesOf(imageResource("ramp.png", "1D", Img::PF_LUMINANCE, "png-1d-luminance", png));
    seeds["jpeg-1d-luminance-alpha"] =
        bytesOf(imageResource("grey.jpg", "1D", Img::PF_LUMINANCE_ALPHA, "jpeg-1d-luminance-alpha", grey));
    seeds["jpeg-2d-bgr"] = bytesOf(imageResource("photo.jpg", "2D", Img::PF_BGR, "jpeg-2d-bgr", jpg));
    std::string cube, text;
    const char* faces[] = {"posx", "negx", "posy", "negy", "posz", "negz"};
    for (const char* face : faces) {
        const std::string file = std::string(face) + ".png";
        cube += bytesOf(imageResource(file, "2D", Img::PF_RGB, face, encodePNG(2, 2, 3, gradient(2, 2, 3))));
        text += std::string(face) + " (\"" + file + "\") ";
    }
    seeds["cube-map"] = cube + bytesOf(imageResource("sky.cube", "CubeMap", Img::PF_RGB, "cube-map", text));
    return seeds;
}

// The example production without the entries whose files are large (the music,
// the largest meshes and pictures: their own targets read those) and with the
// TrueType font of the font corpus (a subset of DejaVu Sans) in place of the
// whole font, stored plain so that mutations reach its records: the package
// target reads every kind of entry a production holds in an input it can
// mutate quickly.
constexpr uint32_t kLargeEntry = 8 << 10;

std::string productionSeed() {
    Ref<Core::VQCFormat> production(new Core::VQCFormat);
    production->load(QM_DEMO_PACKAGE);
    std::vector<Ref<Core::Resource>> large;
    // The font corpus's seeds start with the height the target loads at.
    const std::string trueType =
        TestSupport::readFile((kFuzz / "font/corpus/truetype-16").string()).substr(1);
    for (const auto& entry : production->getEntries())
        if (Core::refCast<Rend::FontResource>(entry.resource))
            entry.resource->setData(trueType);
        else if (entry.resource->getSize() > kLargeEntry)
            large.push_back(entry.resource);
    for (const auto& resource : large)
        production->removeResource(resource);
    production->save("production.vqc");
    return TestSupport::readFile("production.vqc");
}

// Texture lists naming the renderer target's pictures (fuzz/support/Images.h):
// every kind of picture, one under two filters, with materials showing them;
// and lists read one after another that name the same pictures again, as
// records of a package may, with the same filters and then another.
Seeds rendSeeds() {
    freshLibraries();
    Img::ImageManager& pictures = Img::ImageManager::instance();
    FuzzSupport::addPictures(pictures);
    const auto texture = [&pictures](const std::string& picture, int filter) {
        Ref<Rend::TextureImage> entry(new Rend::TextureImage);
        entry->setImage(pictures.find(picture));
        entry->setFilter(filter);
        Rend::TextureLibrary::instance().add(Ref<Rend::Texture>(entry.get()));
        return entry;
    };
    const auto material = [](const std::string& name, const Ref<Rend::Texture>& shown) {
        Ref<Rend::TextureState> state(new Rend::TextureState);
        state->setTexture(shown);
        state->setTextureEnv(Ref<Rend::TextureEnv>(new Rend::TextureEnv));
        Ref<Rend::Shader> shader(new Rend::Shader(name));
        shader->addState(state);
        Rend::ShaderLibrary::instance().add(shader);
    };
    const auto list = [] {
        std::ostringstream out;
        Rend::RendResource().write(out);
        return out.str();
    };
    Seeds seeds;
    for (const char* picture : {"tile.png", "photo.jpg", "glow.hdr", "ramp.png", "volume.3d", "sky.cube"})
        material(std::string("on-") + picture, texture(picture, 1));
    texture("tile.png", 0);
    seeds["pictures"] = list();
    std::string lists;
    for (int filter : {1, 1, 0}) {
        freshLibraries();
        material("tiled", texture("tile.png", filter));
        texture("photo.jpg", 1);
        lists += list();
    }
    seeds["rereads"] = lists;
    freshLibraries();
    return seeds;
}

// A small production for the frame target, which draws it: a quad under a
// material showing one of that target's pictures, one model of it, an array
// stacking its copies on one spot and a clone of the model, seen by a scene
// effect over a layer of the picture, for three beats.
std::string stageSeed() {
    freshLibraries();
    Img::ImageManager& pictures = Img::ImageManager::instance();
    if (!pictures.find("tile.png"))
        FuzzSupport::addPictures(pictures);
    Ref<Core::VQCFormat> production(new Core::VQCFormat);
    Ref<Rend::TextureImage> tile(new Rend::TextureImage);
    tile->setImage(pictures.find("tile.png"));
    Rend::TextureLibrary::instance().add(Ref<Rend::Texture>(tile.get()));
    Ref<Rend::TextureState> state(new Rend::TextureState);
    state->setTexture(Ref<Rend::Texture>(tile.get()));
    state->setTextureEnv(Ref<Rend::TextureEnv>(new Rend::TextureEnv));
    Ref<Rend::Shader> tiled(new Rend::Shader("tiled"));
    tiled->addState(state);
    Rend::ShaderLibrary::instance().add(tiled);
    production->addResource(Ref<Core::Resource>(new Rend::RendResource));

    Ref<SG::Mesh> quad(new SG::Mesh);
    quad->addVertex(MeshFixtures::vertex(-1, -1, 0, 0, 0));
    quad->addVertex(MeshFixtures::vertex(1, -1, 0, 1, 0));
    quad->addVertex(MeshFixtures::vertex(1, 1, 0, 1, 1));
    quad->addVertex(MeshFixtures::vertex(-1, 1, 0, 0, 1));
    quad->addTriangle(MeshFixtures::triangle(0, 1, 2, tiled));
    quad->addTriangle(MeshFixtures::triangle(0, 2, 3, tiled));
    quad->computeNormals();
    quad->buildShaderGroups();
    std::ostringstream file;
    SG::MeshLibrary::writeMSH(*quad, file);
    Ref<SG::MeshResource> mesh(new SG::MeshResource);
    mesh->setName("quad.msh");
    mesh->setData(file.str());
    production->addResource(Ref<Core::Resource>(mesh.get()));
    SG::MeshLibrary::instance().load(*mesh);
    const Ref<SG::Mesh> loaded = SG::MeshLibrary::instance().find("quad.msh");

    Ref<SG::Group> root(new SG::Group);
    root->setName("root");
    Ref<SG::PerspectiveCamera> eye(new SG::PerspectiveCamera);
    eye->setName("eye");
    eye->setPosition({0, 0, 4});
    Ref<SG::DirectionalLight> sun(new SG::DirectionalLight);
    sun->setName("sun");
    Ref<SG::Model> one(new SG::Model);
    one->setName("one");
    one->setMesh(loaded);
    Ref<SG::Array> stack(new SG::Array);
    stack->setName("stack");
    stack->setMesh(loaded);
    stack->setCountX(8);
    stack->setCountY(8);
    stack->setSpacing(0, 0, 0);
    Ref<SG::Clone> again(new SG::Clone);
    again->setName("again");
    again->setTarget(Ref<SG::Node>(one.get()));
    again->setPosition({0.5f, 0, 0});
    for (const Ref<SG::Node>& node : std::vector<Ref<SG::Node>>{eye, sun, one, stack, again})
        root->addChild(Ref<Core::Node>(node.get()));
    Ref<SG::Scene> scene(new SG::Scene);
    scene->setName("stage");
    scene->setRoot(Ref<SG::Node>(root.get()));
    scene->addCameraSwitch(0, Ref<SG::Node>(eye.get()));
    SG::SceneLibrary::instance().add(scene);
    production->addResource(Ref<Core::Resource>(new SG::SceneResource));

    Ref<EFX::Track> track(new EFX::Track);
    track->setName("track");
    track->setInterval(EFX::Interval(0, 3));
    Ref<EFX::Sequence> sequence(new EFX::Sequence);
    sequence->setName("all");
    sequence->setInterval(EFX::Interval(0, 3));
    track->addChild(Ref<Core::Node>(sequence.get()));
    Ref<EFX::ImageEffect> picture(new EFX::ImageEffect);
    picture->setName("picture");
    picture->setInterval(EFX::Interval(0, 3));
    dynamic_cast<Core::StringVariable&>(*picture->findVariable("Texture")).setValue("tile.png");
    sequence->addChild(Ref<Core::Node>(picture.get()));
    Ref<EFX::SceneEffect> show(new EFX::SceneEffect);
    show->setName("show");
    show->setInterval(EFX::Interval(0, 3));
    dynamic_cast<Core::StringVariable&>(*show->findVariable("Scene")).setValue("stage");
    sequence->addChild(Ref<Core::Node>(show.get()));
    production->addResource(Ref<Core::Resource>(new EFX::TrackResource(track)));
    production->save("stage.vqc");
    freshLibraries();
    return TestSupport::readFile("stage.vqc");
}

// The frame target's productions, each made from empty libraries with that
// target's pictures (tests/tools/FrameSeeds.h).
Seeds frameSeeds() {
    const std::pair<const char*, std::function<std::string()>> makers[] = {
        {"sprites.vqc", FrameSeeds::spritesSeed}, {"metaballs.vqc", FrameSeeds::metaballsSeed},
        {"copies.vqc", FrameSeeds::copiesSeed},   {"paths.vqc", FrameSeeds::pathsSeed},
        {"points.vqc", FrameSeeds::pointsSeed},   {"heavy-copy.vqc", FrameSeeds::heavyCopySeed},
    };
    Seeds seeds;
    for (const auto& [name, make] : makers) {
        freshLibraries();
        Img::ImageManager::destroy();
        FuzzSupport::addPictures(Img::ImageManager::instance());
        seeds[name] = make();
    }
    freshLibraries();
    return seeds;
}

// A small production whose records hold counts of what they name: particle
// systems' emitters and operators, a switch controller's targets, a skin's
// bones, inverse kinematics' joints and goals, and an octree's cells (an
// internal node over eight leaves). The package target gets it as a ".vqz",
// the scene target its scene record, both gzip-compressed: the readers meet a
// stream that cannot tell how many bytes are left.
struct CountsSeeds {
    std::string package, scene;
};

CountsSeeds countsSeeds() {
    freshLibraries();
    Img::ImageManager::destroy();
    FuzzSupport::addPictures(Img::ImageManager::instance());
    FrameSeeds::Production production;
    const Ref<SG::Group> root = production.addScene("counts", {0, 0, 8});
    const auto named = [&root](const Ref<SG::Node>& node, const std::string& name) {
        return FrameSeeds::addTo(*root, node, name);
    };

    Ref<SG::Particles> particles(new SG::Particles);
    for (int k = 0; k < 3; ++k) {
        particles->addEmitter(Ref<SG::ParticleEmitter>(
            FrameSeeds::addTo(*root, make<SG::ParticleEmitter>("SphereEmitter"), "e" + std::to_string(k))));
        particles->addOperator(Ref<SG::ParticleOperator>(
            FrameSeeds::addTo(*root, make<SG::ParticleOperator>("Force"), "o" + std::to_string(k))));
    }
    named(Ref<SG::Node>(particles.get()), "sparks");

    // A switch controller lists children of the switch it is on.
    Ref<SG::Switch> pick(new SG::Switch);
    Ref<SG::SwitchController> picking(new SG::SwitchController);
    pick->addController(Ref<SG::Controller>(picking.get()));
    for (int k = 0; k < 3; ++k) {
        Ref<SG::Group> choice(new SG::Group);
        picking->addTarget(Ref<SG::Node>(FrameSeeds::addTo(*pick, choice, "choice" + std::to_string(k))));
    }
    named(Ref<SG::Node>(pick.get()), "pick");

    Ref<SG::Model> skinned(new SG::Model);
    skinned->setMesh(production.cube);
    Ref<SG::SkinController> skin(new SG::SkinController);
    for (int k = 0; k < 3; ++k) {
        Ref<SG::Bone> bone(new SG::Bone);
        bone->setPosition({float(k) - 1, 0, 0});
        skin->addBone(FrameSeeds::addTo(*root, bone, "bone" + std::to_string(k)));
    }
    skinned->addController(Ref<SG::Controller>(skin.get()));
    named(Ref<SG::Node>(skinned.get()), "skinned");

    Ref<SG::IKController> reach(new SG::IKController);
    for (int k = 0; k < 3; ++k)
        reach->addJoint(
            FrameSeeds::addTo(*root, Ref<SG::IKJoint>(new SG::IKJoint), "joint" + std::to_string(k)));
    reach->addGoal(FrameSeeds::addTo(*root, Ref<SG::IKGoal>(new SG::IKGoal), "goal"));
    named(Ref<SG::Node>(reach.get()), "reach");

    Ref<SG::Octree> tree(new SG::Octree);
    tree->build(production.cube, 16, 1, 2);
    Ref<SG::OctreeInternalNode> cells(new SG::OctreeInternalNode);
    cells->setBox(tree->getRoot()->getBox());
    Vis::BoundingBox octants[8];
    cells->subdivide(octants);
    for (int i = 0; i < 8; ++i) {
        Ref<SG::OctreeLeafNode> leaf(new SG::OctreeLeafNode);
        leaf->setBox(octants[i]);
        leaf->setTriangles(production.cube->getTriangles(), {uint32_t(i), uint32_t(i + 4) % 12});
        cells->setChild(i, Ref<SG::OctreeNode>(leaf.get()));
    }
    tree->setRoot(Ref<SG::OctreeNode>(cells.get()));
    named(Ref<SG::Node>(tree.get()), "octree");

    production.showScene("counts");
    const std::string plain = production.bytes();
    CountsSeeds seeds;
    seeds.scene = gzipped(bytesOf(Ref<Core::Streamable>(SG::SceneLibrary::instance().find("counts").get())));
    // The same entries, written again as a ".vqz".
    freshLibraries();
    TestSupport::writeFile("counts.vqc", plain);
    Ref<Core::VQCFormat> stored(new Core::VQCFormat);
    stored->load("counts.vqc");
    stored->save("counts.vqz");
    seeds.package = TestSupport::readFile("counts.vqz");
    freshLibraries();
    return seeds;
}

// Records whose reads make much of little, for every target that reads them:
// what the heap check weighs against their charge meets each kind at once.
// An expression of many ones in three levels of parentheses; a variable map of
// long texts and descriptions; LightWave objects of fans (polygons of 1,023
// corners on one point) and of empty polygons; a mesh file whose every
// triangle names a material of its own; an octree of 585 cells whose leaves
// list batches of named materials; and a ".vqz" production of the meshes and
// a node of a long name, whose scene record the scene target gets
// gzip-compressed. The octree is a seed of its own: beside the others, what
// it charges for drawing would hide what they leave uncharged.
std::string nestedSum(int groups, int inner, int ones) {
    std::string text;
    for (int g = 0; g < groups; ++g) {
        text += g ? "+(" : "(";
        for (int i = 0; i < inner; ++i) {
            text += i ? "+(" : "(";
            for (int k = 0; k < ones; ++k)
                text += k ? "+1" : "1";
            text += ")";
        }
        text += ")";
    }
    return text;
}

std::string fansObject(int polygons) {
    TestLWO::Bytes faces;
    faces.id("FACE");
    for (int i = 0; i < polygons; ++i) {
        faces.u2(1023);
        for (int k = 0; k < 1023; ++k)
            faces.u2(0);
    }
    return TestLWO::form(TestLWO::layr(0, "fans") + TestLWO::pnts({{0, 0, 0}}) +
                         TestLWO::chunk("POLS", faces));
}

std::string emptyPolygonsObject(int polygons) {
    TestLWO::Bytes faces;
    faces.id("FACE");
    for (int i = 0; i < polygons; ++i)
        faces.u2(0);
    return TestLWO::form(TestLWO::layr(0, "empty") + TestLWO::pnts({{0, 0, 0}}) +
                         TestLWO::chunk("POLS", faces));
}

// Triangles over four vertices, each naming a material of its own.
Ref<SG::Mesh> namingMesh(int triangles) {
    Ref<SG::Mesh> mesh(new SG::Mesh);
    for (int i = 0; i < 4; ++i)
        mesh->addVertex(MeshFixtures::vertex(float(i & 1), float(i >> 1), 0));
    for (int t = 0; t < triangles; ++t)
        mesh->addTriangle(MeshFixtures::triangle(
            uint32_t(t % 2), 2, 3,
            Ref<Rend::Shader>(new Rend::Shader("material named " + std::to_string(t)))));
    return mesh;
}

// A full tree of depth 3 over the mesh, each leaf listing its first six
// triangles a batch a material.
Ref<SG::Octree> namedOctree(const Ref<SG::Mesh>& mesh) {
    Ref<SG::Octree> tree(new SG::Octree);
    tree->build(mesh, 16, 1, 2);
    std::vector<uint32_t> all(std::min<size_t>(mesh->getTriangleCount(), 6));
    std::iota(all.begin(), all.end(), 0u);
    const std::function<Ref<SG::OctreeNode>(const Vis::BoundingBox&, int)> cell =
        [&](const Vis::BoundingBox& box, int depth) {
            if (depth == 0) {
                Ref<SG::OctreeLeafNode> leaf(new SG::OctreeLeafNode);
                leaf->setBox(box);
                leaf->setTriangles(mesh->getTriangles(), all);
                return Ref<SG::OctreeNode>(leaf.get());
            }
            Ref<SG::OctreeInternalNode> inner(new SG::OctreeInternalNode);
            inner->setBox(box);
            Vis::BoundingBox octants[8];
            inner->subdivide(octants);
            for (int i = 0; i < 8; ++i)
                inner->setChild(i, cell(octants[i], depth - 1));
            return Ref<SG::OctreeNode>(inner.get());
        };
    tree->setRoot(cell(tree->getRoot()->getBox(), 3));
    return tree;
}

void heldSeeds(std::map<std::string, Seeds>& corpora) {
    corpora["expression"]["parentheses"] = nestedSum(8, 8, 24);

    Ref<Core::VariableMap> texts(new Core::VariableMap);
    for (int i = 0; i < 8; ++i) {
        Ref<Core::StringVariable> text(new Core::StringVariable);
        text->setName("text " + std::to_string(i));
        text->setValue(std::string(6 << 10, char('a' + i)));
        text->setDescription(std::string(6 << 10, char('A' + i)));
        texts->addVariable(Ref<Core::Variable>(text.get()));
    }
    corpora["variables"]["long-texts"] = bytesOf(Ref<Core::Streamable>(texts.get()));

    corpora["lwo"]["fans"] = fansObject(4);
    corpora["lwo"]["empty-polygons"] = emptyPolygonsObject(4096);
    std::ostringstream file;
    SG::MeshLibrary::writeMSH(*namingMesh(512), file);
    corpora["msh"]["naming-materials.msh"] = file.str();

    freshLibraries();
    Img::ImageManager::destroy();
    FuzzSupport::addPictures(Img::ImageManager::instance());
    // The octree target's mesh, "rock", for the octree's own seed.
    Ref<SG::Mesh> rock = namingMesh(6);
    rock->setName("rock");
    rock->computeBounds();
    SG::MeshLibrary::instance().add(rock);
    corpora["octree"]["named-batches"] = bytesOf(Ref<Core::Streamable>(namedOctree(rock).get()));

    freshLibraries();
    FrameSeeds::Production production;
    production.addMesh("naming-materials.msh", namingMesh(512));
    production.addLightWave("fans.lwo", fansObject(4), 0);
    production.addLightWave("empty-polygons.lwo", emptyPolygonsObject(4096), 0);
    const Ref<SG::Group> root = production.addScene("held", {0, 0, 8});
    FrameSeeds::addTo(*root, Ref<SG::Node>(new SG::Group), std::string(96 << 10, 'n'));
    production.showScene("held");
    const std::string plain = production.bytes();
    corpora["scene"]["held.gz"] =
        gzipped(bytesOf(Ref<Core::Streamable>(SG::SceneLibrary::instance().find("held").get())));
    TestSupport::writeFile("held.vqc", plain);
    freshLibraries();
    Ref<Core::VQCFormat> stored(new Core::VQCFormat);
    stored->load("held.vqc");
    stored->save("held.vqz");
    corpora["package"]["held.vqz"] = TestSupport::readFile("held.vqz");
    freshLibraries();
}

class FuzzSeeds : public ::testing::Test {
protected:
    void SetUp() override { registerEveryClass(); }
    void TearDown() override {
        freshLibraries();
        Rend::FontLibrary::destroy();
        Img::ImageManager::destroy();
    }
};

TEST_F(FuzzSeeds, SeedsReadBack) {
    const ClassSets sets = classSets();
    std::map<std::string, Seeds> corpora;
    corpora["scene"] = sceneSeeds(sets.scene);
    corpora["track"] = trackSeeds(sets.effects);
    mathSeeds(sets.math, corpora["functions"], corpora["envelope"]);
    corpora["materials"] = materialSeeds(sets.render);
    corpora["imageres"] = imageSeeds();
    corpora["package"]["production.vqc"] = productionSeed();
    const CountsSeeds counts = countsSeeds();
    corpora["package"]["counts.vqz"] = counts.package;
    corpora["scene"]["counts.gz"] = counts.scene;
    corpora["rend"] = rendSeeds();
    // The frame target draws the production too: what it reads of every
    // subsystem, small entries only.
    corpora["frame"]["production.vqc"] = corpora["package"]["production.vqc"];
    corpora["frame"]["stage.vqc"] = stageSeed();
    corpora["frame"].merge(frameSeeds());
    heldSeeds(corpora);

    const char* folder = std::getenv("QM_FUZZ_CORPUS");
    const auto readers = targetReaders();
    for (const auto& [target, seeds] : corpora) {
        for (const auto& [name, bytes] : seeds) {
            freshLibraries();
            Img::ImageManager::destroy();
            Img::ImageManager::instance();
            TestSupport::writeFile(name, bytes);
            try {
                // Texts and files that no typed record holds are read by
                // their own targets only.
                if (readers.at(target)) {
                    EXPECT_EQ(readers.at(target)(name, bytes), bytes) << target << "/" << name;
                }
                // The picture was made, not only stored.
                if (target == "imageres") {
                    EXPECT_TRUE(Img::ImageManager::instance().find(name)) << name;
                }
                // The texture entries found the pictures they name.
                if (target == "rend")
                    for (const auto& texture : Rend::TextureLibrary::instance().getTextures())
                        if (const auto* shown = dynamic_cast<const Rend::TextureImage*>(texture.get())) {
                            EXPECT_TRUE(shown->getImage()) << name << ": " << shown->getName();
                        }
            } catch (const std::runtime_error& e) {
                ADD_FAILURE() << target << "/" << name << ": " << e.what();
            }
            if (folder)
                TestSupport::writeFile(std::string(folder) + "/" + target + "/corpus/" + name, bytes);
        }
    }
}

TEST_F(FuzzSeeds, EveryRegisteredClassHasASeed) {
    Core::Factory& factory = Core::Factory::instance();
    const std::vector<std::string> classes = factory.classNames();
    std::set<std::string> made;
    for (const std::string& name : classes) {
        const Ref<Core::Creator> creator = factory.findCreator(name);
        const Ref<Core::Streamable> sample = creator->create();
        factory.registerClass(Core::dynamicType(*sample), name, new CountingCreator(creator, name, made));
    }
    made.clear();

    const auto readers = targetReaders();
    for (const auto& entry : fs::directory_iterator(kFuzz)) {
        const fs::path corpus = entry.path() / "corpus";
        if (!fs::is_directory(corpus))
            continue;
        const std::string target = entry.path().filename().string();
        const auto reader = readers.find(target);
        ASSERT_TRUE(reader != readers.end()) << "no reader for the seeds of fuzz target " << target;
        if (!reader->second)
            continue;
        for (const auto& seed : fs::directory_iterator(corpus)) {
            // Only a seed that reads whole counts: what a damaged one made on the
            // way does not show that the class reads.
            std::set<std::string> before = made;
            freshLibraries();
            try {
                reader->second(seed.path(), TestSupport::readFile(seed.path().string()));
            } catch (const std::runtime_error&) {
                made = before;
            }
        }
    }

    std::vector<std::string> missing;
    for (const std::string& name : classes)
        if (!made.count(name))
            missing.push_back(name);
    std::string list;
    for (const std::string& name : missing)
        list += " " + name;
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << classes.size()
                                 << " registered classes have no seed:" << list;
}

} // namespace
