// What a user meets with small files arranged for cost: for each costly kind,
// a production of 64 KiB, then of 640 KiB, of its costliest records (the unit
// named in each row, repeated until the stored entries reach the size), written
// by our own writers and read back as the player reads them: other records
// (the meshes that scene records name), the scene collection, then the track
// (which runs its initialisation walk), then the player's own walk. Then
// three frames as the player's loop makes them: a new
// frame for the budgets, the update and the draw of the track at increasing
// times, on a hidden 1024 x 768 window (the player's default size; the drawn
// rows also on one of 1920 x 1080), finished on the GPU.
//
// A row's figure is its slowest single frame; the first frame counts the read,
// which the player does before it (the read is also shown alone, "read_ms").
// "peak_MiB" is the most resident memory the row adds from its read through its
// third frame, "charged_MiB" the most the content total held for it meanwhile;
// "read_peak_MiB" and "read_charged_MiB" are the same up to the read's end,
// the first leaving out the pages of files (the readers' code, run for the
// first time) that the read brought in. Typed records the row reads outside
// any record of its own are charged as a list charges its elements.
// Each row runs once, in a process of its own, so that no row
// inherits another's memory, charges or driver state.
//
// Besides the rows of each costly kind: "multiplied/" rows, where every unit
// is followed by an instance whose controller moves its time, or one scene is
// shown by 8 or 32 scene effects at different time offsets (work redone at
// another time within one frame); "mix/" rows, every costly kind together (the
// scene kinds in one scene, the effects in the track); "drawn/" rows, what a
// frame draws: one heavy object shown again and again (a fractal or IFS system
// at its cap under instances, clones or scene effects), copies, particles and
// models of a heavy mesh (the index-heavy mesh, taking half the row's bytes,
// or the grid), a texture list naming one large picture in every entry, and
// roads; points thinned to the budget ("points-views", an IFS under 128
// instances and a fractal under 256 scene effects at time offsets, and
// "points-views-unqueued", the same with the driver queue's allowance lifted);
// copies of a quad covering the window at one spot, each filling it
// again (by arrays, particles, arrays drawn into a large target), a morph that
// makes such a quad of a needle from the second frame on, one model of such a
// quad drawn again and again, and many texture lists naming one large
// picture; the draw sites and the ways round the fill (bench/caps/FillRows.cpp):
// one octree over a window quad whose one leaf lists the quad's two triangles
// again and again in the row's bytes ("octree-leaf"), for every scene-node
// class the factory registers that draws, one object of it (showing the window
// quad where it draws a mesh or a node, as large as the window where it draws
// a sprite, at its caps where it lays geometry of its own) and a radial array
// of it at the copy cap, the unit repeated ("site-copies/<Class>"), one
// array of 2 x 1 x 32768 window quads whose two columns lie 1000 apart on x,
// one of them far out of view ("sampled-array", 1.4 KB), and the same array
// of a window quad with one more vertex, not finite, in a degenerate
// triangle ("nonfinite-array"), arrays of 65536 copies at one spot of a quad
// of side 1e20 repeated in the row's bytes ("huge-coordinates");
// every drawn/ row again in a window of 1920 x 1080 ("drawn-1080/");
// "read/" rows (bench/caps/ReadRows.cpp): for every kind whose reader builds
// an entry for each of a stored count's entries (particle emitter and
// operator names, switch targets, skin bones, bone weights, inverse
// kinematics joints and goals, node controllers and children, morph targets,
// octree leaf batches),
// one record asking 2^25 or 2^28 empty entries, gzip-compressed and read
// through the gzip stream, which cannot tell how many bytes are left, in
// 64 KiB and 640 KiB, a production of its own for each kind since the player
// stops at the first record it refuses ("read/counted-names/2^N/<size>/<kind>";
// a refused record is counted in the row's label), and full octrees over the
// window quad, every leaf listing one of its triangles, stored in 64 KiB,
// 640 KiB and 16 MiB
// ("read/octree-trees/"), and what records make the program hold beside
// their bytes ("read/held/<kind>/", 64 KiB and 640 KiB, every record
// gzip-compressed and read through the gzip stream): expressions, each a sum
// of ones in three levels of parentheses as long as the text cap and the
// parser's nesting allow (one compresses to about 88 KB: the 64 KiB row
// holds one); texts at the text cap, in turn text properties of a package
// entry and descriptions of a controller's text variables, twenty to a
// record; LightWave objects, the first of 2.5 M polygons of no corners, the
// others of 1,500 faces of 1,023 corners; mesh files of a million
// triangles each; mesh files whose every triangle names a material of its
// own; one octree of coinciding cells, as large as the bytes allow; what a pass of the pass effects costs at three
// window sizes ("rate/passes-", bench/caps/PassRows.cpp: drawn with every
// budget lifted, timed as the reference's steady frame and left out of the
// ratios);
// "ordinary/" rows (and "ordinary-1080/" in the larger window,
// bench/caps/OrdinaryRows.cpp), for every budget and every kind that pays
// into it the most of that kind an ordinary production shows, each drawn in
// a process with the budgets lifted and in another within them, the window's
// pixels after each frame compared; and
// "sweep/" rows, one per class the factory registers: 64 KiB of its
// costliest records (each stored count, size and rate at the largest value its
// reader accepts, each beside the heaviest record it names, scene kinds in a
// scene whose camera sees them, effects in the track, other kinds read as
// typed records). The sweep's table names each class's maker; classes whose
// records hold nothing their work grows with are listed one by one and swept
// with their factory default record. A registered class in neither fails its
// row and the program's exit, so that no class is left out.
//
// "rate/" rows measure what the drawn work charges for, with every budget
// lifted, and print their steady frame by the work it draws beside the
// reference's steady frame ("rate ..." lines): 4096 balls of 224 triangles,
// some 22 pixels across, piled on one of the renderer's 64-pixel tiles and
// spread over the window ("triangle-setup/piled", "-spread"), and 64 window
// quads added at one spot in each window size ("fill/window-quads/"). They
// count in no ratio. "rate/shape/drawn/" rows (bench/caps/DrawnRows.cpp)
// weigh what flocks of small models, of octrees over them, and copies of a
// terrain ask of the drawn work against their frames, as the geometric kinds'
// shape rows weigh theirs.
//
// Rows of kinds that settle or fill over frames (flocks settling by turns,
// particle systems filling their slots) go on past their third frame until
// the scene is steady; the slowest of those frames counts in the row's figure
// ("steady_worst_ms", "frames_to_steady", -1 when the stop came first).
//
// The reference is the diffusion effect's frame at its cap, measured as every
// row is (its slowest frame from its read through its third, the first use of
// the driver and of its grid counted as the rows' are) in a window of each
// size the run's rows draw into: before the first row the filter picks,
// before each twelfth of them, and after the last, each printed as a
// "reference" line; a row is compared with the median of its size's, printed
// last with the frames it is the median of, so that load that comes and goes
// during the run moves the ratios less. A geometric kind's rate row is
// weighed by its work: its steady frame but the frame that draws nothing
// (measured with each reference), against the reference's.
//
// The last lines: "ratio worst-frame" is the slowest frame of any row over
// its size's reference; "ratio worst-frame-multiplied", "-mix" and "-sweep"
// the same over those rows alone; "ratio worst-frame-over-steady" is the
// slowest frame over the reference's steady frame (the mean of later frames),
// the stricter figure; "ratio worst-frame-drawn" over the drawn/ and
// drawn-1080/ rows; "ratio worst-content-mb" is the most memory any row adds
// (but those drawn unqueued, which lift the bound on purpose)
// over the 256 MiB that content may make the process hold (the content total
// and what drawing holds: the process's resident memory, which with Mesa's
// software OpenGL holds the driver's copies of textures and buffers too).
// Then "ordinary-whole: N of M", the ordinary rows drawn within the budgets
// exactly as lifted, each other one named with the pixels that differ and
// the budgets that refused work in it (their log lines), and the dearest
// lifted frame of them over the reference.
// Before those, "heap-charged: N of M", the read/ and sweep/ rows whose
// memory added by the end of the read (all the player does before its first
// frame; "read_peak_MiB") stays within the most the content total held for them by then plus
// the slack the tests allow a read (tests/support/HeldBytes.h), each other
// one named with the two figures; the frames are left out, as what the
// driver holds to draw is no record's.
// Then "sites-copied: N of M", the drawing classes whose copies were measured
// of those registered (one without a maker fails its rows and the program's
// exit, as the sweep's do), and "classes-swept: N of M", the classes measured
// of those registered. --benchmark_filter runs a subset (e.g. "sweep/Pipe/");
// the reference is measured all the same.
//
// A row whose scenes the reader refuses (its kinds asking more than the
// content total) draws nothing, as the player stops there: its one frame is
// the time to refuse, and its label says "production refused: " and why.
//
// A row stops once one of its frames passes kStopSeconds or the memory it adds
// passes kStopMiB (without the budgets some would take hours or all the
// machine's memory); its figures are then lower bounds, its label says so, and
// the ratios count them as they stand.
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "bench/caps/Caps.h"
#include "bench/support/BenchMain.h"
#include "bench/support/Reference.h"
#include "bench/support/ProcessStatus.h"
#include "bench/support/StoredBytes.h"
#include "bench/support/WorkFolder.h"
#include "core/Budget.h"
#include "core/DrawWork.h"
#include "core/Factory.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/Resource.h"
#include "core/StoredCount.h"
#include "core/Variable.h"
#include "effects/Classes.h"
#include "effects/Effect.h"
#include "effects/SceneEffect.h"
#include "effects/Track.h"
#include "effects/ImageEffect.h"
#include "effects/RenderTargetEffect.h"
#include "effects/TextureEffect.h"
#include "effects/TrackResource.h"
#include "effects/geometric/BitmapExplosionEffect.h"
#include "effects/geometric/BlocksEffect.h"
#include "effects/geometric/CreationPlanner.h"
#include "effects/geometric/CreationQuadsEffect.h"
#include "effects/geometric/CreationRaysEffect.h"
#include "effects/geometric/DeformerEffect.h"
#include "effects/geometric/DiffusionEffect.h"
#include "effects/geometric/DistortEffect.h"
#include "effects/geometric/FrameCost.h"
#include "effects/geometric/GridLimits.h"
#include "effects/geometric/KnifeExplosionEffect.h"
#include "effects/geometric/SplineBrushEffect.h"
#include "effects/geometric/TentacleEffect.h"
#include "effects/geometric/TunnelEffect.h"
#include "math/Envelope.h"
#include "math/Functions.h"
#include "math/Random.h"
#include "math/SpectrumFunctions.h"
#include "image/Image.h"
#include "image/ImageManager.h"
#include "image/ImageResource.h"
#include "math/Classes.h"
#include "render/ApplicationAdapter.h"
#include "render/Classes.h"
#include "render/DriverQueue.h"
#include "render/Font.h"
#include "render/FontResource.h"
#include "render/GLExtensions.h"
#include "render/GLSLProgram.h"
#include "render/IndexBatch.h"
#include "render/InternalTexture.h"
#include "render/PBuffer.h"
#include "render/PBufferTexture.h"
#include "render/RendResource.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/ShaderLibrary.h"
#include "render/State.h"
#include "render/TextureImage.h"
#include "render/TextureLibrary.h"
#include "scene/Camera.h"
#include "scene/Classes.h"
#include "scene/Controller.h"
#include "scene/Group.h"
#include "scene/Model.h"
#include "scene/MeshLibrary.h"
#include "scene/MeshResource.h"
#include "scene/Mesh.h"
#include "scene/Scene.h"
#include "scene/SceneLibrary.h"
#include "scene/deformers/InverseKinematics.h"
#include "scene/deformers/Faces.h"
#include "scene/deformers/Morph.h"
#include "scene/deformers/Skin.h"
#include "scene/geometry/Array.h"
#include "scene/geometry/Clone.h"
#include "scene/geometry/FeatureEdges.h"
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
#include "scene/systems/PaperSpline.h"
#include "scene/systems/Road.h"
#include "scene/systems/ParticleEmitters.h"
#include "scene/systems/ParticleOperators.h"
#include "scene/systems/Particles.h"
#include "scene/systems/Snake.h"
#include "scene/systems/SoftMesh.h"
#include "tests/scene/LWOBuilder.h"
#include "tests/support/HeldBytes.h"

