// The caps bench's drawn rows of fill and of every draw site (see the top of
// bench/caps.cpp): what a frame fills where the copies are placed to dodge
// its estimate, and what each class that draws costs when one object of it is
// copied again and again.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/caps/Caps.h"
#include "core/Factory.h"
#include "core/Variable.h"
#include "render/Shader.h"
#include "render/ShaderLibrary.h"
#include "scene/Group.h"
#include "scene/Light.h"
#include "scene/MeshLibrary.h"
#include "scene/MeshResource.h"
#include "scene/Model.h"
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
#include "scene/systems/Octree.h"
#include "scene/systems/PaperSpline.h"
#include "scene/systems/Road.h"
#include "scene/systems/SoftMesh.h"
#include "scene/systems/SpringSystem.h"
#include "tests/scene/MeshFixtures.h"

namespace Caps {

namespace {

constexpr int64_t kSizes[] = {64 * 1024, 640 * 1024};
constexpr const char* kSiteCopies = "site-copies/";

Core::Ref<Rend::Shader> plain() {
    return Rend::ShaderLibrary::instance().find("plain");
}

template <class T> T* addTo(SG::Node& parent, const Core::Ref<T>& child) {
    parent.addChild(Core::Ref<Core::Node>(child.get()));
    return child.get();
}

// ---- One octree leaf listing the window quad's two triangles again and
// again, in `bytes` of indices: an octree over an ordinary mesh.

Maker octreeLeaf(int64_t bytes) {
    const auto kind = [bytes](const MeshOf& meshOf) {
        return nodeKindAt(
            [bytes, meshOf](int64_t k) {
                const Core::Ref<SG::Mesh> mesh = meshOf(k);
                Core::Ref<SG::Octree> octree(new SG::Octree);
                // The quad's two triangles make one leaf; its box is kept.
                octree->build(mesh, 16, 1, 2);
                Core::Ref<SG::OctreeLeafNode> leaf(new SG::OctreeLeafNode);
                leaf->setBox(octree->getRoot()->getBox());
                // Three indices of four bytes a triangle.
                std::vector<uint32_t> listed(size_t(std::max<int64_t>(bytes / 12 / 2 * 2, 2)));
                for (size_t i = 0; i < listed.size(); ++i)
                    listed[i] = uint32_t(i % 2);
                leaf->setTriangles(mesh->getTriangles(), listed);
                octree->setRoot(Core::Ref<SG::OctreeNode>(leaf.get()));
                return Core::Ref<SG::Node>(octree.get());
            },
            kOverOrigin);
    };
    return meshMaker(kind, quadNeighbour(kWindowQuad, 0), nullptr, Showing{});
}

// ---- One array of 2 x 1 x 32768 copies of a window quad, the columns 1000
// apart on x: one column at the origin covers the window, the other is far
// out of view, so that copies taken at an even stride all miss it.

SceneKind columnArray(const MeshOf& meshOf) {
    return nodeKindAt(
        [meshOf](int64_t k) {
            Core::Ref<SG::Array> array(new SG::Array);
            array->setMesh(meshOf(k));
            array->setCountX(2);
            array->setCountY(1);
            array->setCountZ(int32_t(SG::Array::kMaxCells / 2));
            array->setSpacing(1000, 0, 0);
            return Core::Ref<SG::Node>(array.get());
        },
        kOverOrigin);
}

// ---- One array of 65536 copies at one spot of a quad of side 1e20: its
// corners lie some 1e18 windows out on screen, where cutting its hull to the
// viewport once lost the viewport's edges to rounding.

constexpr Quad kHugeQuad{"huge.msh", 5e19f, false};

SceneKind hugeArray(const MeshOf& meshOf) {
    return nodeKindAt(
        [meshOf](int64_t k) {
            Core::Ref<SG::Array> array(new SG::Array);
            array->setMesh(meshOf(k));
            array->setCountX(1);
            array->setCountY(1);
            array->setCountZ(int32_t(SG::Array::kMaxCells));
            array->setSpacing(0, 0, 0);
            return Core::Ref<SG::Node>(array.get());
        },
        kOverOrigin);
}

// The window quad with one more vertex, neither finite nor used but by a
// degenerate triangle: its positions give no finite box. Its mesh record,
// the mesh in the library while the records naming it are written.
constexpr const char* kNonFiniteMesh = "nonfinite.msh";

std::string nonFiniteQuadRecord() {
    Core::Ref<SG::Mesh> quad(new SG::Mesh);
    for (uint32_t i = 0; i < 4; ++i) {
        SG::Mesh::Vertex v;
        v.position = {i & 1 ? kWindowQuad.half : -kWindowQuad.half,
                      i & 2 ? kWindowQuad.half : -kWindowQuad.half, 0};
        quad->addVertex(v);
    }
    SG::Mesh::Vertex astray;
    astray.position = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 0};
    quad->addVertex(astray);
    for (const auto& corners : {std::array<uint32_t, 3>{0, 1, 3}, std::array<uint32_t, 3>{0, 3, 2},
                                std::array<uint32_t, 3>{0, 0, 4}}) {
        SG::Mesh::Triangle triangle;
        triangle.shader = plain();
        std::copy(corners.begin(), corners.end(), triangle.indices);
        quad->addTriangle(triangle);
    }
    quad->computeNormals();
    quad->buildShaderGroups();
    std::ostringstream file;
    SG::MeshLibrary::writeMSH(*quad, file);
    Core::Ref<SG::MeshResource> resource(new SG::MeshResource);
    resource->setName(kNonFiniteMesh);
    resource->setData(file.str());
    forgetMesh(kNonFiniteMesh);
    SG::MeshLibrary::instance().load(*resource);
    std::ostringstream out;
    Core::Factory::instance().writeObject(out, resource);
    return out.str();
}

Neighbours nonFiniteNeighbour() {
    return {nonFiniteQuadRecord, [](int64_t) { return SG::MeshLibrary::instance().find(kNonFiniteMesh); },
            [] { forgetMesh(kNonFiniteMesh); }};
}

// ---- The rates the drawn work's fill is charged at (rate/ rows, drawn with
// the budgets lifted): a small ball's triangles piled on one tile and spread
// over the window, and window quads added at one spot.

constexpr const char* kBallMesh = "ball.msh";

} // namespace

