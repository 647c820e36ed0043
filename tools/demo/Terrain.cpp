// A terrain, in a scene of its own on the right half of the screen from beat
// 40 to 44: rolling hills raised from a 65 x 65 grey height picture
// (examples/heights.png, sums of sines), in four patches whose detail rises as
// the camera glides in over them.
#include "scene/geometry/Terrain.h"
#include "core/Variable.h"
#include "effects/SceneEffect.h"
#include "image/Image.h"
#include "math/VectorEnvelope.h"
#include "render/State.h"
#include "scene/Camera.h"
#include "scene/Controller.h"
#include "scene/Group.h"
#include "tools/demo/Demo.h"

namespace Demo {

namespace {

constexpr float kBegin = 40, kEnd = 44;

} // namespace

void addTerrain(Context& demo) {
    const Core::Ref<Img::Image> heights = demo.addImage("heights.png", "heights", Img::PF_LUMINANCE);

    Core::Ref<Rend::Shader> ground(new Rend::Shader("ground"));
    Core::Ref<Rend::MaterialState> surface(new Rend::MaterialState);
    surface->setDiffuse(Math::Vector4(0.45f, 0.8f, 0.35f, 1));
    surface->setAmbient(Math::Vector4(0.45f, 0.8f, 0.35f, 1));
    ground->addState(Core::Ref<Rend::State>(surface.get()));
    demo.addMaterial(ground);

    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("terrain");

    // Patches of 32 x 32 cells: two by two over the map. The terrain stays at
    // the origin (its patches are culled and chosen in its own space) and the
    // camera stands to its left, so the hills fill the right half.
    const Math::Vector3 scale(0.08f, 0.01f, 0.08f);
    Core::Ref<SG::Terrain> terrain(new SG::Terrain);
    terrain->setName("hills");
    terrain->setMaterial(ground);
    terrain->setPatchSize(33);
    terrain->setScale(scale);
    terrain->setHeightMap(Core::Ref<Img::Image2D>(dynamic_cast<Img::Image2D*>(heights.get())));
    // The same scale and patch size, so nothing is built again; small deltas,
    // so the gliding camera chooses new levels as it goes.
    Core::Ref<SG::TerrainController> levels(new SG::TerrainController);
    Context::variable<Core::Vector3Variable>(*levels, "Scale").setValue(scale);
    Context::variable<Core::EnumVariable>(*levels, "PatchSize").setValue(std::string("PATCH_SIZE_33"));
    Context::variable<Core::FloatVariable>(*levels, "Movement Delta").setValue(0.25f);
    Context::variable<Core::FloatVariable>(*levels, "Rotation Delta").setValue(0.05f);
    terrain->addController(Core::Ref<SG::Controller>(levels.get()));
    root->addChild(Core::Ref<Core::Node>(terrain.get()));

    // Low from the right, so the slopes facing it stand out.
    addPointLight(*root, "terrain sun", Math::Vector3(8, 4, 2), Math::Vector4(1, 0.95f, 0.85f, 1),
                  Math::Vector4(0.2f, 0.2f, 0.25f, 1));

    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setName("terrain camera");
    Core::Ref<SG::TransformController> glide(new SG::TransformController);
    Core::Ref<Math::Vector3Envelope> path(new Math::Vector3Envelope);
    path->setChannel(0, linear({{kBegin, -3.2f}, {kEnd, -2.9f}}));
    path->setChannel(1, linear({{kBegin, 5}, {kEnd, 4}}));
    path->setChannel(2, linear({{kBegin, 9}, {kEnd, 7}}));
    Context::variable<Core::Vector3Variable>(*glide, "Position").setEnvelope(path);
    Context::variable<Core::Vector3Variable>(*glide, "Rotation").setValue(Math::Vector3(0, 0.5f, 0));
    camera->addController(Core::Ref<SG::Controller>(glide.get()));
    root->addChild(Core::Ref<Core::Node>(camera.get()));

    Core::Ref<SG::Scene> scene(new SG::Scene);
    scene->setName("terrain");
    scene->setRoot(Core::Ref<SG::Node>(root.get()));
    scene->addCameraSwitch(0, Core::Ref<SG::Node>(camera.get()));
    demo.addScene(scene);

    EFX::Sequence& sequence = demo.sequence("terrain", kBegin, kEnd);
    auto show = demo.addLayer<EFX::SceneEffect>(sequence, "show terrain", kBegin, kEnd);
    Context::variable<Core::StringVariable>(*show, "Scene").setValue("terrain");
}

} // namespace Demo