namespace Caps {

constexpr int kWidth = 1024, kHeight = 768;
// What content may make the process hold, in MiB.
constexpr double kContentMiB = double(Core::kContentGoalBytes >> 20);
constexpr int kFrames = 3;
// The frames' times, in beats at the track's 60 per minute: near the end of
// the layers' interval [0, kLayerEnd], where every planned particle and stamp
// is out.
constexpr float kFirstTime = 3.9f;
constexpr float kFrameStep = 1.0f / 60;
// Past these a row stops (see the top of the file). QM_CAPS_STOP_SECONDS may
// lower the time, for a quicker look while developing.
constexpr double kStopSeconds = 60;
constexpr double kStopMiB = 3072;
// The reference's steady frame: the mean of at least this many frames after
// its first, over at least this long or up to the layers' end.
constexpr int kSteadyFrames = 10;
constexpr double kSteadySeconds = 1.0;
// And the empty frame's, over at least this long.
constexpr double kEmptySeconds = 0.25;
constexpr const char* kReference = "diffusion";
// How many times the reference is measured in a run, besides at its end.
constexpr size_t kReferencePoints = 12;
// The processes a geometric kind's rate row is drawn in.
constexpr size_t kRateProcesses = 3;
// The sweep's rows, one per registered class, begin with this.
constexpr const char* kSweep = "sweep/";
constexpr const char* kRead = "read/";
constexpr const char* kRate = "rate/";
// The geometric kinds' rate rows begin with this.
constexpr const char* kShapeRates = "rate/shapes-";
// Rows of models of small meshes, weighed against the drawn work's budget.
constexpr const char* kDrawnShapes = "rate/shape/drawn/";
// Every drawn/ row is measured again in a window of this size, under this
// name instead of "drawn/".
constexpr int kWideWidth = 1920, kWideHeight = 1080;
constexpr const char* kWideDrawn = "drawn-1080/";
constexpr int64_t kKiB = 1024;

double stopSeconds() {
    static const double seconds = [] {
        const char* text = std::getenv("QM_CAPS_STOP_SECONDS");
        const double value = text ? std::atof(text) : 0;
        return value > 0 ? std::min(value, kStopSeconds) : kStopSeconds;
    }();
    return seconds;
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

// The classes as the player registers them: its libraries' start-up makes the
// image manager, which registers the image resource.
void registerAsPlayer() {
    Core::registerClasses();
    Math::registerClasses();
    Rend::registerClasses();
    EFX::registerClasses();
    SG::registerClasses();
    Img::ImageManager::instance();
}

// A hidden window with a compatibility context, a renderer over it, the classes
// registered, and what the records name made as a production's other entries
// would make it: pictures in the texture library, a material, a mesh. Made in
// each row's own process.
struct Stage {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    App app;
    std::string error;

    explicit Stage(int width = kWidth, int height = kHeight) {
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
        window = SDL_CreateWindow("qm-bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                  height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window || !(context = SDL_GL_CreateContext(window)) || Rend::initGLEntryPoints() != GLEW_OK) {
            error = std::string("no OpenGL context: ") + SDL_GetError();
            return;
        }
        glGetError();
        registerAsPlayer();
        app.setExtensions(Rend::GLExtensions::fromCurrentContext());
        // As the player's window reports its size: each frame's viewport.
        app.resizeWindow(width, height);
        app.setViewport(0, 0, width, height);
        app.setFixedFrameTime(1.0 / 60);
        app.resetTimer();
        BenchSupport::addReferencePicture();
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
        // What the pass effects draw into, as large as the window.
        Core::Ref<Rend::InternalTexture> target(new Rend::InternalTexture);
        target->setName("target");
        target->setSize(width, height, Img::PF_RGBA);
        Rend::TextureLibrary::instance().add(Core::Ref<Rend::Texture>(target.get()));
        addPrograms();
    }

    // The example production's GLSL programs, under the names the effects
    // look them up by, as its package's GLSL entries add them.
    void addPrograms() {
        for (const auto& entry : std::filesystem::directory_iterator(QM_GLSL_DIR)) {
            std::ifstream file(entry.path(), std::ios::binary);
            std::stringstream text;
            text << file.rdbuf();
            Core::Resource resource;
            resource.setName(entry.path().filename().string());
            resource.setData(text.str());
            Core::Ref<Rend::GLSLProgram> program(new Rend::GLSLProgram);
            program->setName(resource.getName());
            try {
                program->load(resource);
            } catch (const std::exception&) {
                // Kept, as a package's program that fails to build is.
            }
            app.addProgram(Core::Ref<Rend::Program>(program.get()));
        }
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

template <class E> Layer layer(std::function<void(E&)> configure) {
    return [configure] {
        Core::Ref<E> effect(new E);
        configure(*effect);
        return Core::Ref<EFX::Effect>(effect.get());
    };
}

Layer diffusion() {
    return [] { return Core::Ref<EFX::Effect>(BenchSupport::referenceEffect().get()); };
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

// A class the factory makes, by its registered name, set up by configure.
Layer layerOf(const std::string& className, std::function<void(EFX::Effect&)> configure) {
    return [className, configure] {
        const Core::Ref<Core::Streamable> made = Core::Factory::instance().create(className);
        Core::Ref<EFX::Effect> effect(dynamic_cast<EFX::Effect*>(made.get()));
        if (!effect)
            throw std::runtime_error("no effect class " + className);
        configure(*effect);
        return effect;
    };
}

// One of every capped geometric effect, each at its costliest, by class name.
std::vector<std::pair<std::string, Layer>> geometricEffects() {
    return {
        {"DiffusionEffect", diffusion()},
        {"DistortEffect", layer<EFX::DistortEffect>([](EFX::DistortEffect& e) {
            set<Core::StringVariable>(e, "Texture", std::string("picture"));
            set<Core::IntegerVariable>(e, "Rows", kGridSide);
            set<Core::IntegerVariable>(e, "Cols", kGridSide);
            set<Core::FloatVariable>(e, "Distort", 0.04f);
        })},
        // Tunnel and deformer grids have caps of their own, below the cells'.
        {"TunnelEffect", layer<EFX::TunnelEffect>([](EFX::TunnelEffect& e) {
            set<Core::StringVariable>(e, "Texture", std::string("picture"));
            set<Core::IntegerVariable>(e, "Rows", int32_t(EFX::TunnelEffect::kMaxVertices / kGridSide));
            set<Core::IntegerVariable>(e, "Cols", kGridSide);
        })},
        // The grid at the cap and 4096 live strokes of 31 x 31 points, just
        // under the stroke points' cap.
        {"DeformerEffect", layer<EFX::DeformerEffect>([](EFX::DeformerEffect& e) {
            set<Core::StringVariable>(e, "Texture", std::string("picture"));
            set<Core::IntegerVariable>(e, "Rows", int32_t(EFX::DeformerEffect::kMaxCells / kGridSide));
            set<Core::IntegerVariable>(e, "Cols", kGridSide);
            set<Core::FloatVariable>(e, "Segments", 1024.0f);
            set<Core::FloatVariable>(e, "Radius", 15.0f / kGridSide);
            set<Core::FloatVariable>(e, "Duration", 2 * kLayerEnd);
        })},
        {"KnifeExplosionEffect", layer<EFX::KnifeExplosionEffect>([](EFX::KnifeExplosionEffect& e) {
            set<Core::StringVariable>(e, "Texture", std::string("picture"));
            set<Core::IntegerVariable>(e, "Knives", EFX::KnifeExplosionEffect::kMaxKnives);
            set<Core::FloatVariable>(e, "Explode", 0.3f);
        })},
        {"BitmapExplosionEffect", layer<EFX::BitmapExplosionEffect>([](EFX::BitmapExplosionEffect& e) {
            set<Core::StringVariable>(e, "Texture", std::string("large"));
            set<Core::StringVariable>(e, "Particle", std::string("disc"));
            set<Core::FloatVariable>(e, "Explode", 0.3f);
        })},
        {"TentacleEffect", layer<EFX::TentacleEffect>([](EFX::TentacleEffect& e) {
            set<Core::StringVariable>(e, "Texture", std::string("disc"));
            set<Core::IntegerVariable>(e, "Num. Joints", EFX::TentacleEffect::kMaxJoints);
            set<Core::IntegerVariable>(e, "Num. Iterations", EFX::TentacleEffect::kMaxIterations);
        })},
        {"BlocksEffect", blocks()},
        {"CreationRaysEffect", creation<EFX::CreationRaysEffect>()},
        {"CreationQuadsEffect", creation<EFX::CreationQuadsEffect>()},
        {"SplineBrushEffect", splineBrush()},
    };
}

// The geometric kinds the rate rows measure, each as one effect: the capped
// effects as the rows above hold them, and the shapes of ordinary content
// (blocks at their cap with thin outlines or none, rays a few pixels wide).
std::vector<std::pair<std::string, Layer>> shapeRates() {
    std::vector<std::pair<std::string, Layer>> list;
    for (const auto& [name, layer] : geometricEffects()) {
        std::string kind = name.substr(0, name.size() - std::strlen("Effect"));
        std::transform(kind.begin(), kind.end(), kind.begin(), [](char c) { return char(std::tolower(c)); });
        list.emplace_back(kind, layer);
    }
    const auto side = int32_t(std::sqrt(double(EFX::BlocksEffect::kMaxBlocks)));
    for (const float outline : {0.0f, 2.0f, 8.0f})
        list.emplace_back("blocks-outline" + std::to_string(int(outline)),
                          layer<EFX::BlocksEffect>([side, outline](EFX::BlocksEffect& e) {
                              set<Core::StringVariable>(e, "Texture", std::string("picture"));
                              set<Core::IntegerVariable>(e, "Rows", side);
                              set<Core::IntegerVariable>(e, "Cols", side);
                              set<Core::FloatVariable>(e, "Outline", outline);
                          }));
    list.emplace_back("creationrays-line4", layer<EFX::CreationRaysEffect>([](EFX::CreationRaysEffect& e) {
                          set<Core::StringVariable>(e, "Texture", std::string("picture"));
                          set<Core::FloatVariable>(e, "Frequency", float(EFX::kMaxCreationParticles) / kLayerEnd);
                          set<Core::FloatVariable>(e, "Duration", 2 * kLayerEnd);
                          set<Core::FloatVariable>(e, "Size", 1.0f);
                          set<Core::FloatVariable>(e, "LineSize", 4.0f);
                      }));
    list.emplace_back("knifeexplosion-outline0",
                      layer<EFX::KnifeExplosionEffect>([](EFX::KnifeExplosionEffect& e) {
                          set<Core::StringVariable>(e, "Texture", std::string("picture"));
                          set<Core::IntegerVariable>(e, "Knives", EFX::KnifeExplosionEffect::kMaxKnives);
                          set<Core::FloatVariable>(e, "Explode", 0.3f);
                          set<Core::FloatVariable>(e, "Outline", 0.0f);
                      }));
    return list;
}

std::vector<Layer> everyGeometricEffect() {
    std::vector<Layer> list;
    for (const auto& [name, make] : geometricEffects())
        list.push_back(make);
    return list;
}

// The pass effects whose passes grow with a stored value: every pass pair or
// the widest radius, from the picture into a window-sized target.
std::vector<std::pair<std::string, Layer>> passEffects() {
    const auto passes = [](const char* key, int32_t value) {
        return [key, value](EFX::Effect& e) {
            set<Core::StringVariable>(e, "Source", std::string("picture"));
            set<Core::StringVariable>(e, "Destination", std::string("target"));
            set<Core::IntegerVariable>(e, key, value);
        };
    };
    std::vector<std::pair<std::string, Layer>> list;
    for (const char* name : {"BlurEffect", "GlowEffect"})
        list.emplace_back(name, layerOf(name, passes("Iterations", EFX::kMaxBlurIterations)));
    for (const char* name : {"BoxBlurEffect", "RadialBlurEffect", "SpiralBlurEffect"})
        list.emplace_back(name, layerOf(name, passes("Radius", EFX::kMaxBlurRadius)));
    return list;
}

// count units of the layers, in one sequence over [0, kLayerEnd).
void addLayers(EFX::Sequence& sequence, const std::vector<Layer>& unit, int64_t count) {
    for (int64_t k = 0; k < count; ++k)
        for (const Layer& make : unit) {
            const Core::Ref<EFX::Effect> effect = make();
            effect->setInterval(EFX::Interval(0, kLayerEnd));
            sequence.addChild(Core::Ref<Core::Node>(effect.get()));
        }
}

Production layers(const std::vector<Layer>& unit, int64_t count) {
    EFX::Sequence* sequence = nullptr;
    const Core::Ref<EFX::Track> track = newTrack(sequence);
    addLayers(*sequence, unit, count);
    return {std::string(), trackEntry(track), std::string()};
}

std::string emptyTrackEntry() {
    return layers({}, 0).track;
}

// ---- Scenes: one scene shown over the layers' interval by scene effects.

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

// The scene under root seen from the view, shown by `views` scene effects,
// the k-th at a time offset of k times offsetStep; with a target named, into
// that render target (cleared first), drawing going back to the window after.
Production sceneProduction(const Core::Ref<SG::Node>& root, const View& view, int views = 1,
                           float offsetStep = 0, const std::function<void(EFX::Sequence&)>& alsoInTrack = {},
                           const std::string& target = {}) {
    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setName("camera");
    camera->setRange(0.5f, 5000);
    camera->setFieldOfView(view.fieldOfView);
    camera->setPosition(view.eye);
    camera->setRotation(view.turn);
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
    const auto select = [&sequence](const std::string& name, const char* clear) {
        Core::Ref<EFX::RenderTargetEffect> into(new EFX::RenderTargetEffect);
        into->setInterval(EFX::Interval(0, kLayerEnd));
        set<Core::StringVariable>(*into, "RenderTarget", name);
        set<Core::EnumVariable>(*into, "ClearMask", std::string(clear));
        sequence->addChild(Core::Ref<Core::Node>(into.get()));
    };
    if (!target.empty())
        select(target, "color, depth");
    for (int k = 0; k < views; ++k) {
        Core::Ref<EFX::SceneEffect> show(new EFX::SceneEffect);
        show->setName("show" + std::to_string(k));
        show->setInterval(EFX::Interval(0, kLayerEnd));
        set<Core::StringVariable>(*show, "Scene", std::string("costly"));
        set<Core::FloatVariable>(*show, "Time Offset", float(k) * offsetStep);
        sequence->addChild(Core::Ref<Core::Node>(show.get()));
    }
    if (!target.empty())
        select("screen", "(none)");
    if (alsoInTrack)
        alsoInTrack(*sequence);
    return {scenes.str(), trackEntry(track), std::string()};
}

Core::Ref<SG::Node> newRoot() {
    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("root");
    return Core::Ref<SG::Node>(root.get());
}

// A controller of the registered class.
Core::Ref<SG::Controller> controllerOf(const char* className) {
    return Core::refCast<SG::Controller>(Core::Factory::instance().create(className));
}

// A copy of the node made by reading its record: no first-use work is done.
template <class T> Core::Ref<T> copyOf(const Core::Ref<T>& node) {
    std::stringstream bytes;
    Core::writeObject(bytes, node);
    return Core::readObject<T>(bytes);
}

template <class T> T* addTo(SG::Node& parent, const Core::Ref<T>& child) {
    parent.addChild(Core::Ref<Core::Node>(child.get()));
    return child.get();
}

// count units of each kind in one scene, seen from the first kind's view.
Production sceneOf(const std::vector<SceneKind>& kinds, int64_t count, const Showing& showing = {}) {
    const Core::Ref<SG::Node> root = newRoot();
    std::vector<UnitAdder> adders;
    for (size_t i = 0; i < kinds.size(); ++i)
        adders.push_back(kinds[i].start(*root, kinds.size() > 1 ? shortName(int64_t(i)) + "_" : ""));
    for (int64_t k = 0; k < count; ++k)
        for (size_t i = 0; i < adders.size(); ++i) {
            SG::Node* unit = adders[i](*root, k);
            if (!showing.instanced)
                continue;
            // The controller's "Time" (1 by default) moves the instance's
            // subtree to another time at every update.
            Core::Ref<SG::Instance> instance(new SG::Instance);
            std::string name = "i_";
            name += shortName(int64_t(i));
            name += '_';
            name += shortName(k);
            instance->setName(name);
            instance->setTarget(Core::Ref<SG::Node>(unit));
            instance->addController(Core::Ref<SG::Controller>(new SG::InstanceController));
            addTo(*root, instance);
        }
    std::function<void(EFX::Sequence&)> alsoInTrack;
    if (showing.alsoInTrack)
        alsoInTrack = [&showing, count](EFX::Sequence& sequence) { showing.alsoInTrack(sequence, count); };
    return sceneProduction(root, showing.view.value_or(kinds.front().view), showing.views, 0.37f, alsoInTrack,
                           showing.target);
}

std::function<Production(int64_t)> sceneRow(const SceneKind& kind, const Showing& showing = {}) {
    return [kind, showing](int64_t n) { return sceneOf({kind}, n, showing); };
}

// A kind whose k-th unit is one node made by make(k).
SceneKind nodeKindAt(std::function<Core::Ref<SG::Node>(int64_t k)> make, const View& view) {
    return {[make](SG::Node&, const std::string& names) -> UnitAdder {
                return [make, names](SG::Node& root, int64_t k) {
                    const Core::Ref<SG::Node> node = make(k);
                    node->setName(names + shortName(k));
                    return addTo(root, node);
                };
            },
            view, nullptr};
}

// A kind whose unit is one node made by make (a fresh one each time).
SceneKind nodeKind(std::function<Core::Ref<SG::Node>()> make, const View& view) {
    return nodeKindAt([make](int64_t) { return make(); }, view);
}

MeshOf cubeMesh() {
    return [](int64_t) { return SG::MeshLibrary::instance().find("cube"); };
}

// Metaballs per grid: enough to spend the field work one grid allows in an
// update (each covers the whole lattice).
constexpr int kBallsPerGrid = int(SG::CubeGrid::kMaxFieldWork / ((SG::CubeGrid::kMaxResolution + 1) *
                                                                   (SG::CubeGrid::kMaxResolution + 1) *
                                                                   (SG::CubeGrid::kMaxResolution + 1)));

// A grid of the largest resolution (or of resolution, when not 0) drawn as a
// surface, seen whole, fed by what feed adds beside it under the root (k and
// names name the unit).
SceneKind gridKind(
    std::function<void(SG::Node& root, SG::CubeGrid& grid, const std::string& names, int64_t k)> feed,
    int32_t resolution = 0) {
    const int32_t side = resolution > 0 ? resolution : SG::CubeGrid::kMaxResolution;
    return {[feed, side](SG::Node&, const std::string& names) -> UnitAdder {
                return [feed, names, side](SG::Node& root, int64_t k) {
                    Core::Ref<SG::CubeGrid> grid(new SG::CubeGrid);
                    grid->setName(names + shortName(k));
                    grid->setMode(0);
                    grid->setSize(4);
                    grid->setResolution(side);
                    grid->setMaterial(Rend::ShaderLibrary::instance().find("plain"));
                    addTo(root, grid);
                    feed(root, *grid, names, k);
                    return grid.get();
                };
            },
            {{0, 0, 6}, {0, 0, 0}, 60},
            nullptr};
}

// The unit: a grid and its metaballs, each reaching across the whole lattice
// (radius 4 from near the centre of a lattice 4 wide); together they make a
// sphere about 3.4 wide.
SceneKind cubeGrids(int32_t resolution) {
    return gridKind(
        [](SG::Node& root, SG::CubeGrid& grid, const std::string&, int64_t) {
            for (int b = 0; b < kBallsPerGrid; ++b) {
                Core::Ref<SG::MetaBall> ball(new SG::MetaBall);
                const float a = float(b) * 0.19634954f;
                ball->setPosition({0.3f * std::cos(a), 0.3f * std::sin(a), 0});
                ball->setGrid(&grid);
                ball->setStrengthRadius(2.0f / float(kBallsPerGrid), 4);
                addTo(root, ball);
            }
        },
        resolution);
}

// The unit: a grid fed by one mesh of metaballs: every contribution one
// update may add, each reaching across the lattice, from the cube's vertices
// in turn. The count is not stored: the controller sets it.
SceneKind meshBalls() {
    return gridKind([](SG::Node& root, SG::CubeGrid& grid, const std::string& names, int64_t k) {
        Core::Ref<SG::MetaBallMesh> balls(new SG::MetaBallMesh);
        balls->setName(names + "b_" + shortName(k));
        balls->setGrid(&grid);
        balls->setMesh(SG::MeshLibrary::instance().find("cube"));
        const Core::Ref<SG::Controller> controller = controllerOf("MetaBallMeshController");
        set<Core::IntegerVariable>(*controller, "Vertex", 0);
        set<Core::IntegerVariable>(*controller, "Range", SG::MetaBallMesh::kMaxCount);
        set<Core::FloatVariable>(*controller, "A", 2.0f / float(SG::MetaBallMesh::kMaxCount));
        set<Core::FloatVariable>(*controller, "B", 4.0f);
        balls->addController(controller);
        addTo(root, balls);
    });
}

// The unit: a flock of the most boids; with controlled, driven by its
// controller as well.
SceneKind flocks(bool controlled = false, const MeshOf& meshOf = cubeMesh(), int32_t boids) {
    return nodeKindAt(
        [controlled, meshOf, boids](int64_t k) {
            Core::Ref<SG::Boids> flock(new SG::Boids);
            flock->setMesh(meshOf(k));
            flock->setCount(boids > 0 ? boids : SG::Boids::kMaxBoids);
            if (controlled)
                flock->addController(
                    controllerOf("BoidsController"));
            return Core::Ref<SG::Node>(copyOf(flock).get());
        },
        {{0, 20, 80}, {0, 0, 0}, 60});
}

// Joints and goals of the one chain every controller names: enough that each
// controller's update spends the work it is allowed (128 passes over every
// axis of every joint, each step summing every goal), in as few bytes as that
// takes, so that the most controllers fit.
constexpr int kChainJoints = 96;

// The unit: a controller naming every joint and every goal of the chain.
// With shown, as a production shows it: a cube on each joint, so that the
// chain is seen, and the goals carried together along a moving path.
SceneKind controllers(bool shown) {
    return {[shown](SG::Node& root, const std::string& names) -> UnitAdder {
                std::vector<SG::IKJoint*> joints;
                SG::Node* parent = &root;
                if (shown) {
                    // The first joint's parent turns with the solve: a base
                    // of its own, so that the rest of the scene stays put.
                    Core::Ref<SG::Group> base(new SG::Group);
                    base->setName(names + "_base");
                    parent = addTo(root, base);
                }
                for (int j = 0; j < kChainJoints; ++j) {
                    Core::Ref<SG::IKJoint> joint(new SG::IKJoint);
                    joint->setName(names + shortName(j));
                    joint->setPosition({0, 0.5f, 0});
                    for (SG::IKJoint::Freedom* f : {&joint->translation(), &joint->rotation()}) {
                        for (uint8_t& flag : f->flags)
                            flag = 1;
                        f->minimum = {-1000, -1000, -1000};
                        f->maximum = {1000, 1000, 1000};
                        f->factor = {1, 1, 1};
                    }
                    parent = addTo(*parent, joint);
                    joints.push_back(joint.get());
                    if (shown) {
                        Core::Ref<SG::Model> cube(new SG::Model);
                        cube->setName(names + "_" + shortName(j));
                        cube->setMesh(SG::MeshLibrary::instance().find("cube"));
                        cube->setScale({0.5f, 0.5f, 0.5f});
                        addTo(*joint, cube);
                    }
                }
                // The goals' parent: the root, or a group on a moving path.
                SG::Node* carrier = &root;
                if (shown) {
                    Core::Ref<SG::Group> group(new SG::Group);
                    group->setName(names + "_goals");
                    givePath(*group);
                    carrier = addTo(root, group);
                }
                std::vector<SG::IKGoal*> goals;
                for (int g = 0; g < kChainJoints; ++g) {
                    Core::Ref<SG::IKGoal> goal(new SG::IKGoal);
                    goal->setName(names + shortName(kChainJoints + g));
                    goal->setPosition({float(g % 10) - 5, float(g / 10), 3});
                    goal->setEffector(joints.back());
                    goal->setWeight(1);
                    goals.push_back(addTo(*carrier, goal));
                }
                return [names, joints, goals](SG::Node& root, int64_t k) {
                    Core::Ref<SG::IKController> controller(new SG::IKController);
                    controller->setName(names + shortName(2 * kChainJoints + k));
                    for (SG::IKJoint* joint : joints)
                        controller->addJoint(joint);
                    for (SG::IKGoal* goal : goals)
                        controller->addGoal(goal);
                    return addTo(root, controller);
                };
            },
            {{0, 20, 80}, {0, 0, 0}, 60},
            nullptr};
}

constexpr const char* kHeightMap = "heights";

// The map every terrain names, among the production's pictures.
void prepareTerrains() {
    Img::ImageManager::instance().add(Stage::image(
        kHeightMap, SG::Terrain::kMaxMapSize, SG::Terrain::kMaxMapSize, Img::PF_ALPHA, [](int a, int b) {
            return uint32_t(128 + 100 * std::sin(a * 0.01) * std::cos(b * 0.013));
        }));
}

// The unit: a terrain naming the widest map, at the smallest patch size it
// builds patches with; with following, its controller's scale follows the
// time, so that it is built again at every update.
SceneKind terrains(bool following = false) {
    const auto make = [following] {
        // Written with the map's name; the widest map is made only once the
        // bytes are written (see prepareTerrains).
        const Core::Ref<Img::Image2D> standIn =
            Stage::image(kHeightMap, 3, 3, Img::PF_ALPHA, [](int, int) { return 0u; });
        Core::Ref<SG::Terrain> terrain(new SG::Terrain);
        terrain->setPatchSize((SG::Terrain::kMaxMapSize - 1) / SG::Terrain::kMaxPatchesPerSide + 1);
        terrain->setMaterial(Rend::ShaderLibrary::instance().find("plain"));
        terrain->setHeightMap(standIn);
        if (following) {
            Core::Ref<SG::TerrainController> controller(new SG::TerrainController);
            set<Core::Vector3Variable>(*controller, "Scale", Math::Vector3(1, 1, 1));
            set<Core::EnumVariable>(*controller, "PatchSize", std::string("PATCH_SIZE_9"));
            Core::Ref<Math::SinusFunction> wave(new Math::SinusFunction);
            wave->setMin(0.5f);
            wave->setMax(1.5f);
            wave->setFrequency(7);
            wave->setMode(Core::Function::Multiply);
            auto* scale = dynamic_cast<Core::Vector3Variable*>(controller->findVariable("Scale"));
            scale->setFunction(1, Core::Ref<Core::Function>(wave.get()));
            terrain->addController(Core::Ref<SG::Controller>(controller.get()));
        }
        return Core::Ref<SG::Node>(terrain.get());
    };
    SceneKind kind = nodeKind(make, {{-600, 60, 0}, {0, 0.3f, 0}, 90});
    kind.prepare = prepareTerrains;
    return kind;
}

// ---- The sweep: a production of the costliest records of every class the
// factory makes.

// A moving path for the nodes that lay geometry along their own "Transform":
// its position swings along x and y through the frames' times.
void givePath(SG::Node& node) {
    Core::Ref<SG::TransformController> transform(new SG::TransformController);
    auto* position = dynamic_cast<Core::Vector3Variable*>(transform->findVariable("Position"));
    for (int axis = 0; axis < 2; ++axis) {
        Core::Ref<Math::SinusFunction> wave(new Math::SinusFunction);
        wave->setMin(-10);
        wave->setMax(10);
        wave->setFrequency(axis ? 0.7f : 0.5f);
        position->setFunction(axis, Core::Ref<Core::Function>(wave.get()));
    }
    node.addController(Core::Ref<SG::Controller>(transform.get()));
}

// Seen from above the origin, where the path and point kinds lie.
const View kOverOrigin{{0, 0, 30}, {0, 0, 0}, 60};

// A kind whose unit is one node of class T, seen from over the origin, set
// up by configure.
template <class T> SceneKind kindOf(std::function<void(T&)> configure) {
    return nodeKind(
        [configure] {
            Core::Ref<T> node(new T);
            configure(*node);
            return Core::Ref<SG::Node>(node.get());
        },
        kOverOrigin);
}

// The same, configure told the unit's index.
template <class T> SceneKind kindOfAt(std::function<void(T&, int64_t k)> configure) {
    return nodeKindAt(
        [configure](int64_t k) {
            Core::Ref<T> node(new T);
            configure(*node, k);
            return Core::Ref<SG::Node>(node.get());
        },
        kOverOrigin);
}

// A fractal system at the point cap, drawing the points of the iterator class.
SceneKind fractals(const std::string& iterator) {
    return kindOf<SG::FractalSystem>([iterator](SG::FractalSystem& fractal) {
        fractal.setCount(SG::FractalSystem::kMaxCount);
        fractal.setMaterial(Rend::ShaderLibrary::instance().find("plain"));
        fractal.setIterator(Core::refCast<SG::FractalIterator>(Core::Factory::instance().create(iterator)));
    });
}

// An IFS at the point cap with every map it may hold, each chosen alike. The
// maps are not stored: each comes from a controller naming its index.
SceneKind ifs() {
    return kindOf<SG::IFSSystem>([](SG::IFSSystem& system) {
        system.setCount(SG::IFSSystem::kMaxCount);
        system.setMaterial(Rend::ShaderLibrary::instance().find("plain"));
        for (int32_t m = 0; m < SG::IFSSystem::kMaxMaps; ++m) {
            const Core::Ref<SG::Controller> map = controllerOf("IFSSystemController");
            set<Core::IntegerVariable>(*map, "Index", m);
            set<Core::Vector3Variable>(*map, "X", Math::Vector3(0.5f, 0, float(m % 16) / 16));
            set<Core::Vector3Variable>(*map, "Y", Math::Vector3(0, 0.5f, float(m / 16) / 16));
            set<Core::FloatVariable>(*map, "Prob", float(m + 1) / SG::IFSSystem::kMaxMaps);
            system.addController(map);
        }
    });
}

// A particle system fed by an emitter of the class at a rate far past the
// spawning cap, its particles long-lived, and run through the operator class
// when one is named; with controlled, the emitter has its controller. With a
// mesh, each particle draws it (and a reflecting operator reflects off it). An
// emitter whose particles are born dead gets a sphere emitter beside it, so
// that the system has live particles to step and draw.
SceneKind particles(const std::string& emitter, const std::string& op = "", bool controlled = false,
                    const MeshOf& meshOf = nullptr) {
    return {[emitter, op, controlled, meshOf](SG::Node&, const std::string& names) -> UnitAdder {
                return [=](SG::Node& root, int64_t k) {
                    Core::Ref<SG::Particles> system(new SG::Particles);
                    system->setName(names + shortName(k));
                    system->setMaterial(Rend::ShaderLibrary::instance().find("plain"));
                    if (meshOf)
                        system->setMesh(meshOf(k));
                    // Spawning at once and living on, unchanging.
                    const auto liveForEver = [](SG::SettingsEmitter& e) {
                        SG::ParticleEmitterProps props = e.getProps();
                        props.rate = 1e9f;
                        props.lifeBase = 1e6f;
                        props.fadeRate = 0;
                        props.sizeRate = 0;
                        e.setProps(props);
                        return props;
                    };
                    if (emitter == "NewtonEmitter") {
                        Core::Ref<SG::SettingsEmitter> live(new SG::SphereEmitter);
                        live->setName(names + "l_" + shortName(k));
                        liveForEver(*live);
                        addTo(root, live);
                        system->addEmitter(Core::Ref<SG::ParticleEmitter>(live.get()));
                    }
                    Core::Ref<SG::SettingsEmitter> source =
                        Core::refCast<SG::SettingsEmitter>(Core::Factory::instance().create(emitter));
                    source->setName(names + "e_" + shortName(k));
                    const SG::ParticleEmitterProps props = liveForEver(*source);
                    if (controlled) {
                        // Its rate replaces the stored one.
                        const Core::Ref<SG::Controller> controller = controllerOf("ParticleEmitterController");
                        set<Core::FloatVariable>(*controller, "Spawn Rate", props.rate);
                        source->addController(controller);
                    }
                    addTo(root, source);
                    system->addEmitter(Core::Ref<SG::ParticleEmitter>(source.get()));
                    if (!op.empty()) {
                        Core::Ref<SG::ParticleOperator> operation =
                            Core::refCast<SG::ParticleOperator>(Core::Factory::instance().create(op));
                        operation->setName(names + "o_" + shortName(k));
                        if (auto* reflection = dynamic_cast<SG::ReflectionMesh*>(operation.get());
                            reflection && meshOf)
                            reflection->setMesh(meshOf(k));
                        addTo(root, operation);
                        system->addOperator(operation);
                    }
                    return addTo(root, system);
                };
            },
            kOverOrigin, nullptr};
}

// The largest value in [1, 2^31 - 1] that still builds, set by apply: past
// their buffers' caps these kinds build nothing, so their costliest record
// sits just below.
void setLargestThatBuilds(const std::function<void(int32_t)>& apply, const std::function<bool()>& builds) {
    int64_t low = 1, high = std::numeric_limits<int32_t>::max();
    while (low < high) {
        const int64_t middle = (low + high + 1) / 2;
        apply(int32_t(middle));
        if (builds())
            low = middle;
        else
            high = middle - 1;
    }
    apply(int32_t(low));
}

// A kind laid along a moving path with the plain material, set up by
// configure.
template <class T> SceneKind pathKind(std::function<void(T&)> configure) {
    return kindOf<T>([configure](T& node) {
        node.setMaterial(Rend::ShaderLibrary::instance().find("plain"));
        configure(node);
        givePath(node);
    });
}

// A pipe of 1,024 sides sampled as finely as its buffers allow, grown over
// the layers' whole interval.
SceneKind pipes() {
    return pathKind<SG::Pipe>([](SG::Pipe& pipe) {
        pipe.setSides(1024);
        pipe.setTimeRange(0, kLayerEnd);
        setLargestThatBuilds([&](int32_t n) { pipe.setSamplesPerUnit(n); },
                             [&] { return pipe.layoutAt(kLayerEnd).generates; });
    });
}

// A paper spline at the largest resolution its buffer allows.
SceneKind paperSplines() {
    return pathKind<SG::PaperSpline>([](SG::PaperSpline& spline) {
        spline.setWidth(1);
        spline.setTimes(0, kLayerEnd);
        setLargestThatBuilds([&](int32_t n) { spline.setResolution(n); },
                             [&] { return spline.layoutAt(kLayerEnd).builds(); });
    });
}

// A ribbon of the most samples.
SceneKind ribbons() {
    return pathKind<SG::Ribbon>([](SG::Ribbon& ribbon) {
        ribbon.setDensity(SG::Ribbon::kMaxSamples);
        ribbon.setLength(kLayerEnd);
        ribbon.setWidth(1);
    });
}

// An array of the mesh at the cell cap, its copies the spacing apart (at one
// spot for 0).
SceneKind arrays(const MeshOf& meshOf = cubeMesh(), float spacing = 0.5f) {
    return kindOfAt<SG::Array>([meshOf, spacing](SG::Array& array, int64_t k) {
        array.setMesh(meshOf(k));
        const auto side = int32_t(std::cbrt(double(SG::Array::kMaxCells)));
        array.setCountX(side);
        array.setCountY(side);
        array.setCountZ(SG::Array::kMaxCells / (int64_t(side) * side));
        array.setSpacing(spacing, spacing, spacing);
    });
}

// A radial array at the copy cap of a model of the mesh; with controlled,
// driven by its controller.
SceneKind radialArrays(bool controlled = false, const MeshOf& meshOf = cubeMesh()) {
    return {[controlled, meshOf](SG::Node&, const std::string& names) -> UnitAdder {
                return [=](SG::Node& root, int64_t k) {
                    Core::Ref<SG::Model> model(new SG::Model);
                    model->setName(names + "m_" + shortName(k));
                    model->setMesh(meshOf(k));
                    addTo(root, model);
                    Core::Ref<SG::RadialArray> array(new SG::RadialArray);
                    array->setName(names + shortName(k));
                    array->setTarget(Core::Ref<SG::Node>(model.get()));
                    array->setCount(SG::RadialArray::kMaxCopies);
                    array->setRadius(8);
                    if (controlled) {
                        // Its count and radius replace the stored ones.
                        const Core::Ref<SG::Controller> controller = controllerOf("RadialArrayController");
                        set<Core::IntegerVariable>(*controller, "Count", SG::RadialArray::kMaxCopies);
                        set<Core::FloatVariable>(*controller, "Radius", 8.0f);
                        array->addController(controller);
                    }
                    return addTo(root, array);
                };
            },
            kOverOrigin, nullptr};
}

// A spline mesh of the mesh at its copy cap along a moving path; with
// controlled, driven by its controller as well.
template <class T>
SceneKind meshChains(int32_t count, const char* controller = nullptr, const MeshOf& meshOf = cubeMesh()) {
    return kindOfAt<T>([count, controller, meshOf](T& chain, int64_t k) {
        chain.setMesh(meshOf(k));
        chain.setCount(count);
        chain.setOffset(kLayerEnd / float(count));
        givePath(chain);
        if (controller)
            chain.addController(controllerOf(controller));
    });
}

// A snake of the mesh at its copy cap along a moving path. Its count and
// offset are not stored: its controller sets them.
SceneKind snakes(const MeshOf& meshOf = cubeMesh()) {
    return kindOfAt<SG::Snake>([meshOf](SG::Snake& snake, int64_t k) {
        snake.setMesh(meshOf(k));
        givePath(snake);
        const Core::Ref<SG::Controller> controller = controllerOf("SnakeController");
        set<Core::IntegerVariable>(*controller, "Count", SG::Snake::kMaxCount);
        set<Core::FloatVariable>(*controller, "Offset", kLayerEnd / float(SG::Snake::kMaxCount));
        snake.addController(controller);
    });
}

// ---- Kinds whose work grows with a mesh they name: many records naming one
// mesh, the largest a production can hold beside them.

// The side, in quads, of that mesh: a bumpy grid whose file takes about half
// of a 64 KiB production, where records times vertices, their work, is
// largest.
constexpr int kGridQuads = 36;
const char* const kGridMesh = "grid.lwo";
// Dynamic (models put it back each update, deformers rewrite it), with edges
// and edge planes (springs, shafts and outlines follow its edges).
constexpr int32_t kGridFlags = SG::Mesh::kDynamic | SG::Mesh::kEdges | SG::Mesh::kEdgePlanes;

// The mesh resource record of a LightWave object with the flags, as a package
// holds it; the mesh stays in the library while the records naming it are
// written.
std::string lightWaveRecord(const std::string& name, const std::string& object, int32_t flags) {
    Core::Ref<SG::MeshResource> resource(new SG::MeshResource);
    resource->setName(name);
    resource->setData(object);
    resource->findAs<Core::IntegerProperty>("Flags")->setValue(flags);
    // The writer stores the flags of the library's mesh of that name.
    SG::MeshLibrary::instance().load(*resource);
    std::ostringstream out;
    Core::Factory::instance().writeObject(out, resource);
    return out.str();
}

// The grid's mesh resource record. Made once.
const std::string& gridMeshRecord() {
    static const std::string record = [] {
        constexpr int kSide = kGridQuads + 1;
        std::vector<TestLWO::Point> points;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                points.push_back({float(x - kGridQuads / 2) / 3, float(y - kGridQuads / 2) / 3,
                                  0.3f * std::sin(float(x) * 1.3f) * std::cos(float(y) * 0.7f)});
        std::vector<std::vector<uint32_t>> quads;
        for (uint32_t y = 0; y < kGridQuads; ++y)
            for (uint32_t x = 0; x < kGridQuads; ++x)
                quads.push_back({y * kSide + x, y * kSide + x + 1, (y + 1) * kSide + x + 1, (y + 1) * kSide + x});
        return lightWaveRecord(
            kGridMesh, TestLWO::form(TestLWO::layr(0, "grid") + TestLWO::pnts(points) + TestLWO::pols(quads)),
            kGridFlags);
    }();
    return record;
}

Core::Ref<SG::Mesh> gridMesh() {
    gridMeshRecord();
    return SG::MeshLibrary::instance().find(kGridMesh);
}

// The meshes the records were written with leave the library: the read brings
// the package's own, as the player's does.
void forgetMesh(const std::string& name) {
    while (const Core::Ref<SG::Mesh> mesh = SG::MeshLibrary::instance().find(name))
        SG::MeshLibrary::instance().remove(mesh);
}

void forgetGridMesh() {
    forgetMesh(kGridMesh);
}

// The other heavy mesh a record can name: one whose drawn indices, stored
// apart from its vertices, are far more than its vertices. Four vertices (a
// quad of two triangles) and one group drawing that quad again and again,
// as many times as a mesh file of about `bytes` holds (once, an ordinary
// quad, when it holds less). The quad is `half` from its centre to each
// side, facing the camera over the origin; its material is the plain one or,
// with added, one that adds what it draws to what is there.
constexpr const char* kIndexedMesh = "indexed.msh";
constexpr Quad kIndexedQuad{kIndexedMesh, 1, false};

void forgetIndexedMesh() {
    forgetMesh(kIndexedMesh);
}

// Seen from over the origin, a quad of this half side covers the whole window
// (and a square target), and still does from a few units nearer.
constexpr float kWindowHalf = 40;
constexpr Quad kWindowQuad{"window.msh", kWindowHalf, false};
const Quad kAddedWindowQuad{"window.msh", kWindowHalf, true};

// Adds what it draws (its alpha times its colour) to what is there, without
// the depth test: copies drawn at one spot each fill every pixel again. Made
// once, beside the stage's plain material.
Core::Ref<Rend::Shader> addedMaterial() {
    constexpr const char* kName = "added";
    Rend::ShaderLibrary& library = Rend::ShaderLibrary::instance();
    if (const Core::Ref<Rend::Shader> made = library.find(kName))
        return made;
    Core::Ref<Rend::Shader> material(new Rend::Shader(kName));
    Core::Ref<Rend::BlendState> blend(new Rend::BlendState);
    blend->setEnabled(true);
    material->addState(Core::Ref<Rend::State>(blend.get()));
    Core::Ref<Rend::ZBufferState> depth(new Rend::ZBufferState);
    depth->setEnabled(false);
    material->addState(Core::Ref<Rend::State>(depth.get()));
    library.add(material);
    return material;
}

// Its mesh resource record; the mesh stays in the library while the records
// naming it are written. A row's process uses one quad and size.
const std::string& quadMeshRecord(const Quad& shape, int64_t bytes) {
    static std::tuple<std::string, float, bool, int64_t> made{std::string(), 0.0f, false, -1};
    static std::string record;
    const auto key = std::make_tuple(std::string(shape.name), shape.half, shape.added, bytes);
    if (made == key)
        return record;
    Core::Ref<SG::Mesh> quad(new SG::Mesh);
    for (uint32_t i = 0; i < 4; ++i) {
        SG::Mesh::Vertex v;
        v.position = {i & 1 ? shape.half : -shape.half, i & 2 ? shape.half : -shape.half, 0};
        quad->addVertex(v);
    }
    const Core::Ref<Rend::Shader> material =
        shape.added ? addedMaterial() : Rend::ShaderLibrary::instance().find("plain");
    for (const auto& corners : {std::array<uint32_t, 3>{0, 1, 3}, std::array<uint32_t, 3>{0, 3, 2}}) {
        SG::Mesh::Triangle triangle;
        triangle.shader = material;
        std::copy(corners.begin(), corners.end(), triangle.indices);
        quad->addTriangle(triangle);
    }
    quad->computeNormals();
    quad->buildShaderGroups();
    // What the file holds besides the indices: header, vertices, triangles,
    // the group's material name and count.
    std::ostringstream empty;
    SG::MeshLibrary::writeMSH(*quad, empty);
    const int64_t room = std::max<int64_t>(bytes - int64_t(empty.str().size()), 0);
    const uint32_t count = uint32_t(std::max<int64_t>(room / 4 / 6 * 6, 6));
    Rend::IndexBatch& batch = quad->getShaderGroups().front();
    const uint32_t corners[6] = {0, 1, 3, 0, 3, 2};
    batch.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        batch.getIndices()[i] = corners[i % 6];
    batch.setCount(count);
    batch.setIndexRange(0, 3);
    std::ostringstream file;
    SG::MeshLibrary::writeMSH(*quad, file);
    Core::Ref<SG::MeshResource> resource(new SG::MeshResource);
    resource->setName(shape.name);
    resource->setData(file.str());
    forgetMesh(shape.name);
    SG::MeshLibrary::instance().load(*resource);
    std::ostringstream out;
    Core::Factory::instance().writeObject(out, resource);
    record = out.str();
    made = key;
    return record;
}

// The window quad as a LightWave object: its four points and the quad again
// and again, as many times as an object of about `bytes` holds, with the
// flags. A row's process uses one size and flags.
const char* const kLightWaveQuad = "window.lwo";

const std::string& lightWaveQuadRecord(int64_t bytes, int32_t flags) {
    static std::pair<int64_t, int32_t> made{-1, 0};
    static std::string record;
    if (made == std::make_pair(bytes, flags))
        return record;
    const std::vector<TestLWO::Point> points = {
        {-kWindowHalf, -kWindowHalf, 0}, {kWindowHalf, -kWindowHalf, 0}, {kWindowHalf, kWindowHalf, 0},
        {-kWindowHalf, kWindowHalf, 0}};
    const std::string head = TestLWO::layr(0, "window") + TestLWO::pnts(points);
    // A polygon record is its corner count and four corners, two bytes each.
    constexpr int64_t kPolygonBytes = 10;
    const int64_t room = bytes - int64_t(TestLWO::form(head + TestLWO::pols({})).size());
    const std::vector<std::vector<uint32_t>> quads(size_t(std::max<int64_t>(room / kPolygonBytes, 1)),
                                                   std::vector<uint32_t>{0, 1, 2, 3});
    forgetMesh(kLightWaveQuad);
    record = lightWaveRecord(kLightWaveQuad, TestLWO::form(head + TestLWO::pols(quads)), flags);
    made = {bytes, flags};
    return record;
}

Neighbours gridNeighbour() {
    return {[] { return gridMeshRecord(); }, [](int64_t) { return gridMesh(); }, forgetGridMesh};
}

Neighbours quadNeighbour(const Quad& shape, int64_t bytes) {
    const std::string name = shape.name;
    return {[shape, bytes] { return quadMeshRecord(shape, bytes); },
            [name](int64_t) { return SG::MeshLibrary::instance().find(name); }, [name] { forgetMesh(name); }};
}

Neighbours indexedNeighbour(int64_t bytes) {
    return quadNeighbour(kIndexedQuad, bytes);
}

// The LightWave window quad with the flags, of about `bytes`.
Neighbours lightWaveQuadNeighbour(int64_t bytes, int32_t flags = SG::Mesh::kDefaultFlags) {
    return {[bytes, flags] { return lightWaveQuadRecord(bytes, flags); },
            [](int64_t) { return SG::MeshLibrary::instance().find(kLightWaveQuad); },
            [] { forgetMesh(kLightWaveQuad); }};
}

// Both meshes, the units naming them in turn: the grid for vertex work, the
// indexed mesh for drawn work.
Neighbours bothNeighbours(int64_t indexedBytes) {
    return {[indexedBytes] { return quadMeshRecord(kIndexedQuad, indexedBytes) + gridMeshRecord(); },
            [](int64_t k) { return k % 2 ? gridMesh() : SG::MeshLibrary::instance().find(kIndexedMesh); },
            [] {
                forgetIndexedMesh();
                forgetGridMesh();
            }};
}

// The sweep's rows of 64 KiB name both meshes: the grid takes about half, the
// indexed mesh a quarter.
constexpr int64_t kSweepIndexedBytes = 16 * 1024;

// A controller of the class that does its work: values that would leave the
// mesh alone (a radius, angle or factor of 0, no direction) become 1.
Core::Ref<SG::Controller> workingController(const std::string& className) {
    const Core::Ref<SG::Controller> controller =
        Core::refCast<SG::Controller>(Core::Factory::instance().create(className));
    for (const Core::Ref<Core::Variable>& variable : controller->getVariables())
        if (auto* value = dynamic_cast<Core::FloatVariable*>(variable.get()); value && value->getValue() == 0.0f)
            value->setValue(1.0f);
    if (auto* direction = dynamic_cast<Core::Vector3Variable*>(controller->findVariable("Direction")))
        direction->setValue(Math::Vector3(0, 1, 0));
    return controller;
}

// The unit: a model of the grid driven by a deformer of the class (none: a
// model alone, which puts its normals right at every update). Morphs
// hold two shapes of one vertex (what they store is read as bytes), face
// controllers split four faces each.
SceneKind deformedModels(const std::string& className,
                         const MeshOf& meshOf = [](int64_t) { return gridMesh(); }) {
    return nodeKindAt(
        [className, meshOf](int64_t k) {
            Core::Ref<SG::Model> model(new SG::Model);
            model->setMesh(meshOf(k));
            if (className.empty())
                return Core::Ref<SG::Node>(model.get());
            const Core::Ref<SG::Controller> controller = workingController(className);
            model->addController(controller);
            if (auto* morph = dynamic_cast<SG::MorphController*>(controller.get())) {
                const std::vector<SG::Mesh::Vertex> one(1);
                morph->appendTarget("a", one);
                morph->appendTarget("b", one);
            }
            if (auto* extrude = dynamic_cast<SG::ExtrudeController*>(controller.get()))
                for (int32_t face = 0; face < 4; ++face)
                    extrude->addFaceAlongNormal(face, nullptr);
            if (auto* bevel = dynamic_cast<SG::BevelController*>(controller.get()))
                for (int32_t face = 0; face < 4; ++face)
                    bevel->addFaceAlongNormal(face, nullptr, nullptr);
            return Core::Ref<SG::Node>(model.get());
        },
        kOverOrigin);
}

// The unit: one more skin on one model of the grid, each skinning it from
// the same bone (its weights are ready; what a bone lists is read as bytes).
SceneKind skins(bool weighted) {
    return {[weighted](SG::Node& root, const std::string& names) -> UnitAdder {
                Core::Ref<SG::Bone> bone(new SG::Bone);
                bone->setName(names + "bone");
                // Weighted, the bone holds every vertex where it rests, so
                // that the skinned grid shows; unweighted, the skins gather
                // the grid to the bone's origin.
                if (weighted) {
                    const std::vector<SG::Mesh::Vertex>& vertices = gridMesh()->getVertices();
                    for (size_t i = 0; i < vertices.size(); ++i)
                        bone->setVertex(int32_t(i), vertices[i].position, 1.0f);
                }
                addTo(root, bone);
                Core::Ref<SG::Model> model(new SG::Model);
                model->setName(names + "skinned");
                model->setMesh(gridMesh());
                addTo(root, model);
                return [bone, model](SG::Node&, int64_t) {
                    Core::Ref<SG::SkinController> skin(new SG::SkinController);
                    model->addController(Core::Ref<SG::Controller>(skin.get()));
                    skin->addBone(bone.get());
                    skin->setWeightsReady(true);
                    return static_cast<SG::Node*>(model.get());
                };
            },
            kOverOrigin, nullptr};
}

// The unit: a node of the class showing the grid, each of its feature edges
// selected (the grid is bumpy, and no angle is too small).
template <class T> SceneKind onGrid(const char* controller = nullptr) {
    return kindOf<T>([controller](T& node) {
        node.setMesh(gridMesh());
        if constexpr (std::is_base_of_v<SG::FeatureEdgeNode, T>) {
            node.setEdgeAngle(0);
            node.setFactor(1);
            node.setMaterial(Rend::ShaderLibrary::instance().find("plain"));
        }
        if constexpr (std::is_same_v<T, SG::ParticleMesh>) {
            node.setSpriteSize(0.1f);
            node.setMaterial(Rend::ShaderLibrary::instance().find("plain"));
        }
        if (controller)
            node.addController(workingController(controller));
    });
}

// Every node of the scenes read, root first.
void forEachSceneNode(const std::function<void(SG::Node&)>& visit) {
    std::function<void(Core::Node&)> walk = [&](Core::Node& node) {
        if (auto* sceneNode = dynamic_cast<SG::Node*>(&node))
            visit(*sceneNode);
        for (const auto& child : node.getChildren())
            walk(*child);
    };
    for (const Core::Ref<SG::Scene>& scene : SG::SceneLibrary::instance().getScenes())
        if (scene->getRoot())
            walk(*scene->getRoot());
}

// Steady once every flock read has been built and settled.
Steady flocksSettled() {
    return [] {
        bool settled = true;
        forEachSceneNode([&](SG::Node& node) {
            if (auto* flock = dynamic_cast<SG::Boids*>(&node); flock && flock->isPending())
                settled = false;
        });
        return settled;
    };
}

// Steady once the live particles of every system together stop changing.
Steady particlesFilled() {
    auto last = std::make_shared<int64_t>(-1);
    return [last] {
        int64_t live = 0;
        forEachSceneNode([&](SG::Node& node) {
            if (auto* system = dynamic_cast<SG::Particles*>(&node))
                for (const SG::Particle& p : system->getParticles())
                    live += p.isLive() ? 1 : 0;
        });
        const bool same = live == *last;
        *last = live;
        return same;
    };
}

// Records of the kind naming the neighbours' meshes, the meshes' records read
// before them, shown as showing says.
Maker meshMaker(const std::function<SceneKind(const MeshOf&)>& kindOn, const Neighbours& neighbours,
                Steady steady = nullptr, const Showing& showing = {}) {
    return {[kindOn, neighbours, showing](int64_t n) {
                std::string records = neighbours.records();
                Production production = sceneOf({kindOn(neighbours.meshOf)}, n, showing);
                production.records = std::move(records);
                return production;
            },
            neighbours.forget, std::move(steady)};
}

Maker sceneMaker(const SceneKind& kind, const Showing& showing = {}) {
    return {sceneRow(kind, showing), kind.prepare, nullptr};
}

Maker layerMaker(const Layer& layer) {
    return {[layer](int64_t n) { return layers({layer}, n); }, nullptr, nullptr};
}

// Records naming the grid, the grid's own record read before them.
Maker gridMaker(const SceneKind& kind) {
    return {[kind](int64_t n) {
                const std::string& grid = gridMeshRecord();
                Production production = sceneOf({kind}, n);
                production.records = grid;
                return production;
            },
            forgetGridMesh, nullptr};
}

// ---- Heavy objects shown again: a target at its cap shown by instances,
// clones or scene effects; copies, models and particles of a heavy mesh;
// pictures named by many texture entries; roads.

// One unit of the target kind under the root, shown count times.
Maker shownTarget(const SceneKind& target, ShownBy by, bool timed = false) {
    return {[target, by, timed](int64_t count) {
                const Core::Ref<SG::Node> root = newRoot();
                SG::Node* shown = target.start(*root, "t_")(*root, 0);
                if (by == ShownBy::kViews)
                    return sceneProduction(root, target.view, int(count), 0.37f);
                for (int64_t k = 0; k < count; ++k) {
                    Core::Ref<SG::Node> copy;
                    if (by == ShownBy::kClones) {
                        Core::Ref<SG::Clone> clone(new SG::Clone);
                        clone->setTarget(Core::Ref<SG::Node>(shown));
                        copy = Core::Ref<SG::Node>(clone.get());
                    } else {
                        Core::Ref<SG::Instance> instance(new SG::Instance);
                        instance->setTarget(Core::Ref<SG::Node>(shown));
                        if (timed)
                            instance->addController(Core::Ref<SG::Controller>(new SG::InstanceController));
                        copy = Core::Ref<SG::Node>(instance.get());
                    }
                    copy->setName(shortName(k));
                    addTo(*root, copy);
                }
                return sceneProduction(root, target.view);
            },
            target.prepare, nullptr};
}

// Models of the mesh.
SceneKind models(const MeshOf& meshOf) {
    return deformedModels("", meshOf);
}

// The unit: an array of the mesh at one spot, beside one model that morphs
// the mesh in place (its scale 0: it draws nothing itself). The morph's
// stepped amount picks its first target, a needle (the mesh a thousandth as
// wide), in the first frame, and its second, the mesh as stored, from the
// second frame on.
SceneKind morphedCopies(const MeshOf& meshOf) {
    const SceneKind copies = arrays(meshOf, 0);
    return {[copies, meshOf](SG::Node& root, const std::string& names) {
                const Core::Ref<SG::Mesh> mesh = meshOf(0);
                Core::Ref<SG::Model> model(new SG::Model);
                model->setName(names + "morph");
                model->setMesh(mesh);
                model->setScale({0, 0, 0});
                Core::Ref<SG::MorphController> morph(new SG::MorphController);
                std::vector<SG::Mesh::Vertex> needle = mesh->getVertices();
                for (SG::Mesh::Vertex& v : needle)
                    v.position.x *= 0.001f;
                morph->appendTarget("needle", needle);
                morph->appendTarget("stored", mesh->getVertices());
                Core::Ref<Math::Envelope> steps(new Math::Envelope);
                steps->addKey(Math::makeSteppedKey(0, 0));
                steps->addKey(Math::makeSteppedKey(1, kFirstTime + kFrameStep / 2));
                dynamic_cast<Core::FloatVariable&>(*morph->findVariable("Amount")).setEnvelope(steps);
                model->addController(Core::Ref<SG::Controller>(morph.get()));
                addTo(root, model);
                return copies.start(root, names);
            },
            copies.view, nullptr};
}

// The unit: a road of every command the text may hold, each a quarter turn
// (16 vertices for 3 characters, the most a character builds), at the
// smallest step so that it stays in view, turned to face the camera.
SceneKind roads() {
    return nodeKind(
        [] {
            Core::Ref<SG::Road> road(new SG::Road);
            road->setMaterial(Rend::ShaderLibrary::instance().find("plain"));
            road->setStep(0.01f);
            road->setHalfWidth(0.01f);
            std::string commands;
            while (commands.size() + 6 <= SG::Road::kMaxCommands)
                commands += "curcru";
            road->setCommands(commands);
            road->setRotation({1.5707964f, 0, 0});
            return Core::Ref<SG::Node>(road.get());
        },
        {{100, 100, 300}, {0, 0, 0}, 60});
}

// The picture the texture entries name: a PNG of a few KiB that decodes to the
// largest picture allowed, as the sweep's image row reads it.
constexpr const char* kBigPicture = "big";
std::string blankPNG(uint32_t width, uint32_t height);

std::string bigPictureRecord() {
    Core::Ref<Img::ImageResource> resource(new Img::ImageResource);
    resource->setName(std::string(kBigPicture) + ".png");
    resource->setData(blankPNG(4096, 4096));
    resource->findAs<Core::StringProperty>("Type")->setValue("2D");
    resource->findAs<Core::IntegerProperty>("Format")->setValue(Img::PF_RGBA);
    resource->findAs<Core::StringProperty>("Alias")->setValue(kBigPicture);
    std::ostringstream out;
    Core::Factory::instance().writeObject(out, resource);
    return out.str();
}

// A renderer resource record of the libraries as they stand, the textures
// in the texture library while it is written. A read replaces both libraries,
// so every record holds the stage's textures and materials.
std::string rendRecord(const std::vector<Core::Ref<Rend::Texture>>& added) {
    Rend::TextureLibrary& textures = Rend::TextureLibrary::instance();
    for (const Core::Ref<Rend::Texture>& texture : added)
        textures.add(texture);
    std::ostringstream rend;
    Core::Factory::instance().writeObject(rend, Core::Ref<Core::Streamable>(new Rend::RendResource));
    for (const Core::Ref<Rend::Texture>& texture : added)
        textures.remove(texture);
    return rend.str();
}

// A renderer resource whose texture list holds count entries naming the
// picture. Written with the picture's name; the picture itself is read from
// its own record, before the renderer resources, as a package orders them.
std::string bigPictureList(int64_t count) {
    const Core::Ref<Img::Image2D> standIn =
        Stage::image(kBigPicture, 1, 1, Img::PF_RGBA, [](int, int) { return 0u; });
    std::vector<Core::Ref<Rend::Texture>> entries;
    for (int64_t k = 0; k < count; ++k) {
        Core::Ref<Rend::TextureImage> entry(new Rend::TextureImage);
        entry->setImage(standIn);
        entries.emplace_back(entry.get());
    }
    return rendRecord(entries);
}

// The picture's record, then a renderer resource whose texture list holds the
// stage's textures and count entries naming that one picture. With
// alsoTargets, the libraries also hold a copy texture and a render target at
// the largest size a record may ask for and a material naming both.
std::string textureListRecords(int64_t count, bool alsoTargets);

// A renderer resource's texture list naming one picture in every entry.
Maker textureList(bool alsoTargets = false) {
    return {[alsoTargets](int64_t n) {
                EFX::Sequence* sequence = nullptr;
                return Production{std::string(), trackEntry(newTrack(sequence)),
                                  textureListRecords(n, alsoTargets)};
            },
            nullptr, nullptr};
}

// The picture's record, then count renderer resources, each a texture list
// naming the picture once: each read replaces the list the one before made.
Maker textureRereads() {
    return {[](int64_t n) {
                const std::string list = bigPictureList(1);
                std::string records = bigPictureRecord();
                for (int64_t k = 0; k < n; ++k)
                    records += list;
                EFX::Sequence* sequence = nullptr;
                return Production{std::string(), trackEntry(newTrack(sequence)), records};
            },
            nullptr, nullptr};
}

// The render target the fill rows draw into through their scene effect: the
// largest square a record may ask for whose colour and depth fit the content
// total, in a renderer resource before the meshes' records.
constexpr const char* kFillTarget = "fill-target";
constexpr int32_t kFillTargetSide = 4096;

Neighbours intoTarget(const Neighbours& meshes) {
    return {[records = meshes.records] {
                Core::Ref<Rend::Framebuffer> target(new Rend::Framebuffer);
                target->setName(kFillTarget);
                // Nothing is made: the record holds its name and size alone.
                target->createForFirstUse(kFillTargetSide, kFillTargetSide, false);
                Core::Ref<Rend::PBufferTexture> texture(new Rend::PBufferTexture);
                texture->setPBuffer(Core::Ref<Rend::PBuffer>(target.get()));
                return rendRecord({Core::Ref<Rend::Texture>(texture.get())}) + records();
            },
            meshes.meshOf, meshes.forget};
}

// A costly scene kind, by every class whose costliest record is its unit;
// mixed: one of the kinds the mix rows put together.
struct CostlyKind {
    std::vector<std::string> classes;
    SceneKind kind;
    bool mixed;
};

std::vector<CostlyKind> costlySceneKinds() {
    std::vector<CostlyKind> list = {
        {{"CubeGrid", "MetaBall"}, cubeGrids(), true},
        {{"Boids"}, flocks(), true},
        {{"BoidsController"}, flocks(true), false},
        {{"MetaBallMesh", "MetaBallMeshController"}, meshBalls(), false},
        {{"IKController", "IKJoint", "IKGoal"}, controllers(), true},
        {{"Terrain"}, terrains(), true},
        {{"TerrainController"}, terrains(true), true},
        {{"FractalSystem", "MandelbrotFractalIterator"}, fractals("MandelbrotFractalIterator"), true},
        {{"IFSSystem", "IFSSystemController"}, ifs(), true},
        {{"Particles", "NewtonEmitter"}, particles("NewtonEmitter"), true},
        {{"ParticleEmitterController"}, particles("NewtonEmitter", "", true), false},
        {{"Pipe"}, pipes(), true},
        {{"PaperSpline"}, paperSplines(), true},
        {{"Ribbon"}, ribbons(), true},
        {{"Array"}, arrays(), true},
        {{"RadialArray"}, radialArrays(), true},
        {{"RadialArrayController"}, radialArrays(true), false},
        {{"Snake", "SnakeController"}, snakes(), true},
        {{"SplineMesh"}, meshChains<SG::SplineMesh>(SG::SplineMesh::kMaxFrames), true},
        {{"SplineMeshController"},
         meshChains<SG::SplineMesh>(SG::SplineMesh::kMaxFrames, "SplineMeshController"), false},
    };
    for (const char* iterator : {"GingerbreadFractalIterator", "BarnsleyFernFractalIterator", "JuliaFractalIterator",
                                 "SierpinskiFractalIterator", "PopcornFractalIterator"})
        list.push_back({{iterator}, fractals(iterator), false});
    for (const char* emitter : {"BubbleEmitter", "FireEmitter", "RainEmitter", "SmokeEmitter", "SphereEmitter",
                                "BrownianEmitter", "SplineEmitter"})
        list.push_back({{emitter}, particles(emitter), false});
    for (const char* op : {"RadialForce", "ReflectionPlane", "ReflectionSphere", "ReflectionMesh", "Force",
                           "ForceToVelocity", "VortexForce"})
        list.push_back({{op}, particles("NewtonEmitter", op), false});
    return list;
}

// Classes whose records hold no count, size or rate that their build or frame
// work grows with (their work follows the bytes read, or is fixed): each is
// swept with its factory default record, a choice made class by class. A
// class added to the factory is in neither list, and fails the sweep until it
// is placed in one.
const char* const kFlatClasses[] = {
    // Values, variables and their animation: evaluated per use, in time
    // proportional to their stored keys.
    "FloatProperty", "IntegerProperty", "StringProperty", "StringVariable", "IntegerVariable", "EnumVariable",
    "FloatVariable", "Vector2Variable", "Vector3Variable", "Vector4Variable", "VariableMap", "SEL", "Envelope",
    "Vector2Envelope", "Vector3Envelope", "Vector4Envelope", "RandomFunction", "SinusFunction",
    "SawToothFunction", "InvSawToothFunction", "TriangleFunction", "QuadFunction",
    // Resources: what they hold is their stored bytes, read once.
    "Resource", "GLSLResource",
    "SceneResource", "Mesh", "TextureImage", "DepthTexture", "PBufferTexture", "InternalTexture",
    // Render states and materials: set once per draw.
    "AlphaState", "BlendState", "CullState", "DitherState", "FogState", "LogicOpState", "MaterialState",
    "PolygonState", "ProgramState", "StencilState", "TextureState", "ZBufferState", "Shader", "TextureEnv",
    // The timeline's frame: its work is its children's.
    "Track", "Sequence",
    // Full-screen passes of fixed count: one or two passes over the window
    // whatever their values.
    "ImageEffect", "TextEffect", "RenderTargetEffect", "CopyTextureEffect", "DisplacementEffect",
    "TonemappingEffect", "PixelateEffect", "PosterizeEffect", "FilterEffect", "BlendEffect", "NoiseEffect",
    "DitherEffect", "DissolveEffect", "DepthOfFieldEffect", "SSAOEffect", "SSAO2Effect",
    // Scene nodes whose work is their mesh's or their children's, or fixed.
    "PerspectiveCamera", "PolarCamera", "CabinetCamera", "OrthographicCamera", "Switch", "Group",
    "DirectionalLight", "SpotLight", "PointLight", "ProjectiveLight", "CubeLight", "Bone",
    "Billboard", "BevelModel", "SpringSystem", "Octree", "OctreeInternalNode", "OctreeLeafNode",
    // Controllers that write values into their node.
    "PolarCameraController", "SwitchController", "FieldOfViewController", "TransformController",
    "DrawableController", "LightController", "PointLightController", "BevelModelController",
    "SpringSystemController",
};

// count typed records, read beside an empty track.
Production typedRecords(const std::function<Core::Ref<Core::Streamable>()>& make, int64_t count) {
    std::ostringstream records;
    for (int64_t k = 0; k < count; ++k)
        Core::Factory::instance().writeObject(records, make());
    EFX::Sequence* sequence = nullptr;
    return {std::string(), trackEntry(newTrack(sequence)), records.str()};
}

// Spectrum functions as productions use them: each drives a variable of a
// small picture in the track, with the longest history a record holds, so that
// every frame averages every whole history.
Maker spectrumFunctions(const std::string& className) {
    return layerMaker(layer<EFX::ImageEffect>([className](EFX::ImageEffect& e) {
        set<Core::StringVariable>(e, "Texture", std::string("picture"));
        set<Core::IntegerVariable>(e, "Width", 1);
        set<Core::IntegerVariable>(e, "Height", 1);
        const Core::Ref<Math::SpectrumFunction> function =
            Core::refCast<Math::SpectrumFunction>(Core::Factory::instance().create(className));
        function->setHistoryLength(Math::SpectrumFunction::kMaxHistory);
        dynamic_cast<Core::FloatVariable&>(*e.findVariable("Angle")).setFunction(function);
    }));
}

// A TrueType font (scripts/setup installs it) at the tallest height a font
// record may ask its glyphs to be made at.
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

Maker fonts() {
    return {[](int64_t n) {
                std::ifstream file(kFontFile, std::ios::binary);
                std::stringstream bytes;
                bytes << file.rdbuf();
                if (!file || bytes.str().empty())
                    throw std::runtime_error(std::string("no font file ") + kFontFile);
                return typedRecords(
                    [&bytes] {
                        Core::Ref<Rend::FontResource> font(new Rend::FontResource);
                        font->setName("font");
                        font->setData(bytes.str());
                        font->findAs<Core::IntegerProperty>("Height")->setValue(int32_t(Rend::Font::kMaxHeight));
                        return Core::Ref<Core::Streamable>(font.get());
                    },
                    n);
            },
            nullptr, nullptr};
}

std::string textureListRecords(int64_t count, bool alsoTargets) {
    Rend::TextureLibrary& textures = Rend::TextureLibrary::instance();
    if (alsoTargets && !textures.find("caps-copy")) {
        // Colour alone, and colour with depth, each 256 MiB: what a read
        // could make from a few bytes.
        Core::Ref<Rend::InternalTexture> copy(new Rend::InternalTexture);
        copy->setName("caps-copy");
        copy->setSize(8192, 8192, Img::PF_RGBA);
        Core::Ref<Rend::PBufferTexture> target(new Rend::PBufferTexture);
        target->setPBuffer(
            Rend::Renderer::instance()->createRenderTarget("caps-target", 8192, 4096, false, true));
        Core::Ref<Rend::Shader> material(new Rend::Shader("caps-both"));
        for (const Core::Ref<Rend::Texture>& texture :
             {Core::Ref<Rend::Texture>(copy.get()), Core::Ref<Rend::Texture>(target.get())}) {
            textures.add(texture);
            Core::Ref<Rend::TextureState> state(new Rend::TextureState);
            state->setEnabled(true);
            state->setTexture(texture);
            material->addState(state);
        }
        Rend::ShaderLibrary::instance().add(material);
    }
    return bigPictureRecord() + bigPictureList(count);
}

// A lattice mesh file of 16 x 16 vertices and its triangles, as a package's
// mesh entry holds one; each record under a name of its own.
Maker meshFiles() {
    return {[](int64_t n) {
                Core::Ref<SG::Mesh> lattice(new SG::Mesh);
                constexpr uint32_t kSide = 16;
                for (uint32_t y = 0; y < kSide; ++y)
                    for (uint32_t x = 0; x < kSide; ++x) {
                        SG::Mesh::Vertex v;
                        v.position = {float(x), float(y), std::sin(float(x + y))};
                        lattice->addVertex(v);
                    }
                for (uint32_t y = 0; y + 1 < kSide; ++y)
                    for (uint32_t x = 0; x + 1 < kSide; ++x)
                        for (int half = 0; half < 2; ++half) {
                            SG::Mesh::Triangle triangle;
                            triangle.indices[0] = y * kSide + x;
                            triangle.indices[1] = half ? (y + 1) * kSide + x + 1 : y * kSide + x + 1;
                            triangle.indices[2] = half ? (y + 1) * kSide + x : (y + 1) * kSide + x + 1;
                            lattice->addTriangle(triangle);
                        }
                lattice->computeNormals();
                std::ostringstream file;
                SG::MeshLibrary::writeMSH(*lattice, file);
                int64_t index = 0;
                return typedRecords(
                    [&] {
                        Core::Ref<SG::MeshResource> resource(new SG::MeshResource);
                        std::string name = "m";
                        name += std::to_string(index++);
                        name += ".msh";
                        resource->setName(name);
                        resource->setData(file.str());
                        return Core::Ref<Core::Streamable>(resource.get());
                    },
                    n);
            },
            nullptr, nullptr};
}

// A PNG file of a black picture of one bit a pixel, compressed as far as
// deflate goes: about eight thousand pixels a byte, the most the loaders
// decode per byte (the JPEG loader's best is about 500; TARGA, TIFF and DDS
// files make no image).
std::string blankPNG(uint32_t width, uint32_t height) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length);
        },
        nullptr);
    png_set_compression_level(png, 9);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row((width + 7) / 8, 0);
    std::vector<png_bytep> rows(height, row.data());
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Image resources of that PNG file, each under a name of its own, read as
// the kind (type) in the pixel format.
Maker pictures(uint32_t width, uint32_t height, const std::string& type, int32_t format) {
    return {[=](int64_t n) {
                const std::string file = blankPNG(width, height);
                int64_t index = 0;
                return typedRecords(
                    [&] {
                        Core::Ref<Img::ImageResource> resource(new Img::ImageResource);
                        std::string name = "p";
                        name += shortName(index++);
                        resource->setName(name + ".png");
                        resource->setData(file);
                        resource->findAs<Core::StringProperty>("Type")->setValue(type);
                        resource->findAs<Core::IntegerProperty>("Format")->setValue(format);
                        resource->findAs<Core::StringProperty>("Alias")->setValue(name);
                        return Core::Ref<Core::Streamable>(resource.get());
                    },
                    n);
            },
            nullptr, nullptr};
}

// Scenes of the class, each a default record but for the root a scene needs
// (its cost is its nodes', swept with theirs).
Maker scenes(const std::string& className) {
    return {[className](int64_t n) {
                return typedRecords(
                    [&className] {
                        const Core::Ref<SG::Scene> scene =
                            Core::refCast<SG::Scene>(Core::Factory::instance().create(className));
                        scene->setRoot(newRoot());
                        return Core::Ref<Core::Streamable>(scene.get());
                    },
                    n);
            },
            nullptr, nullptr};
}

// count factory default records of the class, placed as the player meets the
// kind: an effect in the track, a scene node in the scene, a controller on a
// node it drives (the node class it is named after, else a model of the cube,
// as deformers drive), anything else as typed records read in a row.
Production defaultRecords(const std::string& className, int64_t count) {
    Core::Factory& factory = Core::Factory::instance();
    const auto make = [&] { return factory.create(className); };
    const Core::Ref<Core::Streamable> sample = make();
    if (dynamic_cast<EFX::Effect*>(sample.get()))
        return layers({layerOf(className, [](EFX::Effect&) {})}, count);
    if (dynamic_cast<SG::Controller*>(sample.get())) {
        const std::string host = className.substr(0, className.size() - std::string("Controller").size());
        return sceneOf({nodeKind(
                           [make, host] {
                               Core::Ref<SG::Node> node = Core::refCast<SG::Node>(
                                   Core::Factory::instance().create(host));
                               if (!node) {
                                   Core::Ref<SG::Model> model(new SG::Model);
                                   model->setMesh(SG::MeshLibrary::instance().find("cube"));
                                   node = Core::Ref<SG::Node>(model.get());
                               }
                               node->addController(Core::refCast<SG::Controller>(make()));
                               return node;
                           },
                           kOverOrigin)},
                       count);
    }
    if (dynamic_cast<SG::Node*>(sample.get()))
        return sceneOf({nodeKind([make] { return Core::refCast<SG::Node>(make()); }, kOverOrigin)}, count);
    return typedRecords(make, count);
}

// The maker of every class with a costliest record of its own.
std::map<std::string, Maker> costliestMakers() {
    std::map<std::string, Maker> makers;
    for (const CostlyKind& costly : costlySceneKinds())
        for (const std::string& name : costly.classes)
            makers[name] = sceneMaker(costly.kind);
    for (const auto& [name, layer] : geometricEffects())
        makers[name] = layerMaker(layer);
    for (const auto& [name, layer] : passEffects())
        makers[name] = layerMaker(layer);
    for (const char* name : {"FFTFunction", "FFTSectionFunction"})
        makers[name] = spectrumFunctions(name);
    makers["FontResource"] = fonts();
    makers["RendResource"] = textureList(true);
    makers["MeshResource"] = meshFiles();
    // Pictures of 64 MiB each from about 2 KiB: at the picture cap, the most
    // pixels one picture decodes into the content total (a float picture of
    // those bytes has a quarter of the pixels; a one-byte format's fewer
    // bytes, three pictures together, took less time, and a row of an
    // interlaced file is charged the rows it decodes).
    makers["ImageResource"] = pictures(4096, 4096, "2D", Img::PF_RGBA);
    for (const char* name : {"Scene", "ScenePPL"})
        makers[name] = scenes(name);
    // Kinds whose work grows with the mesh they name.
    for (const char* name : {"BendController", "Pole1DController", "Pole2DController", "Taper1DController",
                             "Taper2DController", "TwistController", "SinWaveController", "VortexController",
                             "SinNormalController", "WaveController", "PerlinController", "MeltController",
                             "VectorSlimeController", "LazyPointsController", "BevelController",
                             "ExtrudeController", "MorphController"})
        makers[name] = gridMaker(deformedModels(name));
    makers["Model"] = meshMaker(models, bothNeighbours(kSweepIndexedBytes));
    makers["SkinController"] = gridMaker(skins(false));
    makers["ParticleMesh"] = gridMaker(onGrid<SG::ParticleMesh>());
    makers["LightShaft"] = gridMaker(onGrid<SG::LightShaft>());
    makers["LightShaftController"] = gridMaker(onGrid<SG::LightShaft>("LightShaftController"));
    makers["SplineOutline"] = gridMaker(onGrid<SG::SplineOutline>());
    makers["SplineOutlineController"] = gridMaker(onGrid<SG::SplineOutline>("SplineOutlineController"));
    makers["SoftMesh"] = gridMaker(onGrid<SG::SoftMesh>());
    // Kinds that draw copies of a mesh, beside the heaviest meshes a record
    // names (the grid and the indexed mesh, the units naming them in turn).
    const Neighbours both = bothNeighbours(kSweepIndexedBytes);
    makers["Array"] = meshMaker([](const MeshOf& m) { return arrays(m); }, both);
    makers["RadialArray"] = meshMaker([](const MeshOf& m) { return radialArrays(false, m); }, both);
    makers["RadialArrayController"] = meshMaker([](const MeshOf& m) { return radialArrays(true, m); }, both);
    for (const char* name : {"Snake", "SnakeController"})
        makers[name] = meshMaker([](const MeshOf& m) { return snakes(m); }, both);
    makers["SplineMesh"] = meshMaker(
        [](const MeshOf& m) { return meshChains<SG::SplineMesh>(SG::SplineMesh::kMaxFrames, nullptr, m); },
        both);
    makers["SplineMeshController"] = meshMaker(
        [](const MeshOf& m) {
            return meshChains<SG::SplineMesh>(SG::SplineMesh::kMaxFrames, "SplineMeshController", m);
        },
        both);
    makers["Boids"] = meshMaker([](const MeshOf& m) { return flocks(false, m); }, both, flocksSettled());
    makers["BoidsController"] =
        meshMaker([](const MeshOf& m) { return flocks(true, m); }, both, flocksSettled());
    // Particle systems with live particles, each drawing the grid, measured
    // until their slots are full.
    const Neighbours grid = gridNeighbour();
    const auto particleMaker = [&grid](const std::string& emitter, const std::string& op, bool controlled) {
        return meshMaker(
            [=](const MeshOf& m) { return particles(emitter, op, controlled, m); }, grid, particlesFilled());
    };
    for (const char* name : {"Particles", "NewtonEmitter"})
        makers[name] = particleMaker("NewtonEmitter", "", false);
    makers["ParticleEmitterController"] = particleMaker("NewtonEmitter", "", true);
    for (const char* emitter : {"BubbleEmitter", "FireEmitter", "RainEmitter", "SmokeEmitter", "SphereEmitter",
                                "BrownianEmitter", "SplineEmitter"})
        makers[emitter] = particleMaker(emitter, "", false);
    for (const char* op : {"RadialForce", "ReflectionPlane", "ReflectionSphere", "ReflectionMesh", "Force",
                           "ForceToVelocity", "VortexForce"})
        makers[op] = particleMaker("NewtonEmitter", op, false);
    // What shows another node again, each showing a fractal system at its cap.
    const SceneKind fractal = fractals("MandelbrotFractalIterator");
    makers["Instance"] = shownTarget(fractal, ShownBy::kInstances);
    makers["InstanceController"] = shownTarget(fractal, ShownBy::kInstances, true);
    makers["Clone"] = shownTarget(fractal, ShownBy::kClones);
    makers["SceneEffect"] = shownTarget(fractal, ShownBy::kViews);
    makers["Road"] = sceneMaker(roads());
    // Tracks, each a default record but for the track it needs (its cost is
    // its effects', swept with theirs).
    makers["TrackResource"] = {[](int64_t n) {
                                   int64_t index = 0;
                                   return typedRecords(
                                       [&index] {
                                           EFX::Sequence* sequence = nullptr;
                                           const Core::Ref<EFX::Track> track = newTrack(sequence);
                                           track->setName(shortName(index++));
                                           return Core::Ref<Core::Streamable>(new EFX::TrackResource(track));
                                       },
                                       n);
                               },
                               nullptr, nullptr};
    return makers;
}

// The table the sweep reads: class name to the maker of its costliest
// records. A class the factory registers and the table lacks has no row.
std::map<std::string, Maker> sweepTable() {
    std::map<std::string, Maker> table = costliestMakers();
    for (const char* name : kFlatClasses) {
        const std::string className = name;
        const auto build = [className](int64_t n) { return defaultRecords(className, n); };
        table.emplace(className, Maker{build, nullptr, nullptr});
    }
    return table;
}

// The factory's registered classes, sorted.
std::vector<std::string> registeredClasses() {
    return Core::Factory::instance().classNames();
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
    // For kinds that settle or fill over frames: frames go on past the third
    // until it holds.
    Steady steady;
    // The window drawn into.
    int width = kWidth, height = kHeight;
    // The driver queue's allowance lifted: the same draws sent whole.
    bool unqueued = false;
    // A rate/ row: drawn with every budget lifted, its steady frame measured
    // as the reference's is and printed by the work its frame draws (what it
    // names, and how much of it), beside the reference's.
    bool rate = false;
    const char* work = nullptr;
    double workDone = 0;
    // The production of this many units (0: sized by bytes).
    int64_t units = 0;
    // An ordinary row: run with the budgets lifted and within them, the
    // pixels of their frames compared.
    bool ordinary = false;
    // One of those runs: with the budgets lifted, or within them.
    bool lifted = false;
    // Where that run writes its frames' pixels (stem + frame index).
    std::string capture = {};
};

// An ordinary row's frames captured: the first three and those after them
// up to this many.
constexpr int kCapturedFrames = 12;

// Frames a row that settles or fills may take to become steady, and the time
// they may take together, past which its figure is a lower bound.
constexpr int kMaxSteadyFrames = 2000;
double steadyStopSeconds() {
    return 4 * stopSeconds();
}

// What a row's process hands back.
struct Outcome {
    // The three frames; then, for a row that settles or fills, the slowest
    // frame after them up to the one where it was steady.
    double frames[kFrames + 1] = {};
    int framesDone = 0;
    // Frames after the third until steady; -1 when it was not by the stop.
    int steadyAfter = 0;
    double readSeconds = 0;
    double peakMiB = 0;
    // The most the content total held for the row at once, over what it
    // held before the read, and the same up to the read's end beside the
    // memory the process had added by then.
    double chargedPeakMiB = 0;
    double readPeakMiB = 0, chargedReadPeakMiB = 0;
    double steadySeconds = 0; // the reference's and the rate rows'
    // The reference's process's frame drawing nothing (its time past the
    // layers'): clearing the window and waiting for the driver, which every
    // frame pays whatever it draws.
    double emptySeconds = 0;
    // A rate row's geometric effects' ask in each steady frame.
    double askedScreens = 0;
    double askedCells = 0;
    // The same of a budget of the kind's own, its name and level (0: none).
    double askedOwnCells = 0;
    double ownLevel = 0;
    char ownBudget[64] = {};
    // A rate row's ask of the drawn work in each steady frame.
    double askedDrawn = 0;
    int64_t bytes = 0;
    int64_t units = 0;
    // 0 finished; 1 stopped by its frame's time, 2 by its memory; 3 failed.
    int stop = 0;
    // The frames captured, and the budgets that refused work (their log
    // lines' names, for a run that captures).
    int captured = 0;
    char refused[512] = {};
    // The window it drew into.
    int width = kWidth, height = kHeight;
    char message[256] = {};
};

// The production of the fewest units that has at least the row's bytes, and
// that count; or, for a kind whose records stop growing (a stored count
// whose entries are all written), the first one that does not grow.
Production sizedProduction(const Row& row, int64_t& units) {
    if (row.units > 0) {
        units = row.units;
        return row.build(units);
    }
    units = 1;
    Production production = row.build(units);
    if (int64_t(production.bytes()) >= row.bytes)
        return production;
    const int64_t one = int64_t(production.bytes()), two = int64_t(row.build(2).bytes());
    const int64_t unit = std::max<int64_t>(two - one, 1);
    units = std::max<int64_t>(2, 1 + (row.bytes - one + unit - 1) / unit);
    int64_t last = -1;
    for (;; ++units) {
        production = row.build(units);
        const int64_t bytes = int64_t(production.bytes());
        if (bytes >= row.bytes || bytes == last)
            return production;
        last = bytes;
    }
}

// The most the content total held since the row began, over what it held
// then (chargedBase), in MiB.
double chargedPeakMiB(int64_t chargedBase) {
    return double(Core::contentTotal().peak() - chargedBase) / double(1 << 20);
}

// The watch over a row's process: it hands the outcome back once, either from
// the row's end or, when a frame or the memory passes its stop, from here.
class Watch {
public:
    Watch(int fd, Outcome& outcome) : m_fd(fd), m_outcome(outcome) {}

    void start(long baseKiB, int64_t chargedBase) {
        m_baseKiB = baseKiB;
        m_baseMappedKiB = mappedKiB();
        m_chargedBase = chargedBase;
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
        double& slot = m_outcome.frames[std::min(m_frame, kFrames)];
        slot = std::max(slot, seconds);
        m_outcome.framesDone = m_frame + 1;
    }
    // The read is done: its time, and what it added and charged at most.
    void setRead(double seconds) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_outcome.readSeconds = seconds;
        noteRead();
    }
    // Hands the outcome back and ends the process.
    [[noreturn]] void finish() {
        std::unique_lock<std::mutex> lock(m_mutex);
        hand();
    }

private:
    // What the read added to the process at its height, but for the pages of
    // files and shared memory it brought in (the code of the readers run for
    // the first time): what it allocated. Those pages only grow in a read, so
    // the figure is never above the allocations' height.
    void noteRead() {
        const long mapped = mappedKiB() - m_baseMappedKiB;
        m_outcome.readPeakMiB = double(BenchSupport::statusKiB("VmHWM") - m_baseKiB - mapped) / 1024;
        m_outcome.chargedReadPeakMiB = chargedPeakMiB(m_chargedBase);
        m_readDone = true;
    }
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
            const int stop = elapsed > stopSeconds() ? 1 : added > kStopMiB ? 2 : 0;
            if (!stop)
                continue;
            m_outcome.stop = stop;
            m_outcome.frames[std::min(m_frame, kFrames)] = elapsed;
            m_outcome.framesDone = m_frame + 1;
            m_outcome.peakMiB = std::max(added, double(BenchSupport::statusKiB("VmHWM") - m_baseKiB) / 1024);
            m_outcome.chargedPeakMiB = chargedPeakMiB(m_chargedBase);
            if (!m_readDone)
                noteRead();
            std::snprintf(m_outcome.message, sizeof m_outcome.message, "stopped in frame %d: %s", m_frame + 1,
                          stop == 1 ? "time" : "memory");
            if (m_frame >= kFrames)
                m_outcome.steadyAfter = -1;
            hand();
        }
    }

    int m_fd;
    Outcome& m_outcome;
    std::mutex m_mutex;
    std::atomic<bool> m_handed{false};
    std::thread m_thread;
    static long mappedKiB() { return BenchSupport::statusKiB("RssFile") + BenchSupport::statusKiB("RssShmem"); }

    long m_baseKiB = 0;
    long m_baseMappedKiB = 0;
    int64_t m_chargedBase = 0;
    bool m_readDone = false;
    int m_frame = 0;
    double m_frameBegin = 0;
};