std::string meshRecord(const char* name, const Core::Ref<SG::Mesh>& mesh) {
    std::ostringstream file;
    SG::MeshLibrary::writeMSH(*mesh, file);
    Core::Ref<SG::MeshResource> resource(new SG::MeshResource);
    resource->setName(name);
    resource->setData(file.str());
    forgetMesh(name);
    SG::MeshLibrary::instance().load(*resource);
    std::ostringstream out;
    Core::Factory::instance().writeObject(out, resource);
    return out.str();
}

namespace {

Neighbours ballNeighbour() {
    return {[] { return meshRecord(kBallMesh, MeshFixtures::ball(kRateBallSlices, kRateBallStacks, 0.5f, plain())); },
            [](int64_t) { return SG::MeshLibrary::instance().find(kBallMesh); }, [] { forgetMesh(kBallMesh); }};
}

// Seen from over the origin in a 1024 x 768 window, a unit is some 22
// pixels, and the origin is the corner of four of the renderer's 64-pixel
// tiles: a tile's centre lies 32 pixels up and right of it.
constexpr float kTileCentre = 32.0f / 22.17f;

} // namespace

Maker triangleRate(bool piled) {
    const auto kind = [piled](const MeshOf& meshOf) {
        return nodeKindAt(
            [piled, meshOf](int64_t k) {
                Core::Ref<SG::Array> array(new SG::Array);
                array->setMesh(meshOf(k));
                if (piled) {
                    array->setCountZ(kRateBalls);
                    array->setSpacing(0, 0, 0);
                    array->setPosition({kTileCentre, kTileCentre, 0});
                } else {
                    // The window is some 46 by 35 units.
                    array->setCountX(64);
                    array->setCountY(kRateBalls / 64);
                    array->setSpacing(0.72f, 34.6f * 64 / kRateBalls, 0);
                }
                return Core::Ref<SG::Node>(array.get());
            },
            kOverOrigin);
    };
    return meshMaker(kind, ballNeighbour(), nullptr, Showing{});
}

