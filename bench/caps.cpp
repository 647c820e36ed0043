// What a user meets with small files arranged for cost: for each costly kind,
// a production of 64 KiB, then of 640 KiB, of its costliest records (the unit
// named in each row, repeated until the stored entries reach the size), written
// by our own writers and read back as the player reads them: the scene
// collection, then the track (which runs its initialisation walk), then the
// player's own walk. Then three frames as the player's loop makes them: a new
// frame for the budgets, the update and the draw of the track at increasing
// times, on a hidden 1024 x 768 window (the player's default size), finished
// on the GPU.
//
// A row's figure is its slowest single frame; the first frame counts the read,
// which the player does before it (the read is also shown alone, "read_ms").
// "peak_MiB" is the most resident memory the row adds from its read through its
// third frame. Each row runs once, in a process of its own, so that no row
// inherits another's memory, charges or driver state.
//
// The last lines: "ratio worst-frame" is the slowest frame of any row over the
// diffusion effect's frame at its cap, measured as every row is (its slowest
// frame from its read through its third, the first use of the driver and of
// its grid counted as the rows' are); "ratio worst-frame-over-steady" is the
// same over the reference's steady frame (the mean of later frames), the
// stricter figure; "ratio worst-content-mb" is the most memory any row adds
// over the 256 MiB content total.
//
// A row stops once one of its frames passes kStopSeconds or the memory it adds
// passes kStopMiB (without the budgets some would take hours or all the
// machine's memory); its figures are then lower bounds, its label says so, and
// the ratios count them as they stand.
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchMain.h"
#include "bench/support/ProcessStatus.h"
#include "bench/support/WorkFolder.h"
#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Variable.h"
#include "effects/Classes.h"
#include "effects/Effect.h"
#include "effects/SceneEffect.h"
#include "effects/Track.h"
#include "effects/TrackResource.h"
#include "effects/geometric/BitmapExplosionEffect.h"
#include "effects/geometric/BlocksEffect.h"
#include "effects/geometric/CreationPlanner.h"
#include "effects/geometric/CreationQuadsEffect.h"
#include "effects/geometric/CreationRaysEffect.h"
#include "effects/geometric/DeformerEffect.h"
#include "effects/geometric/DiffusionEffect.h"
#include "effects/geometric/DistortEffect.h"
#include "effects/geometric/GridLimits.h"
#include "effects/geometric/KnifeExplosionEffect.h"
#include "effects/geometric/SplineBrushEffect.h"
#include "effects/geometric/TentacleEffect.h"
#include "effects/geometric/TunnelEffect.h"
#include "image/Image.h"
#include "image/ImageManager.h"
#include "math/Classes.h"
#include "render/ApplicationAdapter.h"
#include "render/Classes.h"
#include "render/GLExtensions.h"
#include "render/Shader.h"
#include "render/ShaderLibrary.h"
#include "render/TextureImage.h"
#include "render/TextureLibrary.h"
#include "scene/Camera.h"
#include "scene/Group.h"
#include "scene/Classes.h"
#include "scene/MeshLibrary.h"
#include "scene/Mesh.h"
#include "scene/Scene.h"
#include "scene/SceneLibrary.h"
#include "scene/deformers/InverseKinematics.h"
#include "scene/geometry/Terrain.h"
#include "scene/systems/Boids.h"
#include "scene/systems/CubeGrid.h"
#include "scene/systems/MetaBalls.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr double kContentMiB = 256;
constexpr int kFrames = 3;
// The frames' times, in beats at the track's 60 per minute: near the end of
// the layers' interval [0, 4], where every planned particle and stamp is out.
constexpr float kLayerEnd = 4.0f;
constexpr float kFirstTime = 3.9f;
constexpr float kFrameStep = 1.0f / 60;
// Past these a row stops (see the top of the file).
constexpr double kStopSeconds = 60;
constexpr double kStopMiB = 3072;
// The reference's steady frame: the mean of at least this many frames after
// its first, over at least this long.
constexpr int kSteadyFrames = 10;
constexpr double kSteadySeconds = 1.0;
constexpr const char* kReference = "diffusion";
constexpr int64_t kKiB = 1024;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

// A hidden window with a compatibility context, a renderer over it, the classes
// registered, and what the records name made as a production's other entries
// would make it: pictures in the texture library, a material, a mesh. Made in
// each row's own process.
struct Stage {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    App app;
    std::string error;

