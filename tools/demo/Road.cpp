// From beat 56 to 60, behind that window's scenes: a closed road, a rounded
// square with markings, seen from above at a slant by a camera panning
// across it under a lamp.
#include "scene/systems/Road.h"
#include "core/Variable.h"
#include "image/Image.h"
#include "math/VectorEnvelope.h"
#include "render/State.h"
#include "render/TextureLibrary.h"
#include "scene/Camera.h"
#include "scene/Controller.h"
#include "scene/Group.h"
#include "tools/demo/Demo.h"

namespace Demo {

void addRoad(Context& demo) {
    constexpr float kBegin = 56, kEnd = 60;
    demo.addImage("road.png", "road", Img::PF_RGB);
    demo.addTexture("road");

    // Both faces drawn: some corners turn the strip over.
    Core::Ref<Rend::Shader> asphalt(new Rend::Shader("road"));
    Core::Ref<Rend::MaterialState> surface(new Rend::MaterialState);
    surface->setDiffuse(Math::Vector4(1, 1, 1, 1));
    surface->setAmbient(Math::Vector4(0.45f, 0.45f, 0.55f, 1));
    asphalt->addState(Core::Ref<Rend::State>(surface.get()));
    Core::Ref<Rend::TextureState> markings(new Rend::TextureState);
    markings->setEnabled(true);
    markings->setTexture(Rend::TextureLibrary::instance().find("road"));
    asphalt->addState(Core::Ref<Rend::State>(markings.get()));
    Core::Ref<Rend::CullState> noCulling(new Rend::CullState);
    noCulling->setEnabled(false);
    asphalt->addState(Core::Ref<Rend::State>(noCulling.get()));
    demo.addMaterial(asphalt);

    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("road");

    // Four steps right, a corner up, one up, a corner left, four left, a
    // corner down, one down and a corner back to the start: at a step of 2 the
    // pen runs from x = -2 to 10 and z = 0 to 6. The road is not moved or turned:
    // the renderer turns texture coordinates with the node's world matrix.
    Core::Ref<SG::Road> road(new SG::Road);
    road->setName("loop");
    road->setStep(2);
    road->setHalfWidth(0.8f);
    road->setCommands("rrrrcruuculllllclddcdr");
    road->setMaterial(asphalt);
    root->addChild(Core::Ref<Core::Node>(road.get()));

    addPointLight(*root, "road lamp", Math::Vector3(4, 10, 5), Math::Vector4(1, 0.95f, 0.85f, 1),
                  Math::Vector4(0.3f, 0.3f, 0.35f, 1));

    // Pitched down by 45 degrees towards the middle of the loop, (4, 0, 3),
    // panning from left to right above the caption at the bottom.
    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setName("road camera");
    Core::Ref<SG::TransformController> pan(new SG::TransformController);
    Core::Ref<Math::Vector3Envelope> path(new Math::Vector3Envelope);
    path->setChannel(0, linear({{kBegin, 3}, {kEnd, 5}}));
    path->setChannel(1, linear({{kBegin, 9}, {kEnd, 9}}));
    path->setChannel(2, linear({{kBegin, 13}, {kEnd, 13}}));
    Context::variable<Core::Vector3Variable>(*pan, "Position").setEnvelope(path);
    Context::variable<Core::Vector3Variable>(*pan, "Rotation").setValue(Math::Vector3(0, 0.7853982f, 0));
    camera->addController(Core::Ref<SG::Controller>(pan.get()));
    demo.showScene("road", root, camera, kBegin, kEnd);
}

} // namespace Demo