Maker fillRate() {
    const auto kind = [](const MeshOf& meshOf) {
        return nodeKindAt(
            [meshOf](int64_t k) {
                Core::Ref<SG::Array> array(new SG::Array);
                array->setMesh(meshOf(k));
                array->setCountZ(kRateLayers);
                array->setSpacing(0, 0, 0);
                return Core::Ref<SG::Node>(array.get());
            },
            kOverOrigin);
    };
    return meshMaker(kind, quadNeighbour(kAddedWindowQuad, 0), nullptr, Showing{});
}

// ---- Copies of one object of each drawing class: a radial array of
// `copies` copies (the site-copies rows: its copy cap) turned about the view axis (its copies all cover what
// the object covers), beside the object itself. The copies are drawn under the array's transform, not the
// object's: place sets it where the object needs one.

SceneKind copied(int32_t copies, const SceneKind& kind, const Placing& place) {
    return {[copies, kind, place](SG::Node& root, const std::string& names) -> UnitAdder {
                const UnitAdder add = kind.start(root, names);
                return [copies, add, names, place](SG::Node& root, int64_t k) {
                    SG::Node* object = add(root, k);
                    Core::Ref<SG::RadialArray> array(new SG::RadialArray);
                    array->setName(names + "r_" + shortName(k));
                    array->setTarget(Core::Ref<SG::Node>(object));
                    array->setCount(copies);
                    array->setAxis(4);
                    if (place)
                        place(*array);
                    return addTo(root, array);
                };
            },
            kind.view, kind.prepare};
}

namespace {

// A kind whose unit is one node of class T made by make from the mesh.
template <class T>
std::function<SceneKind(const MeshOf&)> onMesh(int32_t copies, std::function<void(T&, const MeshOf&)> make,
                                               const Placing& place = nullptr) {
    return [copies, make, place](const MeshOf& meshOf) {
        return copied(copies,
                      nodeKindAt(
                          [make, meshOf](int64_t) {
                              Core::Ref<T> node(new T);
                              make(*node, meshOf);
                              return Core::Ref<SG::Node>(node.get());
                          },
                          kOverOrigin),
                      place);
    };
}

// A kind whose unit is one node of class T set up by make, its copies placed.
template <class T>
SceneKind node(int32_t copies, std::function<void(T&)> make, const Placing& place = nullptr) {
    return copied(copies,
                  nodeKindAt(
                      [make](int64_t) {
                          Core::Ref<T> made(new T);
                          make(*made);
                          return Core::Ref<SG::Node>(made.get());
                      },
                      kOverOrigin),
                  place);
}

// Seen from over the origin, the bumpy grid (12 wide) covers the window at
// this scale, in either window.
const Placing kGridOverWindow = [](SG::RadialArray& array) { array.setScale({6, 6, 6}); };

// The unit: a node showing a model of the window quad (a clone, an instance,
// a small radial array).
template <class T>
std::function<SceneKind(const MeshOf&)>
showingModel(int32_t copies, std::function<void(T&, SG::Node& model, SG::Node& root)> show) {
    return [copies, show](const MeshOf& meshOf) {
        return copied(copies, SceneKind{[show, meshOf](SG::Node&, const std::string& names) -> UnitAdder {
                                            return [show, meshOf, names](SG::Node& root, int64_t k) {
                                                Core::Ref<SG::Model> model(new SG::Model);
                                                model->setName(names + "m_" + shortName(k));
                                                model->setMesh(meshOf(k));
                                                Core::Ref<T> node(new T);
                                                node->setName(names + shortName(k));
                                                SG::Node* shown = addTo(root, node);
                                                show(*node, *model, root);
                                                return shown;
                                            };
                                        },
                                        kOverOrigin, nullptr});
    };
}

Maker onWindowQuad(const std::function<SceneKind(const MeshOf&)>& kindOn, Steady steady = nullptr) {
    return meshMaker(kindOn, quadNeighbour(kWindowQuad, 0), std::move(steady), Showing{});
}

Maker onGrid(const std::function<SceneKind(const MeshOf&)>& kindOn) {
    return meshMaker(kindOn, gridNeighbour(), nullptr, Showing{});
}

// Copies of the kind, as its units are already.
Maker ofCopies(const SceneKind& copies) {
    return {[copies](int64_t n) { return sceneOf({copies}, n, Showing{}); }, copies.prepare, nullptr};
}

Maker ofKind(int32_t copies, const SceneKind& kind) {
    return ofCopies(copied(copies, kind));
}

} // namespace