    Stage() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error = std::string("SDL_Init: ") + SDL_GetError();
            return;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        for (SDL_GLattr channel : {SDL_GL_RED_SIZE, SDL_GL_GREEN_SIZE, SDL_GL_BLUE_SIZE, SDL_GL_ALPHA_SIZE})
            SDL_GL_SetAttribute(channel, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window = SDL_CreateWindow("qm-bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
                                  kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window || !(context = SDL_GL_CreateContext(window)) || Rend::initGLEntryPoints() != GLEW_OK) {
            error = std::string("no OpenGL context: ") + SDL_GetError();
            return;
        }
        glGetError();
        Core::registerClasses();
        Math::registerClasses();
        Rend::registerClasses();
        EFX::registerClasses();
        SG::registerClasses();
        app.setExtensions(Rend::GLExtensions::fromCurrentContext());
        // As the player's window reports its size: each frame's viewport.
        app.resizeWindow(kWidth, kHeight);
        app.setViewport(0, 0, kWidth, kHeight);
        app.setFixedFrameTime(1.0 / 60);
        app.resetTimer();
        addPicture("picture", 256, 256,
                   [](int x, int y) { return Img::packRGBA(uint8_t(x), uint8_t(y), uint8_t(255 - x), 255); });
        // A soft disc, as a brush is.
        addPicture("disc", 64, 64, [](int x, int y) {
            const float d = std::hypot(float(x) - 31.5f, float(y) - 31.5f) / 32.0f;
            return Img::packRGBA(255, 255, 255, uint8_t(255 * std::clamp(1.0f - d, 0.0f, 1.0f)));
        });
        // As many pixels as the bitmap explosion makes particles of.
        static_assert(1024 * 512 == EFX::BitmapExplosionEffect::kMaxParticles);
        addPicture("large", 1024, 512,
                   [](int x, int y) { return Img::packRGBA(uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255); });
        Rend::ShaderLibrary::instance().add(Core::Ref<Rend::Shader>(new Rend::Shader("plain")));
        SG::MeshLibrary::instance().add(cube());
    }

    static Core::Ref<Img::Image2D> image(const std::string& name, int w, int h, int format,
                                         const std::function<uint32_t(int, int)>& pixel) {
        Core::Ref<Img::Image2D> image(new Img::Image2D);
        image->create(w, h, format);
        image->setName(name);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image->setPixel(x, y, pixel(x, y));
        return image;
    }

    static void addPicture(const std::string& name, int w, int h,
                           const std::function<uint32_t(int, int)>& pixel) {
        Core::Ref<Rend::TextureImage> texture(new Rend::TextureImage);
        texture->setImage(image(name, w, h, Img::PF_RGBA, pixel));
        Rend::TextureLibrary::instance().add(texture);
    }

    // A cube of side 2 named "cube", for the flocks.
    static Core::Ref<SG::Mesh> cube() {
        Core::Ref<SG::Mesh> mesh(new SG::Mesh);
        mesh->setName("cube");
        for (uint32_t i = 0; i < 8; ++i) {
            SG::Mesh::Vertex v;
            v.position = {i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f};
            mesh->addVertex(v);
        }
        const uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                      {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& q : faces)
            for (int half = 0; half < 2; ++half) {
                SG::Mesh::Triangle triangle;
                triangle.indices[0] = q[0];
                triangle.indices[1] = q[1 + half];
                triangle.indices[2] = q[2 + half];
                mesh->addTriangle(triangle);
            }
        mesh->computeNormals();
        mesh->buildShaderGroups();
        return mesh;
    }
};

template <class V, class T> void set(Core::VariableMap& map, const char* key, const T& value) {
    auto* variable = dynamic_cast<V*>(map.findVariable(key));
    if (!variable) {
        std::fprintf(stderr, "no variable %s\n", key);
        std::abort();
    }
    variable->setValue(value);
}

// The stored entries of one production: the scene collection (empty for a
// track of layers alone) and the track.
struct Production {
    std::string scenes, track;
    size_t bytes() const { return scenes.size() + track.size(); }
};

