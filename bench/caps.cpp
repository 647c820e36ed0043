// What the caps allow a frame to cost: one frame of every grid effect with a
// count cap, and of the procedural nodes whose size stored or evaluated values
// choose, each at the largest values its caps allow, drawn on a hidden 1024 x
// 768 window (the player's default size) and finished on the GPU. The frames
// are compared with the diffusion effect's frame at its own cap: "ratio
// worst-frame" is the slowest of them over it. "ratio worst-read-mb" is the
// peak memory that reading ten cube grids of the largest stored resolution
// adds, over the 256 MiB one read may build.
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "bench/support/ProcessStatus.h"
#include "bench/support/WorkFolder.h"
#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Variable.h"
#include "effects/Classes.h"
#include "effects/Effect.h"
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
#include "math/Classes.h"
#include "render/ApplicationAdapter.h"
#include "render/Classes.h"
#include "render/GLExtensions.h"
#include "render/Shader.h"
#include "render/TextureImage.h"
#include "render/TextureLibrary.h"
#include "scene/Camera.h"
#include "scene/Classes.h"
#include "scene/Group.h"
#include "scene/Mesh.h"
#include "scene/geometry/Terrain.h"
#include "scene/systems/Boids.h"
#include "scene/systems/CubeGrid.h"
#include "scene/systems/MetaBalls.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr double kReadBudgetMiB = 256;
constexpr const char* kReference = "diffusion";
// Seconds past which a frame's first-use work is lost in its drawing.
constexpr double kLongFrame = 10.0;
// Rows and columns of the grid effects at their cell cap.
constexpr int32_t kGridSide = 1024;
static_assert(int64_t(kGridSide) * kGridSide == EFX::kMaxGridCells);

class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

// A hidden window with a compatibility context, a renderer over it, the classes
// registered and the pictures the effects use in the texture library. Made at
// the first frame, so that listing the benchmarks needs no display.
struct Stage {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    App app;
    Core::Ref<SG::PerspectiveCamera> camera{new SG::PerspectiveCamera};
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
        app.setViewport(0, 0, kWidth, kHeight);
        addPicture("picture", 256, 256,
                   [](int x, int y) { return Img::packRGBA(uint8_t(x), uint8_t(y), uint8_t(255 - x), 255); });
        // A soft disc, as a brush is.
        addPicture("disc", 64, 64, [](int x, int y) {
            const float d = std::hypot(float(x) - 31.5f, float(y) - 31.5f) / 32.0f;
            return Img::packRGBA(255, 255, 255, uint8_t(255 * std::clamp(1.0f - d, 0.0f, 1.0f)));
        });
        // As many pixels as the bitmap explosion makes particles of.
        static_assert(1024 * 1024 == EFX::BitmapExplosionEffect::kMaxParticles);
        addPicture("large", 1024, 1024,
                   [](int x, int y) { return Img::packRGBA(uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255); });
    }
    ~Stage() {
        if (context) {
            app.setCamera(nullptr);
            app.releaseResources();
            Rend::TextureLibrary::destroy();
            SDL_GL_DeleteContext(context);
        }
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
    }

    static void addPicture(const std::string& name, int w, int h,
                           const std::function<uint32_t(int, int)>& pixel) {
        Core::Ref<Img::Image2D> image(new Img::Image2D);
        image->create(w, h, Img::PF_RGBA);
        image->setName(name);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image->setPixel(x, y, pixel(x, y));
        Core::Ref<Rend::TextureImage> texture(new Rend::TextureImage);
        texture->setImage(image);
        Rend::TextureLibrary::instance().add(texture);
    }

    // A fresh frame: cleared, the whole window, no camera.
    void clear() {
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.2f, 0.1f, 0.3f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        app.setCamera(nullptr);
    }
};

// The working directory of the whole run (the log is written there).
void inWorkFolder() {
    static BenchSupport::WorkFolder folder("qm-bench-caps");
}

Stage& stage() {
    inWorkFolder();
    static Stage s;
    return s;
}

// Seconds per frame of every case run so far, and the ratio of the slowest
// over the reference, once the reference ran.
std::map<std::string, double>& frameTimes() {
    static std::map<std::string, double> times;
    return times;
}

void noteFrameTime(const std::string& name, double seconds) {
    frameTimes()[name] = seconds;
    const auto reference = frameTimes().find(kReference);
    if (reference == frameTimes().end() || reference->second <= 0)
        return;
    double worst = 0;
    for (const auto& [_, time] : frameTimes())
        worst = std::max(worst, time);
    BenchSupport::setRatio("worst-frame", worst / reference->second);
}