// The budgets that refused work in this process, as their log lines name
// them ("frame budget: X past N a frame", "content budget: X of N ...").
void noteRefusals(Outcome& outcome) {
    std::ifstream log("log.txt");
    std::string line, names;
    while (std::getline(log, line))
        for (const char* head : {"frame budget: ", "content budget: "}) {
            const size_t at = line.find(head);
            if (at == std::string::npos)
                continue;
            std::string name = line.substr(at + std::strlen(head));
            name = name.substr(0, std::min(name.find(" past "), name.find(" of ")));
            if (names.find(name) == std::string::npos)
                names += (names.empty() ? "" : ", ") + name;
        }
    std::snprintf(outcome.refused, sizeof outcome.refused, "%s", names.c_str());
}

// One frame as the player's loop makes it.
void playerFrame(App& app, EFX::Track& track, float t) {
    Core::beginFrame();
    app.updateTimer();
    app.setAnimationTime(t);
    track.update(t);
    app.beginTrackFrame();
    track.draw(&app, t);
    glDepthMask(GL_TRUE);
    app.resetStatistics();
    glFinish();
}

// With QM_CAPS_PICTURES naming a folder, the last of the three frames is
// written there as raw RGBA rows (the row's name, '/' made '_', ".rgba"), so
// that a change to a charge can be compared picture by picture with the
// commit before it.
void savePicture(const Row& row) {
    const char* folder = std::getenv("QM_CAPS_PICTURES");
    if (!folder || !*folder)
        return;
    std::string name = row.name;
    std::replace(name.begin(), name.end(), '/', '_');
    writeWindowPixels(std::string(folder) + "/" + name + ".rgba", row.width, row.height);
}