Core::Ref<EFX::Track> newTrack(EFX::Sequence*& layers) {
    Core::Ref<EFX::Track> track(new EFX::Track);
    track->setName("caps");
    track->setBPM(60);
    track->setInterval(EFX::Interval(0, kLayerEnd));
    Core::Ref<EFX::Sequence> sequence(new EFX::Sequence);
    sequence->setName("layers");
    sequence->setInterval(EFX::Interval(0, kLayerEnd));
    track->addChild(Core::Ref<Core::Node>(sequence.get()));
    layers = sequence.get();
    return track;
}

std::string trackEntry(const Core::Ref<EFX::Track>& track) {
    std::ostringstream out;
    EFX::TrackResource(track).write(out);
    return out.str();
}

// ---- Layers: a track of units of effects, all live over the same interval.

using Layer = std::function<Core::Ref<EFX::Effect>()>;

template <class E> Layer layer(std::function<void(E&)> configure) {
    return [configure] {
        Core::Ref<E> effect(new E);
        configure(*effect);
        return Core::Ref<EFX::Effect>(effect.get());
    };
}

Layer diffusion() {
    return layer<EFX::DiffusionEffect>([](EFX::DiffusionEffect& e) {
        set<Core::StringVariable>(e, "Texture", std::string("picture"));
        set<Core::IntegerVariable>(e, "Resolution", EFX::DiffusionEffect::kMaxResolution);
    });
}

// Rows and columns of the grid effects at their cell cap.
constexpr int32_t kGridSide = 1024;
static_assert(int64_t(kGridSide) * kGridSide == EFX::kMaxGridCells);

// Every ray or square the plan allows, each the whole square long, all out at
// the frames' times; the rays at the widest line OpenGL gives.
template <class E> Layer creation() {
    return layer<E>([](E& e) {
        set<Core::StringVariable>(e, "Texture", std::string("picture"));
        set<Core::FloatVariable>(e, "Frequency", float(EFX::kMaxCreationParticles) / kLayerEnd);
        set<Core::FloatVariable>(e, "Duration", 2 * kLayerEnd);
        set<Core::FloatVariable>(e, "Size", 1.0f);
        if (e.findVariable("LineSize"))
            set<Core::FloatVariable>(e, "LineSize", 255.0f);
    });
}

// At the block cap, outlined at the widest line.
Layer blocks() {
    return layer<EFX::BlocksEffect>([](EFX::BlocksEffect& e) {
        const auto side = int32_t(std::sqrt(double(EFX::BlocksEffect::kMaxBlocks)));
        set<Core::StringVariable>(e, "Texture", std::string("picture"));
        set<Core::IntegerVariable>(e, "Rows", side);
        set<Core::IntegerVariable>(e, "Cols", side);
        set<Core::FloatVariable>(e, "Outline", 255.0f);
    });
}

// Every stamp the cap allows, each covering most of the screen.
Layer splineBrush() {
    return layer<EFX::SplineBrushEffect>([](EFX::SplineBrushEffect& e) {
        set<Core::StringVariable>(e, "Texture", std::string("picture"));
        set<Core::StringVariable>(e, "Brush", std::string("disc"));
        set<Core::FloatVariable>(e, "Segments", float(EFX::SplineBrushEffect::kMaxStamps) / kLayerEnd);
        set<Core::FloatVariable>(e, "BrushSize", 400.0f);
    });
}

