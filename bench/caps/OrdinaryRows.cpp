// The caps bench's ordinary rows (see the top of bench/caps.cpp): for every
// frame budget and the ledger of drawn work, and every kind that pays into
// them, the most of that kind an ordinary production shows, drawn within the
// budgets and with them lifted so that their pixels can be compared.
//
// How many of each: its frames drawn with the budgets lifted cost about half
// the reference frame or less (one diffusion effect at its cap), measured on
// two cores of a machine loaded by other builds, so that a row stays under the
// reference as load comes and goes. Each row prints that ratio
// ("lifted_x_diffusion"), and its slowest lifted frame after the first over
// the reference's steady frame ("lifted_later_x_steady": the first frame's
// read and first use of the driver move most with load); a row whose lifted
// frames reach the reference by either is named among the closing lines.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/caps/Caps.h"
#include "core/Factory.h"
#include "core/Variable.h"
#include "effects/TextureEffect.h"
#include "effects/geometric/CreationPlanner.h"
#include "effects/geometric/DiffusionEffect.h"
#include "effects/geometric/GridLimits.h"
#include "effects/geometric/KnifeExplosionEffect.h"
#include "effects/geometric/SplineBrushEffect.h"
#include "image/Image.h"
#include "render/InternalTexture.h"
#include "render/Shader.h"
#include "render/ShaderLibrary.h"
#include "render/TextureImage.h"
#include "render/TextureLibrary.h"
#include "scene/MeshLibrary.h"
#include "scene/MeshResource.h"
#include "scene/Model.h"
#include "scene/geometry/Array.h"
#include "scene/geometry/ParticleMesh.h"
#include "scene/systems/Boids.h"

