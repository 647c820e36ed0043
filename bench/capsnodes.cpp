// What the bounded procedural nodes cost at their caps, reading and drawing, in
// a hidden 640 x 480 window (Mesa's software OpenGL under Xvfb when there is no
// display):
//
// BM_ReadCubeGrids: ten cube-grid records at the largest resolution read
// together; "peak_MB" is what the read adds to the process's peak memory,
// measured in a child process.
// BM_ReadBoids: boids records of the largest flock, per record;
// "peak_MB_per_100" what reading a hundred of them adds to the peak memory.
// BM_TerrainBuild/N and BM_TerrainSelect/N: a terrain on the widest map with
// patch size N, built from its height map ("peak_MB" what the build adds to
// the peak memory), and one level re-selection (levels, triangle list,
// normals) for a camera over the middle looking along the map.
// BM_TerrainRebuild/N: the build again in place, as a controller's change of
// scale or patch size makes it.
// BM_TerrainFrame/N: a camera move and the frame drawn.
// BM_CubeGridFrame/M: one update of a grid at the largest resolution fed by
// eight metaballs, and its frame drawn, in mode M (0 surface, 1 cubes);
// "first_ms" is the first such frame, which makes the lattice.
// BM_GridScene/KB/N/B/M: KB kilobytes of cube-grid and metaball records, each
// grid of resolution N and mode M fed by B metaballs that cover its whole
// lattice, all in one scene: "worst_ms" the slowest of its first three frames
// (update and draw, the first makes the lattices), "rss_MB" the memory the
// scene added by then; the time shown is the worst frame.
// BM_IKScene/KB: KB kilobytes of inverse-kinematics controllers naming the
// same 256 joints (every axis free) and 256 goals, the same figures.
// BM_DiffusionFrame: the diffusion effect's frame at its largest resolution,
// the reference of the "ratio" lines.
// BM_FlockScene/N: N records of the largest flock (one mesh named by all) read
// under one root and its first three frames (update and draw); "added_MB" is
// what the read and the frames add to the peak memory, "worst_ms" the slowest
// of the three frames.
// BM_SettledFlocksFrame/N: a frame of N settled flocks of the largest size,
// each stepped and drawn (as far as the frame's budget of boids goes) and one
// more settled.
// BM_TerrainScene/N/S: the same for N terrain records naming one S-wide map,
// the camera over it.
#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <malloc.h>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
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
#include "effects/geometric/DiffusionEffect.h"
#include "image/Image.h"
#include "image/ImageManager.h"
#include "math/Classes.h"
#include "render/ApplicationAdapter.h"
#include "render/GLExtensions.h"
#include "render/Shader.h"
#include "render/ShaderLibrary.h"
#include "render/TextureImage.h"
#include "render/TextureLibrary.h"
#include "scene/Camera.h"
#include "scene/Group.h"
#include "scene/MeshLibrary.h"
#include "scene/deformers/InverseKinematics.h"
#include "scene/geometry/Terrain.h"
#include "scene/systems/Boids.h"
#include "scene/systems/CubeGrid.h"
#include "scene/systems/MetaBalls.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// The log goes to a folder of its own.
const BenchSupport::WorkFolder g_folder("qm-capsnodes");

class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

// One hidden window and context for the whole program, with a renderer over it.
struct Context {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    std::unique_ptr<App> app;

    Context() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window = SDL_CreateWindow("qm-bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
                                  kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window || !(gl = SDL_GL_CreateContext(window)) || Rend::initGLEntryPoints() != GLEW_OK)
            return;
        glGetError();
        app = std::make_unique<App>();
        app->setExtensions(Rend::GLExtensions::fromCurrentContext());
        app->setViewport(0, 0, kWidth, kHeight);
        app->setFixedFrameTime(1.0 / 60);
        app->updateTimer();
    }
};

App* renderer(benchmark::State& state) {
    static Context context;
    if (!context.app)
        state.SkipWithError("no OpenGL context");
    return context.app.get();
}

template <class T> std::string recordOf(const T& node) {
    std::ostringstream out;
    node.write(out);
    return out.str();
}

template <class T> Core::Ref<T> readRecord(const std::string& bytes) {
    std::istringstream in(bytes);
    Core::Ref<T> node(new T);
    node->read(in);
    return node;
}