// One of every capped geometric effect, each at its costliest.
std::vector<Layer> everyGeometricEffect() {
    return {
        diffusion(),
        layer<EFX::DistortEffect>([](EFX::DistortEffect& e) {
            set<Core::StringVariable>(e, "Texture", std::string("picture"));
            set<Core::IntegerVariable>(e, "Rows", kGridSide);
            set<Core::IntegerVariable>(e, "Cols", kGridSide);
            set<Core::FloatVariable>(e, "Distort", 0.04f);
        }),
        layer<EFX::TunnelEffect>([](EFX::TunnelEffect& e) {
            set<Core::StringVariable>(e, "Texture", std::string("picture"));
            set<Core::IntegerVariable>(e, "Rows", kGridSide);
            set<Core::IntegerVariable>(e, "Cols", kGridSide);
        }),
        // The grid at the cap and 4096 live strokes of 31 x 31 points, just
        // under the stroke points' cap.
        layer<EFX::DeformerEffect>([](EFX::DeformerEffect& e) {
            set<Core::StringVariable>(e, "Texture", std::string("picture"));
            set<Core::IntegerVariable>(e, "Rows", kGridSide);
            set<Core::IntegerVariable>(e, "Cols", kGridSide);
            set<Core::FloatVariable>(e, "Segments", 1024.0f);
            set<Core::FloatVariable>(e, "Radius", 15.0f / kGridSide);
            set<Core::FloatVariable>(e, "Duration", 2 * kLayerEnd);
        }),
        layer<EFX::KnifeExplosionEffect>([](EFX::KnifeExplosionEffect& e) {
            set<Core::StringVariable>(e, "Texture", std::string("picture"));
            set<Core::IntegerVariable>(e, "Knives", EFX::KnifeExplosionEffect::kMaxKnives);
            set<Core::FloatVariable>(e, "Explode", 0.3f);
        }),
        layer<EFX::BitmapExplosionEffect>([](EFX::BitmapExplosionEffect& e) {
            set<Core::StringVariable>(e, "Texture", std::string("large"));
            set<Core::StringVariable>(e, "Particle", std::string("disc"));
            set<Core::FloatVariable>(e, "Explode", 0.3f);
        }),
        layer<EFX::TentacleEffect>([](EFX::TentacleEffect& e) {
            set<Core::StringVariable>(e, "Texture", std::string("disc"));
            set<Core::IntegerVariable>(e, "Num. Joints", EFX::TentacleEffect::kMaxJoints);
            set<Core::IntegerVariable>(e, "Num. Iterations", EFX::TentacleEffect::kMaxIterations);
        }),
        blocks(),
        creation<EFX::CreationRaysEffect>(),
        creation<EFX::CreationQuadsEffect>(),
        splineBrush(),
    };
}

// count units of the layers, in one sequence over [0, kLayerEnd).
Production layers(const std::vector<Layer>& unit, int64_t count) {
    EFX::Sequence* sequence = nullptr;
    const Core::Ref<EFX::Track> track = newTrack(sequence);
    for (int64_t k = 0; k < count; ++k)
        for (const Layer& make : unit) {
            const Core::Ref<EFX::Effect> effect = make();
            effect->setInterval(EFX::Interval(0, kLayerEnd));
            sequence->addChild(Core::Ref<Core::Node>(effect.get()));
        }
    return {std::string(), trackEntry(track)};
}

// ---- Scenes: one scene shown over the layers' interval by one scene effect.

// A short name for the index (letters and digits, one or two of them mostly),
// so that records naming nodes stay small.
std::string shortName(int64_t index) {
    static const char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name;
    do {
        name += digits[index % 62];
        index /= 62;
    } while (index > 0);
    return name;
}

Production sceneProduction(const Core::Ref<SG::Node>& root, const Math::Vector3& eye,
                           const Math::Vector3& turn, float fieldOfView) {
    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setName("camera");
    camera->setRange(0.5f, 5000);
    camera->setFieldOfView(fieldOfView);
    camera->setPosition(eye);
    camera->setRotation(turn);
    root->addChild(Core::Ref<Core::Node>(camera.get()));
    Core::Ref<SG::Scene> scene(new SG::Scene);
    scene->setName("costly");
    scene->setRoot(root);
    scene->addCameraSwitch(0, Core::Ref<SG::Node>(camera.get()));
    SG::SceneLibrary::instance().add(scene);
    std::ostringstream scenes;
    SG::SceneResource().write(scenes);
    SG::SceneLibrary::instance().remove(scene);

    EFX::Sequence* sequence = nullptr;
    const Core::Ref<EFX::Track> track = newTrack(sequence);
    Core::Ref<EFX::SceneEffect> show(new EFX::SceneEffect);
    show->setName("show");
    show->setInterval(EFX::Interval(0, kLayerEnd));
    set<Core::StringVariable>(*show, "Scene", std::string("costly"));
    sequence->addChild(Core::Ref<Core::Node>(show.get()));
    return {scenes.str(), trackEntry(track)};
}

Core::Ref<SG::Node> newRoot() {
    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("root");
    return Core::Ref<SG::Node>(root.get());
}

// A copy of the node made by reading its record: no first-use work is done.
template <class T> Core::Ref<T> copyOf(const Core::Ref<T>& node) {
    std::stringstream bytes;
    Core::writeObject(bytes, node);
    return Core::readObject<T>(bytes);
}

