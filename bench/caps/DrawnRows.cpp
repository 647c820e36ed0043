// The caps bench's rows of models of small meshes (see the top of
// bench/caps.cpp): flocks of balls of few and of many triangles, piled on one
// of the renderer's tiles or spread over the window, near the eye, at the
// ordinary distance and far, drawn with the budgets lifted at each window
// size beside what their copies ask of the drawn work. Each row prints, as
// the shape rows do, its steady frame over the reference's and its
// overcharge: (what it asked / the budget's level) / (its frame / the
// reference frame).
#include <cstdint>
#include <sstream>
#include <string>

#include "bench/caps/Caps.h"
#include "core/Factory.h"
#include "render/ShaderLibrary.h"
#include "scene/MeshLibrary.h"
#include "scene/MeshResource.h"
#include "scene/Light.h"
#include "scene/Model.h"
#include "tests/scene/MeshFixtures.h"

namespace Caps {

namespace {

constexpr const char* kPrefix = "rate/shape/drawn/";

struct WindowSize {
    int width, height;
};
constexpr WindowSize kSizes[] = {{1024, 768}, {1920, 1080}};

// A ball of radius 0.3 (about 13 pixels across at the ordinary distance in a
// 1024 x 768 window): slices x stacks.
struct BallShape {
    const char* name;
    uint32_t slices, stacks;
    int64_t models;
};
// 224 and 3968 triangles, as many models as ask about the budget's level.
constexpr BallShape kBalls[] = {{"drawn-ball224.msh", 16, 8, 6000}, {"drawn-ball3968.msh", 64, 32, 400}};

Neighbours ballOf(const BallShape& ball) {
    const std::string name = ball.name;
    return {[ball] {
                std::ostringstream file;
                SG::MeshLibrary::writeMSH(
                    *MeshFixtures::ball(ball.slices, ball.stacks, 0.3f, Rend::ShaderLibrary::instance().find("plain")),
                    file);
                Core::Ref<SG::MeshResource> resource(new SG::MeshResource);
                resource->setName(ball.name);
                resource->setData(file.str());
                forgetMesh(ball.name);
                SG::MeshLibrary::instance().load(*resource);
                std::ostringstream out;
                Core::Factory::instance().writeObject(out, resource);
                return out.str();
            },
            [name](int64_t) { return SG::MeshLibrary::instance().find(name); }, [name] { forgetMesh(name); }};
}

// How far from the eye (which stands 30 over the origin): the depth a model
// lies at.
struct Distance {
    const char* name;
    float z;
};
constexpr Distance kDistances[] = {{"near", 20.0f}, {"mid", 0.0f}, {"far", -90.0f}};

// Where the k-th of count models lies at depth z: piled within a few pixels
// of one place inside one 64-pixel tile of either window, or spread evenly
// over the window's view at that depth.
Math::Vector3 placed(int64_t k, int64_t count, bool piled, float z) {
    const float scale = (30.0f - z) / 30.0f;
    uint64_t h = uint64_t(k) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    const float jitterX = float(h & 0xFFFF) / 65535.0f - 0.5f, jitterY = float((h >> 16) & 0xFFFF) / 65535.0f - 0.5f;
    if (piled)
        return {scale * (1.2f + 0.9f * jitterX), scale * (-1.9f + 0.9f * jitterY), z};
    // The view from 30 away is some 46 by 35 units at 1024 x 768.
    int64_t columns = 1;
    while (columns * columns * 3 < count * 4)
        ++columns;
    const int64_t rows = (count + columns - 1) / columns;
    const float x = (float(k % columns) + 0.5f) / float(columns) - 0.5f;
    const float y = (float(k / columns) + 0.5f) / float(rows) - 0.5f;
    return {scale * 44.0f * x, scale * 33.0f * y, z};
}

// lights point lights over the scene, added before the models, so that
// every model is drawn lit by them.
SceneKind lit(SceneKind kind, int lights) {
    if (lights == 0)
        return kind;
    kind.start = [start = kind.start, lights](SG::Node& root, const std::string& names) {
        for (int i = 0; i < lights; ++i) {
            Core::Ref<SG::PointLight> light(new SG::PointLight);
            light->setName(names + "light" + std::to_string(i));
            light->setPosition({float(i) - 4.0f, 3.0f, 40.0f});
            root.addChild(light);
        }
        return start(root, names);
    };
    return kind;
}

Maker modelsOf(const BallShape& ball, bool piled, float z, int lights) {
    const int64_t count = ball.models;
    const auto kind = [count, piled, z, lights](const MeshOf& meshOf) {
        return lit(nodeKindAt(
            [meshOf, count, piled, z](int64_t k) {
                Core::Ref<SG::Model> model(new SG::Model);
                model->setMesh(meshOf(k));
                model->setPosition(placed(k, count, piled, z));
                return Core::Ref<SG::Node>(model.get());
            },
            kOverOrigin), lights);
    };
    Maker made = meshMaker(kind, ballOf(ball), nullptr, Showing{});
    // Every row draws its count of models, whatever unit count it is asked.
    made.build = [build = made.build, count](int64_t) { return build(count); };
    return made;
}

} // namespace

void addDrawnRows(const AddRateRow& add) {
    for (const BallShape& ball : kBalls)
        for (const bool piled : {true, false})
            for (const Distance& distance : kDistances) {
                const std::string name = std::string(kPrefix) + "balls-" +
                                         std::to_string(2 * ball.slices * (ball.stacks - 1)) + "/models-" +
                                         std::to_string(ball.models) + (piled ? "/piled/" : "/spread/") +
                                         distance.name;
                for (const WindowSize& size : kSizes)
                    add(name + "/" + std::to_string(size.width) + "x" + std::to_string(size.height),
                        modelsOf(ball, piled, distance.z, 0), size.width, size.height);
            }
    // Lit: spread at the ordinary distance under one light and under eight.
    for (const BallShape& ball : kBalls)
        for (const int lights : {1, 8}) {
            const std::string name = std::string(kPrefix) + "balls-" +
                                     std::to_string(2 * ball.slices * (ball.stacks - 1)) + "/models-" +
                                     std::to_string(ball.models) + "/spread/mid/lights-" + std::to_string(lights);
            for (const WindowSize& size : kSizes)
                add(name + "/" + std::to_string(size.width) + "x" + std::to_string(size.height),
                    modelsOf(ball, false, 0.0f, lights), size.width, size.height);
        }
}

} // namespace Caps