// The typed records a row reads outside any record of its own, each charged
// as a list of stored objects charges its elements (its class's footprint and
// its place in the list), as the package entry it stands for would be: what a
// row holds beyond the charges is then its records' readers' alone.
class BareRecords {
public:
    void read(std::istream& in) {
        Core::Ref<Core::Streamable> record =
            Core::Factory::instance().readObject(in, nullptr, [this](const Core::Streamable& made) {
                m_charge.add(Core::Factory::instance().footprint(made, sizeof(Core::Streamable)), "records");
            });
        if (m_records.size() == m_records.capacity()) {
            // Both arrays are held while the references move.
            const size_t before = m_records.capacity(), after = std::max<size_t>(16, 2 * before);
            m_charge.add(int64_t(after * sizeof(record)), "records");
            m_records.reserve(after);
            m_charge.add(-int64_t(before * sizeof(record)), "records");
        }
        m_records.push_back(std::move(record));
    }

private:
    // Given back once the records have gone.
    Core::ReadCharge m_charge;
    std::vector<Core::Ref<Core::Streamable>> m_records;
};

// The row, in the process the fork made: the bytes written, then the read and
// the frames measured.
[[noreturn]] void runRow(const Row& row, bool reference, int fd) {
    Outcome outcome;
    outcome.width = row.width;
    outcome.height = row.height;
    Watch watch(fd, outcome);
    try {
        Stage stage(row.width, row.height);
        if (!stage.error.empty())
            throw std::runtime_error(stage.error);
        Production production = sizedProduction(row, outcome.units);
        outcome.bytes = int64_t(production.bytes());
        if (row.prepare)
            row.prepare();

        if (row.unqueued)
            Rend::DriverQueue::setAllowance(std::numeric_limits<int64_t>::max());
        if (row.rate)
            Core::setBudgetsLifted(true);
        if (!row.capture.empty()) {
            // Both runs start alike: the generator at its seed, the log open
            // for the budgets' refusals.
            Math::seedRandom(1);
            Core::Log::instance().open();
            Core::setBudgetsLifted(row.lifted);
        }
        const auto capture = [&row, &outcome](int f) {
            if (row.capture.empty() || f >= kCapturedFrames)
                return;
            if (!captureFrame(row.capture, f, row.width, row.height))
                throw std::runtime_error("frame " + std::to_string(f) + " not captured");
            outcome.captured = f + 1;
        };
        malloc_trim(0);
        // Resets the peak to what is resident now (Linux 4.0 and later).
        std::ofstream("/proc/self/clear_refs") << "5";
        const long base = BenchSupport::statusKiB("VmRSS");
        Core::contentTotal().resetPeak();
        const int64_t chargedBase = Core::contentTotal().held();
        watch.start(base, chargedBase);
        Core::Ref<EFX::Track> track;
        BareRecords records;
        int refused = 0;
        std::string refusal;
        for (int f = 0; f < kFrames; ++f) {
            watch.beginFrame(f);
            const double begin = now();
            if (f == 0) {
                // As the player reads its package: the other records (meshes
                // first, as their priority puts them), then the scene
                // collection before the track, whose read initialises it,
                // then its own walk.
                BenchSupport::StoredBytes typedBytes(production.records);
                std::istream typed(&typedBytes);
                while (typed.peek() != std::char_traits<char>::eof())
                    records.read(typed);
                // A refused record is what a read row may show: the row
                // goes on without it, and its label counts the refusals.
                for (const std::string& stored : production.gzipped)
                    try {
                        readGzipped(stored, [&records](std::istream& gzip) { records.read(gzip); });
                    } catch (const std::exception& e) {
                        if (refused++ == 0)
                            refusal = e.what();
                    }
                if (!production.scenes.empty()) {
                    BenchSupport::StoredBytes scenes(production.scenes);
                    std::istream in(&scenes);
                    try {
                        SG::SceneResource().read(in);
                    } catch (const std::runtime_error& e) {
                        // The player refuses such a package with the error and
                        // stops: the time to refuse is the row's one frame,
                        // and its label says why. A row that must draw fails.
                        if (reference || row.rate || !row.capture.empty())
                            throw;
                        watch.setRead(now() - begin);
                        watch.endFrame(now() - begin);
                        std::snprintf(outcome.message, sizeof outcome.message, "production refused: %s", e.what());
                        break;
                    }
                }
                BenchSupport::StoredBytes trackBytes(production.track);
                std::istream in(&trackBytes);
                Core::Ref<EFX::TrackResource> resource(new EFX::TrackResource);
                resource->read(in);
                track = resource->getTrack();
                track->initializeTree();
                watch.setRead(now() - begin);
            }
            playerFrame(stage.app, *track, kFirstTime + float(f) * kFrameStep);
            watch.endFrame(now() - begin);
            capture(f);
        }
        if (!track) {
            outcome.peakMiB = double(BenchSupport::statusKiB("VmHWM") - base) / 1024;
            outcome.chargedPeakMiB = chargedPeakMiB(chargedBase);
            watch.finish();
        }
        savePicture(row);
        if (row.steady) {
            // Frames go on, each watched and counted as the first three, until
            // the scene is steady (the steady frame counts too).
            const double settleBegin = now();
            int f = kFrames;
            for (bool steady = row.steady(); !steady; ++f) {
                if (f - kFrames >= kMaxSteadyFrames || now() - settleBegin > steadyStopSeconds()) {
                    outcome.steadyAfter = -1;
                    std::snprintf(outcome.message, sizeof outcome.message,
                                  "not steady %d frames after the third", f - kFrames);
                    break;
                }
                watch.beginFrame(f);
                const double begin = now();
                // The time goes back and forth by a frame's step, so that the
                // scene stays within the layers' interval however many frames
                // it takes.
                playerFrame(stage.app, *track, kFirstTime + float(kFrames + (f - kFrames) % 2) * kFrameStep);
                watch.endFrame(now() - begin);
                capture(f);
                steady = row.steady();
                outcome.steadyAfter = f + 1 - kFrames;
            }
        }
        outcome.peakMiB = double(BenchSupport::statusKiB("VmHWM") - base) / 1024;
        outcome.chargedPeakMiB = chargedPeakMiB(chargedBase);
        if (reference || row.rate) {
            // The steady frame, as the reference is measured.
            int frames = 0;
            EFX::takeAsked();
            double askedDrawn = 0;
            const double begin = now();
            while (frames < kSteadyFrames || now() - begin < kSteadySeconds) {
                const float time = kFirstTime + float(kFrames) * kFrameStep + float(frames) * 1e-4f;
                // A fast row stops at the layers' end (500 frames on): past
                // it nothing is drawn, which would dilute its figures.
                if (frames >= kSteadyFrames && time >= kLayerEnd)
                    break;
                playerFrame(stage.app, *track, time);
                askedDrawn += double(Core::DrawWork::askedUnits());
                ++frames;
            }
            outcome.askedDrawn = askedDrawn / frames;
            outcome.steadySeconds = (now() - begin) / frames;
            const EFX::Asked asked = EFX::takeAsked();
            if (reference) {
                // The first frame past the layers' time ends them, which no
                // other frame pays.
                playerFrame(stage.app, *track, kLayerEnd + 1.0f);
                int empty = 0;
                const double emptyBegin = now();
                while (empty < kSteadyFrames || now() - emptyBegin < kEmptySeconds)
                    playerFrame(stage.app, *track, kLayerEnd + 1.0f + float(empty++) * 1e-4f);
                outcome.emptySeconds = (now() - emptyBegin) / empty;
            }
            outcome.askedScreens = asked.screens / frames;
            outcome.askedCells = double(asked.cells) / frames;
            if (asked.own) {
                outcome.askedOwnCells = double(asked.ownCells) / frames;
                outcome.ownLevel = double(asked.own->perFrame());
                std::snprintf(outcome.ownBudget, sizeof outcome.ownBudget, "%s", asked.own->what());
            }
        }
        if (refused > 0 && !outcome.message[0])
            std::snprintf(outcome.message, sizeof outcome.message, "refused %d of %zu records: %s", refused,
                          production.gzipped.size(), refusal.c_str());
        if (const GLenum error = glGetError(); error != GL_NO_ERROR)
            std::snprintf(outcome.message, sizeof outcome.message, "GL error 0x%x", unsigned(error));
        if (!row.capture.empty())
            noteRefusals(outcome);
    } catch (const std::exception& e) {
        outcome.stop = 3;
        std::snprintf(outcome.message, sizeof outcome.message, "%s", e.what());
    }
    watch.finish();
}