// The peak memory the work adds, in megabytes, measured in a child process:
// its high-water mark starts at the memory it shares with this one.
template <class Work> double peakMegabytesOf(Work work) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const long before = BenchSupport::statusKiB("VmHWM");
        work();
        const double added = double(BenchSupport::statusKiB("VmHWM") - before) / 1024;
        const ssize_t written = write(fds[1], &added, sizeof added);
        _exit(written == sizeof added ? 0 : 1);
    }
    close(fds[1]);
    double added = -1;
    if (child < 0 || ::read(fds[0], &added, sizeof added) != sizeof added)
        added = -1;
    close(fds[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return added;
}

std::string costliestCubeGrid() {
    Core::Ref<SG::CubeGrid> grid(new SG::CubeGrid);
    grid->setResolution(SG::CubeGrid::kMaxResolution);
    grid->setSize(4);
    return recordOf(*grid);
}

void BM_ReadCubeGrids(benchmark::State& state) {
    const std::string record = costliestCubeGrid();
    const auto readTen = [&record] {
        std::vector<Core::Ref<SG::CubeGrid>> grids;
        for (int k = 0; k < 10; ++k)
            grids.push_back(readRecord<SG::CubeGrid>(record));
        benchmark::DoNotOptimize(grids.data());
    };
    for (auto _ : state)
        readTen();
    state.counters["record_bytes"] = double(record.size());
    state.counters["peak_MB"] = peakMegabytesOf(readTen);
}

void BM_ReadBoids(benchmark::State& state) {
    Core::Ref<SG::Boids> flock(new SG::Boids);
    flock->setCount(SG::Boids::kMaxBoids);
    const std::string record = recordOf(*flock);
    for (auto _ : state)
        benchmark::DoNotOptimize(readRecord<SG::Boids>(record).get());
    state.counters["record_bytes"] = double(record.size());
    state.counters["peak_MB_per_100"] = peakMegabytesOf([&record] {
        std::vector<Core::Ref<SG::Boids>> flocks;
        for (int k = 0; k < 100; ++k)
            flocks.push_back(readRecord<SG::Boids>(record));
        benchmark::DoNotOptimize(flocks.data());
    });
}

// Rolling hills over the widest map.
Core::Ref<Img::Image2D> widestMap() {
    static Core::Ref<Img::Image2D> image;
    if (!image) {
        const int n = SG::Terrain::kMaxMapSize;
        image = new Img::Image2D;
        image->create(n, n, Img::PF_ALPHA);
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                image->setPixel(a, b, uint32_t(128 + 100 * std::sin(a * 0.01) * std::cos(b * 0.013)));
    }
    return image;
}

Core::Ref<SG::Terrain> terrainOf(int32_t patchSize) {
    Core::Ref<SG::Terrain> terrain(new SG::Terrain);
    terrain->setPatchSize(patchSize);
    terrain->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("plain")));
    terrain->setMovementDelta(0);
    terrain->setHeightMap(widestMap());
    return terrain;
}

// Over the middle of the map, looking along it: most of it in view, near
// patches fine and far ones coarse.
Core::Ref<SG::PerspectiveCamera> terrainCamera(App& app) {
    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setRange(0.5f, 5000);
    camera->setFieldOfView(90);
    camera->setPosition({-600, 60, 0});
    camera->setRotation({0, 0.3f, 0});
    camera->update(0);
    app.setCamera(camera.get());
    return camera;
}

void BM_TerrainBuild(benchmark::State& state) {
    const int32_t patchSize = int32_t(state.range(0));
    widestMap();
    for (auto _ : state)
        benchmark::DoNotOptimize(terrainOf(patchSize).get());
    state.counters["peak_MB"] =
        peakMegabytesOf([patchSize] { benchmark::DoNotOptimize(terrainOf(patchSize).get()); });
}

// A rebuild in place, as the controller makes on a change of scale or patch
// size: the grid's memory is there already.
void BM_TerrainRebuild(benchmark::State& state) {
    const Core::Ref<SG::Terrain> terrain = terrainOf(int32_t(state.range(0)));
    for (auto _ : state)
        terrain->setHeightMap(terrain->getHeightMap());
}

