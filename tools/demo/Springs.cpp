// The scene "springs", in the right half from beat 48 to 52: a rope of bars
// hanging from a swaying anchor (a spring system whose masses are the bars'
// nodes) beside a jelly, a LightWave sphere kept in client memory whose
// vertices are the particles of a soft mesh, dragged about by its top.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/Property.h"
#include "core/Variable.h"
#include "math/VectorEnvelope.h"
#include "render/State.h"
#include "scene/Camera.h"
#include "scene/Controller.h"
#include "scene/Group.h"
#include "scene/Light.h"
#include "scene/MeshLibrary.h"
#include "scene/MeshResource.h"
#include "scene/Model.h"
#include "scene/systems/SoftMesh.h"
#include "scene/systems/SpringSystem.h"
#include "tests/scene/LWOBuilder.h"
#include "tools/demo/Demo.h"

namespace Demo {

namespace {

constexpr float kBegin = 48, kEnd = 52;
// The rope: this many bars of this length.
constexpr int kLinks = 6;
constexpr float kLink = 0.7f;

// Adds the box from min to max, its faces wound counter-clockwise from outside.
void addBox(SG::Mesh& mesh, const Core::Ref<Rend::Shader>& material, const Math::Vector3& min,
            const Math::Vector3& max) {
    const uint32_t first = mesh.getVertexCount();
    for (uint32_t i = 0; i < 8; ++i) {
        SG::Mesh::Vertex v;
        v.position = Math::Vector3(i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z);
        mesh.addVertex(v);
    }
    const uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                  {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : faces) {
        const uint32_t halves[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
        for (const auto& t : halves) {
            SG::Mesh::Triangle triangle;
            triangle.shader = material;
            for (int k = 0; k < 3; ++k)
                triangle.indices[k] = first + t[k];
            mesh.addTriangle(triangle);
        }
    }
}

// A bar along x from 0 to a little past the link length (the springs stretch
// under the rope's weight): drawn in a mass's frame it runs from the mass
// before to this one. The bob adds a block at its far end.
Core::Ref<SG::Mesh> ropeMesh(Context& demo, const std::string& name, const Core::Ref<Rend::Shader>& material,
                             bool bob) {
    SG::Mesh mesh;
    addBox(mesh, material, {0, -0.08f, -0.08f}, {kLink * 1.3f, 0.08f, 0.08f});
    if (bob)
        addBox(mesh, material, {kLink - 0.25f, -0.25f, -0.25f}, {kLink + 0.25f, 0.25f, 0.25f});
    mesh.computeNormals();
    mesh.computeBounds();
    mesh.buildShaderGroups();
    return demo.addMesh(name, mesh);
}

// A LightWave sphere of radius 1: its top pole is point 0 (the soft mesh's
// handle), then rings of points, then the bottom pole; triangles at the poles
// and quads between the rings, all on the surface "jelly".
std::string jellyObject() {
    constexpr int kRings = 6, kSides = 10;
    const float pi = std::numbers::pi_v<float>;
    std::vector<TestLWO::Point> points = {{0, 1, 0}};
    for (int i = 1; i < kRings; ++i)
        for (int j = 0; j < kSides; ++j) {
            const float theta = pi * float(i) / kRings, phi = 2 * pi * float(j) / kSides;
            points.push_back(
                {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)});
        }
    const uint32_t bottom = uint32_t(points.size());
    points.push_back({0, -1, 0});
    auto at = [](int ring, int side) { return uint32_t(1 + (ring - 1) * kSides + side % kSides); };
    std::vector<std::vector<uint32_t>> polygons;
    for (int j = 0; j < kSides; ++j) {
        polygons.push_back({0, at(1, j + 1), at(1, j)});
        for (int i = 1; i + 1 < kRings; ++i)
            polygons.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)});
        polygons.push_back({bottom, at(kRings - 1, j), at(kRings - 1, j + 1)});
    }
    std::vector<std::pair<uint32_t, uint16_t>> surfaces;
    for (uint32_t p = 0; p < polygons.size(); ++p)
        surfaces.push_back({p, 0});
    using namespace TestLWO;
    return form(tags({"jelly"}) + layr(0, "jelly") + pnts(points) + pols(polygons) + ptag("SURF", surfaces) +
                surf("jelly"));
}