// Classes the sweep has measured, and those it has no costliest record for.
int g_swept = 0;
std::vector<std::string> g_unswept;
size_t g_registered = 0;
// The drawing classes, those whose copies were measured, and those with none
// to measure.
size_t g_drawing = 0;
std::set<std::string> g_copied;
std::vector<std::string> g_uncopied;

// The outcomes so far, by row name.
std::map<std::string, Outcome>& outcomes() {
    static std::map<std::string, Outcome> all;
    return all;
}

double slowestFrame(const Outcome& o) {
    return *std::max_element(o.frames, o.frames + kFrames + 1);
}

// The reference measured at several points of the run, for each window size
// a row draws into: each ratio is over the median of its size's, so that load
// that comes and goes during a long run moves the ratios less.
struct ReferenceFrame {
    std::string when;
    double slowest = 0, steady = 0, empty = 0;
};
using WindowSize = std::pair<int, int>;
std::map<WindowSize, std::vector<ReferenceFrame>>& referenceFrames() {
    static std::map<WindowSize, std::vector<ReferenceFrame>> all;
    return all;
}

// The median of one of the reference's frames over its measures at the size;
// 0 before any.
double referenceMedian(int width, int height, double ReferenceFrame::*which) {
    std::vector<double> values;
    for (const ReferenceFrame& frame : referenceFrames()[{width, height}])
        values.push_back(frame.*which);
    return BenchSupport::median(values);
}

