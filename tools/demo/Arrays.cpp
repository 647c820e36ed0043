// Arrays, clones and feature edges, in a scene of their own on the left half
// of the screen from beat 40 to 44: a grid of boxes, a ring of boxes fanning
// out about a point, a smaller clone of that ring turning beside it, a cube's
// outline flying in edge by edge, and light shafts growing from a square's
// edges.
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Property.h"
#include "core/Variable.h"
#include "effects/SceneEffect.h"
#include "math/Envelope.h"
#include "math/VectorEnvelope.h"
#include "render/State.h"
#include "scene/Camera.h"
#include "scene/Controller.h"
#include "scene/Group.h"
#include "scene/Light.h"
#include "scene/MeshLibrary.h"
#include "scene/MeshResource.h"
#include "scene/Model.h"
#include "scene/geometry/Array.h"
#include "scene/geometry/Clone.h"
#include "scene/geometry/LightShaft.h"
#include "scene/geometry/SplineOutline.h"
#include "tools/demo/Demo.h"

namespace Demo {

namespace {

constexpr float kBegin = 40, kEnd = 44;

// A box of half size h whose faces each have their own corners, so that it
// is shaded flat.
void buildBox(SG::Mesh& mesh, const Core::Ref<Rend::Shader>& material, float h) {
    // Counter-clockwise seen from outside; corner i has +h on x, y, z where
    // bits 0, 1, 2 of i are set.
    const uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                  {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        const uint32_t first = mesh.getVertexCount();
        for (const uint32_t corner : f) {
            SG::Mesh::Vertex v;
            v.position = Math::Vector3(corner & 1 ? h : -h, corner & 2 ? h : -h, corner & 4 ? h : -h);
            mesh.addVertex(v);
        }
        for (int half = 0; half < 2; ++half) {
            SG::Mesh::Triangle t;
            t.shader = material;
            t.indices[0] = first;
            t.indices[1] = first + half + 1;
            t.indices[2] = first + half + 2;
            mesh.addTriangle(t);
        }
    }
    mesh.computeNormals();
    mesh.computeBounds();
    mesh.buildShaderGroups();
}

// Feature edges come only with meshes loaded with edges, which the mesh file
// does not hold: the outline and the shafts take LightWave objects, written
// here as one layer of points and polygons in one surface.
struct LightWaveBytes {
    std::string bytes;
    LightWaveBytes& id(const char* four) { return bytes.append(four, 4), *this; }
    LightWaveBytes& u2(uint32_t v) {
        bytes.push_back(char(v >> 8 & 0xFF));
        bytes.push_back(char(v & 0xFF));
        return *this;
    }
    LightWaveBytes& u4(uint32_t v) { return u2(v >> 16).u2(v & 0xFFFF); }
    LightWaveBytes& f4(float v) { return u4(std::bit_cast<uint32_t>(v)); }
    // Zero-terminated, padded to an even size.
    LightWaveBytes& text(const std::string& s) {
        bytes += s;
        bytes.append(s.size() % 2 ? 1 : 2, '\0');
        return *this;
    }
    LightWaveBytes& chunk(const char* four, const LightWaveBytes& data) {
        id(four).u4(uint32_t(data.bytes.size()));
        bytes += data.bytes;
        if (data.bytes.size() % 2)
            bytes.push_back('\0');
        return *this;
    }
};

std::string lightWaveObject(const std::vector<Math::Vector3>& points,
                            const std::vector<std::vector<uint32_t>>& polygons, const std::string& surface) {
    LightWaveBytes layer, positions, faces, tags;
    layer.u2(0).u2(0).f4(0).f4(0).f4(0).text("layer");
    for (const Math::Vector3& p : points)
        positions.f4(p.x).f4(p.y).f4(p.z);
    faces.id("FACE");
    for (const auto& polygon : polygons) {
        faces.u2(uint32_t(polygon.size()));
        for (const uint32_t i : polygon)
            faces.u2(i);
    }
    tags.id("SURF");
    for (uint32_t i = 0; i < polygons.size(); ++i)
        tags.u2(i).u2(0);
    LightWaveBytes chunks;
    chunks.id("LWO2")
        .chunk("TAGS", LightWaveBytes().text(surface))
        .chunk("LAYR", layer)
        .chunk("PNTS", positions)
        .chunk("POLS", faces)
        .chunk("PTAG", tags)
        .chunk("SURF", LightWaveBytes().text(surface).text(""));
    return LightWaveBytes().chunk("FORM", chunks).bytes;
}

// A LightWave object of the package, loaded with its edges.
Core::Ref<SG::Mesh> addEdgedMesh(Context& demo, const std::string& name, const std::string& object) {
    Core::Ref<SG::MeshResource> resource(new SG::MeshResource);
    resource->setName(name);
    resource->setData(object);
    resource->findAs<Core::IntegerProperty>("Flags")->setValue(SG::Mesh::kEdges | SG::Mesh::kBuffered);
    // Loaded first: the resource stores the flags of the library's mesh.
    SG::MeshLibrary::instance().load(*resource);
    demo.addResource(Core::Ref<Core::Resource>(resource.get()));
    const Core::Ref<SG::Mesh> mesh = SG::MeshLibrary::instance().find(name);
    if (!mesh || mesh->getEdges().empty())
        throw std::runtime_error("unable to load mesh " + name + " with edges");
    return mesh;
}

// A material lit by the scene's lamp, optionally seen from both sides. Lines
// and shafts have no normals of their own, so they take whatever normal was
// drawn last: their colours are bright enough for any. (Shafts are not added
// onto what is behind them: over the bright picture behind this window they
// would vanish.)
Core::Ref<Rend::Shader> material(Context& demo, const std::string& name, const Math::Vector4& colour,
                                 bool twoSided) {
    Core::Ref<Rend::Shader> shader(new Rend::Shader(name));
    Core::Ref<Rend::MaterialState> surface(new Rend::MaterialState);
    surface->setDiffuse(colour);
    surface->setAmbient(colour);
    shader->addState(Core::Ref<Rend::State>(surface.get()));
    if (twoSided) {
        Core::Ref<Rend::CullState> noCulling(new Rend::CullState);
        noCulling->setEnabled(false);
        shader->addState(Core::Ref<Rend::State>(noCulling.get()));
    }
    demo.addMaterial(shader);
    return shader;
}

// Places and sizes the node and turns it about its y and x axes, in turns per
// beat, through a transform controller (which sets all three every update).
void turning(SG::Node& node, const Math::Vector3& position, float size, float yTurns, float xTurns) {
    Core::Ref<SG::TransformController> controller(new SG::TransformController);
    Context::variable<Core::Vector3Variable>(*controller, "Position").setValue(position);
    Context::variable<Core::Vector3Variable>(*controller, "Scale").setValue(Math::Vector3(size, size, size));
    const float turn = 2 * std::numbers::pi_v<float>;
    Core::Ref<Math::Vector3Envelope> rotation(new Math::Vector3Envelope);
    rotation->setChannel(0, linear({{kBegin, 0}, {kEnd, yTurns * turn * (kEnd - kBegin)}}));
    rotation->setChannel(1, linear({{kBegin, 0.3f}, {kEnd, 0.3f + xTurns * turn * (kEnd - kBegin)}}));
    rotation->setChannel(2, linear({{kBegin, 0}, {kEnd, 0}}));
    Context::variable<Core::Vector3Variable>(*controller, "Rotation").setEnvelope(rotation);
    node.addController(Core::Ref<SG::Controller>(controller.get()));
}

void add(SG::Node& parent, const Core::Ref<SG::Node>& child) {
    parent.addChild(Core::Ref<Core::Node>(child.get()));
}

} // namespace

void addArrays(Context& demo) {
    SG::Mesh boxMesh;
    buildBox(boxMesh, material(demo, "array box", Math::Vector4(0.4f, 0.9f, 0.8f, 1), false), 0.25f);
    const Core::Ref<SG::Mesh> box = demo.addMesh("arraybox.msh", boxMesh);
    std::vector<Math::Vector3> corners;
    for (int i = 0; i < 8; ++i)
        corners.emplace_back(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
    const Core::Ref<SG::Mesh> frame = addEdgedMesh(
        demo, "outlinebox.lwo",
        lightWaveObject(corners,
                        {{4, 5, 7, 6}, {0, 2, 3, 1}, {1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}},
                        "array box"));
    const Core::Ref<SG::Mesh> square =
        addEdgedMesh(demo, "shaftsquare.lwo",
                     lightWaveObject({{-0.6f, -0.6f, 0}, {0.6f, -0.6f, 0}, {0.6f, 0.6f, 0}, {-0.6f, 0.6f, 0}},
                                     {{0, 1, 2, 3}}, "array box"));

    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("arrays");

    // Four by three boxes at the top left. The cells are drawn under the
    // node's transform twice, so the node stands halfway to where they show.
    Core::Ref<SG::Array> grid(new SG::Array);
    grid->setName("box grid");
    grid->setMesh(box);
    grid->setCountX(4);
    grid->setCountY(3);
    grid->setSpacing(0.75f, 0.75f, 1);
    grid->setPosition(Math::Vector3(-2.6f, 1.7f, 0));
    add(*root, grid);

    // A box copied eight times on a circle in the screen's plane (bank about a
    // point above the ring's first copy): the copies fan out from one place
    // over the first two beats. The box itself is not drawn.
    Core::Ref<SG::Model> seed(new SG::Model);
    seed->setName("ring box");
    seed->setMesh(box);
    Core::Ref<SG::DrawableController> hidden(new SG::DrawableController);
    Context::variable<Core::IntegerVariable>(*hidden, "Drawable").setValue(0);
    seed->addController(Core::Ref<SG::Controller>(hidden.get()));
    add(*root, seed);
    Core::Ref<SG::RadialArray> ring(new SG::RadialArray);
    ring->setName("box ring");
    ring->setPosition(Math::Vector3(-5.2f, -3.6f, 0));
    ring->setTarget(Core::Ref<SG::Node>(seed.get()));
    Core::Ref<SG::RadialArrayController> fan(new SG::RadialArrayController);
    Context::variable<Core::IntegerVariable>(*fan, "Count").setValue(8);
    Context::variable<Core::IntegerVariable>(*fan, "Axis").setValue(4);
    Context::variable<Core::FloatVariable>(*fan, "Angle").setValue(2 * std::numbers::pi_v<float> * 7 / 8);
    Context::variable<Core::FloatVariable>(*fan, "Radius").setValue(1.3f);
    Context::variable<Core::FloatVariable>(*fan, "Offset")
        .setEnvelope(linear({{kBegin, 0}, {kBegin + 2, 1}}));
    ring->addController(Core::Ref<SG::Controller>(fan.get()));
    add(*root, ring);

    // The whole ring once more, smaller, turning beside it.
    Core::Ref<SG::Clone> clone(new SG::Clone);
    clone->setName("ring clone");
    clone->setTarget(Core::Ref<SG::Node>(ring.get()));
    turning(*clone, Math::Vector3(-1.8f, -2.6f, 0), 0.6f, 0.25f, 0);
    add(*root, clone);

    // A cube's twelve edges flying in from its middle over two beats.
    Core::Ref<SG::SplineOutline> outline(new SG::SplineOutline);
    outline->setName("box outline");
    outline->setMesh(frame);
    outline->setMaterial(material(demo, "outline", Math::Vector4(1, 0.9f, 0.4f, 1), false));
    turning(*outline, Math::Vector3(-2, 1.9f, -1), 1, 0.125f, 0.0625f);
    Core::Ref<SG::SplineOutlineController> morph(new SG::SplineOutlineController);
    Context::variable<Core::FloatVariable>(*morph, "MorphFactor")
        .setEnvelope(linear({{kBegin, 0}, {kBegin + 2, 2}}));
    Context::variable<Core::FloatVariable>(*morph, "EdgeAngle").setValue(30);
    outline->addController(Core::Ref<SG::Controller>(morph.get()));
    add(*root, outline);

    // Shafts from a square's four sides, away from a light behind its middle,
    // growing over two beats.
    Core::Ref<SG::LightShaft> shafts(new SG::LightShaft);
    shafts->setName("square shafts");
    shafts->setMesh(square);
    shafts->setMaterial(material(demo, "shaft", Math::Vector4(0.8f, 0.55f, 1, 1), true));
    turning(*shafts, Math::Vector3(-2.3f, -4.4f, 0), 0.8f, 0.05f, 0);
    Core::Ref<SG::LightShaftController> grow(new SG::LightShaftController);
    Context::variable<Core::FloatVariable>(*grow, "MorphFactor")
        .setEnvelope(linear({{kBegin, 0}, {kBegin + 2, 1}}));
    Context::variable<Core::FloatVariable>(*grow, "EdgeAngle").setValue(30);
    Context::variable<Core::Vector3Variable>(*grow, "Origin").setValue(Math::Vector3(0, 0, -1.2f));
    shafts->addController(Core::Ref<SG::Controller>(grow.get()));
    add(*root, shafts);

    addPointLight(*root, "arrays lamp", Math::Vector3(-4, 6, 10), Math::Vector4(1, 1, 1, 1),
                  Math::Vector4(0.3f, 0.3f, 0.3f, 1));

    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setName("arrays camera");
    camera->setPosition(Math::Vector3(0, 0, 14));
    add(*root, camera);

    Core::Ref<SG::Scene> scene(new SG::Scene);
    scene->setName("arrays");
    scene->setRoot(Core::Ref<SG::Node>(root.get()));
    scene->addCameraSwitch(0, Core::Ref<SG::Node>(camera.get()));
    demo.addScene(scene);

    EFX::Sequence& arrays = demo.sequence("arrays", kBegin, kEnd);
    auto show = demo.addLayer<EFX::SceneEffect>(arrays, "show arrays", kBegin, kEnd);
    Context::variable<Core::StringVariable>(*show, "Scene").setValue("arrays");
}

} // namespace Demo