void BM_TerrainSelect(benchmark::State& state) {
    App* app = renderer(state);
    if (!app)
        return;
    const Core::Ref<SG::Terrain> terrain = terrainOf(int32_t(state.range(0)));
    const auto camera = terrainCamera(*app);
    std::vector<uint32_t> indices;
    for (auto _ : state) {
        terrain->updateLevels(*app);
        terrain->buildIndices(indices);
        terrain->computeNormals(indices);
    }
    state.counters["patches"] = double(terrain->getPatches().size());
    state.counters["indices"] = double(indices.size());
    app->setCamera(nullptr);
}

void BM_TerrainFrame(benchmark::State& state) {
    App* app = renderer(state);
    if (!app)
        return;
    const Core::Ref<SG::Terrain> terrain = terrainOf(int32_t(state.range(0)));
    const auto camera = terrainCamera(*app);
    float x = -600;
    for (auto _ : state) {
        // A move past the delta: levels and triangles chosen again, in a frame
        // of its own, as the renderer's loop begins each.
        Core::beginFrame();
        camera->setPosition({x += 1, 60, 0});
        camera->update(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        terrain->onDraw(app);
        glFinish();
    }
    state.counters["indices"] = double(terrain->getIndices().size());
    state.counters["charged_MB"] = double(terrain->getChargedBytes()) / (1 << 20);
    app->setCamera(nullptr);
}

void BM_CubeGridFrame(benchmark::State& state) {
    App* app = renderer(state);
    if (!app)
        return;
    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setPosition({0, 0, 6});
    camera->update(0);
    app->setCamera(camera.get());
    Core::Ref<SG::Node> root(new SG::Node);
    Core::Ref<SG::CubeGrid> grid(new SG::CubeGrid);
    grid->setName("grid");
    grid->setMode(int32_t(state.range(0)));
    grid->setSize(4);
    grid->setResolution(SG::CubeGrid::kMaxResolution);
    grid->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("plain")));
    root->addChild(grid);
    for (int i = 0; i < 8; ++i) {
        Core::Ref<SG::MetaBall> ball(new SG::MetaBall);
        const float a = float(i) * 0.785398f;
        ball->setPosition({1.1f * std::cos(a), 1.1f * std::sin(a), 0.4f * std::sin(2 * a)});
        ball->setGrid(grid.get());
        ball->setStrengthRadius(3, 0.8f);
        root->addChild(ball);
    }
    float t = 0;
    const auto frame = [&] {
        root->update(t += 1.0f / 60);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        root->draw(app);
        glFinish();
    };
    // The first frame makes the lattice.
    const auto begin = std::chrono::steady_clock::now();
    frame();
    state.counters["first_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    for (auto _ : state)
        frame();
    state.counters["vertices"] = grid->getVertexCount();
    app->setCamera(nullptr);
}