template <class V, class T> void set(Core::VariableMap& map, const char* key, const T& value) {
    auto* variable = dynamic_cast<V*>(map.findVariable(key));
    if (!variable) {
        std::fprintf(stderr, "no variable %s\n", key);
        std::abort();
    }
    variable->setValue(value);
}

// One case: its setup, made once, returns what draws one frame.
using Frame = std::function<void()>;
using Setup = std::function<Frame(Stage&)>;

void runFrames(benchmark::State& state, const std::string& name, const Setup& setup) {
    Stage& s = stage();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const Frame frame = setup(s);
    const auto drawn = [&] {
        // Each frame gets the whole of the frame budgets.
        Core::beginFrame();
        s.clear();
        frame();
        glFinish();
    };
    const auto timed = [&] {
        const auto start = std::chrono::steady_clock::now();
        drawn();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // The first frame does first-use work (uploads, buffers) and is not
    // counted, unless it took so long that such work does not matter.
    double first = timed();
    double total = 0;
    for (auto _ : state) {
        const double seconds = first > kLongFrame ? first : timed();
        first = 0;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const double perFrame = total / double(state.iterations());
    noteFrameTime(name, perFrame);
    const auto reference = frameTimes().find(kReference);
    if (reference != frameTimes().end())
        state.counters["x_diffusion"] = perFrame / reference->second;
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        state.counters["gl_error"] = double(error);
}

// A timeline effect on the interval [0, 4], its variables set by configure,
// initialised as at start-up; a frame updates and draws it at t.
template <class E> Setup effectAt(float t, std::function<void(E&)> configure, float end = 4) {
    return [t, configure, end](Stage& s) -> Frame {
        Core::Ref<E> effect(new E);
        effect->setInterval(EFX::Interval(0, end));
        configure(*effect);
        effect->initializeTree();
        return [effect, t, &s] {
            effect->update(t);
            effect->draw(&s.app, t);
        };
    };
}

// A creation effect on [0, 1] planning every ray or square its cap allows, all
// alive at its end.
template <class E> Setup creationAtCap() {
    return effectAt<E>(
        1,
        [](E& e) {
            set<Core::StringVariable>(e, "Texture", std::string("picture"));
            set<Core::FloatVariable>(e, "Frequency", float(EFX::kMaxCreationParticles));
            set<Core::FloatVariable>(e, "Duration", 2.0f);
        },
        1);
}

// The camera at p, turned by r, used by the renderer.
void look(Stage& s, const Math::Vector3& p, const Math::Vector3& r) {
    s.camera->setRange(0.5f, 5000);
    s.camera->setFieldOfView(60);
    s.camera->setPosition(p);
    s.camera->setRotation(r);
    s.camera->update(0);
    s.app.setCamera(s.camera.get());
}

// A cube of side 2, for the flock.
Core::Ref<SG::Mesh> cube() {
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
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

// A sphere of points, for the metaball mesh: rings x segments vertices.
Core::Ref<SG::Mesh> pointSphere(int rings, int segments, float radius) {
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const float a = std::numbers::pi_v<float> * (float(i) + 0.5f) / float(rings);
            const float b = 2 * std::numbers::pi_v<float> * float(j) / float(segments);
            SG::Mesh::Vertex v;
            v.position = {radius * std::sin(a) * std::cos(b), radius * std::cos(a),
                          radius * std::sin(a) * std::sin(b)};
            mesh->addVertex(v);
        }
    return mesh;
}

Core::Ref<Rend::Shader> plainMaterial() {
    return Core::Ref<Rend::Shader>(new Rend::Shader("plain"));
}

// Eight balls on a tilted ring of the grid, close enough to merge.
void addRing(SG::CubeGrid& grid, float phase) {
    for (int i = 0; i < 8; ++i) {
        const float a = float(i) * 0.785398f + phase;
        grid.addField({1.1f * std::cos(a), 1.1f * std::sin(a), 0.4f * std::sin(2 * a)}, 3, 0.8f);
    }
}

struct Case {
    const char* name;
    Setup setup;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> list = {
        // The reference: the grid at the resolution cap, over the whole screen.
        {"diffusion", effectAt<EFX::DiffusionEffect>(2, [](EFX::DiffusionEffect& e) {
             set<Core::StringVariable>(e, "Texture", std::string("picture"));
             set<Core::IntegerVariable>(e, "Resolution", EFX::DiffusionEffect::kMaxResolution);
         })},
        {"distort", effectAt<EFX::DistortEffect>(2, [](EFX::DistortEffect& e) {
             set<Core::StringVariable>(e, "Texture", std::string("picture"));
             set<Core::IntegerVariable>(e, "Rows", kGridSide);
             set<Core::IntegerVariable>(e, "Cols", kGridSide);
             set<Core::FloatVariable>(e, "Distort", 0.04f);
         })},
        // Outlined, as blocks are by default.
        {"blocks", effectAt<EFX::BlocksEffect>(2, [](EFX::BlocksEffect& e) {
             const auto side = int32_t(std::sqrt(double(EFX::BlocksEffect::kMaxBlocks)));
             set<Core::StringVariable>(e, "Texture", std::string("picture"));
             set<Core::IntegerVariable>(e, "Rows", side);
             set<Core::IntegerVariable>(e, "Cols", side);
         })},
        // 64 x 64 blocks.
        {"blocks-64", effectAt<EFX::BlocksEffect>(2, [](EFX::BlocksEffect& e) {
             set<Core::StringVariable>(e, "Texture", std::string("picture"));
             set<Core::IntegerVariable>(e, "Rows", 64);
             set<Core::IntegerVariable>(e, "Cols", 64);
         })},
        {"creation-rays", creationAtCap<EFX::CreationRaysEffect>()},
        {"creation-quads", creationAtCap<EFX::CreationQuadsEffect>()},
        {"tunnel", effectAt<EFX::TunnelEffect>(2, [](EFX::TunnelEffect& e) {
             set<Core::StringVariable>(e, "Texture", std::string("picture"));
             set<Core::IntegerVariable>(e, "Rows", kGridSide);
             set<Core::IntegerVariable>(e, "Cols", kGridSide);
         })},
        // The grid at the cap and 4096 live strokes of 31 x 31 points, just
        // under the stroke points' cap.
        {"deformer", effectAt<EFX::DeformerEffect>(2, [](EFX::DeformerEffect& e) {
             set<Core::StringVariable>(e, "Texture", std::string("picture"));
             set<Core::IntegerVariable>(e, "Rows", kGridSide);
             set<Core::IntegerVariable>(e, "Cols", kGridSide);
             set<Core::FloatVariable>(e, "Segments", 1024.0f);
             set<Core::FloatVariable>(e, "Radius", 15.0f / kGridSide);
             set<Core::FloatVariable>(e, "Duration", 8.0f);
         })},
        {"knife-explosion", effectAt<EFX::KnifeExplosionEffect>(2, [](EFX::KnifeExplosionEffect& e) {
             set<Core::StringVariable>(e, "Texture", std::string("picture"));
             set<Core::IntegerVariable>(e, "Knives", EFX::KnifeExplosionEffect::kMaxKnives);
             set<Core::FloatVariable>(e, "Explode", 0.3f);
         })},
        {"bitmap-explosion", effectAt<EFX::BitmapExplosionEffect>(2, [](EFX::BitmapExplosionEffect& e) {
             set<Core::StringVariable>(e, "Texture", std::string("large"));
             set<Core::StringVariable>(e, "Particle", std::string("disc"));
             set<Core::FloatVariable>(e, "Explode", 0.3f);
         })},
        // Every stamp the cap allows, each covering the whole screen.
        {"spline-brush", effectAt<EFX::SplineBrushEffect>(4, [](EFX::SplineBrushEffect& e) {
             set<Core::StringVariable>(e, "Texture", std::string("picture"));
             set<Core::StringVariable>(e, "Brush", std::string("disc"));
             set<Core::FloatVariable>(e, "Segments", float(EFX::SplineBrushEffect::kMaxStamps) / 4);
             set<Core::FloatVariable>(e, "BrushSize", 400.0f);
         })},
        {"tentacle", effectAt<EFX::TentacleEffect>(2, [](EFX::TentacleEffect& e) {
             set<Core::StringVariable>(e, "Texture", std::string("disc"));
             set<Core::IntegerVariable>(e, "Num. Joints", EFX::TentacleEffect::kMaxJoints);
             set<Core::IntegerVariable>(e, "Num. Iterations", EFX::TentacleEffect::kMaxIterations);
         })},
        // The lattice at its largest resolution: fade, eight balls, the
        // surface built and drawn.
        {"cube-grid",
         [](Stage& s) -> Frame {
             Core::Ref<SG::CubeGrid> grid(new SG::CubeGrid);
             grid->setMode(0);
             grid->setSize(4);
             grid->setResolution(SG::CubeGrid::kMaxResolution);
             grid->setMaterial(plainMaterial());
             grid->updateTransform();
             auto phase = std::make_shared<float>(0.0f);
             return [grid, phase, &s] {
                 look(s, {0, 0, 6}, {0, 0, 0});
                 grid->onPreUpdate(0); // decay 0: cleared
                 addRing(*grid, *phase += 0.01f);
                 grid->onDraw(&s.app);
             };
         }},
        // The most contributions a metaball mesh adds in one update, each
        // reaching across the whole lattice.
        {"metaball-mesh",
         [](Stage& s) -> Frame {
             Core::Ref<SG::Node> root(new SG::Node);
             Core::Ref<SG::CubeGrid> grid(new SG::CubeGrid);
             grid->setMode(0);
             grid->setSize(4);
             grid->setResolution(SG::CubeGrid::kMaxResolution);
             grid->setMaterial(plainMaterial());
             Core::Ref<SG::MetaBallMesh> balls(new SG::MetaBallMesh);
             balls->setMesh(pointSphere(32, 32, 1.2f));
             balls->setCount(SG::MetaBallMesh::kMaxCount);
             balls->setStrengthRadius(0.02f, 8);
             balls->setGrid(grid.get());
             root->addChild(grid);
             root->addChild(balls);
             float t = 0;
             return [root, grid, t, &s]() mutable {
                 look(s, {0, 0, 6}, {0, 0, 0});
                 root->update(t += 1.0f / 60);
                 grid->onDraw(&s.app);
             };
         }},
        // A 2049-wide map cut into patches of 2 x 2 vertices, seen whole from
        // above its middle by a camera that moves past the movement delta every
        // frame, so that the levels are chosen again.
        {"terrain",
         [](Stage& s) -> Frame {
             constexpr int32_t n = SG::Terrain::kMaxMapSize;
             Core::Ref<Img::Image2D> map(new Img::Image2D);
             map->setName("heights");
             map->create(n, n, Img::PF_ALPHA);
             for (int a = 0; a < n; ++a)
                 for (int b = 0; b < n; ++b)
                     map->setPixel(a, b, uint32_t((a * 7 + b * 3) % 251));
             Core::Ref<SG::Terrain> terrain(new SG::Terrain);
             terrain->setPatchSize(2);
             terrain->setMaterial(plainMaterial());
             terrain->setHeightMap(map);
             auto step = std::make_shared<int>(0);
             return [terrain, step, &s] {
                 const float shift = float(++*step % 2) * 6.0f;
                 look(s, {shift, 1800, 0}, {0, std::numbers::pi_v<float> / 2, 0});
                 terrain->draw(&s.app);
             };
         }},
        // The largest flock, stepped and drawn.
        {"boids",
         [](Stage& s) -> Frame {
             Core::Ref<SG::Boids> boids(new SG::Boids);
             boids->setMesh(cube());
             boids->setCount(SG::Boids::kMaxBoids);
             float t = 0;
             return [boids, t, &s]() mutable {
                 look(s, {0, 20, 80}, {0, 0, 0});
                 boids->update(t += 1.0f / 60);
                 boids->draw(&s.app);
             };
         }},
    };
    return list;
}

// Ten cube grids of the largest resolution a record may store, in one group.
std::string tenCubeGrids() {
    Core::registerClasses();
    SG::registerClasses();
    Core::Ref<SG::Group> group(new SG::Group);
    for (int i = 0; i < 10; ++i) {
        Core::Ref<SG::CubeGrid> grid(new SG::CubeGrid);
        grid->setName("grid" + std::to_string(i));
        grid->setResolution(SG::CubeGrid::kMaxResolution);
        group->addChild(grid);
    }
    std::ostringstream out;
    Core::writeObject(out, group);
    return out.str();
}

void BM_ReadTenCubeGrids(benchmark::State& state) {
    inWorkFolder();
    const std::string record = tenCubeGrids();
    double peakMiB = 0;
    for (auto _ : state) {
        malloc_trim(0);
        // Resets the peak to what is resident now (Linux 4.0 and later).
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = BenchSupport::statusKiB("VmRSS");
        {
            std::istringstream in(record);
            Core::Ref<Core::Streamable> read = Core::readObject<Core::Streamable>(in);
            benchmark::DoNotOptimize(read.get());
        }
        peakMiB = std::max(peakMiB, double(BenchSupport::statusKiB("VmHWM") - before) / 1024);
    }
    state.counters["peak_MiB"] = peakMiB;
    state.counters["record_bytes"] = double(record.size());
    BenchSupport::setRatio("worst-read-mb", peakMiB / kReadBudgetMiB);
}

// Registered first, so that it runs before the frames' allocations.
BENCHMARK(BM_ReadTenCubeGrids)->Unit(benchmark::kMillisecond)->Iterations(3);

const bool registered = [] {
    for (const Case& c : cases()) {
        const std::string name = c.name;
        const Setup setup = c.setup;
        benchmark::RegisterBenchmark(
            ("BM_Frame/" + name).c_str(),
            [name, setup](benchmark::State& state) { runFrames(state, name, setup); })
            ->UseManualTime()
            ->MinTime(2.0)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