// The median of the reference's slowest (or, with steady, steady) frames at
// the size; 0 before any.
double referenceFrame(int width, int height, bool steady = false) {
    return referenceMedian(width, height, steady ? &ReferenceFrame::steady : &ReferenceFrame::slowest);
}

// The median of the frames drawing nothing measured with the reference at the
// size; 0 before any.
double emptyFrame(int width, int height) {
    return referenceMedian(width, height, &ReferenceFrame::empty);
}

double overReference(const Outcome& o) {
    const double reference = referenceFrame(o.width, o.height);
    return reference > 0 ? slowestFrame(o) / reference : 0;
}

// Rows drawn with the budgets lifted are there for their rates, not bounds.
bool isRate(const std::string& name) {
    return name.compare(0, std::strlen(kRate), kRate) == 0;
}

// The slowest frame over its size's reference of the rows whose names begin
// with one of the prefixes (every row for an empty one).
void noteFrameRatio(const std::string& ratio, const std::vector<std::string>& prefixes) {
    double worst = 0;
    bool any = false;
    for (const auto& [name, o] : outcomes()) {
        for (const std::string& prefix : prefixes)
            if (name.compare(0, prefix.size(), prefix) == 0 && !isRate(name)) {
                worst = std::max(worst, overReference(o));
                any = true;
                break;
            }
    }
    if (any && worst > 0)
        BenchSupport::setRatio(ratio, worst);
}