// The first three frames of a scene: the slowest in seconds, and the memory
// added by then in megabytes.
struct FirstFrames {
    double worst = 0, addedMB = 0;
};
FirstFrames firstFrames(App& app, SG::Node& root, long rssBefore) {
    FirstFrames result;
    float t = 0;
    for (int f = 0; f < 3; ++f) {
        const auto begin = std::chrono::steady_clock::now();
        Core::beginFrame();
        root.update(t += 1.0f / 60);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        root.draw(&app);
        glFinish();
        result.worst = std::max(
            result.worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    result.addedMB = double(BenchSupport::statusKiB("VmRSS") - rssBefore) / 1024;
    return result;
}

void BM_GridScene(benchmark::State& state) {
    App* app = renderer(state);
    if (!app)
        return;
    const int64_t bytes = state.range(0) * 1024;
    const int32_t resolution = int32_t(state.range(1)), balls = int32_t(state.range(2));
    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setPosition({0, 0, 6});
    camera->update(0);
    app->setCamera(camera.get());
    const Core::Ref<Rend::Shader> material(new Rend::Shader("plain"));
    for (auto _ : state) {
        const long rss = BenchSupport::statusKiB("VmRSS");
        Core::Ref<SG::Node> root(new SG::Node);
        int64_t used = 0;
        int grids = 0;
        while (true) {
            Core::Ref<SG::CubeGrid> grid(new SG::CubeGrid);
            grid->setMode(int32_t(state.range(3)));
            grid->setSize(4);
            grid->setResolution(resolution);
            grid->setMaterial(material);
            std::vector<Core::Ref<SG::MetaBall>> fed;
            int64_t size = int64_t(recordOf(*grid).size());
            for (int b = 0; b < balls; ++b) {
                Core::Ref<SG::MetaBall> ball(new SG::MetaBall);
                ball->setGrid(grid.get());
                ball->setStrengthRadius(3, 10);
                size += int64_t(recordOf(*ball).size());
                fed.push_back(ball);
            }
            if (used + size > bytes)
                break;
            used += size;
            ++grids;
            root->addChild(grid);
            for (const auto& ball : fed)
                root->addChild(ball);
        }
        const FirstFrames frames = firstFrames(*app, *root, rss);
        state.SetIterationTime(frames.worst);
        state.counters["worst_ms"] = frames.worst * 1000;
        state.counters["rss_MB"] = frames.addedMB;
        state.counters["content_MB"] = double(Core::contentBytesHeld()) / (1 << 20);
        state.counters["grids"] = grids;
        state.counters["record_bytes"] = double(used);
    }
    app->setCamera(nullptr);
}

void BM_IKScene(benchmark::State& state) {
    App* app = renderer(state);
    if (!app)
        return;
    for (auto _ : state) {
        const long rss = BenchSupport::statusKiB("VmRSS");
        Core::Ref<SG::Group> root(new SG::Group);
        // A chain of 256 nodes, each moved by a joint free on every axis; the
        // goals pull the tip towards points around it.
        std::vector<SG::IKJoint*> joints;
        std::vector<SG::IKGoal*> goals;
        SG::Node* parent = root.get();
        for (int k = 0; k < 256; ++k) {
            Core::Ref<SG::Group> link(new SG::Group);
            link->setPosition({0.1f, 0, 0});
            parent->addChild(link);
            Core::Ref<SG::IKJoint> joint(new SG::IKJoint);
            for (SG::IKJoint::Freedom* f : {&joint->translation(), &joint->rotation()}) {
                f->flags[0] = f->flags[1] = f->flags[2] = 1;
                f->minimum = {-9, -9, -9};
                f->maximum = {9, 9, 9};
                f->factor = {1, 1, 1};
            }
            link->addChild(joint);
            joints.push_back(joint.get());
            parent = link.get();
        }
        for (int k = 0; k < 256; ++k) {
            Core::Ref<SG::IKGoal> goal(new SG::IKGoal);
            goal->setPosition({std::cos(float(k)) * 20, std::sin(float(k)) * 20, 5});
            goal->setEffector(parent);
            goal->setWeight(1);
            root->addChild(goal);
            goals.push_back(goal.get());
        }
        int64_t used = 0;
        int controllers = 0;
        while (true) {
            Core::Ref<SG::IKController> solver(new SG::IKController);
            for (SG::IKJoint* joint : joints)
                solver->addJoint(joint);
            for (SG::IKGoal* goal : goals)
                solver->addGoal(goal);
            const int64_t size = int64_t(recordOf(*solver).size());
            if (used + size > state.range(0) * 1024)
                break;
            used += size;
            ++controllers;
            root->addChild(solver);
        }
        const FirstFrames frames = firstFrames(*app, *root, rss);
        state.SetIterationTime(frames.worst);
        state.counters["worst_ms"] = frames.worst * 1000;
        state.counters["rss_MB"] = frames.addedMB;
        state.counters["controllers"] = controllers;
        state.counters["record_bytes"] = double(used);
    }
}

void BM_DiffusionFrame(benchmark::State& state) {
    App* app = renderer(state);
    if (!app)
        return;
    Core::registerClasses();
    Math::registerClasses();
    EFX::registerClasses();
    Core::Ref<Img::Image2D> image(new Img::Image2D);
    image->create(256, 256, Img::PF_RGBA);
    image->setName("picture");
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            image->setPixel(x, y, Img::packRGBA(uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255));
    Core::Ref<Rend::TextureImage> texture(new Rend::TextureImage);
    texture->setImage(image);
    Rend::TextureLibrary::instance().add(texture);
    Core::Ref<EFX::DiffusionEffect> effect(new EFX::DiffusionEffect);
    dynamic_cast<Core::StringVariable&>(*effect->findVariable("Texture")).setValue(std::string("picture"));
    dynamic_cast<Core::IntegerVariable&>(*effect->findVariable("Resolution"))
        .setValue(EFX::DiffusionEffect::kMaxResolution);
    dynamic_cast<Core::EnumVariable&>(*effect->findVariable("Type")).setValue(std::string("spiral center"));
    effect->initializeTree();
    float t = 0;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        effect->draw(app, t += 0.01f);
        glFinish();
    }
    effect->deinitializeTree();
    Rend::TextureLibrary::destroy();
}

// Starts the peak memory again at what is held now.
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Reads count copies of record under one root, then runs three frames, each
// begun as the renderer's loop begins it; the counters say what it cost.
// Bytes the heap has handed out now.
double heapMegabytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1 << 20);
}

