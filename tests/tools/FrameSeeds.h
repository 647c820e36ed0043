// The frame target's seeds: small productions whose track shows, at the three
// times the target samples ([0, 3) at 0, 1 and 2), a scene of each kind of
// thing a frame draws. Written by our own writers with the libraries holding
// what the entries store, as a production's builder does.
#pragma once

#include <cstdint>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/VQCFormat.h"
#include "core/Variable.h"
#include "effects/ImageEffect.h"
#include "effects/RenderTargetEffect.h"
#include "effects/SceneEffect.h"
#include "effects/Track.h"
#include "effects/TrackResource.h"
#include "image/ImageManager.h"
#include "image/ImageResource.h"
#include "math/Functions.h"
#include "render/PBuffer.h"
#include "render/PBufferTexture.h"
#include "render/RendResource.h"
#include "render/Shader.h"
#include "render/ShaderLibrary.h"
#include "render/State.h"
#include "render/TextureEnv.h"
#include "render/TextureImage.h"
#include "render/TextureLibrary.h"
#include "scene/Camera.h"
#include "scene/Controller.h"
#include "scene/Group.h"
#include "scene/Light.h"
#include "scene/MeshLibrary.h"
#include "scene/MeshResource.h"
#include "scene/Model.h"
#include "scene/Scene.h"
#include "scene/SceneLibrary.h"
#include "scene/geometry/Array.h"
#include "scene/geometry/BevelModel.h"
#include "scene/geometry/Billboard.h"
#include "scene/geometry/Clone.h"
#include "scene/geometry/LightShaft.h"
#include "scene/geometry/ParticleMesh.h"
#include "scene/geometry/Pipe.h"
#include "scene/geometry/Ribbon.h"
#include "scene/geometry/SplineMesh.h"
#include "scene/geometry/SplineOutline.h"
#include "scene/geometry/Terrain.h"
#include "scene/systems/Boids.h"
#include "scene/systems/CubeGrid.h"
#include "scene/systems/Fractals.h"
#include "scene/systems/IFS.h"
#include "scene/systems/MetaBalls.h"
#include "scene/systems/Octree.h"
#include "scene/systems/PaperSpline.h"
#include "scene/systems/ParticleEmitters.h"
#include "scene/systems/ParticleOperators.h"
#include "scene/systems/Particles.h"
#include "scene/systems/Road.h"
#include "scene/systems/Snake.h"
#include "scene/systems/SoftMesh.h"
#include "scene/systems/SpringSystem.h"
#include "tests/image/TestImages.h"
#include "tests/scene/LWOBuilder.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/support/TestFiles.h"

namespace FrameSeeds {

using Core::Ref;

template <class V, class T> void setVariable(Core::VariableMap& map, const char* key, const T& value) {
    auto* variable = dynamic_cast<V*>(map.findVariable(key));
    if (!variable)
        throw std::runtime_error(std::string("no variable ") + key);
    variable->setValue(value);
}

template <class T> T* addTo(Core::Node& parent, const Ref<T>& child, const std::string& name) {
    child->setName(name);
    parent.addChild(Ref<Core::Node>(child.get()));
    return child.get();
}

// A production being written: the libraries hold what its entries will store
// (the caller empties them before and after). Made with two materials, "plain"
// and "glow" (the target's tile picture, added without the depth test, as
// sprites and flares are drawn), and unless told otherwise a cube mesh of
// side 1, "cube.msh".
class Production {
public:
    static constexpr float kEnd = 3;

    explicit Production(bool withCube = true) {
        Img::ImageManager& pictures = Img::ImageManager::instance();
        Ref<Rend::TextureImage> tile(new Rend::TextureImage);
        tile->setImage(pictures.find("tile.png"));
        Rend::TextureLibrary::instance().add(Ref<Rend::Texture>(tile.get()));
        plain = Ref<Rend::Shader>(new Rend::Shader("plain"));
        Rend::ShaderLibrary::instance().add(plain);
        glow = Ref<Rend::Shader>(new Rend::Shader("glow"));
        Ref<Rend::TextureState> texture(new Rend::TextureState);
        texture->setTexture(Ref<Rend::Texture>(tile.get()));
        texture->setTextureEnv(Ref<Rend::TextureEnv>(new Rend::TextureEnv));
        glow->addState(texture);
        Ref<Rend::BlendState> blend(new Rend::BlendState);
        blend->setEnabled(true);
        glow->addState(Ref<Rend::State>(blend.get()));
        Ref<Rend::ZBufferState> depth(new Rend::ZBufferState);
        depth->setEnabled(false);
        glow->addState(Ref<Rend::State>(depth.get()));
        Rend::ShaderLibrary::instance().add(glow);
        if (withCube)
            cube = addMesh("cube.msh", cubeMesh());
    }