// Metaballs per grid: enough to spend the field work one grid allows in an
// update (each covers the whole lattice).
constexpr int kBallsPerGrid = int(SG::CubeGrid::kMaxFieldWork / ((SG::CubeGrid::kMaxResolution + 1) *
                                                                   (SG::CubeGrid::kMaxResolution + 1) *
                                                                   (SG::CubeGrid::kMaxResolution + 1)));

// The unit: a grid of the largest resolution drawn as a surface, and its
// metaballs, each reaching across the whole lattice (radius 4 from near the
// centre of a lattice 4 wide); together they make a sphere about 3.4 wide.
Production cubeGrids(int64_t count) {
    const Core::Ref<SG::Node> root = newRoot();
    const Core::Ref<Rend::Shader> plain = Rend::ShaderLibrary::instance().find("plain");
    for (int64_t k = 0; k < count; ++k) {
        Core::Ref<SG::CubeGrid> grid(new SG::CubeGrid);
        grid->setName(shortName(k));
        grid->setMode(0);
        grid->setSize(4);
        grid->setResolution(SG::CubeGrid::kMaxResolution);
        grid->setMaterial(plain);
        root->addChild(Core::Ref<Core::Node>(grid.get()));
        for (int b = 0; b < kBallsPerGrid; ++b) {
            Core::Ref<SG::MetaBall> ball(new SG::MetaBall);
            const float a = float(b) * 0.19634954f;
            ball->setPosition({0.3f * std::cos(a), 0.3f * std::sin(a), 0});
            ball->setGrid(grid.get());
            ball->setStrengthRadius(2.0f / float(kBallsPerGrid), 4);
            root->addChild(Core::Ref<Core::Node>(ball.get()));
        }
    }
    return sceneProduction(root, {0, 0, 6}, {0, 0, 0}, 60);
}

// The unit: a flock of the most boids.
Production flocks(int64_t count) {
    const Core::Ref<SG::Node> root = newRoot();
    Core::Ref<SG::Boids> flock(new SG::Boids);
    flock->setMesh(SG::MeshLibrary::instance().find("cube"));
    flock->setCount(SG::Boids::kMaxBoids);
    for (int64_t k = 0; k < count; ++k)
        root->addChild(Core::Ref<Core::Node>(copyOf(flock).get()));
    return sceneProduction(root, {0, 20, 80}, {0, 0, 0}, 60);
}

// Joints and goals of the one chain every controller names: enough that each
// controller's update spends the work it is allowed (128 passes over every
// axis of every joint, each step summing every goal), in as few bytes as that
// takes, so that the most controllers fit.
constexpr int kChainJoints = 96;

// The unit: a controller naming every joint and every goal of the chain.
Production controllers(int64_t count) {
    const Core::Ref<SG::Node> root = newRoot();
    std::vector<SG::IKJoint*> joints;
    SG::Node* parent = root.get();
    for (int j = 0; j < kChainJoints; ++j) {
        Core::Ref<SG::IKJoint> joint(new SG::IKJoint);
        joint->setName(shortName(j));
        joint->setPosition({0, 0.5f, 0});
        for (SG::IKJoint::Freedom* f : {&joint->translation(), &joint->rotation()}) {
            for (uint8_t& flag : f->flags)
                flag = 1;
            f->minimum = {-1000, -1000, -1000};
            f->maximum = {1000, 1000, 1000};
            f->factor = {1, 1, 1};
        }
        parent->addChild(Core::Ref<Core::Node>(joint.get()));
        joints.push_back(joint.get());
        parent = joint.get();
    }
    std::vector<SG::IKGoal*> goals;
    for (int g = 0; g < kChainJoints; ++g) {
        Core::Ref<SG::IKGoal> goal(new SG::IKGoal);
        goal->setName(shortName(kChainJoints + g));
        goal->setPosition({float(g % 10) - 5, float(g / 10), 3});
        goal->setEffector(joints.back());
        goal->setWeight(1);
        root->addChild(Core::Ref<Core::Node>(goal.get()));
        goals.push_back(goal.get());
    }
    for (int64_t k = 0; k < count; ++k) {
        Core::Ref<SG::IKController> controller(new SG::IKController);
        for (SG::IKJoint* joint : joints)
            controller->addJoint(joint);
        for (SG::IKGoal* goal : goals)
            controller->addGoal(goal);
        root->addChild(Core::Ref<Core::Node>(controller.get()));
    }
    return sceneProduction(root, {0, 20, 80}, {0, 0, 0}, 60);
}