// Reads count copies of record under one root, then runs three frames, each
// begun as the renderer's loop begins it; "held_MB" is what the heap holds
// more after them (the peak memory can miss what reuses freed memory), "shown"
// the records that showed something in the third frame.
template <class T>
void sceneOfRecords(benchmark::State& state, App& app, const std::string& record, int64_t count,
                    const std::function<bool(const T&)>& shows) {
    for (auto _ : state) {
        resetPeakMemory();
        const long before = BenchSupport::statusKiB("VmRSS");
        const double heapBefore = heapMegabytes();
        const auto begin = std::chrono::steady_clock::now();
        Core::Ref<SG::Node> root(new SG::Node);
        for (int64_t k = 0; k < count; ++k)
            root->addChild(readRecord<T>(record));
        auto mark = std::chrono::steady_clock::now();
        state.counters["read_ms"] = std::chrono::duration<double, std::milli>(mark - begin).count();
        double worst = 0;
        float t = 0;
        for (int frame = 0; frame < 3; ++frame) {
            Core::beginFrame();
            root->update(t += 1.0f / 60);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            root->draw(&app);
            glFinish();
            const auto now = std::chrono::steady_clock::now();
            worst = std::max(worst, std::chrono::duration<double, std::milli>(now - mark).count());
            mark = now;
        }
        state.counters["worst_ms"] = worst;
        state.counters["added_MB"] = double(BenchSupport::statusKiB("VmHWM") - before) / 1024;
        state.counters["held_MB"] = heapMegabytes() - heapBefore;
        int64_t shown = 0;
        for (const auto& child : root->getChildren())
            if (const T* node = dynamic_cast<const T*>(child.get()))
                shown += shows(*node) ? 1 : 0;
        state.counters["shown"] = double(shown);
    }
    state.counters["records"] = double(count);
    state.counters["record_bytes"] = double(record.size());
}

void BM_FlockScene(benchmark::State& state) {
    App* app = renderer(state);
    if (!app)
        return;
    if (!SG::MeshLibrary::instance().find("bird")) {
        Core::Ref<SG::Mesh> bird(new SG::Mesh);
        for (uint32_t i = 0; i < 8; ++i) {
            SG::Mesh::Vertex v;
            v.position = {i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f};
            bird->addVertex(v);
        }
        const uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                      {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& q : faces)
            for (const std::array<uint32_t, 3>& tri : {std::array{q[0], q[1], q[2]}, std::array{q[0], q[2], q[3]}}) {
                SG::Mesh::Triangle triangle;
                for (int k = 0; k < 3; ++k)
                    triangle.indices[k] = tri[k];
                bird->addTriangle(triangle);
            }
        bird->computeNormals();
        bird->computeBounds();
        bird->buildShaderGroups();
        bird->setName("bird");
        SG::MeshLibrary::instance().add(bird);
    }
    Core::Ref<SG::Boids> flock(new SG::Boids);
    flock->setMesh(SG::MeshLibrary::instance().find("bird"));
    flock->setCount(SG::Boids::kMaxBoids);
    const std::string record = recordOf(*flock);
    flock = nullptr;
    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setRange(0.5f, 1000);
    camera->setPosition({0, 20, 120});
    camera->update(0);
    app->setCamera(camera.get());
    sceneOfRecords<SG::Boids>(state, *app, record, state.range(0) / int64_t(record.size()),
                              [](const SG::Boids& b) { return !b.isPending() && !b.getBoids().empty(); });
    app->setCamera(nullptr);
}

