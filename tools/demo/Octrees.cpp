// The scene "octree", in the right half from beat 52 to 56: a lattice of
// translucent blocks in three colours, turning, shown through an octree that
// the builder makes here, so that its leaves are drawn from the far side to the
// near one and the blocks behind show through those in front.
#include <string>
#include <utility>

#include "core/Variable.h"
#include "math/Functions.h"
#include "render/State.h"
#include "scene/Camera.h"
#include "scene/Controller.h"
#include "scene/Group.h"
#include "scene/systems/Octree.h"
#include "tools/demo/Demo.h"

namespace Demo {

namespace {

constexpr float kBegin = 52, kEnd = 56;

// A lit material of one colour seen from both sides, blended over what is
// behind it without hiding it from what comes later.
Core::Ref<Rend::Shader> glassMaterial(Context& demo, const std::string& name, const Math::Vector4& colour) {
    const Core::Ref<Rend::Shader> material = demo.addColouredMaterial(name, colour);
    Core::Ref<Rend::BlendState> blend(new Rend::BlendState);
    blend->setEnabled(true);
    blend->setSrcFactor(4); // source alpha
    blend->setDstFactor(5); // one minus source alpha
    material->addState(Core::Ref<Rend::State>(blend.get()));
    Core::Ref<Rend::ZBufferState> depth(new Rend::ZBufferState);
    depth->setWritable(false);
    material->addState(Core::Ref<Rend::State>(depth.get()));
    Core::Ref<Rend::CullState> noCulling(new Rend::CullState);
    noCulling->setEnabled(false);
    material->addState(Core::Ref<Rend::State>(noCulling.get()));
    return material;
}

// Three by three by three blocks of half size 0.35, 1.1 apart, the colours
// taking turns along every row.
void buildLattice(SG::Mesh& mesh, const Core::Ref<Rend::Shader> (&materials)[3]) {
    const uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                  {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k) {
                const Math::Vector3 centre(1.1f * float(i), 1.1f * float(j), 1.1f * float(k));
                const uint32_t first = mesh.getVertexCount();
                for (uint32_t c = 0; c < 8; ++c) {
                    SG::Mesh::Vertex v;
                    v.position = centre + Math::Vector3(c & 1 ? 0.35f : -0.35f, c & 2 ? 0.35f : -0.35f,
                                                        c & 4 ? 0.35f : -0.35f);
                    mesh.addVertex(v);
                }
                for (const auto& q : faces) {
                    const uint32_t halves[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
                    for (const auto& t : halves) {
                        SG::Mesh::Triangle triangle;
                        triangle.shader = materials[(i + j + k + 3) % 3];
                        for (int c = 0; c < 3; ++c)
                            triangle.indices[c] = first + t[c];
                        mesh.addTriangle(triangle);
                    }
                }
            }
    mesh.computeNormals();
    mesh.computeBounds();
    mesh.buildShaderGroups();
}

// A turn about the heading and the pitch at the given turns per beat.
void turning(SG::Node& node, float heading, float pitch) {
    Core::Ref<SG::TransformController> controller(new SG::TransformController);
    Context::variable<Core::Vector3Variable>(*controller, "Position").setValue(node.getPosition());
    for (const auto& [channel, rate] : {std::pair{0, heading}, std::pair{1, pitch}}) {
        Core::Ref<Math::SawToothFunction> turn(new Math::SawToothFunction);
        turn->setMin(0);
        turn->setMax(6.2831855f);
        turn->setFrequency(rate);
        Context::variable<Core::Vector3Variable>(*controller, "Rotation")
            .setFunction(channel, Core::Ref<Core::Function>(turn.get()));
    }
    node.addController(Core::Ref<SG::Controller>(controller.get()));
}

} // namespace

void addOctrees(Context& demo) {
    const Core::Ref<Rend::Shader> glass[3] = {
        glassMaterial(demo, "glass cyan", Math::Vector4(0.3f, 0.9f, 1, 0.45f)),
        glassMaterial(demo, "glass rose", Math::Vector4(1, 0.35f, 0.7f, 0.45f)),
        glassMaterial(demo, "glass gold", Math::Vector4(1, 0.85f, 0.3f, 0.45f)),
    };
    SG::Mesh lattice;
    buildLattice(lattice, glass);
    const Core::Ref<SG::Mesh> mesh = demo.addMesh("lattice.msh", lattice);

    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("octree");
    Core::Ref<SG::Octree> tree(new SG::Octree);
    tree->setName("lattice");
    tree->build(mesh, 32, 1, 3);
    tree->setPosition(Math::Vector3(4.2f, 0, 0));
    turning(*tree, 0.125f, 0.05f);
    root->addChild(Core::Ref<Core::Node>(tree.get()));

    addPointLight(*root, "octree lamp", Math::Vector3(4, 6, 12), Math::Vector4(1, 1, 1, 1),
                  Math::Vector4(0.4f, 0.4f, 0.4f, 1));

    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setName("octree camera");
    camera->setPosition(Math::Vector3(0, 0, 14));
    demo.showScene("octree", root, camera, kBegin, kEnd);
}

} // namespace Demo