std::map<std::string, Maker> siteCopyMakers(int32_t copies) {
    std::map<std::string, Maker> makers;
    makers["Model"] =
        onWindowQuad(onMesh<SG::Model>(copies, [](SG::Model& m, const MeshOf& mesh) { m.setMesh(mesh(0)); }));
    makers["BevelModel"] =
        onWindowQuad(onMesh<SG::BevelModel>(copies, [](SG::BevelModel& m, const MeshOf& mesh) {
            m.setMesh(mesh(0));
            m.setInset(0.1f);
            m.setElevate(0.1f);
        }));
    makers["Octree"] = onWindowQuad(
        onMesh<SG::Octree>(copies, [](SG::Octree& o, const MeshOf& mesh) { o.build(mesh(0), 16, 1, 2); }));
    makers["Array"] =
        onWindowQuad(onMesh<SG::Array>(copies, [](SG::Array& a, const MeshOf& mesh) { a.setMesh(mesh(0)); }));
    makers["SoftMesh"] = onWindowQuad(
        onMesh<SG::SoftMesh>(copies, [](SG::SoftMesh& s, const MeshOf& mesh) { s.setMesh(mesh(0)); }));
    // Sprites on the quad's corners, each as large as the window.
    makers["ParticleMesh"] =
        onWindowQuad(onMesh<SG::ParticleMesh>(copies, [](SG::ParticleMesh& p, const MeshOf& mesh) {
            p.setMesh(mesh(0));
            p.setMaterial(plain());
            p.setSpriteSize(2 * kWindowQuad.half);
        }));
    makers["SplineMesh"] =
        onWindowQuad(onMesh<SG::SplineMesh>(copies, [](SG::SplineMesh& s, const MeshOf& mesh) {
            s.setMesh(mesh(0));
            s.setCount(1);
            givePath(s);
        }));
    makers["Snake"] = onWindowQuad([copies](const MeshOf& mesh) { return copied(copies, snakes(mesh)); });
    makers["Boids"] = meshMaker([copies](const MeshOf& mesh) { return copied(copies, flocks(false, mesh)); },
                                quadNeighbour(kWindowQuad, 0), flocksSettled(), Showing{});
    makers["Particles"] = meshMaker(
        [copies](const MeshOf& mesh) { return copied(copies, particles("SphereEmitter", "", false, mesh)); },
        quadNeighbour(kWindowQuad, 0), particlesFilled(), Showing{});
    // Edges and shafts follow a mesh's edges: the bumpy grid's.
    makers["SplineOutline"] = onGrid(onMesh<SG::SplineOutline>(
        copies,
        [](SG::SplineOutline& o, const MeshOf& mesh) {
            o.setMesh(mesh(0));
            o.setEdgeAngle(0);
            o.setFactor(1);
            o.setMaterial(plain());
        },
        kGridOverWindow));
    makers["LightShaft"] = onGrid(onMesh<SG::LightShaft>(
        copies,
        [](SG::LightShaft& s, const MeshOf& mesh) {
            s.setMesh(mesh(0));
            s.setEdgeAngle(0);
            s.setFactor(1);
            s.setMaterial(plain());
        },
        kGridOverWindow));
    makers["Clone"] =
        onWindowQuad(showingModel<SG::Clone>(copies, [](SG::Clone& c, SG::Node& model, SG::Node& root) {
            root.addChild(Core::Ref<Core::Node>(&model));
            c.setTarget(Core::Ref<SG::Node>(&model));
        }));
    makers["Instance"] =
        onWindowQuad(showingModel<SG::Instance>(copies, [](SG::Instance& i, SG::Node& model, SG::Node& root) {
            root.addChild(Core::Ref<Core::Node>(&model));
            i.setTarget(Core::Ref<SG::Node>(&model));
        }));
    makers["RadialArray"] = onWindowQuad(
        showingModel<SG::RadialArray>(copies, [](SG::RadialArray& a, SG::Node& model, SG::Node& root) {
            root.addChild(Core::Ref<Core::Node>(&model));
            a.setTarget(Core::Ref<SG::Node>(&model));
            a.setCount(2);
            a.setAxis(4);
        }));
    // The spring system's one mass is the model, a step along x from it. Its
    // masses are world positions and its first frame runs from its own, so it
    // stands in a group a step above the origin (and the floor): the mass's
    // frame draws the quad facing the eye (no gravity swings it away).
    makers["SpringSystem"] = onWindowQuad([copies](const MeshOf& meshOf) {
        return copied(copies, SceneKind{[meshOf](SG::Node&, const std::string& names) -> UnitAdder {
                                            return [meshOf, names](SG::Node& root, int64_t k) {
                                                Core::Ref<SG::Group> group(new SG::Group);
                                                group->setName(names + "g_" + shortName(k));
                                                group->setPosition({0, 1, 0});
                                                Core::Ref<SG::SpringSystem> springs(new SG::SpringSystem);
                                                springs->setName(names + shortName(k));
                                                springs->setGravity({0, 0, 0});
                                                Core::Ref<SG::Model> model(new SG::Model);
                                                model->setName(names + "m_" + shortName(k));
                                                model->setMesh(meshOf(k));
                                                model->setPosition({1, 0, 0});
                                                addTo(*springs, model);
                                                addTo(*group, springs);
                                                addTo(root, group);
                                                return springs.get();
                                            };
                                        },
                                        kOverOrigin, nullptr});
    });
    // Flat, camera-facing shapes as large as the window.
    makers["Billboard"] = ofKind(copies, nodeKindAt(
                                             [](int64_t) {
                                                 Core::Ref<SG::Billboard> board(new SG::Billboard);
                                                 board->setMaterial(plain());
                                                 board->setSize({2 * kWindowQuad.half, 2 * kWindowQuad.half});
                                                 return Core::Ref<SG::Node>(board.get());
                                             },
                                             kOverOrigin));
    makers["PointLight"] = ofKind(copies, nodeKindAt(
                                              [](int64_t) {
                                                  Core::Ref<SG::PointLight> light(new SG::PointLight);
                                                  light->setMaterial(plain());
                                                  light->setAttenuation(1, 1 / kWindowQuad.half, 0);
                                                  return Core::Ref<SG::Node>(light.get());
                                              },
                                              kOverOrigin));
    // Kinds that lay their own geometry along the node's moving path (10 each
    // way on x and y), as wide as the window: a round pipe about the eye, a
    // ribbon and a paper spline.
    makers["Pipe"] = ofCopies(node<SG::Pipe>(copies, [](SG::Pipe& pipe) {
        pipe.setMaterial(plain());
        pipe.setShape(1, 1, 0, 1, 1, 1, kWindowQuad.half);
        pipe.setSides(32);
        pipe.setSamplesPerUnit(8);
        pipe.setTimeRange(0, kLayerEnd);
        givePath(pipe);
    }));
    makers["Ribbon"] = ofCopies(node<SG::Ribbon>(copies, [](SG::Ribbon& ribbon) {
        ribbon.setMaterial(plain());
        ribbon.setDensity(64);
        ribbon.setLength(kLayerEnd);
        ribbon.setWidth(2 * kWindowQuad.half);
        givePath(ribbon);
    }));
    makers["PaperSpline"] = ofCopies(node<SG::PaperSpline>(copies, [](SG::PaperSpline& spline) {
        spline.setMaterial(plain());
        spline.setResolution(16);
        spline.setWidth(2 * kWindowQuad.half);
        spline.setTimes(0, kLayerEnd);
        givePath(spline);
    }));
    // A road of three steps as wide as the window, in its x-z plane: the
    // copies stand it up to face the eye, from below the window to past its
    // top, and turn it about its own normal.
    makers["Road"] = ofCopies(node<SG::Road>(
        copies,
        [](SG::Road& road) {
            road.setMaterial(plain());
            road.setStep(kWindowQuad.half);
            road.setHalfWidth(kWindowQuad.half);
            road.setCommands("uuu");
        },
        [](SG::RadialArray& array) {
            array.setAxis(1);
            array.setRotation({1.5707964f, 0, 0});
            array.setPosition({0, -kWindowQuad.half, 0});
        }));
    // Kinds whose object is costly in itself: one object at its caps.
    makers["Terrain"] = ofKind(copies, terrains(false));
    makers["CubeGrid"] = ofKind(copies, cubeGrids());
    makers["FractalSystem"] = ofKind(copies, fractals("MandelbrotFractalIterator"));
    makers["IFSSystem"] = ofKind(copies, ifs());
    return makers;
}