constexpr const char* kHeightMap = "heights";

// The unit: a terrain naming the widest map, at the smallest patch size it
// builds patches with.
Production terrains(int64_t count) {
    const Core::Ref<SG::Node> root = newRoot();
    // Written with the map's name; the widest map is made only once the bytes
    // are written (see prepareTerrains).
    const Core::Ref<Img::Image2D> standIn =
        Stage::image(kHeightMap, 3, 3, Img::PF_ALPHA, [](int, int) { return 0u; });
    const Core::Ref<Rend::Shader> plain = Rend::ShaderLibrary::instance().find("plain");
    for (int64_t k = 0; k < count; ++k) {
        Core::Ref<SG::Terrain> terrain(new SG::Terrain);
        terrain->setPatchSize((SG::Terrain::kMaxMapSize - 1) / SG::Terrain::kMaxPatchesPerSide + 1);
        terrain->setMaterial(plain);
        terrain->setHeightMap(standIn);
        root->addChild(Core::Ref<Core::Node>(terrain.get()));
    }
    // Over the middle of the map, looking along it.
    return sceneProduction(root, {-600, 60, 0}, {0, 0.3f, 0}, 90);
}

// The map every terrain names, among the production's pictures.
void prepareTerrains() {
    Img::ImageManager::instance().add(Stage::image(
        kHeightMap, SG::Terrain::kMaxMapSize, SG::Terrain::kMaxMapSize, Img::PF_ALPHA, [](int a, int b) {
            return uint32_t(128 + 100 * std::sin(a * 0.01) * std::cos(b * 0.013));
        }));
}

// ---- Rows

struct Row {
    std::string name;
    // The production of count units.
    std::function<Production(int64_t)> build;
    // At least this many stored bytes (0: one unit).
    int64_t bytes = 0;
    // What the records name, made once the bytes are written.
    std::function<void()> prepare;
};

// What a row's process hands back.
struct Outcome {
    double frames[kFrames] = {};
    int framesDone = 0;
    double readSeconds = 0;
    double peakMiB = 0;
    double steadySeconds = 0; // the reference's
    int64_t bytes = 0;
    int64_t units = 0;
    // 0 finished; 1 stopped by its frame's time, 2 by its memory; 3 failed.
    int stop = 0;
    char message[256] = {};
};

// The production of the fewest units that has at least the row's bytes, and
// that count.
Production sizedProduction(const Row& row, int64_t& units) {
    units = 1;
    Production production = row.build(units);
    if (int64_t(production.bytes()) >= row.bytes)
        return production;
    const int64_t one = int64_t(production.bytes()), two = int64_t(row.build(2).bytes());
    const int64_t unit = std::max<int64_t>(two - one, 1);
    units = std::max<int64_t>(2, 1 + (row.bytes - one + unit - 1) / unit);
    for (;; ++units) {
        production = row.build(units);
        if (int64_t(production.bytes()) >= row.bytes)
            return production;
    }
}

// The watch over a row's process: it hands the outcome back once, either from
// the row's end or, when a frame or the memory passes its stop, from here.
class Watch {
public:
    Watch(int fd, Outcome& outcome) : m_fd(fd), m_outcome(outcome) {}

    void start(long baseKiB) {
        m_baseKiB = baseKiB;
        m_frameBegin = now();
        m_thread = std::thread([this] { run(); });
        m_thread.detach();
    }
    void beginFrame(int index) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frame = index;
        m_frameBegin = now();
    }
    void endFrame(double seconds) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_outcome.frames[m_frame] = seconds;
        m_outcome.framesDone = m_frame + 1;
    }
    void setRead(double seconds) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_outcome.readSeconds = seconds;
    }
    // Hands the outcome back and ends the process.
    [[noreturn]] void finish() {
        std::unique_lock<std::mutex> lock(m_mutex);
        hand();
    }