Core::Ref<SG::TransformController> follow(SG::Node& node, const Core::Ref<Math::Envelope>& x,
                                          const Core::Ref<Math::Envelope>& y) {
    Core::Ref<SG::TransformController> controller(new SG::TransformController);
    Core::Ref<Math::Vector3Envelope> path(new Math::Vector3Envelope);
    path->setChannel(0, x);
    path->setChannel(1, y);
    path->setChannel(2, linear({{kBegin, 0}}));
    Context::variable<Core::Vector3Variable>(*controller, "Position").setEnvelope(path);
    node.addController(Core::Ref<SG::Controller>(controller.get()));
    return controller;
}

} // namespace

void addSprings(Context& demo) {
    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("springs");

    // The rope: a chain of models below the spring system, which swings them
    // under gravity after its swaying anchor.
    const auto ropeMaterial = demo.addColouredMaterial("rope", Math::Vector4(1, 0.6f, 0.25f, 1));
    const Core::Ref<SG::Mesh> bar = ropeMesh(demo, "ropebar.msh", ropeMaterial, false);
    const Core::Ref<SG::Mesh> bob = ropeMesh(demo, "ropebob.msh", ropeMaterial, true);
    Core::Ref<SG::SpringSystem> rope(new SG::SpringSystem);
    rope->setName("rope");
    follow(*rope,
           linear({{kBegin, 4.6f}, {kBegin + 1, 3.4f}, {kBegin + 2, 6}, {kBegin + 3, 3.8f}, {kEnd, 5}}),
           linear({{kBegin, 6.8f}, {kBegin + 2, 7.4f}, {kEnd, 6.8f}}));
    Core::Ref<SG::SpringSystemController> springs(new SG::SpringSystemController);
    Context::variable<Core::Vector3Variable>(*springs, "Gravity").setValue(Math::Vector3(0, -12, 0));
    rope->addController(Core::Ref<SG::Controller>(springs.get()));
    SG::Node* parent = rope.get();
    for (int i = 0; i < kLinks; ++i) {
        Core::Ref<SG::Model> link(new SG::Model);
        link->setName("rope link " + std::to_string(i + 1));
        link->setMesh(i + 1 < kLinks ? bar : bob);
        // Hanging down and a little to the side, so that it starts to swing.
        link->setPosition(Math::Vector3(0.25f, -0.65f, 0));
        parent->addChild(Core::Ref<Core::Node>(link.get()));
        parent = link.get();
    }
    root->addChild(Core::Ref<Core::Node>(rope.get()));

    // The jelly: its top follows the node's position, which is yanked up, aside,
    // down and back; the rest wobbles after it, nothing damping it.
    demo.addColouredMaterial("jelly", Math::Vector4(0.4f, 1, 0.6f, 1));
    Core::Ref<SG::MeshResource> object(new SG::MeshResource);
    object->setName("jelly.lwo");
    object->setData(jellyObject());
    object->findAs<Core::IntegerProperty>("Flags")->setValue(SG::Mesh::kDynamic | SG::Mesh::kEdges);
    // Writing a mesh entry stores the flags of the library's mesh of its name
    // (0 without one): load it once first so that the entry keeps its "Flags".
    // Adding it loads it again; that copy is the one the player will have.
    SG::MeshLibrary& library = SG::MeshLibrary::instance();
    library.load(*object);
    const Core::Ref<SG::Mesh> staged = library.find("jelly.lwo");
    demo.addResource(Core::Ref<Core::Resource>(object.get()));
    library.remove(staged);
    Core::Ref<SG::Group> place(new SG::Group);
    place->setName("jelly place");
    place->setPosition(Math::Vector3(2.2f, 2.2f, 0));
    Core::Ref<SG::SoftMesh> jelly(new SG::SoftMesh);
    jelly->setName("jelly");
    jelly->setMesh(library.find("jelly.lwo"));
    follow(*jelly,
           linear({{kBegin, 0},
                   {kBegin + 1.5f, 0},
                   {kBegin + 1.55f, 0.9f},
                   {kBegin + 3, 0.9f},
                   {kBegin + 3.05f, 0}}),
           linear({{kBegin, 0},
                   {kBegin + 0.5f, 0},
                   {kBegin + 0.55f, 1.2f},
                   {kBegin + 2.5f, 1.2f},
                   {kBegin + 2.55f, 0.3f}}));
    place->addChild(Core::Ref<Core::Node>(jelly.get()));
    root->addChild(Core::Ref<Core::Node>(place.get()));

    addPointLight(*root, "springs lamp", Math::Vector3(2, 9, 12), Math::Vector4(1, 1, 1, 1),
                  Math::Vector4(0.3f, 0.3f, 0.3f, 1));

    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setName("springs camera");
    camera->setPosition(Math::Vector3(0, 3.8f, 14));
    demo.showScene("springs", root, camera, kBegin, kEnd);
}

} // namespace Demo