namespace {

// Lights that light what others draw and draw nothing of their own, though
// drawable (so that the scene's walk finds them).
const char* const kLightsOnly[] = {"DirectionalLight", "SpotLight", "ProjectiveLight", "CubeLight"};

} // namespace

std::vector<std::string> drawingClasses() {
    std::vector<std::string> list;
    for (const std::string& name : registeredClasses()) {
        const Core::Ref<Core::Streamable> made = Core::Factory::instance().create(name);
        const auto* node = dynamic_cast<const SG::Node*>(made.get());
        if (node && node->isDrawable() &&
            std::find(std::begin(kLightsOnly), std::end(kLightsOnly), name) == std::end(kLightsOnly))
            list.push_back(name);
    }
    return list;
}

std::string copiedClass(const std::string& rowName) {
    const size_t at = rowName.find(kSiteCopies);
    if (at == std::string::npos || rowName.compare(0, 5, "drawn") != 0)
        return {};
    const size_t begin = at + std::string(kSiteCopies).size();
    return rowName.substr(begin, rowName.find('/', begin) - begin);
}

void addFillRows(const AddRow& add) {
    for (const int64_t size : kSizes)
        add("drawn/octree-leaf/" + std::to_string(size / 1024) + "KiB", octreeLeaf(size), size);
    add("drawn/sampled-array", meshMaker(columnArray, quadNeighbour(kWindowQuad, 0), nullptr, Showing{}), 0);
    add("drawn/nonfinite-array", meshMaker(columnArray, nonFiniteNeighbour(), nullptr, Showing{}), 0);
    for (const int64_t size : kSizes)
        add("drawn/huge-coordinates/" + std::to_string(size / 1024) + "KiB",
            meshMaker(hugeArray, quadNeighbour(kHugeQuad, 0), nullptr, Showing{}), size);
    // A drawing class without a maker gets rows that fail.
    const std::map<std::string, Maker> makers = siteCopyMakers(SG::RadialArray::kMaxCopies);
    for (const std::string& name : drawingClasses()) {
        const auto found = makers.find(name);
        const Maker maker = found != makers.end() ? found->second : Maker{};
        for (const int64_t size : kSizes)
            add(std::string("drawn/") + kSiteCopies + name + "/" + std::to_string(size / 1024) + "KiB", maker,
                size);
    }
}

} // namespace Caps
