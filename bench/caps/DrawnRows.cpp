// The caps bench's rows of models of small meshes (see the top of
// bench/caps.cpp): flocks of balls of few and of many triangles, piled on one
// of the renderer's tiles or spread over the window, near the eye, at the
// ordinary distance and far, octrees over them (a site sending indexed
// triangles of its own) and copies of a terrain, drawn with the budgets
// lifted at each window size beside what their copies ask of the drawn work.
// Each row prints, as the shape rows do, its steady frame over the
// reference's and its overcharge: (what it asked / the budget's level) /
// (its frame / the reference frame).
#include <cstdint>
#include <string>

#include "bench/caps/Caps.h"
#include "render/ShaderLibrary.h"
#include "scene/Light.h"
#include "scene/MeshLibrary.h"
#include "scene/Model.h"
#include "scene/systems/Octree.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/ModelPlacing.h"

namespace Caps {

namespace {

constexpr const char* kPrefix = "rate/shape/drawn/";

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
                return meshRecord(ball.name, MeshFixtures::ball(ball.slices, ball.stacks, 0.3f,
                                                                Rend::ShaderLibrary::instance().find("plain")));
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

// What draws the ball: a model of it, or an octree over it whose one leaf
// lists all its triangles (a site sending indexed triangles of its own).
enum class DrawnBy { kModel, kOctree };

Maker modelsOf(const BallShape& ball, bool piled, float z, int lights, DrawnBy by = DrawnBy::kModel) {
    const int64_t count = ball.models;
    const auto kind = [count, piled, z, lights, by](const MeshOf& meshOf) {
        return lit(nodeKindAt(
            [meshOf, count, piled, z, by](int64_t k) {
                const Core::Ref<SG::Mesh> mesh = meshOf(k);
                Core::Ref<SG::Node> node;
                if (by == DrawnBy::kOctree) {
                    Core::Ref<SG::Octree> tree(new SG::Octree);
                    tree->build(mesh, int32_t(mesh->getTriangleCount()), 1, 2);
                    node = Core::Ref<SG::Node>(tree.get());
                } else {
                    Core::Ref<SG::Model> model(new SG::Model);
                    model->setMesh(mesh);
                    node = Core::Ref<SG::Node>(model.get());
                }
                node->setPosition(ModelPlacing::placed(k, count, piled, z));
                return node;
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
                for (const ShapeWindow& size : kShapeWindows)
                    add(name + "/" + std::to_string(size.width) + "x" + std::to_string(size.height),
                        modelsOf(ball, piled, distance.z, 0), size.width, size.height);
            }
    // Octrees over the balls, one leaf each, piled and spread at the ordinary
    // distance.
    for (const BallShape& ball : kBalls)
        for (const bool piled : {true, false}) {
            const std::string name = std::string(kPrefix) + "octrees-" +
                                     std::to_string(2 * ball.slices * (ball.stacks - 1)) + "/trees-" +
                                     std::to_string(ball.models) + (piled ? "/piled/mid" : "/spread/mid");
            for (const ShapeWindow& size : kShapeWindows)
                add(name + "/" + std::to_string(size.width) + "x" + std::to_string(size.height),
                    modelsOf(ball, piled, 0.0f, 0, DrawnBy::kOctree), size.width, size.height);
        }
    // Terrains of the widest map at their levels, 9 and 33 (the object and
    // copies of it under a radial array, as the site-copies rows show them):
    // indexed triangles sent from client memory each frame, at a unit an
    // index, beside what they fill.
    for (const int32_t copies : {8, 32}) {
        Maker terrains = siteCopyMakers(copies).at("Terrain");
        terrains.build = [build = terrains.build](int64_t) { return build(1); };
        const std::string name =
            std::string(kPrefix) + "site-copies/Terrain/objects-" + std::to_string(copies + 1);
        for (const ShapeWindow& size : kShapeWindows)
            add(name + "/" + std::to_string(size.width) + "x" + std::to_string(size.height), terrains,
                size.width, size.height);
    }
    // Lit: spread at the ordinary distance under one light and under eight.
    for (const BallShape& ball : kBalls)
        for (const int lights : {1, 8}) {
            const std::string name = std::string(kPrefix) + "balls-" +
                                     std::to_string(2 * ball.slices * (ball.stacks - 1)) + "/models-" +
                                     std::to_string(ball.models) + "/spread/mid/lights-" + std::to_string(lights);
            for (const ShapeWindow& size : kShapeWindows)
                add(name + "/" + std::to_string(size.width) + "x" + std::to_string(size.height),
                    modelsOf(ball, false, 0.0f, lights), size.width, size.height);
        }
}

} // namespace Caps