void BM_SettledFlocksFrame(benchmark::State& state) {
    App* app = renderer(state);
    if (!app)
        return;
    Core::Ref<SG::Mesh> bird = SG::MeshLibrary::instance().find("bird");
    if (!bird) {
        state.SkipWithError("run BM_FlockScene first");
        return;
    }
    Core::Ref<SG::Node> root(new SG::Node);
    for (int64_t k = 0; k < state.range(0); ++k) {
        Core::Ref<SG::Boids> flock(new SG::Boids);
        flock->setMesh(bird);
        flock->setCount(SG::Boids::kMaxBoids);
        root->addChild(flock);
    }
    Core::Ref<SG::Boids> stored(new SG::Boids);
    stored->setMesh(bird);
    stored->setCount(SG::Boids::kMaxBoids);
    const std::string record = recordOf(*stored);
    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setRange(0.5f, 1000);
    camera->setPosition({0, 20, 120});
    camera->update(0);
    app->setCamera(camera.get());
    float t = 0;
    for (auto _ : state) {
        state.PauseTiming();
        root->addChild(readRecord<SG::Boids>(record));
        state.ResumeTiming();
        Core::beginFrame();
        root->update(t += 1.0f / 60);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        root->draw(app);
        glFinish();
    }
    app->setCamera(nullptr);
}

void BM_TerrainScene(benchmark::State& state) {
    App* app = renderer(state);
    if (!app)
        return;
    const int32_t n = int32_t(state.range(1));
    Core::Ref<Img::Image2D> map(new Img::Image2D);
    map->create(n, n, Img::PF_ALPHA);
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            map->setPixel(a, b, uint32_t(128 + 100 * std::sin(a * 0.05) * std::cos(b * 0.07)));
    map->setName("hills");
    Img::ImageManager::instance().add(map);
    if (!Rend::ShaderLibrary::instance().find("ground"))
        Rend::ShaderLibrary::instance().add(Core::Ref<Rend::Shader>(new Rend::Shader("ground")));
    Core::Ref<SG::Terrain> terrain(new SG::Terrain);
    terrain->setMaterial(Rend::ShaderLibrary::instance().find("ground"));
    terrain->setHeightMap(map);
    const std::string record = recordOf(*terrain);
    terrain = nullptr;
    const auto camera = terrainCamera(*app);
    camera->setPosition({-float(n) / 4, 60, 0});
    camera->update(0);
    app->setCamera(camera.get());
    sceneOfRecords<SG::Terrain>(state, *app, record, state.range(0) / int64_t(record.size()),
                                [](const SG::Terrain& t) { return !t.getIndices().empty(); });
    app->setCamera(nullptr);
    Img::ImageManager::destroy();
}

BENCHMARK(BM_ReadCubeGrids)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBoids)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerrainBuild)->Arg(2)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainRebuild)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainSelect)->Arg(2)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainFrame)->Arg(2)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CubeGridFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridScene)
    ->ArgNames({"KB", "N", "B", "M"})
    ->Args({64, 128, 1, 1})
    ->Args({64, 128, 32, 0})
    ->Args({64, 32, 1, 1})
    ->Args({64, 16, 1, 1})
    ->Args({64, 4, 1, 1})
    ->Args({640, 128, 1, 1})
    ->Args({640, 16, 1, 1})
    ->Args({640, 4, 1, 1})
    ->Args({640, 1, 1, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IKScene)->Arg(64)->Arg(640)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiffusionFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlockScene)->Arg(64 << 10)->Arg(640 << 10)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettledFlocksFrame)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainScene)
    ->Args({64 << 10, SG::Terrain::kMaxMapSize})
    ->Args({640 << 10, SG::Terrain::kMaxMapSize})
    ->Args({64 << 10, 129})
    ->Args({640 << 10, 129})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

QM_RATIO("capsnodes-terrain-build", "BM_TerrainBuild/9", "BM_DiffusionFrame");
QM_RATIO("capsnodes-terrain-rebuild", "BM_TerrainRebuild/9", "BM_DiffusionFrame");
QM_RATIO("capsnodes-terrain-select", "BM_TerrainSelect/9", "BM_DiffusionFrame");
QM_RATIO("capsnodes-terrain-frame", "BM_TerrainFrame/9", "BM_DiffusionFrame");
QM_RATIO("capsnodes-cubegrid-frame", "BM_CubeGridFrame/0", "BM_DiffusionFrame");
QM_RATIO("capsnodes-cubes-frame", "BM_CubeGridFrame/1", "BM_DiffusionFrame");