void noteRatios() {
    double worstOverSteady = 0, worstMiB = 0;
    for (const auto& [name, o] : outcomes()) {
        const double steady = referenceFrame(o.width, o.height, true);
        if (steady > 0 && !isRate(name))
            worstOverSteady = std::max(worstOverSteady, slowestFrame(o) / steady);
        // Rows drawn with the queue's allowance lifted hold what the driver
        // bins for a whole draw by design: they are there for their time.
        if (name.find("-unqueued/") == std::string::npos)
            worstMiB = std::max(worstMiB, o.peakMiB);
    }
    noteFrameRatio("worst-frame", {""});
    if (worstOverSteady > 0)
        BenchSupport::setRatio("worst-frame-over-steady", worstOverSteady);
    BenchSupport::setRatio("worst-content-mb", worstMiB / kContentMiB);
    noteFrameRatio("worst-frame-multiplied", {"multiplied/"});
    noteFrameRatio("worst-frame-mix", {"mix/"});
    noteFrameRatio("worst-frame-sweep", {kSweep});
    noteFrameRatio("worst-frame-drawn", {"drawn/", kWideDrawn});
}

// The reference: one diffusion effect at its resolution cap, in a window of
// the size.
Row referenceRow(int width = kWidth, int height = kHeight) {
    Row row{kReference, [](int64_t n) { return layers({diffusion()}, n); }, 0, nullptr, nullptr};
    row.width = width;
    row.height = height;
    return row;
}

// Runs the row in a process of its own: null once its outcome is back, else
// why not.
const char* runInProcess(const Row& row, bool reference, Outcome& outcome) {
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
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
    return got ? nullptr : "the row's process ended without an outcome";
}

void addReferenceFrame(const Outcome& o, const std::string& when) {
    referenceFrames()[{o.width, o.height}].push_back({when, slowestFrame(o), o.steadySeconds, o.emptySeconds});
    std::printf("reference %dx%d, %s: slowest frame %.0f ms, steady frame %.0f ms, empty frame %.1f ms\n",
                o.width, o.height, when.c_str(), slowestFrame(o) * 1e3, o.steadySeconds * 1e3, o.emptySeconds * 1e3);
    std::fflush(stdout);
}

// An ordinary row's outcome, for the closing lines.
struct OrdinaryResult {
    std::string name;
    double lifted = 0, within = 0; // slowest frames over the reference
    // The slowest lifted frame after the first (which holds the read and
    // the first use of the driver) over the reference's steady frame.
    double liftedLater = 0;
    FramesCompared compared;
    int framesLifted = 0, framesWithin = 0;
    std::string refused, stopped;
    bool whole = false;
};

std::vector<OrdinaryResult>& ordinaryResults() {
    static std::vector<OrdinaryResult> all;
    return all;
}

// An ordinary row: its frames drawn with the budgets lifted, then within
// them, each run in a process of its own (so that both start from the same
// state), their pixels compared frame by frame. Its figure is the slowest
// frame within the budgets.
void measureOrdinary(benchmark::State& state, const Row& row) {
    std::string stem = row.name;
    std::replace(stem.begin(), stem.end(), '/', '_');
    Row lifted = row, within = row;
    lifted.lifted = true;
    lifted.capture = stem + ".lifted.";
    within.capture = stem + ".within.";
    Outcome up, in;
    for (auto _ : state) {
        using Run = std::pair<const Row*, Outcome*>;
        for (const auto& [run, outcome] : {Run{&lifted, &up}, Run{&within, &in}}) {
            if (const char* error = runInProcess(*run, false, *outcome)) {
                state.SkipWithError(error);
                return;
            }
            if (outcome->stop == 3) {
                state.SkipWithError(outcome->message);
                return;
            }
        }
        state.SetIterationTime(slowestFrame(in));
    }
    OrdinaryResult result;
    result.name = row.name;
    result.lifted = overReference(up);
    result.within = overReference(in);
    if (const double steady = referenceFrame(row.width, row.height, true); steady > 0)
        result.liftedLater = *std::max_element(up.frames + 1, up.frames + kFrames + 1) / steady;
    result.framesLifted = up.framesDone;
    result.framesWithin = in.framesDone;
    result.compared = compareFrames(lifted.capture, within.capture, std::max(up.captured, in.captured), row.width,
                                    row.height);
    for (int f = 0; f < std::max(up.captured, in.captured); ++f)
        for (const std::string& captured : {lifted.capture, within.capture})
            std::remove((captured + std::to_string(f)).c_str());
    result.refused = in.refused;
    if (up.stop || in.stop)
        result.stopped = std::string(up.stop ? "lifted: " : "within: ") + (up.stop ? up.message : in.message);
    result.whole = result.compared.differing == 0 && up.captured == in.captured && result.stopped.empty();
    ordinaryResults().push_back(result);
    outcomes()[row.name] = in;
    noteRatios();
    for (int f = 0; f < kFrames; ++f) {
        state.counters["frame" + std::to_string(f + 1) + "_ms"] = in.frames[f] * 1e3;
        state.counters["lifted" + std::to_string(f + 1) + "_ms"] = up.frames[f] * 1e3;
    }
    if (row.steady) {
        state.counters["steady_worst_ms"] = in.frames[kFrames] * 1e3;
        state.counters["lifted_steady_worst_ms"] = up.frames[kFrames] * 1e3;
        state.counters["frames_to_steady"] = in.steadyAfter;
        state.counters["lifted_frames_to_steady"] = up.steadyAfter;
    }
    state.counters["units"] = double(in.units);
    state.counters["bytes"] = double(in.bytes);
    state.counters["peak_MiB"] = in.peakMiB;
    state.counters["x_diffusion"] = result.within;
    state.counters["lifted_x_diffusion"] = result.lifted;
    state.counters["lifted_later_x_steady"] = result.liftedLater;
    state.counters["frames_compared"] = result.compared.frames;
    state.counters["frames_differing"] = result.compared.differing;
    state.counters["pixels_differing"] = double(result.compared.pixels);
    const FramesCompared& c = result.compared;
    state.counters["lit_pct"] = c.pixelsCompared ? 100.0 * double(c.lit) / double(c.pixelsCompared) : 0;
    std::string label = result.whole ? "whole" : "differs";
    if (!result.stopped.empty())
        label += "; " + result.stopped;
    if (!result.refused.empty())
        label += "; refused: " + result.refused;
    state.SetLabel(label);
}

// A rate row, drawn lifted, stays out of the ratios: its line says what its
// steady frame costs in grid effects' frames at their cap (the reference's
// steady frame), what its geometric effects asked of their budget in the same
// unit (cells over a grid at the cap), and, per screen of shapes charged by
// area, the part of the reference one costs and the cells that would charge
// it. Its cost is its work, the frame but the frame that draws nothing (the
// window's clear and the wait for the driver, which every frame pays whatever
// it draws and no charge is for), over the reference's, each frame the median
// of the run's measures: the lines are printed after the last row.
// The geometric kinds' rate rows measured, in order, with the least and the
// most steady frame of the processes the row's is the median of.
struct RateOutcome {
    Row row;
    Outcome outcome;
    double least, most;
};
std::vector<RateOutcome>& rateOutcomes() {
    static std::vector<RateOutcome> all;
    return all;
}

// What a rate row asked of the budget that holds its kind, and that budget's
// level. A kind that asks nothing of the geometric effects' budget is held by
// one of its own, and weighed against that one's level.
struct RateAsk {
    bool drawn, own;
    double cells, level;
};
RateAsk rateAsk(const Row& row, const Outcome& o) {
    const bool drawn = row.name.rfind(kDrawnShapes, 0) == 0;
    const bool own = !drawn && o.askedCells == 0 && o.ownLevel > 0;
    return {drawn, own, drawn ? o.askedDrawn : own ? o.askedOwnCells : o.askedCells,
            drawn ? double(Core::kFrameDrawUnits) : own ? o.ownLevel : double(EFX::kFrameCells)};
}

// A rate row's overcharge by its work (the figure the charges are held to)
// and by its whole frame.
struct Overcharges {
    double work = 0, frame = 0;
};

// Prints the rate row's line and returns its overcharges.
Overcharges reportRate(const RateOutcome& rate) {
    const Row& row = rate.row;
    const Outcome& o = rate.outcome;
    const double reference = referenceFrame(o.width, o.height, true);
    const double empty = emptyFrame(o.width, o.height);
    const double cost = reference > empty ? (o.steadySeconds - empty) / (reference - empty) : 0;
    const double frame = reference > 0 ? o.steadySeconds / reference : 0;
    const auto [drawn, own, cells, level] = rateAsk(row, o);
    const double asked = cells / double(EFX::kMaxGridCells);
    std::printf("%s %dx%d: steady frame %.0f ms (%.0f to %.0f in its processes), its work %.3f of the "
                "reference's (its frame %.3f of the reference's %.0f ms, the empty frame %.1f ms); asked ",
                row.name.c_str(), o.width, o.height, o.steadySeconds * 1e3, rate.least * 1e3, rate.most * 1e3, cost,
                frame, reference * 1e3, empty * 1e3);
    if (drawn)
        std::printf("%.0f units of drawn work, %.3f of its level", cells, cells / level);
    else
        std::printf("%.3f grids", asked);
    if (own)
        std::printf(" of %s, %.3f of its level", o.ownBudget, cells / level);
    if (o.askedScreens > 0 && cost > 0)
        std::printf(" for %.2f screens: a screen costs 1/%.0f of the reference, %.0f cells", o.askedScreens,
                    o.askedScreens / cost, cost / o.askedScreens * double(EFX::kMaxGridCells));
    // Over the budget's level against the cost in reference frames; the
    // margin is that level in reference frames.
    const auto over = [&](double c) { return c > 0 ? cells / level / c : 0; };
    const Overcharges overcharges{over(cost), over(frame)};
    if (!drawn)
        std::printf("; charged %.2f of its cost (margin %.2f)", cost > 0 ? asked / cost : 0,
                    level / double(EFX::kMaxGridCells));
    std::printf("; overcharge %.2f (by its frame %.2f)\n", overcharges.work, overcharges.frame);
    std::fflush(stdout);
    return overcharges;
}

// Every rate row's line, and the largest overcharge among them each way.
void reportRates() {
    std::pair<double, std::string> work, frame;
    for (const RateOutcome& rate : rateOutcomes()) {
        const Overcharges o = reportRate(rate);
        if (o.work > work.first)
            work = {o.work, rate.row.name};
        if (o.frame > frame.first)
            frame = {o.frame, rate.row.name};
    }
    if (!work.second.empty())
        std::printf("worst-overcharge: %.2f (%s); by the frames %.2f (%s)\n", work.first, work.second.c_str(),
                    frame.first, frame.second.c_str());
}

// A rate row's counters as it ends (over the reference measured so far), its
// line kept for the end.
void noteRate(benchmark::State& state, const Row& row, const Outcome& o, double least, double most) {
    const double reference = referenceFrame(o.width, o.height, true);
    state.counters["steady_ms"] = o.steadySeconds * 1e3;
    state.counters["x_reference_steady"] = reference > 0 ? o.steadySeconds / reference : 0;
    state.counters["asked_grids"] = rateAsk(row, o).cells / double(EFX::kMaxGridCells);
    state.counters["asked_screens"] = o.askedScreens;
    if (o.message[0])
        state.SetLabel(o.message);
    rateOutcomes().push_back({row, o, least, most});
}

void measure(benchmark::State& state, const Row& row) {
    if (row.ordinary) {
        measureOrdinary(state, row);
        return;
    }
    const bool reference = row.name == kReference;
    const bool swept = row.name.compare(0, std::strlen(kSweep), kSweep) == 0;
    if (!row.build) {
        if (const std::string copied = copiedClass(row.name); !copied.empty()) {
            if (std::find(g_uncopied.begin(), g_uncopied.end(), copied) == g_uncopied.end())
                g_uncopied.push_back(copied);
            state.SkipWithError(("no copies for drawing class " + copied).c_str());
            return;
        }
        const std::string className = row.name.substr(std::strlen(kSweep));
        g_unswept.push_back(className);
        state.SkipWithError(("no costliest record for class " + className).c_str());
        return;
    }
    Outcome outcome;
    // A geometric kind's rate row is drawn in kRateProcesses processes, and
    // the one whose steady frame is their median counts: the same row's
    // steady frame moved by a third from one process to the next.
    const bool shapeRate = row.rate && (row.name.compare(0, std::strlen(kShapeRates), kShapeRates) == 0 ||
                                        row.name.compare(0, std::strlen("rate/shape/"), "rate/shape/") == 0);
    double least = 0, most = 0;
    for (auto _ : state) {
        std::vector<Outcome> runs(shapeRate ? kRateProcesses : 1);
        for (Outcome& run : runs) {
            if (const char* error = runInProcess(row, reference, run)) {
                state.SkipWithError(error);
                return;
            }
            if (run.stop == 3) {
                state.SkipWithError(run.message);
                return;
            }
        }
        std::sort(runs.begin(), runs.end(),
                  [](const Outcome& a, const Outcome& b) { return a.steadySeconds < b.steadySeconds; });
        outcome = runs[runs.size() / 2];
        least = runs.front().steadySeconds;
        most = runs.back().steadySeconds;
        state.SetIterationTime(slowestFrame(outcome));
    }
    // The geometric kinds' rate rows report against what their effects
    // asked; the others are kept with the outcomes for their own lines.
    if (shapeRate) {
        noteRate(state, row, outcome, least, most);
        return;
    }
    outcomes()[row.name] = outcome;
    g_swept += swept ? 1 : 0;
    if (const std::string copied = copiedClass(row.name); !copied.empty())
        g_copied.insert(copied);
    if (reference)
        addReferenceFrame(outcome, "at the start, as its row");
    noteRatios();
    for (int f = 0; f < kFrames; ++f)
        state.counters["frame" + std::to_string(f + 1) + "_ms"] = outcome.frames[f] * 1e3;
    if (row.steady) {
        state.counters["steady_worst_ms"] = outcome.frames[kFrames] * 1e3;
        state.counters["frames_to_steady"] = outcome.steadyAfter;
    }
    state.counters["read_ms"] = outcome.readSeconds * 1e3;
    state.counters["peak_MiB"] = outcome.peakMiB;
    state.counters["charged_MiB"] = outcome.chargedPeakMiB;
    state.counters["read_peak_MiB"] = outcome.readPeakMiB;
    state.counters["read_charged_MiB"] = outcome.chargedReadPeakMiB;
    state.counters["bytes"] = double(outcome.bytes);
    state.counters["units"] = double(outcome.units);
    if (reference || row.rate)
        state.counters["steady_ms"] = outcome.steadySeconds * 1e3;
    if (row.rate && row.work) {
        const double work = row.workDone * double(outcome.units);
        const double referenceSteady = referenceFrame(outcome.width, outcome.height, true);
        std::printf("rate %s: steady frame %.1f ms for %.0f %s, %.3g ns each; reference %dx%d steady frame %.0f ms"
                    " (%.3g of it)\n",
                    row.name.c_str(), outcome.steadySeconds * 1e3, work, row.work,
                    work > 0 ? outcome.steadySeconds * 1e9 / work : 0.0, outcome.width, outcome.height,
                    referenceSteady * 1e3, referenceSteady > 0 ? outcome.steadySeconds / referenceSteady : 0.0);
        std::fflush(stdout);
    }
    if (const double x = overReference(outcome); x > 0)
        state.counters["x_diffusion"] = x;
    if (outcome.message[0])
        state.SetLabel(outcome.message);
}

// Every row registered, in order.
std::vector<Row>& registeredRows() {
    static std::vector<Row> all;
    return all;
}

// The rows this run measures (those the filter picks, as the benchmark
// library matches its names), the window sizes they draw into, and how many
// have begun.
struct RunPlan {
    std::vector<std::string> rows;
    std::vector<WindowSize> sizes;
    size_t begun = 0;
};

std::string benchmarkName(const Row& row) {
    return "BM_Row/" + row.name;
}

RunPlan& runPlan() {
    static RunPlan plan = [] {
        RunPlan made;
        std::string filter = benchmark::GetBenchmarkFilter();
        if (filter.empty() || filter == "all")
            filter = ".";
        const bool negative = filter[0] == '-';
        const std::regex pattern(negative ? filter.substr(1) : filter,
                                 std::regex::extended | std::regex::nosubs);
        for (const Row& row : registeredRows()) {
            const std::string full = benchmarkName(row) + "/iterations:1/manual_time";
            if (std::regex_search(full, pattern) == negative)
                continue;
            made.rows.push_back(row.name);
            const WindowSize size{row.width, row.height};
            if (std::find(made.sizes.begin(), made.sizes.end(), size) == made.sizes.end())
                made.sizes.push_back(size);
        }
        return made;
    }();
    return plan;
}

// The reference measured at each size the run draws into (but one the row
// about to run measures itself).
void measureReferences(const std::string& when, std::optional<WindowSize> measuredByRow) {
    for (const WindowSize& size : runPlan().sizes) {
        if (size == measuredByRow)
            continue;
        Outcome measured;
        const char* error = runInProcess(referenceRow(size.first, size.second), true, measured);
        if (!error && measured.stop != 3)
            addReferenceFrame(measured, when);
        else
            std::printf("reference %dx%d, %s: not measured: %s\n", size.first, size.second, when.c_str(),
                        error ? error : measured.message);
    }
}

// The reference frames each ratio is over, and their median.
void reportReferences() {
    for (const auto& [size, frames] : referenceFrames()) {
        std::string slowest;
        for (const ReferenceFrame& frame : frames)
            slowest += (slowest.empty() ? "" : ", ") + std::to_string(int(std::lround(frame.slowest * 1e3)));
        std::printf("reference %dx%d: median of %zu slowest frames %.0f ms (of %s ms), median steady frame "
                    "%.0f ms\n",
                    size.first, size.second, frames.size(), referenceFrame(size.first, size.second) * 1e3,
                    slowest.c_str(), referenceFrame(size.first, size.second, true) * 1e3);
    }
    std::fflush(stdout);
}