private:
    [[noreturn]] void hand() {
        if (!m_handed.exchange(true)) {
            const ssize_t written = write(m_fd, &m_outcome, sizeof m_outcome);
            _exit(written == ssize_t(sizeof m_outcome) ? 0 : 1);
        }
        for (;;)
            pause();
    }
    void run() {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const long rss = BenchSupport::statusKiB("VmRSS");
            std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
            if (!lock.owns_lock())
                continue;
            const double elapsed = now() - m_frameBegin;
            const double added = double(rss - m_baseKiB) / 1024;
            const int stop = elapsed > kStopSeconds ? 1 : added > kStopMiB ? 2 : 0;
            if (!stop)
                continue;
            m_outcome.stop = stop;
            m_outcome.frames[m_frame] = elapsed;
            m_outcome.framesDone = m_frame + 1;
            m_outcome.peakMiB = std::max(added, double(BenchSupport::statusKiB("VmHWM") - m_baseKiB) / 1024);
            std::snprintf(m_outcome.message, sizeof m_outcome.message, "stopped in frame %d: %s", m_frame + 1,
                          stop == 1 ? "time" : "memory");
            hand();
        }
    }

    int m_fd;
    Outcome& m_outcome;
    std::mutex m_mutex;
    std::atomic<bool> m_handed{false};
    std::thread m_thread;
    long m_baseKiB = 0;
    int m_frame = 0;
    double m_frameBegin = 0;
};

// One frame as the player's loop makes it.
void playerFrame(App& app, EFX::Track& track, float t) {
    Core::beginFrame();
    app.updateTimer();
    app.setAnimationTime(t);
    track.update(t);
    app.setClearColor(0, 0, 0, 1);
    app.setClearAccumulationColor(0, 0, 0, 1);
    app.setClearDepthValue(1);
    app.setClearStencilValue(0);
    app.clearBuffers(Rend::kClearColor | Rend::kClearDepth | Rend::kClearStencil);
    app.resetViewport();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    app.enableAllStates();
    app.resetStates();
    track.draw(&app, t);
    glDepthMask(GL_TRUE);
    app.resetStatistics();
    glFinish();
}

// The row, in the process the fork made: the bytes written, then the read and
// the frames measured.
[[noreturn]] void runRow(const Row& row, bool reference, int fd) {
    Outcome outcome;
    Watch watch(fd, outcome);
    try {
        Stage stage;
        if (!stage.error.empty())
            throw std::runtime_error(stage.error);
        Production production = sizedProduction(row, outcome.units);
        outcome.bytes = int64_t(production.bytes());
        if (row.prepare)
            row.prepare();

        malloc_trim(0);
        // Resets the peak to what is resident now (Linux 4.0 and later).
        std::ofstream("/proc/self/clear_refs") << "5";
        const long base = BenchSupport::statusKiB("VmRSS");
        watch.start(base);
        Core::Ref<EFX::Track> track;
        for (int f = 0; f < kFrames; ++f) {
            watch.beginFrame(f);
            const double begin = now();
            if (f == 0) {
                // As the player reads its package: the scene collection before
                // the track, whose read initialises it, then its own walk.
                if (!production.scenes.empty()) {
                    std::istringstream in(production.scenes);
                    SG::SceneResource().read(in);
                }
                std::istringstream in(production.track);
                Core::Ref<EFX::TrackResource> resource(new EFX::TrackResource);
                resource->read(in);
                track = resource->getTrack();
                track->initializeTree();
                watch.setRead(now() - begin);
            }
            playerFrame(stage.app, *track, kFirstTime + float(f) * kFrameStep);
            watch.endFrame(now() - begin);
        }
        outcome.peakMiB = double(BenchSupport::statusKiB("VmHWM") - base) / 1024;
        if (reference) {
            // The steady frame, as the reference is measured.
            int frames = 0;
            const double begin = now();
            while (frames < kSteadyFrames || now() - begin < kSteadySeconds) {
                playerFrame(stage.app, *track, kFirstTime + float(kFrames) * kFrameStep + float(frames) * 1e-4f);
                ++frames;
            }
            outcome.steadySeconds = (now() - begin) / frames;
        }
        if (const GLenum error = glGetError(); error != GL_NO_ERROR)
            std::snprintf(outcome.message, sizeof outcome.message, "GL error 0x%x", unsigned(error));
    } catch (const std::exception& e) {
        outcome.stop = 3;
        std::snprintf(outcome.message, sizeof outcome.message, "%s", e.what());
    }
    watch.finish();
}