namespace Caps {

namespace {

// ---- Pass effects: what they write shown over the window, as a production
// shows a blurred picture (an image layer as large as the layer screen).

constexpr const char* kWindowTarget = "target";

Layer shown(const std::string& texture) {
    return layerOf("ImageEffect", [texture](EFX::Effect& e) {
        set<Core::StringVariable>(e, "Texture", texture);
        set<Core::Vector2Variable>(e, "Position", Math::Vector2(320, 240));
        set<Core::IntegerVariable>(e, "Width", 640);
        set<Core::IntegerVariable>(e, "Height", 480);
    });
}

// The pass effect of the class from source into destination, its passes
// grown by the stored value under key.
Layer pass(const std::string& className, const char* key, int32_t value, const std::string& source,
           const std::string& destination) {
    return layerOf(className, [=](EFX::Effect& e) {
        set<Core::StringVariable>(e, "Source", source);
        set<Core::StringVariable>(e, "Destination", destination);
        set<Core::IntegerVariable>(e, key, value);
    });
}

// The small targets of the chains and a picture of 512 x 512, made as a
// production's renderer resource would make them.
constexpr int kSmallSide = 128;
constexpr int kChainTargets = 4;
constexpr const char* kChainPicture = "picture512";

std::string smallTarget(int k) {
    return "small" + std::to_string(k);
}

void prepareChains() {
    for (int k = 0; k < kChainTargets; ++k) {
        Core::Ref<Rend::InternalTexture> target(new Rend::InternalTexture);
        target->setName(smallTarget(k));
        target->setSize(kSmallSide, kSmallSide, Img::PF_RGBA);
        Rend::TextureLibrary::instance().add(Core::Ref<Rend::Texture>(target.get()));
    }
    Core::Ref<Img::Image2D> image(new Img::Image2D);
    image->create(512, 512, Img::PF_RGBA);
    image->setName(kChainPicture);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            image->setPixel(x, y, Img::packRGBA(uint8_t(x), uint8_t(y), uint8_t((x * y) >> 10), 255));
    Core::Ref<Rend::TextureImage> texture(new Rend::TextureImage);
    texture->setImage(image);
    Rend::TextureLibrary::instance().add(Core::Ref<Rend::Texture>(texture.get()));
}

// A bloom chain: blurs of the class, the first from the picture, each next
// from the one before, into small targets in turn, the last shown over the
// window. count chains of it, each after the one before.
Maker chain(const std::string& className, int blurs, int32_t iterations) {
    return {[=](int64_t count) {
                std::vector<Layer> list;
                for (int64_t c = 0; c < count; ++c)
                    for (int b = 0; b < blurs; ++b)
                        list.push_back(
                            pass(className, "Iterations", iterations,
                                 b == 0 ? std::string(kChainPicture) : smallTarget((b - 1) % kChainTargets),
                                 smallTarget(b % kChainTargets)));
                list.push_back(shown(smallTarget((blurs - 1) % kChainTargets)));
                return layers(list, 1);
            },
            prepareChains, nullptr};
}

// count pass effects of the class at the value, each from the picture into
// the target (the window's size, or a small one), the target shown after.
Maker passes(const std::string& className, const char* key, int32_t value, bool small) {
    return {[=](int64_t count) {
                const std::string into = small ? smallTarget(0) : std::string(kWindowTarget);
                std::vector<Layer> list(size_t(count), pass(className, key, value, "picture", into));
                list.push_back(shown(into));
                return layers(list, 1);
            },
            small ? prepareChains : std::function<void()>(), nullptr};
}

// ---- Geometric effects: each at its cap but those that cost about the
// reference or more at it. The grid effects at a quarter of the cell cap
// (the tunnel's at an eighth), the diffusion effect at half its resolution;
// knife explosions at half the knives, the bitmap explosion of a picture of
// 256 x 256, the creation squares at an eighth and the brush strokes at a
// quarter of the rate the plans hold; blocks at the block cap unoutlined,
// and outlined at the widest line only at the default grid.

constexpr int32_t kHalfSide = 512;

// The effect's cap layer with its values changed by change.
Layer changed(const std::string& name, std::function<void(EFX::Effect&)> change) {
    for (const auto& [known, layer] : geometricEffects())
        if (known == name)
            return [layer = layer, change] {
                Core::Ref<EFX::Effect> effect = layer();
                change(*effect);
                return effect;
            };
    std::fprintf(stderr, "no geometric effect %s\n", name.c_str());
    std::abort();
}

template <class V, class T> std::function<void(EFX::Effect&)> setting(const char* key, T value) {
    return [key, value](EFX::Effect& e) { set<V>(e, key, value); };
}

Layer geometric(const std::string& name) {
    const auto cells = [](int32_t rows, int32_t cols) {
        return [rows, cols](EFX::Effect& e) {
            set<Core::IntegerVariable>(e, "Rows", rows);
            set<Core::IntegerVariable>(e, "Cols", cols);
        };
    };
    if (name == "DiffusionEffect")
        return changed(
            name, setting<Core::IntegerVariable>("Resolution", EFX::DiffusionEffect::kMaxResolution / 2));
    if (name == "DistortEffect" || name == "DeformerEffect")
        return changed(name, cells(kHalfSide, kHalfSide));
    if (name == "TunnelEffect")
        return changed(name, cells(kHalfSide / 2, kHalfSide));
    if (name == "KnifeExplosionEffect")
        return changed(name,
                       setting<Core::IntegerVariable>("Knives", EFX::KnifeExplosionEffect::kMaxKnives / 2));
    if (name == "BitmapExplosionEffect")
        return changed(name, setting<Core::StringVariable>("Texture", std::string("picture")));
    // Creation squares and brush stamps, each about a screen large, and rays
    // across the screen: what one effect may fill is held to kMaxEffectCells
    // even with the budgets lifted (about 70 screens of squares at
    // 1024 x 768 and 30 at 1920 x 1080), so a row asking more would be cut
    // alike in both runs and prove nothing. About 12 screens of each (24
    // squares out at the frames' times, 12 stamps and the two screens the
    // brush lays besides, 1536 rays 4 pixels wide) cost about half the
    // reference at 1920 x 1080.
    if (name == "CreationRaysEffect")
        return changed(name, [](EFX::Effect& e) {
            set<Core::FloatVariable>(e, "Frequency", 1536.0f / kLayerEnd);
            set<Core::FloatVariable>(e, "LineSize", 4.0f);
        });
    if (name == "CreationQuadsEffect")
        return changed(name, setting<Core::FloatVariable>("Frequency", 24.0f / kLayerEnd));
    if (name == "SplineBrushEffect")
        return changed(name, setting<Core::FloatVariable>("Segments", 3.0f));
    // Blocks at the block cap, unoutlined: outlined even 2 pixels wide, one
    // such grid costs about the reference (see outlinedBlocks).
    if (name == "BlocksEffect")
        return changed(name, setting<Core::FloatVariable>("Outline", 0.0f));
    return changed(name, [](EFX::Effect&) {});
}

// Blocks outlined at the widest line, at the default 16 x 16: each block's
// outline fills many screens, so that two such grids cost about half the
// reference at either window size (of 24 x 24, 1.4 to 1.6 of it).
Layer outlinedBlocks() {
    return changed("BlocksEffect", [](EFX::Effect& e) {
        set<Core::IntegerVariable>(e, "Rows", 16);
        set<Core::IntegerVariable>(e, "Cols", 16);
    });
}

Maker effects(const Layer& layer) {
    return {[layer](int64_t count) { return layers({layer}, count); }, nullptr, nullptr};
}

// ---- Balls seen far away: a sphere of rings x segments quads (two poles of
// triangles), radius 0.3, as a mesh file; or its vertices alone (points), as
// a point cloud for particle meshes, which draw nothing of the triangles.

struct Ball {
    const char* name;
    int rings, segments;
    bool points = false;
};

const std::string& ballRecord(const Ball& ball) {
    static std::map<std::string, std::string> made;
    if (const auto found = made.find(ball.name); found != made.end())
        return found->second;
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    const auto at = [&ball](int r, int s) { return uint32_t(r * (ball.segments + 1) + s); };
    for (int r = 0; r <= ball.rings; ++r)
        for (int s = 0; s <= ball.segments; ++s) {
            const float up = 3.14159265f * float(r) / float(ball.rings);
            const float round = 6.2831853f * float(s) / float(ball.segments);
            SG::Mesh::Vertex v;
            v.position = {0.3f * std::sin(up) * std::cos(round), 0.3f * std::cos(up),
                          0.3f * std::sin(up) * std::sin(round)};
            mesh->addVertex(v);
        }
    const Core::Ref<Rend::Shader> plain = Rend::ShaderLibrary::instance().find("plain");
    for (int r = 0; r < ball.rings && !ball.points; ++r)
        for (int s = 0; s < ball.segments; ++s)
            for (const auto& corners : {std::array<uint32_t, 3>{at(r, s), at(r + 1, s), at(r + 1, s + 1)},
                                        std::array<uint32_t, 3>{at(r, s), at(r + 1, s + 1), at(r, s + 1)}}) {
                SG::Mesh::Triangle triangle;
                triangle.shader = plain;
                std::copy(corners.begin(), corners.end(), triangle.indices);
                mesh->addTriangle(triangle);
            }
    mesh->computeNormals();
    mesh->buildShaderGroups();
    std::ostringstream file;
    SG::MeshLibrary::writeMSH(*mesh, file);
    Core::Ref<SG::MeshResource> resource(new SG::MeshResource);
    resource->setName(ball.name);
    resource->setData(file.str());
    forgetMesh(ball.name);
    SG::MeshLibrary::instance().load(*resource);
    std::ostringstream out;
    Core::Factory::instance().writeObject(out, resource);
    return made[ball.name] = out.str();
}

Neighbours ballNeighbour(const Ball& ball) {
    const std::string name = ball.name;
    return {[ball] { return ballRecord(ball); },
            [name](int64_t) { return SG::MeshLibrary::instance().find(name); }, [name] { forgetMesh(name); }};
}

// Where a ball seen from over the origin lies within one tile of 64 x 64
// pixels of the window, at 1024 x 768 and at 1920 x 1080 alike (the centre
// of either window is a tile's corner on x, and at 1024 x 768 on y too).
const Math::Vector3 kOnOneTile{1.2f, -1.9f, 0};

// Where the k-th ball lies about that place, as a flock's members do: within
// 0.45 of it on each axis, so that every ball stays on the tile in either
// window and thinned copies show.
Math::Vector3 scattered(int64_t k) {
    const auto part = [k](uint64_t axis) {
        uint64_t x = uint64_t(k) * 3 + axis + 1;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return 0.9f * (float((x ^ (x >> 31)) & 0xFFFF) / 65535.0f - 0.5f);
    };
    return {kOnOneTile.x + part(0), kOnOneTile.y + part(1), kOnOneTile.z + part(2)};
}

// The unit: a model of the ball on that tile.
SceneKind ballModels(const MeshOf& meshOf) {
    return nodeKindAt(
        [meshOf](int64_t k) {
            Core::Ref<SG::Model> model(new SG::Model);
            model->setMesh(meshOf(k));
            model->setPosition(scattered(k));
            return Core::Ref<SG::Node>(model.get());
        },
        kOverOrigin);
}

// The unit: a particle mesh of the ball on that tile, a pixel's sprite at
// each vertex.
SceneKind ballPoints(const MeshOf& meshOf) {
    return nodeKindAt(
        [meshOf](int64_t k) {
            Core::Ref<SG::ParticleMesh> points(new SG::ParticleMesh);
            points->setMesh(meshOf(k));
            points->setMaterial(Rend::ShaderLibrary::instance().find("plain"));
            points->setSpriteSize(0.02f);
            points->setPosition(kOnOneTile);
            return Core::Ref<SG::Node>(points.get());
        },
        kOverOrigin);
}

// The unit: an array of 16 x 16 x 16 cubes, each half a cube apart.
SceneKind cubeArrays() {
    return nodeKindAt(
        [](int64_t) {
            Core::Ref<SG::Array> array(new SG::Array);
            array->setMesh(cubeMesh()(0));
            array->setCountX(16);
            array->setCountY(16);
            array->setCountZ(16);
            array->setSpacing(3, 3, 3);
            return Core::Ref<SG::Node>(array.get());
        },
        kOverOrigin);
}

// A cube grid of 96 cells a side (of 128 at most), fed by the metaballs the
// bench gives a grid at its cap (as many as one update of it may add): at
// 128 its first frame, which makes the lattice and the surface's buffers
// (some 80 MiB first touched), cost the reference's frame or more on two
// idle cores, and far more on a loaded machine; with half the metaballs,
// 0.93 to 0.96 of it.
constexpr int32_t kOrdinaryGridSide = 96;

Maker withSteady(Maker maker, Steady steady) {
    maker.steady = std::move(steady);
    return maker;
}

// The copies of each drawing class's object: 32 of those that cost least,
// fewer of dearer ones, one of those costly in themselves (at their caps).
// Snakes and particle systems of window quads at their caps are no
// ordinary picture at any count of copies (their lifted frames run past a
// minute), nor two terrains of the widest map here: the rows of those kinds
// hold fewer.
int32_t copiesOf(const std::string& name) {
    static const std::map<std::string, int32_t> fewer = {
        {"PointLight", 12},   {"ParticleMesh", 12}, {"SoftMesh", 12}, {"SplineMesh", 12},
        {"SpringSystem", 12}, {"RadialArray", 8},   {"Ribbon", 4},    {"SplineOutline", 4},
        {"CubeGrid", 1},      {"FractalSystem", 1}, {"IFSSystem", 1}, {"Boids", 1},
        {"Pipe", 1},          {"PaperSpline", 1},   {"Snake", 0},     {"Particles", 0},
        {"Terrain", 0}};
    const auto found = fewer.find(name);
    return found != fewer.end() ? found->second : 32;
}

} // namespace

void addOrdinaryRows(const AddOrdinaryRow& add) {
    // Texture passes: bloom chains into small targets (two and three blurs
    // of 16 iterations, four of 8), two of each pass effect at its cap into
    // a small target (past the count of passes the budget holds), and one of
    // each into a window-sized target at one iteration or a radius of 4 (a
    // pass over the window costs about a 15th of the reference's frame here,
    // and the first frame, which makes the target, more).
    add("chain/blur-2x16", chain("BlurEffect", 2, 16), 1);
    add("chain/blur-3x16", chain("BlurEffect", 3, 16), 1);
    add("chain/blur-4x8", chain("BlurEffect", 4, 8), 1);
    add("chain/glow-2x16", chain("GlowEffect", 2, 16), 1);
    for (const auto& [name, layer] : passEffects()) {
        const bool iterated = name == "BlurEffect" || name == "GlowEffect";
        const char* key = iterated ? "Iterations" : "Radius";
        const int32_t cap = iterated ? EFX::kMaxBlurIterations : EFX::kMaxBlurRadius;
        add("passes-small/" + name, passes(name, key, cap, true), 2);
        add("passes/" + name, passes(name, key, iterated ? 1 : 4, false), 1);
    }
    // Geometric effects: one of each (see geometric), two blocks effects at
    // the block cap, and two outlined at the widest line.
    for (const auto& [name, layer] : geometricEffects())
        add("effects/" + name, effects(geometric(name)), name == "BlocksEffect" ? 2 : 1);
    add("effects/BlocksEffect-outlined", effects(outlinedBlocks()), 2);
    // Scene kinds with budgets of their own, at the caps of their records
    // (the cube grid's lattice smaller, see kOrdinaryGridSide).
    add("cube-grids", sceneMaker(cubeGrids(kOrdinaryGridSide), Showing{}), 1);
    add("flocks", withSteady(sceneMaker(flocks(false, cubeMesh()), Showing{}), flocksSettled()), 2);
    // The controllers' chain, a cube on each joint, its tip on goals that
    // move together (the joints move as well as turn, so the chain hangs
    // from its tip as a bar; turning alone, it bends from its base to the
    // goals, but the solve then spends all its work, about 0.9 of the
    // reference's steady frame).
    add("ik-controllers", sceneMaker(controllers(true), Showing{}), 1);
    add("terrains", sceneMaker(terrains(false), Showing{}), 1);
    add("fractals", sceneMaker(fractals("MandelbrotFractalIterator"), Showing{}), 1);
    add("ifs", sceneMaker(ifs(), Showing{}), 1);
    add("particles",
        withSteady(sceneMaker(particles("SphereEmitter", "", false, nullptr), Showing{}), particlesFilled()),
        1);
    add("ribbons", sceneMaker(ribbons(), Showing{}), 1);
    add("arrays", sceneMaker(cubeArrays(), Showing{}), 1);
    add("radial-arrays", sceneMaker(radialArrays(false, cubeMesh()), Showing{}), 4);
    add("radial-arrays-controlled", sceneMaker(radialArrays(true, cubeMesh()), Showing{}), 4);
    add("snakes", sceneMaker(snakes(cubeMesh()), Showing{}), 2);
    add("spectrum-functions", spectrumFunctions("FFTFunction"), 16);
    // Deformers and skins rewriting one grid model each.
    const MeshOf grid = gridNeighbour().meshOf;
    add("models-grid", gridMaker(deformedModels("", grid)), 96);
    for (const char* deformer : {"BendController", "PerlinController", "MorphController", "BevelController"})
        add(std::string("deformed/") + deformer, gridMaker(deformedModels(deformer, grid)), 32);
    add("deformed/SkinController", gridMaker(skins(true)), 32);
    // Copies through targets: a fractal system at its cap shown again by
    // two instances (their time moved by controllers, too), clones and scene
    // effects at time offsets (three of each cost 1.2 to 1.4 of the
    // reference's steady frame at 1024 x 768 on two idle cores).
    const SceneKind fractal = fractals("MandelbrotFractalIterator");
    add("shown/instances", shownTarget(fractal, ShownBy::kInstances, false), 2);
    add("shown/instances-timed", shownTarget(fractal, ShownBy::kInstances, true), 2);
    add("shown/clones", shownTarget(fractal, ShownBy::kClones, false), 2);
    add("shown/views", shownTarget(fractal, ShownBy::kViews, false), 2);
    // Every drawing class of the factory: one object (showing the window
    // quad, as large as the window, or at its caps) and a radial array of
    // copies of it.
    std::map<int32_t, std::map<std::string, Maker>> tables;
    for (const std::string& name : drawingClasses()) {
        const int32_t copies = copiesOf(name);
        if (copies == 0)
            continue;
        // A flock of the most boids, each a square 80 wide, costs more than
        // the reference's frame drawn twice (at 1920 x 1080 its later frames
        // 1.5 of the reference's steady frame): an ordinary flock holds a
        // third of them.
        if (name == "CubeGrid") {
            add("copies/" + name, sceneMaker(copied(copies, cubeGrids(kOrdinaryGridSide)), Showing{}), 1);
            continue;
        }
        if (name == "Boids") {
            add("copies/" + name,
                meshMaker([copies](const MeshOf& mesh) {
                    return copied(copies, flocks(false, mesh, SG::Boids::kMaxBoids / 3));
                }, quadNeighbour(kWindowQuad, 0), flocksSettled(), Showing{}),
                1);
            continue;
        }
        if (!tables.count(copies))
            tables[copies] = siteCopyMakers(copies);
        if (const auto found = tables[copies].find(name); found != tables[copies].end())
            add("copies/" + name, found->second, 1);
    }
    // Stacked on one tile, as a flock seen far away: 3000 models of a ball
    // of 224 triangles, 200 of one of 3968, and three particle meshes of a
    // cloud of 66,177 points. The first frame reads the cloud and makes the
    // meshes' sprites: with a ball of 131,841 vertices and its triangles
    // (16 MB) it cost 1.3 of the reference's frame, with those vertices
    // alone (4 MB) about the reference's.
    add("tile/balls-224", meshMaker(ballModels, ballNeighbour({"ball224.msh", 7, 16}), nullptr, Showing{}),
        3000);
    add("tile/balls-3968", meshMaker(ballModels, ballNeighbour({"ball3968.msh", 31, 64}), nullptr, Showing{}),
        200);
    add("tile/particle-balls",
        meshMaker(ballPoints, ballNeighbour({"points66177.msh", 128, 512, true}), nullptr, Showing{}), 3);
    // Fill: one model of a window quad drawn 64 times over, added without
    // the depth test (slices of a volume seen end on), and the same opaque
    // (96 added slices cost 1.3 of the reference's steady frame at
    // 1920 x 1080 on two idle cores).
    const Quad added{kWindowQuad.name, kWindowQuad.half, true};
    add("fill/slices-64", meshMaker(models, quadNeighbour(added, 64 * 24), nullptr, Showing{}), 1);
    add("fill/slices-opaque-64", meshMaker(models, quadNeighbour(kWindowQuad, 64 * 24), nullptr, Showing{}),
        1);
}

bool captureFrame(const std::string& stem, int index, int width, int height) {
    return writeWindowPixels(stem + std::to_string(index), width, height);
}

bool writeWindowPixels(const std::string& path, int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    GLint readBinding = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readBinding));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
    return bool(out);
}