    // A render target of width x height, which scene effects can draw into.
    void addTarget(const std::string& name, int32_t width, int32_t height) {
        Ref<Rend::Framebuffer> target(new Rend::Framebuffer);
        target->setName(name);
        // Nothing is made: the record holds its name and size alone.
        target->createForFirstUse(width, height, false);
        Ref<Rend::PBufferTexture> texture(new Rend::PBufferTexture);
        texture->setPBuffer(Ref<Rend::PBuffer>(target.get()));
        Rend::TextureLibrary::instance().add(Ref<Rend::Texture>(texture.get()));
    }

    // A mesh entry of the mesh as a mesh file; the library's mesh read from it.
    Ref<SG::Mesh> addMesh(const std::string& name, const Ref<SG::Mesh>& mesh) {
        std::ostringstream file;
        SG::MeshLibrary::writeMSH(*mesh, file);
        Ref<SG::MeshResource> resource(new SG::MeshResource);
        resource->setName(name);
        resource->setData(file.str());
        return load(resource);
    }

    // A mesh entry of a LightWave object, with the mesh flags.
    Ref<SG::Mesh> addLightWave(const std::string& name, const std::string& object, int32_t flags) {
        Ref<SG::MeshResource> resource(new SG::MeshResource);
        resource->setName(name);
        resource->setData(object);
        resource->findAs<Core::IntegerProperty>("Flags")->setValue(flags);
        return load(resource);
    }

    // A picture entry of a grey PNG file, h(x, y) at each pixel, read as alpha.
    void addHeightPicture(const std::string& name, int size, const std::function<uint8_t(int, int)>& h) {
        TestImages::PngPicture picture;
        picture.width = picture.height = size;
        picture.colorType = PNG_COLOR_TYPE_GRAY;
        for (int y = 0; y < size; ++y) {
            picture.rows.emplace_back();
            for (int x = 0; x < size; ++x)
                picture.rows.back().push_back(h(x, y));
        }
        Ref<Img::ImageResource> resource(new Img::ImageResource);
        resource->setName(name);
        resource->setData(TestImages::encodePNG(picture));
        resource->findAs<Core::StringProperty>("Type")->setValue("2D");
        resource->findAs<Core::IntegerProperty>("Format")->setValue(Img::PF_ALPHA);
        resource->findAs<Core::StringProperty>("Alias")->setValue(name);
        Img::ImageManager::instance().loadResource(*resource, "2D", Img::PF_ALPHA, name);
        m_package->addResource(Ref<Core::Resource>(resource.get()));
    }

    // A scene of the root's nodes, seen by a camera at eye looking down -z and
    // lit by a sun; the root is given back to be filled.
    Ref<SG::Group> addScene(const std::string& name, const Math::Vector3& eye) {
        Ref<SG::Group> root(new SG::Group);
        root->setName("root");
        Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
        camera->setRange(0.5f, 1000);
        camera->setPosition(eye);
        addTo(*root, camera, "eye");
        addTo(*root, Ref<SG::DirectionalLight>(new SG::DirectionalLight), "sun");
        Ref<SG::Scene> scene(new SG::Scene);
        scene->setName(name);
        scene->setRoot(Ref<SG::Node>(root.get()));
        scene->addCameraSwitch(0, Ref<SG::Node>(camera.get()));
        SG::SceneLibrary::instance().add(scene);
        return root;
    }

    // The track's effects, in drawing order, all over its whole interval: a
    // view of the scene (at the time offset), and a choice of render target.
    void showScene(const std::string& scene, float offset = 0) {
        Ref<EFX::SceneEffect> show(new EFX::SceneEffect);
        setVariable<Core::StringVariable>(*show, "Scene", scene);
        setVariable<Core::FloatVariable>(*show, "Time Offset", offset);
        addEffect(Ref<EFX::Effect>(show.get()), "show-" + scene);
    }
    void selectTarget(const std::string& target, const char* clear) {
        Ref<EFX::RenderTargetEffect> into(new EFX::RenderTargetEffect);
        setVariable<Core::StringVariable>(*into, "RenderTarget", target);
        setVariable<Core::EnumVariable>(*into, "ClearMask", std::string(clear));
        addEffect(Ref<EFX::Effect>(into.get()), "into-" + target);
    }