// The outcomes so far, by row name.
std::map<std::string, Outcome>& outcomes() {
    static std::map<std::string, Outcome> all;
    return all;
}

double slowestFrame(const Outcome& o) {
    return *std::max_element(o.frames, o.frames + kFrames);
}

void noteRatios() {
    const auto reference = outcomes().find(kReference);
    double worstFrame = 0, worstMiB = 0;
    for (const auto& [name, o] : outcomes()) {
        worstFrame = std::max(worstFrame, slowestFrame(o));
        worstMiB = std::max(worstMiB, o.peakMiB);
    }
    if (reference != outcomes().end() && slowestFrame(reference->second) > 0)
        BenchSupport::setRatio("worst-frame", worstFrame / slowestFrame(reference->second));
    if (reference != outcomes().end() && reference->second.steadySeconds > 0)
        BenchSupport::setRatio("worst-frame-over-steady", worstFrame / reference->second.steadySeconds);
    BenchSupport::setRatio("worst-content-mb", worstMiB / kContentMiB);
}

void measure(benchmark::State& state, const Row& row) {
    const bool reference = row.name == kReference;
    Outcome outcome;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            runRow(row, reference, fds[1]);
        }
        close(fds[1]);
        const bool got = child > 0 && read(fds[0], &outcome, sizeof outcome) == ssize_t(sizeof outcome);
        close(fds[0]);
        if (child > 0) {
            // A row stopped by its watch may still be drawing: it goes now.
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (!got) {
            state.SkipWithError("the row's process ended without an outcome");
            return;
        }
        if (outcome.stop == 3) {
            state.SkipWithError(outcome.message);
            return;
        }
        state.SetIterationTime(slowestFrame(outcome));
    }
    outcomes()[row.name] = outcome;
    noteRatios();
    for (int f = 0; f < kFrames; ++f)
        state.counters["frame" + std::to_string(f + 1) + "_ms"] = outcome.frames[f] * 1e3;
    state.counters["read_ms"] = outcome.readSeconds * 1e3;
    state.counters["peak_MiB"] = outcome.peakMiB;
    state.counters["bytes"] = double(outcome.bytes);
    state.counters["units"] = double(outcome.units);
    if (reference)
        state.counters["steady_ms"] = outcome.steadySeconds * 1e3;
    const auto ref = outcomes().find(kReference);
    if (ref != outcomes().end() && slowestFrame(ref->second) > 0)
        state.counters["x_diffusion"] = slowestFrame(outcome) / slowestFrame(ref->second);
    if (outcome.message[0])
        state.SetLabel(outcome.message);
}

std::vector<Row> rows() {
    std::vector<Row> list;
    // The reference: one diffusion effect at its resolution cap.
    list.push_back({kReference, [](int64_t n) { return layers({diffusion()}, n); }, 0, nullptr});
    struct Kind {
        const char* name;
        std::function<Production(int64_t)> build;
        std::function<void()> prepare;
    };
    const std::vector<Kind> kinds = {
        {"cube-grids", cubeGrids, nullptr},
        {"flocks", flocks, nullptr},
        {"ik-controllers", controllers, nullptr},
        {"terrains", terrains, prepareTerrains},
        {"creation-rays", [](int64_t n) { return layers({creation<EFX::CreationRaysEffect>()}, n); }, nullptr},
        {"creation-squares", [](int64_t n) { return layers({creation<EFX::CreationQuadsEffect>()}, n); },
         nullptr},
        {"blocks", [](int64_t n) { return layers({blocks()}, n); }, nullptr},
        {"spline-brushes", [](int64_t n) { return layers({splineBrush()}, n); }, nullptr},
        {"geometric-all", [](int64_t n) { return layers(everyGeometricEffect(), n); }, nullptr},
    };
    for (const Kind& kind : kinds)
        for (const int64_t size : {64 * kKiB, 640 * kKiB})
            list.push_back({std::string(kind.name) + "/" + std::to_string(size / kKiB) + "KiB", kind.build,
                            size, kind.prepare});
    return list;
}

// The log goes to a folder of its own, which every row's process shares.
const BenchSupport::WorkFolder g_folder("qm-bench-caps");

const bool registered = [] {
    for (const Row& row : rows())
        benchmark::RegisterBenchmark(("BM_Row/" + row.name).c_str(),
                                     [row](benchmark::State& state) { measure(state, row); })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