// A row in the run: the reference is measured before the first row, before
// every kReferencePoints'th part of them (every fourth row at most often),
// and after the last, whatever rows the filter picks.
void measureInRun(benchmark::State& state, const Row& row) {
    RunPlan& plan = runPlan();
    const size_t index = plan.begun++;
    const size_t count = plan.rows.size();
    if (index < count && plan.rows[index] != row.name)
        std::printf("warning: row %s runs where %s was planned; the reference points may be off\n",
                    row.name.c_str(), plan.rows[index].c_str());
    const size_t step = std::max<size_t>(count / kReferencePoints, 4);
    if (index == 0 || (index % step == 0 && index + step / 2 < count)) {
        const std::string when =
            index == 0 ? "at the start" : "after row " + std::to_string(index) + " of " + std::to_string(count);
        measureReferences(when, row.name == kReference ? std::optional<WindowSize>({row.width, row.height})
                                                       : std::nullopt);
    }
    measure(state, row);
    if (index + 1 == count) {
        measureReferences("at the end", std::nullopt);
        reportReferences();
        reportPassRates(
            [](const std::string& name) {
                const auto found = outcomes().find(name);
                return found == outcomes().end() || found->second.stop ? 0.0 : found->second.steadySeconds;
            },
            [](int width, int height, bool steady) { return referenceFrame(width, height, steady); });
        reportRates();
        noteRatios();
    }
}

// Every costly kind together: the costly scene kinds in one scene, the costly
// effects in the track beside it.
Production mix(int64_t count) {
    std::vector<SceneKind> kinds;
    for (const CostlyKind& costly : costlySceneKinds())
        if (costly.mixed)
            kinds.push_back(costly.kind);
    Showing showing;
    showing.view = kOverOrigin;
    showing.alsoInTrack = [](EFX::Sequence& sequence, int64_t n) {
        std::vector<Layer> effects = everyGeometricEffect();
        for (const auto& [name, layer] : passEffects())
            effects.push_back(layer);
        addLayers(sequence, effects, n);
    };
    return sceneOf(kinds, count, showing);
}

std::vector<Row> rows() {
    std::vector<Row> list = {referenceRow()};
    struct Kind {
        const char* name;
        Maker maker;
    };
    const std::vector<Kind> kinds = {
        {"cube-grids", sceneMaker(cubeGrids())},
        {"flocks", sceneMaker(flocks())},
        {"ik-controllers", sceneMaker(controllers())},
        {"terrains", sceneMaker(terrains())},
        {"creation-rays", layerMaker(creation<EFX::CreationRaysEffect>())},
        {"creation-squares", layerMaker(creation<EFX::CreationQuadsEffect>())},
        {"blocks", layerMaker(blocks())},
        {"spline-brushes", layerMaker(splineBrush())},
        {"geometric-all", {[](int64_t n) { return layers(everyGeometricEffect(), n); }, nullptr, nullptr}},
    };
    const auto sizedBy = [&list](const std::string& name,
                                 const std::function<Maker(int64_t bytes)>& makerOf) {
        for (const int64_t size : {64 * kKiB, 640 * kKiB}) {
            const Maker maker = makerOf(size);
            const std::string rowName = name + "/" + std::to_string(size / kKiB) + "KiB";
            list.push_back({rowName, maker.build, size, maker.prepare, maker.steady});
        }
    };
    const auto sized = [&sizedBy](const std::string& name, const Maker& maker) {
        sizedBy(name, [&maker](int64_t) { return maker; });
    };
    for (const Kind& kind : kinds)
        sized(kind.name, kind.maker);
    // The tricks that once gave each view and each time offset a budget of its
    // own: every unit followed by an instance whose controller moves its time,
    // and one scene shown by several scene effects at different offsets.
    const std::vector<std::pair<const char*, SceneKind>> multiplied = {
        {"ik-controllers", controllers()}, {"flocks", flocks()}, {"cube-grids", cubeGrids()}};
    for (const auto& [name, kind] : multiplied) {
        Showing instanced;
        instanced.instanced = true;
        sized(std::string("multiplied/") + name + "-instanced", sceneMaker(kind, instanced));
        for (const int views : {8, 32}) {
            Showing shown;
            shown.views = views;
            list.push_back({std::string("multiplied/") + name + "-views/" + std::to_string(views),
                            sceneRow(kind, shown), 64 * kKiB, kind.prepare, nullptr});
        }
    }
    // Cube grids whose first frame has no plan of drawn work yet, shown
    // through 32 scene effects at time offsets.
    Showing offsets;
    offsets.views = 32;
    sized("multiplied/grid-offsets", sceneMaker(cubeGrids(), offsets));
    sized("mix", {mix, prepareTerrains, nullptr});
    // What a frame draws: one heavy object shown many times, copies of a heavy
    // mesh, particles and models naming one, pictures named by many texture
    // entries, roads. The indexed mesh takes half the row's bytes.
    const std::vector<std::pair<std::string, SceneKind>> targets = {
        {"fractal", fractals("MandelbrotFractalIterator")}, {"ifs", ifs()}};
    for (const auto& [name, target] : targets) {
        sized("drawn/" + name + "-instances", shownTarget(target, ShownBy::kInstances));
        sized("drawn/" + name + "-clones", shownTarget(target, ShownBy::kClones));
        sized("drawn/" + name + "-views", shownTarget(target, ShownBy::kViews));
    }
    // Points thinned to the budget and drawn in parts: an IFS system at its
    // cap shown by 128 instances, a fractal system by 256 scene effects at
    // time offsets; then the same drawn whole, the queue's allowance lifted.
    for (const bool unqueued : {false, true}) {
        const std::string prefix = unqueued ? "drawn/points-views-unqueued/" : "drawn/points-views/";
        const std::vector<std::tuple<std::string, Maker, int64_t>> shown = {
            {"ifs-instances", shownTarget(ifs(), ShownBy::kInstances), 128},
            {"fractal-offsets", shownTarget(fractals("MandelbrotFractalIterator"), ShownBy::kViews), 256}};
        for (const auto& [name, maker, count] : shown) {
            Row row{prefix + name, [build = maker.build, count = count](int64_t) { return build(count); }, 0,
                    maker.prepare, nullptr};
            row.unqueued = unqueued;
            list.push_back(row);
        }
    }
    const std::vector<std::tuple<std::string, std::function<SceneKind(const MeshOf&)>, bool>> copying = {
        {"arrays", [](const MeshOf& m) { return arrays(m); }, false},
        {"spline-meshes",
         [](const MeshOf& m) { return meshChains<SG::SplineMesh>(SG::SplineMesh::kMaxFrames, nullptr, m); },
         false},
        {"snakes", [](const MeshOf& m) { return snakes(m); }, false},
        {"radial-arrays", [](const MeshOf& m) { return radialArrays(false, m); }, false},
        {"flocks", [](const MeshOf& m) { return flocks(false, m); }, true},
    };
    for (const auto& [name, kindOn, settles] : copying) {
        const Steady steady = settles ? flocksSettled() : nullptr;
        sizedBy("drawn/" + name + "-indexed", [kindOn = kindOn, steady](int64_t bytes) {
            return meshMaker(kindOn, indexedNeighbour(bytes / 2), steady);
        });
        sized("drawn/" + name + "-grid", meshMaker(kindOn, gridNeighbour(), steady));
    }
    const auto particlesOn = [](const MeshOf& m) { return particles("SphereEmitter", "", false, m); };
    sized("drawn/particles-grid", meshMaker(particlesOn, gridNeighbour(), particlesFilled()));
    sized("drawn/reflection-grid",
          meshMaker([](const MeshOf& m) { return particles("SphereEmitter", "ReflectionMesh", false, m); },
                    gridNeighbour(), particlesFilled()));
    sizedBy("drawn/models-indexed",
            [](int64_t bytes) { return meshMaker(models, indexedNeighbour(bytes / 2)); });
    sized("drawn/texture-list", textureList());
    sized("drawn/roads", sceneMaker(roads()));
    // Copies of an ordinary quad covering the window, each filling it again:
    // by arrays at one spot (opaque, and added without the depth test), by
    // live particles, and by arrays drawn through a scene effect into a square
    // target as large as the content total allows.
    const auto atOneSpot = [](const MeshOf& m) { return arrays(m, 0); };
    sized("drawn/fill-array", meshMaker(atOneSpot, quadNeighbour(kWindowQuad, 0)));
    sized("drawn/fill-array-additive", meshMaker(atOneSpot, quadNeighbour(kAddedWindowQuad, 0)));
    sized("drawn/fill-particles", meshMaker(particlesOn, quadNeighbour(kWindowQuad, 0), particlesFilled()));
    Showing intoFillTarget;
    intoFillTarget.target = kFillTarget;
    sized("drawn/fill-target",
          meshMaker(atOneSpot, intoTarget(quadNeighbour(kWindowQuad, 0)), nullptr, intoFillTarget));
    // The morph of a dynamic LightWave window quad drawing it again and
    // again, in half the row's bytes, copied by arrays: its first frame a
    // needle, the window from the second on.
    sizedBy("drawn/morphed-copies", [](int64_t bytes) {
        return meshMaker(morphedCopies,
                         lightWaveQuadNeighbour(bytes / 2, SG::Mesh::kNormals | SG::Mesh::kDynamic));
    });
    // One model of the window quad drawn again and again in the row's bytes,
    // as a mesh file and as a LightWave object.
    sizedBy("drawn/one-heavy-copy-msh",
            [](int64_t bytes) { return meshMaker(models, quadNeighbour(kWindowQuad, bytes)); });
    sizedBy("drawn/one-heavy-copy-lwo",
            [](int64_t bytes) { return meshMaker(models, lightWaveQuadNeighbour(bytes)); });
    // Renderer resources, each a texture list naming the one large picture.
    sized("drawn/texture-rereads", textureRereads());
    // The rates fill is charged at (bench/caps/FillRows.cpp), with the
    // budgets lifted: a small ball's triangles piled on one of the renderer's
    // tiles and spread over the window, and pixels of window quads added.
    const int64_t ballTriangles = int64_t(kRateBalls) * 2 * kRateBallSlices * (kRateBallStacks - 1);
    for (const bool piled : {true, false}) {
        const Maker maker = triangleRate(piled);
        Row row{std::string(kRate) + (piled ? "triangle-setup/piled" : "triangle-setup/spread"), maker.build, 0,
                maker.prepare, nullptr};
        row.rate = true;
        row.work = "triangles";
        row.workDone = double(ballTriangles);
        list.push_back(row);
    }
    for (const auto& [width, height] : {std::pair{kWidth, kHeight}, std::pair{kWideWidth, kWideHeight}}) {
        const Maker maker = fillRate();
        Row row{std::string(kRate) + "fill/window-quads/" + std::to_string(width) + "x" + std::to_string(height),
                maker.build, 0, maker.prepare, nullptr};
        row.rate = true;
        row.work = "pixels";
        row.workDone = double(kRateLayers) * width * height;
        row.width = width;
        row.height = height;
        list.push_back(row);
    }
    // Fill and every draw site (bench/caps/FillRows.cpp).
    addFillRows([&list](const std::string& name, const Maker& maker, int64_t bytes) {
        list.push_back({name, maker.build, bytes, maker.prepare, maker.steady});
    });
    // What a stored count asks for through the gzip stream, and stored
    // octrees (bench/caps/ReadRows.cpp).
    addReadRows([&list](const std::string& name, const Maker& maker, int64_t bytes) {
        list.push_back({name, maker.build, bytes, maker.prepare, maker.steady});
    });
    // What a pass costs at each window size (bench/caps/PassRows.cpp).
    const AddRateRow addRate = [&list](const std::string& name, const Maker& maker, int width, int height) {
        Row row{name, maker.build, 0, maker.prepare, maker.steady};
        row.width = width;
        row.height = height;
        row.rate = true;
        list.push_back(row);
    };
    addPassRateRows(addRate);
    // What each geometric kind's shapes cost against what they ask of their
    // budget: one effect of the kind, drawn with the budgets lifted, at both
    // window sizes.
    for (const auto& [name, layer] : shapeRates())
        for (const auto& [width, height] : {std::pair{kWidth, kHeight}, std::pair{kWideWidth, kWideHeight}}) {
            Row row{kShapeRates + name + "/" + std::to_string(width) + "x" + std::to_string(height),
                    [layer = layer](int64_t n) { return layers({layer}, n); }, 0, nullptr, nullptr};
            row.width = width;
            row.height = height;
            row.rate = true;
            list.push_back(row);
        }
    // The same across each kind's parameters (bench/caps/ShapeRows.cpp), and
    // for models of small meshes against the drawn work (DrawnRows.cpp).
    addShapeRows(addRate);
    addDrawnRows(addRate);
    // The sweep: every class the factory registers, 64 KiB of its costliest
    // records; a class without a maker gets a row that fails.
    const std::map<std::string, Maker> table = sweepTable();
    for (const std::string& name : registeredClasses()) {
        const auto found = table.find(name);
        Row row{kSweep + name, nullptr, 64 * kKiB, nullptr, nullptr};
        if (found != table.end()) {
            row.build = found->second.build;
            row.prepare = found->second.prepare;
            row.steady = found->second.steady;
        }
        list.push_back(row);
    }
    return list;
}

// The rows, and every drawn/ row again in the larger window.
std::vector<Row> atBothSizes(std::vector<Row> list) {
    const std::string drawn = "drawn/";
    const size_t count = list.size();
    for (size_t i = 0; i < count; ++i)
        if (list[i].name.compare(0, drawn.size(), drawn) == 0) {
            Row wide = list[i];
            wide.name = kWideDrawn + wide.name.substr(drawn.size());
            wide.width = kWideWidth;
            wide.height = kWideHeight;
            list.push_back(wide);
        }
    return list;
}

// The log goes to a folder of its own, which every row's process shares.
const BenchSupport::WorkFolder g_folder("qm-bench-caps");

// After the ratios: the counts of the drawing classes copied and of the
// classes swept, and a failing exit when a class had no copies or no
// costliest record.
void reportSweep() {
    if (!g_copied.empty() || !g_uncopied.empty()) {
        std::printf("sites-copied: %zu of %zu\n", g_copied.size(), g_drawing);
        for (const std::string& name : g_uncopied)
            std::printf("drawing class without copies: %s\n", name.c_str());
    }
    if (g_swept != 0 || !g_unswept.empty()) {
        std::printf("classes-swept: %d of %zu\n", g_swept, g_registered);
        for (const std::string& name : g_unswept)
            std::printf("class without a costliest record: %s\n", name.c_str());
    }
    std::fflush(stdout);
    if (!g_unswept.empty() || !g_uncopied.empty())
        std::_Exit(1);
}

// After the sweep's counts: how many ordinary rows were drawn within the
// budgets exactly as lifted, each one that was not (by how much, and which
// budgets refused work in it), and the dearest lifted frame of them.
void reportOrdinary() {
    const std::vector<OrdinaryResult>& results = ordinaryResults();
    if (results.empty())
        return;
    const auto whole = std::count_if(results.begin(), results.end(), [](const OrdinaryResult& r) { return r.whole; });
    std::printf("ordinary-whole: %td of %zu\n", whole, results.size());
    const OrdinaryResult* dearest = &results.front();
    const OrdinaryResult* dearestLater = &results.front();
    for (const OrdinaryResult& r : results) {
        if (r.lifted > dearest->lifted)
            dearest = &r;
        if (r.liftedLater > dearestLater->liftedLater)
            dearestLater = &r;
        if (!r.whole) {
            const FramesCompared& c = r.compared;
            std::printf("ordinary row drawn otherwise: %s: %lld of %lld pixels (%.3f %%) in %d of %d frames, a "
                        "channel by up to %d; frames %d lifted, %d within; refused: %s%s%s\n",
                        r.name.c_str(), (long long)c.pixels, (long long)c.pixelsCompared,
                        c.pixelsCompared ? 100.0 * double(c.pixels) / double(c.pixelsCompared) : 0.0, c.differing,
                        c.frames, c.largest, r.framesLifted, r.framesWithin,
                        r.refused.empty() ? "none" : r.refused.c_str(), r.stopped.empty() ? "" : "; ",
                        r.stopped.c_str());
        }
        if (r.lifted >= 1 || r.liftedLater >= 1)
            std::printf("ordinary row not under the reference lifted: %s (slowest frame %.2f of the reference's, "
                        "later frames %.2f of its steady frame)\n",
                        r.name.c_str(), r.lifted, r.liftedLater);
        if (r.compared.lit == 0)
            std::printf("ordinary row showing nothing: %s\n", r.name.c_str());
    }
    std::printf("ordinary-lifted worst: %.2f of the reference (%s); later frames %.2f of its steady frame (%s)\n",
                dearest->lifted, dearest->name.c_str(), dearestLater->liftedLater, dearestLater->name.c_str());
    std::fflush(stdout);
}

// A read or sweep row is heap-charged when the memory its process added by
// the end of its read (what the player does before its first frame) stays
// within the most the content total held for it by then, with the slack the
// tests allow a read. The frames are left out: what the driver holds to draw
// (compiled programs, the triangles its rasteriser bins) is no record's.
bool heapCharged(const Outcome& o) {
    const auto bytes = [](double mib) { return int64_t(mib * double(1 << 20)); };
    return TestSupport::heldWithinCharge(bytes(o.readPeakMiB), bytes(o.chargedReadPeakMiB));
}

// After the ratios: how many read and sweep rows are heap-charged, and each
// one that is not with its two figures.
void reportHeapCharged() {
    int rows = 0, charged = 0;
    std::string uncharged;
    for (const auto& [name, o] : outcomes()) {
        if (name.compare(0, std::strlen(kRead), kRead) != 0 && name.compare(0, std::strlen(kSweep), kSweep) != 0)
            continue;
        ++rows;
        if (heapCharged(o)) {
            ++charged;
            continue;
        }
        char line[512];
        std::snprintf(line, sizeof line, "heap not charged: %s: %.2f MiB added by the read, %.2f MiB charged%s\n",
                      name.c_str(), o.readPeakMiB, o.chargedReadPeakMiB,
                      o.stop == 2 ? " (stopped by its memory)" : "");
        uncharged += line;
    }
    if (rows == 0)
        return;
    std::printf("heap-charged: %d of %d\n%s", charged, rows, uncharged.c_str());
    std::fflush(stdout);
}

// The ordinary rows at both sizes, each size's together.
std::vector<Row> ordinaryRows() {
    std::vector<Row> narrow, wide;
    addOrdinaryRows([&](const std::string& kind, const Maker& maker, int64_t units) {
        Row row{"ordinary/" + kind, maker.build, 0, maker.prepare, maker.steady};
        row.units = units;
        row.ordinary = true;
        narrow.push_back(row);
        row.name = "ordinary-1080/" + kind;
        row.width = kWideWidth;
        row.height = kWideHeight;
        wide.push_back(row);
    });
    narrow.insert(narrow.end(), wide.begin(), wide.end());
    return narrow;
}

const bool registered = [] {
    registerAsPlayer();
    g_registered = registeredClasses().size();
    g_drawing = drawingClasses().size();
    std::atexit(reportSweep);
    // Made before its report is registered, so that it is gone only after.
    ordinaryResults();
    std::atexit(reportOrdinary);
    outcomes();
    std::atexit(reportHeapCharged);
    registeredRows() = atBothSizes(rows());
    for (Row& row : ordinaryRows())
        registeredRows().push_back(std::move(row));
    for (const Row& row : registeredRows())
        benchmark::RegisterBenchmark(benchmarkName(row).c_str(),
                                     [row](benchmark::State& state) { measureInRun(state, row); })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace Caps