    // The package's bytes: its pictures and meshes, the renderer's lists, the
    // scenes and the track.
    std::string bytes() {
        m_package->addResource(Ref<Core::Resource>(new Rend::RendResource));
        m_package->addResource(Ref<Core::Resource>(new SG::SceneResource));
        Ref<EFX::Track> track(new EFX::Track);
        track->setName("track");
        track->setInterval(EFX::Interval(0, kEnd));
        Ref<EFX::Sequence> sequence(new EFX::Sequence);
        sequence->setName("all");
        sequence->setInterval(EFX::Interval(0, kEnd));
        track->addChild(Ref<Core::Node>(sequence.get()));
        for (const Ref<EFX::Effect>& effect : m_effects)
            sequence->addChild(Ref<Core::Node>(effect.get()));
        m_package->addResource(Ref<Core::Resource>(new EFX::TrackResource(track)));
        m_package->save("frame-seed.vqc");
        return TestSupport::readFile("frame-seed.vqc");
    }

    Ref<Rend::Shader> plain, glow;
    Ref<SG::Mesh> cube;

private:
    static Ref<SG::Mesh> cubeMesh() {
        Ref<SG::Mesh> mesh(new SG::Mesh);
        for (uint32_t i = 0; i < 8; ++i)
            mesh->addVertex(MeshFixtures::vertex(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f,
                                                 i & 4 ? 0.5f : -0.5f, float(i & 1), float(i >> 1 & 1)));
        const uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                      {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& q : faces) {
            mesh->addTriangle(MeshFixtures::triangle(q[0], q[1], q[2]));
            mesh->addTriangle(MeshFixtures::triangle(q[0], q[2], q[3]));
        }
        mesh->computeNormals();
        mesh->buildShaderGroups();
        return mesh;
    }

    Ref<SG::Mesh> load(const Ref<SG::MeshResource>& resource) {
        SG::MeshLibrary::instance().load(*resource);
        m_package->addResource(Ref<Core::Resource>(resource.get()));
        return SG::MeshLibrary::instance().find(resource->getName());
    }

    void addEffect(const Ref<EFX::Effect>& effect, const std::string& name) {
        effect->setName(name + "-" + std::to_string(m_effects.size()));
        effect->setInterval(EFX::Interval(0, kEnd));
        m_effects.push_back(effect);
    }