FramesCompared compareFrames(const std::string& stemA, const std::string& stemB, int count, int width,
                             int height) {
    FramesCompared compared;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    std::vector<char> a(bytes), b(bytes);
    for (int f = 0; f < count; ++f) {
        std::ifstream inA(stemA + std::to_string(f), std::ios::binary),
            inB(stemB + std::to_string(f), std::ios::binary);
        inA.read(a.data(), std::streamsize(bytes));
        inB.read(b.data(), std::streamsize(bytes));
        ++compared.frames;
        compared.pixelsCompared += int64_t(width) * height;
        if (!inA || !inB) {
            // A frame not captured counts as differing everywhere.
            ++compared.differing;
            compared.pixels += int64_t(width) * height;
            compared.largest = 255;
            continue;
        }
        int64_t differing = 0;
        for (size_t p = 0; p < bytes; p += 4) {
            int most = 0;
            for (size_t c = 0; c < 3; ++c)
                most = std::max(most, std::abs(int(uint8_t(a[p + c])) - int(uint8_t(b[p + c]))));
            differing += most > 0 ? 1 : 0;
            compared.lit += a[p] || a[p + 1] || a[p + 2] ? 1 : 0;
            compared.largest = std::max(compared.largest, most);
        }
        compared.pixels += differing;
        compared.differing += differing > 0 ? 1 : 0;
    }
    return compared;
}

} // namespace Caps