    Ref<Core::VQCFormat> m_package{new Core::VQCFormat};
    std::vector<Ref<EFX::Effect>> m_effects;
};

// A group at the place, under the parent.
inline SG::Group* placed(Core::Node& parent, const std::string& name, const Math::Vector3& at) {
    Ref<SG::Group> group(new SG::Group);
    group->setPosition(at);
    return addTo(parent, group, name);
}

// A controller of the registered class.
inline Ref<SG::Controller> controllerOf(const char* className) {
    return Core::refCast<SG::Controller>(Core::Factory::instance().create(className));
}

// Lays the node's path: its position swings through the frames' times.
inline void givePath(SG::Node& node, float reach = 2) {
    Ref<SG::TransformController> transform(new SG::TransformController);
    auto* position = dynamic_cast<Core::Vector3Variable*>(transform->findVariable("Position"));
    for (int axis = 0; axis < 2; ++axis) {
        Ref<Math::SinusFunction> wave(new Math::SinusFunction);
        wave->setMin(-reach);
        wave->setMax(reach);
        wave->setFrequency(axis ? 0.3f : 0.2f);
        position->setFunction(axis, Ref<Core::Function>(wave.get()));
    }
    node.addController(Ref<SG::Controller>(transform.get()));
}

// Particle systems: point sprites and copies of a mesh, fed by emitters of
// every class, moved by operators of every class; a particle mesh, a
// billboard and a point light's flare.
inline std::string spritesSeed() {
    Production production;
    const Ref<SG::Group> root = production.addScene("sprites", {0, 0, 8});
    const auto emitter = [&root](const char* className, const std::string& name) {
        const Ref<SG::SettingsEmitter> source =
            Core::refCast<SG::SettingsEmitter>(Core::Factory::instance().create(className));
        SG::ParticleEmitterProps props = source->getProps();
        // A step is at most a thirtieth of a beat: a few particles a step.
        props.rate = 150;
        props.lifeBase = 10;
        props.speedBase = 0.5f;
        props.sizeBase = 0.3f;
        props.fadeRate = 0.1f;
        props.sizeRate = 0;
        props.spread = 1;
        props.direction = Math::Vector3(0, 1, 0);
        source->setProps(props);
        return addTo(*root, source, name);
    };
    const auto system = [&](const std::string& name, const Ref<SG::Mesh>& mesh,
                            const std::vector<const char*>& emitters, const std::vector<const char*>& operators) {
        Ref<SG::Particles> particles(new SG::Particles);
        particles->setMaterial(production.glow);
        if (mesh)
            particles->setMesh(mesh);
        int k = 0;
        for (const char* className : emitters)
            particles->addEmitter(
                Ref<SG::ParticleEmitter>(emitter(className, name + "-e" + std::to_string(k++))));
        for (const char* className : operators) {
            const Ref<SG::ParticleOperator> op =
                Core::refCast<SG::ParticleOperator>(Core::Factory::instance().create(className));
            if (auto* reflection = dynamic_cast<SG::ReflectionMesh*>(op.get()))
                reflection->setMesh(production.cube);
            particles->addOperator(Ref<SG::ParticleOperator>(addTo(*root, op, name + "-o" + std::to_string(k++))));
        }
        addTo(*root, particles, name);
    };
    system("squares", nullptr, {"SphereEmitter", "FireEmitter", "SmokeEmitter", "BubbleEmitter"},
           {"Force", "VortexForce", "RadialForce", "ForceToVelocity"});
    system("meshes", production.cube, {"RainEmitter", "BrownianEmitter", "SplineEmitter", "NewtonEmitter"},
           {"ReflectionPlane", "ReflectionSphere", "ReflectionMesh"});

    Ref<SG::ParticleMesh> points(new SG::ParticleMesh);
    points->setMesh(production.cube);
    points->setMaterial(production.glow);
    points->setSpriteSize(0.2f);
    points->setPosition({-2, 0, 0});
    addTo(*root, points, "points");
    Ref<SG::Billboard> board(new SG::Billboard);
    board->setMaterial(production.glow);
    board->setSize({0.8f, 0.5f});
    board->setPosition({2, 1, 0});
    addTo(*root, board, "board");
    Ref<SG::PointLight> lamp(new SG::PointLight);
    lamp->setMaterial(production.glow);
    lamp->setAttenuation(1, 2, 0);
    lamp->setPosition({0, -1.5f, 1});
    addTo(*root, lamp, "lamp");
    production.showScene("sprites");
    return production.bytes();
}

// Cube grids fed by metaballs, one drawn as a surface and one as cubes, the
// second fed by a mesh of metaballs at the cube's corners.
inline std::string metaballsSeed() {
    Production production;
    const Ref<SG::Group> root = production.addScene("metaballs", {0, 0, 6});
    const auto grid = [&](const std::string& name, int32_t mode, float x) {
        Ref<SG::CubeGrid> made(new SG::CubeGrid);
        made->setResolution(12);
        made->setSize(2);
        made->setMode(mode);
        made->setDecay(0.5f);
        made->setMaterial(production.plain);
        made->setPosition({x, 0, 0});
        return addTo(*root, made, name);
    };
    SG::CubeGrid* surface = grid("surface", 0, -1.2f);
    for (int b = 0; b < 3; ++b) {
        Ref<SG::MetaBall> ball(new SG::MetaBall);
        ball->setGrid(surface);
        ball->setStrengthRadius(0.6f, 0.7f);
        ball->setPosition({-1.2f + 0.3f * float(b - 1), 0.2f * float(b), 0});
        givePath(*ball, 0.3f);
        addTo(*root, ball, "ball" + std::to_string(b));
    }
    SG::CubeGrid* cubes = grid("cubes", 1, 1.2f);
    Ref<SG::MetaBallMesh> corners(new SG::MetaBallMesh);
    corners->setGrid(cubes);
    corners->setMesh(production.cube);
    corners->setStrengthRadius(0.5f, 0.6f);
    corners->setPosition({1.2f, 0, 0});
    const Ref<SG::Controller> controller = controllerOf("MetaBallMeshController");
    setVariable<Core::IntegerVariable>(*controller, "Vertex", 0);
    setVariable<Core::IntegerVariable>(*controller, "Range", 8);
    setVariable<Core::FloatVariable>(*controller, "A", 0.5f);
    setVariable<Core::FloatVariable>(*controller, "B", 0.6f);
    corners->addController(controller);
    addTo(*root, corners, "corners");
    production.showScene("metaballs");
    return production.bytes();
}

// Copies of a mesh by every kind that draws them: a model, a bevelled model,
// grid arrays in two and three dimensions, a radial array, a clone, an
// instance moved in time, a spline mesh and a snake along moving paths, a
// flock, an octree over the mesh, a soft mesh and a spring system's masses;
// then the whole scene again through instances, clones and radial arrays of
// the octree, and a second view.
inline std::string copiesSeed() {
    Production production;
    const Ref<SG::Mesh> edged = production.addLightWave("edged.lwo", TestLWO::cube(),
                                                        SG::Mesh::kDynamic | SG::Mesh::kEdges);
    const Ref<SG::Group> root = production.addScene("copies", {0, 1, 12});
    Ref<SG::Model> model(new SG::Model);
    model->setMesh(production.cube);
    model->setPosition({-3, 2, 0});
    SG::Model* shown = addTo(*root, model, "model");
    Ref<SG::BevelModel> bevelled(new SG::BevelModel);
    bevelled->setMesh(production.cube);
    bevelled->setInset(0.1f);
    bevelled->setElevate(0.1f);
    bevelled->setPosition({-1.5f, 2, 0});
    addTo(*root, bevelled, "bevelled");
    const auto array = [&](const std::string& name, int32_t x, int32_t y, int32_t z, const Math::Vector3& at) {
        Ref<SG::Array> cells(new SG::Array);
        cells->setMesh(production.cube);
        cells->setCountX(x);
        cells->setCountY(y);
        cells->setCountZ(z);
        cells->setSpacing(0.6f, 0.6f, 0.6f);
        cells->setScale({0.5f, 0.5f, 0.5f});
        cells->setPosition(at);
        addTo(*root, cells, name);
    };
    array("plane", 4, 3, 1, {0, 2, 0});
    array("block", 2, 2, 2, {2, 2, 0});
    Ref<SG::RadialArray> ring(new SG::RadialArray);
    ring->setTarget(Ref<SG::Node>(shown));
    ring->setCount(6);
    ring->setRadius(1);
    ring->setPosition({3.5f, 2, 0});
    addTo(*root, ring, "ring");
    Ref<SG::Clone> clone(new SG::Clone);
    clone->setTarget(Ref<SG::Node>(shown));
    clone->setPosition({-3, -0.5f, 0});
    addTo(*root, clone, "clone");
    Ref<SG::Instance> instance(new SG::Instance);
    instance->setTarget(Ref<SG::Node>(shown));
    instance->addController(Ref<SG::Controller>(new SG::InstanceController));
    instance->setPosition({-1.5f, -0.5f, 0});
    addTo(*root, instance, "instance");
    Ref<SG::SplineMesh> chain(new SG::SplineMesh);
    chain->setMesh(production.cube);
    chain->setCount(8);
    chain->setOffset(0.2f);
    givePath(*chain);
    addTo(*root, chain, "chain");
    Ref<SG::Snake> snake(new SG::Snake);
    snake->setMesh(production.cube);
    givePath(*snake, 3);
    const Ref<SG::Controller> body = controllerOf("SnakeController");
    setVariable<Core::IntegerVariable>(*body, "Count", 8);
    setVariable<Core::FloatVariable>(*body, "Offset", 0.2f);
    snake->addController(body);
    addTo(*root, snake, "snake");
    Ref<SG::Boids> flock(new SG::Boids);
    flock->setMesh(production.cube);
    flock->setCount(12);
    flock->setScale({0.2f, 0.2f, 0.2f});
    // Flocks and soft meshes stand at their own origin: a group places them.
    addTo(*placed(*root, "flock-at", {0, -2, 0}), flock, "flock");
    Ref<SG::Octree> tree(new SG::Octree);
    tree->build(production.cube, 16, 1, 2);
    tree->setPosition({1.5f, -0.5f, 0});
    SG::Octree* octree = addTo(*root, tree, "octree");
    Ref<SG::SoftMesh> soft(new SG::SoftMesh);
    soft->setMesh(edged);
    addTo(*placed(*root, "soft-at", {3, -0.5f, 0}), soft, "soft");
    Ref<SG::SpringSystem> springs(new SG::SpringSystem);
    springs->setPosition({0, -3, 0});
    SG::SpringSystem* hung = addTo(*root, springs, "springs");
    Ref<SG::Model> weight(new SG::Model);
    weight->setMesh(production.cube);
    weight->setPosition({0.5f, -0.5f, 0});
    addTo(*hung, weight, "weight");
    // What shows another draw site again.
    Ref<SG::RadialArray> trees(new SG::RadialArray);
    trees->setTarget(Ref<SG::Node>(octree));
    trees->setCount(4);
    trees->setRadius(1);
    trees->setPosition({1.5f, -3, 0});
    addTo(*root, trees, "trees");
    Ref<SG::Instance> again(new SG::Instance);
    again->setTarget(Ref<SG::Node>(octree));
    again->setPosition({3, -3, 0});
    addTo(*root, again, "again");
    production.showScene("copies");
    production.showScene("copies", 0.5f);
    return production.bytes();
}

// What lays its geometry along a moving path or a command text or a height
// map, and what draws a mesh's edges: a pipe, a ribbon, a paper spline, a
// road, a terrain, an outline and light shafts, and copies of the pipe and
// ribbon.
inline std::string pathsSeed() {
    Production production;
    production.addHeightPicture("heights.png", 17, [](int x, int y) { return uint8_t(8 * ((x * y) % 9)); });
    const Ref<SG::Mesh> edged = production.addLightWave("edged.lwo", TestLWO::cube(),
                                                        SG::Mesh::kDynamic | SG::Mesh::kEdges | SG::Mesh::kEdgePlanes);
    const Ref<SG::Group> root = production.addScene("paths", {0, 0, 10});
    Ref<SG::Pipe> pipe(new SG::Pipe);
    pipe->setMaterial(production.plain);
    pipe->setSides(6);
    pipe->setSamplesPerUnit(8);
    pipe->setTimeRange(0, Production::kEnd);
    givePath(*pipe);
    SG::Pipe* tube = addTo(*root, pipe, "pipe");
    Ref<SG::Ribbon> ribbon(new SG::Ribbon);
    ribbon->setMaterial(production.plain);
    ribbon->setDensity(32);
    ribbon->setLength(Production::kEnd);
    ribbon->setWidth(0.3f);
    givePath(*ribbon, 3);
    SG::Ribbon* band = addTo(*root, ribbon, "ribbon");
    Ref<SG::PaperSpline> paper(new SG::PaperSpline);
    paper->setMaterial(production.plain);
    paper->setWidth(0.4f);
    paper->setResolution(16);
    paper->setTimes(0, Production::kEnd);
    givePath(*paper, 2.5f);
    addTo(*root, paper, "paper");
    Ref<SG::Road> road(new SG::Road);
    road->setMaterial(production.plain);
    road->setStep(0.3f);
    road->setHalfWidth(0.1f);
    road->setCommands("uurrcurdmlCdlld");
    road->setRotation({1.5707964f, 0, 0});
    road->setPosition({-3, -2, 0});
    addTo(*root, road, "road");
    Ref<SG::Terrain> terrain(new SG::Terrain);
    terrain->setMaterial(production.plain);
    terrain->setPatchSize(9);
    terrain->setScale({0.2f, 0.01f, 0.2f});
    terrain->setHeightMap(Core::refCast<Img::Image2D>(Img::ImageManager::instance().find("heights.png")));
    terrain->setPosition({1, -3, -2});
    addTo(*root, terrain, "terrain");
    Ref<SG::SplineOutline> outline(new SG::SplineOutline);
    outline->setMesh(edged);
    outline->setMaterial(production.plain);
    outline->setEdgeAngle(0);
    outline->setFactor(1);
    outline->setPosition({-3, 2, 0});
    addTo(*root, outline, "outline");
    Ref<SG::LightShaft> shafts(new SG::LightShaft);
    shafts->setMesh(edged);
    shafts->setMaterial(production.glow);
    shafts->setEdgeAngle(0);
    shafts->setFactor(1);
    shafts->setPosition({3, 2, 0});
    shafts->addController(controllerOf("LightShaftController"));
    addTo(*root, shafts, "shafts");
    Ref<SG::Clone> pipes(new SG::Clone);
    pipes->setTarget(Ref<SG::Node>(tube));
    pipes->setPosition({0.5f, 0.5f, 0});
    addTo(*root, pipes, "pipes");
    Ref<SG::RadialArray> bands(new SG::RadialArray);
    bands->setTarget(Ref<SG::Node>(band));
    bands->setCount(3);
    bands->setRadius(0.5f);
    addTo(*root, bands, "bands");
    production.showScene("paths");
    return production.bytes();
}

// Point systems: a fractal system of every iterator class and an IFS of three
// maps, the fractal shown again by an instance.
inline std::string pointsSeed() {
    Production production;
    const Ref<SG::Group> root = production.addScene("points", {0, 0, 8});
    int k = 0;
    SG::FractalSystem* first = nullptr;
    for (const char* iterator : {"MandelbrotFractalIterator", "GingerbreadFractalIterator",
                                 "BarnsleyFernFractalIterator", "JuliaFractalIterator", "SierpinskiFractalIterator",
                                 "PopcornFractalIterator"}) {
        Ref<SG::FractalSystem> fractal(new SG::FractalSystem);
        fractal->setCount(512);
        fractal->setMaterial(production.plain);
        fractal->setIterator(Core::refCast<SG::FractalIterator>(Core::Factory::instance().create(iterator)));
        fractal->setScale({0.3f, 0.3f, 0.3f});
        fractal->setPosition({float(k % 3) * 2 - 2, float(k / 3) * 2 - 1, 0});
        SG::FractalSystem* added = addTo(*root, fractal, "fractal" + std::to_string(k++));
        if (!first)
            first = added;
    }
    Ref<SG::IFSSystem> ifs(new SG::IFSSystem);
    ifs->setCount(1024);
    ifs->setMaterial(production.plain);
    ifs->setPosition({0, -3, 0});
    const float corners[3][2] = {{0, 0}, {0.5f, 0}, {0.25f, 0.5f}};
    for (int32_t m = 0; m < 3; ++m) {
        const Ref<SG::Controller> map = controllerOf("IFSSystemController");
        setVariable<Core::IntegerVariable>(*map, "Index", m);
        setVariable<Core::Vector3Variable>(*map, "X", Math::Vector3(0.5f, 0, corners[m][0]));
        setVariable<Core::Vector3Variable>(*map, "Y", Math::Vector3(0, 0.5f, corners[m][1]));
        setVariable<Core::FloatVariable>(*map, "Prob", float(m + 1) / 3);
        ifs->addController(map);
    }
    addTo(*root, ifs, "ifs");
    Ref<SG::Instance> again(new SG::Instance);
    again->setTarget(Ref<SG::Node>(first));
    again->setPosition({3, -3, 0});
    addTo(*root, again, "again");
    production.showScene("points");
    return production.bytes();
}

// One model whose triangles lie on each other about 1500 times, filling a
// render target of 4096 x 2048: about 95 times the whole frame's drawn work,
// drawn as a share of its triangles. The object is a quad's point list and
// polygons of the most corners a polygon holds, going round three corners of
// the quad again and again, so that each corner adds a triangle of half the
// quad.
inline std::string heavyCopySeed() {
    Production production(false);
    production.addTarget("large", 4096, 2048);
    constexpr float kHalf = 40;
    const std::vector<TestLWO::Point> points = {{-kHalf, -kHalf, 0}, {kHalf, -kHalf, 0}, {kHalf, kHalf, 0}};
    std::vector<uint32_t> fan = {0};
    while (fan.size() < 1023)
        fan.push_back(fan.size() % 2 ? 1 : 2);
    const std::string object =
        TestLWO::form(TestLWO::layr(0, "stack") + TestLWO::pnts(points) + TestLWO::pols({fan, fan, fan}));
    const Ref<SG::Mesh> stack = production.addLightWave("stack.lwo", object, SG::Mesh::kDefaultFlags);
    const Ref<SG::Group> root = production.addScene("heavy", {0, 0, 4});
    Ref<SG::Model> model(new SG::Model);
    model->setMesh(stack);
    addTo(*root, model, "stack");
    production.selectTarget("large", "color, depth");
    production.showScene("heavy");
    production.selectTarget("screen", "(none)");
    return production.bytes();
}

} // namespace FrameSeeds
