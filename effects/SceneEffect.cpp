/*
 * Draws a scene from the library at the effect's time plus an offset, optionally after a depth
 * pass from a shadow camera. onDraw updates the scene once, and both passes then draw that same
 * state. The depth pass leaves its shadow matrix on texture unit 0, where the main pass draws with
 * it and afterwards resets it to identity. Saving replaces the stored scene name with that of the
 * scene in use.
 */
#include "effects/SceneEffect.h"

#include <GL/glew.h>

#include <string>

#include "effects/Parameters.h"
#include "render/GLError.h"
#include "render/Renderer.h"
#include "scene/Camera.h"
#include "scene/Collector.h"
#include "scene/SceneLibrary.h"

// Every OpenGL call of the effect is followed by the error check.
#define SCENE_GL(call)                                                                                       \
    do {                                                                                                     \
        call;                                                                                                \
        ::Rend::checkGLError("SceneEffect", "EFX::SceneEffect::onDraw", __LINE__);                           \
    } while (0)

namespace EFX {

namespace {

// Clip coordinates -1..1 to 0..1, in OpenGL's column order.
constexpr GLfloat kBias[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1};

// Leaves GL_MODELVIEW current. Each call needs its popBothMatrices before the next push, as OpenGL
// guarantees a projection stack of only two entries.
void pushBothMatrices() {
    SCENE_GL(glMatrixMode(GL_PROJECTION));
    SCENE_GL(glPushMatrix());
    SCENE_GL(glMatrixMode(GL_MODELVIEW));
    SCENE_GL(glPushMatrix());
}

// Selects both modes itself, so it works whatever matrix mode the drawing in between has left.
void popBothMatrices() {
    SCENE_GL(glMatrixMode(GL_PROJECTION));
    SCENE_GL(glPopMatrix());
    SCENE_GL(glMatrixMode(GL_MODELVIEW));
    SCENE_GL(glPopMatrix());
}

// Culling, winding, depth test and blending as the main pass leaves them.
void setSceneFaceAndBlend() {
    SCENE_GL(glCullFace(GL_BACK));
    SCENE_GL(glFrontFace(GL_CCW));
    SCENE_GL(glDepthFunc(GL_LEQUAL));
    SCENE_GL(glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
}

} // namespace

SceneEffect::SceneEffect() {
    declareVariable<Core::StringVariable>(*this, "Scene", "3d scene", std::string(),
                                          kFlagA | kReinitializeOwner);
    declareVariable<Core::FloatVariable>(*this, "Time Offset", "offset time in seconds", 0.0f);
    Core::Ref<Core::EnumVariable> shadows(new Core::EnumVariable);
    shadows->addEntry("disabled", 0);
    shadows->addEntry("enabled", 1);
    add("Shadows", shadows, "");
    shadows->setValue(std::string("disabled"));
    declareVariable<Core::Vector2Variable>(*this, "PolygonOffset", "shadow polygon offset",
                                           Math::Vector2(4, 2));
}

void SceneEffect::initialize() {
    m_scene = SG::SceneLibrary::instance().find(valueAt<Core::StringValue>(*this, "Scene", 0));
}

void SceneEffect::deinitialize() {
    m_scene = nullptr;
}

// Spells out the layout that Node::read expects (node record, variables, interval) instead of
// calling Node::write, so that one variable can be swapped on the way out. The live variable stays
// untouched.
void SceneEffect::write(std::ostream& out) const {
    Core::Node::write(out);
    const std::vector<Core::Ref<Core::Variable>> variables = getVariables();
    // The loop must write exactly one object per variable, replaced or not, or this count would no
    // longer match.
    Core::writeUInt32(out, static_cast<uint32_t>(variables.size()));
    for (const Core::Ref<Core::Variable>& variable : variables) {
        const auto* scene = dynamic_cast<const Core::StringVariable*>(variable.get());
        // Without a resolved scene the variable is written as it is, so a name that found nothing
        // survives saving.
        if (!m_scene || !scene || variable->getName() != "Scene") {
            Core::writeObject(out, variable);
            continue;
        }
        // A stand-in without an owner: setting it runs no hooks.
        Core::Ref<Core::StringVariable> named(new Core::StringVariable);
        named->setName(scene->getName());
        named->setDescription(scene->getDescription());
        named->setFlagA(scene->flagA());
        named->setReinitializeOwner(scene->reinitializeOwner());
        named->setFlagC(scene->flagC());
        named->setValue(m_scene->getName());
        Core::writeObject(out, named);
    }
    getInterval().write(out);
}

void SceneEffect::onDraw(Rend::Renderer* renderer, float t) {
    if (!m_scene || !renderer)
        return;
    const int32_t shadows = valueAt<Core::EnumValue>(*this, "Shadows", t);
    const float offset = valueAt<Core::FloatValue>(*this, "Time Offset", t);
    const Math::Vector2 polygonOffset = valueAt<Core::Vector2Value>(*this, "PolygonOffset", t);
    const float sceneTime = t + offset;
    // Comes before both passes, so that the shadows match the pose that is drawn.
    m_scene->update(sceneTime);
    if (shadows != 0)
        renderShadowMap(renderer, polygonOffset);
    renderScene(sceneTime);
}

void SceneEffect::renderShadowMap(Rend::Renderer* renderer, const Math::Vector2& polygonOffset) {
    const Core::Ref<SG::Node>& root = m_scene->getRoot();
    // This reference keeps the node alive while the raw camera pointer below is in use.
    const Core::Ref<Core::Node> found = root ? root->find(kShadowCamera) : nullptr;
    auto* camera = dynamic_cast<SG::Camera*>(found.get());
    // A missing camera, a node of another class under that name, or a missing target ends the pass
    // before any state is touched; onDraw then still draws the scene.
    if (!camera || !renderer->findRenderTarget(kShadowMap))
        return;
    // An empty name is the back buffer; "screen" selects it whatever targets exist.
    std::string previous = renderer->getRenderTargetName();
    if (previous.empty())
        previous = "screen";

    renderer->setRenderTarget(kShadowMap);
    renderer->clearDepthBuffer();
    renderer->disableAllStates();
    // Saved before setCamera replaces them; the previous view is needed again for the main pass.
    pushBothMatrices();
    renderer->setCamera(camera);
    GLfloat projection[16], view[16];
    // Read back right after the camera is set, because the shadow matrix at the end needs them
    // once the stacks have been popped.
    SCENE_GL(glGetFloatv(GL_PROJECTION_MATRIX, projection));
    SCENE_GL(glGetFloatv(GL_MODELVIEW_MATRIX, view));

    SCENE_GL(glEnable(GL_DEPTH_TEST));
    SCENE_GL(glDepthFunc(GL_LEQUAL));
    SCENE_GL(glDepthMask(GL_TRUE));
    SCENE_GL(glEnable(GL_CULL_FACE));
    SCENE_GL(glCullFace(GL_BACK));
    SCENE_GL(glFrontFace(GL_CCW));
    // Pushes the stored depths away from the camera by a slope factor and a constant, 4 and 2 by
    // default, so that lit surfaces do not shadow themselves through rounding.
    SCENE_GL(glPolygonOffset(polygonOffset.x, polygonOffset.y));
    SCENE_GL(glEnable(GL_POLYGON_OFFSET_FILL));
    SCENE_GL(glShadeModel(GL_FLAT));
    // Only depth is wanted here, so colour writes and lighting are off and the cheaper flat
    // shading will do.
    SCENE_GL(glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE));
    SCENE_GL(glDisable(GL_LIGHTING));
    SCENE_GL(glDrawBuffer(GL_NONE));
    SCENE_GL(glReadBuffer(GL_NONE));

    SG::CameraCollector collector(camera->getWorldPosition());
    m_scene->draw(collector, Rend::Renderer::instance(), true, true, false);

    SCENE_GL(glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE));
    SCENE_GL(glShadeModel(GL_SMOOTH));
    SCENE_GL(glDisable(GL_POLYGON_OFFSET_FILL));
    // GL_COLOR_ATTACHMENT0_EXT is valid only with a framebuffer object bound, so this has to come
    // before the previous target is selected again.
    SCENE_GL(glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT));
    SCENE_GL(glReadBuffer(GL_COLOR_ATTACHMENT0_EXT));
    popBothMatrices();
    renderer->setRenderTarget(previous);
    renderer->enableAllStates();

    // Each unit has its own texture matrix, so the unit is chosen before the mode.
    SCENE_GL(glActiveTextureARB(GL_TEXTURE0));
    SCENE_GL(glMatrixMode(GL_TEXTURE));
    // The product is bias * projection * view, and a position passes through it from right to
    // left. A clip coordinate of -0.5 with w = 1 ends at 0.5 * -0.5 + 0.5 = 0.25.
    SCENE_GL(glLoadMatrixf(kBias));
    SCENE_GL(glMultMatrixf(projection));
    SCENE_GL(glMultMatrixf(view));
    SCENE_GL(glMatrixMode(GL_MODELVIEW));
}

void SceneEffect::renderScene(float sceneTime) {
    pushBothMatrices();
    SCENE_GL(glEnable(GL_DEPTH_TEST));
    SCENE_GL(glEnable(GL_COLOR_MATERIAL));
    SCENE_GL(glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE));
    // Brings normals back to unit length after the modelview transform, so scaled nodes are lit
    // correctly.
    SCENE_GL(glEnable(GL_NORMALIZE));
    setSceneFaceAndBlend();
    Rend::Renderer* renderer = Rend::Renderer::instance();
    if (renderer)
        renderer->resetStates();

    const Core::Ref<SG::Node> camera = m_scene->findCamera(sceneTime);
    // A scene with no camera for this time is collected as seen from the origin.
    SG::CameraCollector collector(camera ? camera->getWorldPosition() : Math::Vector3(0, 0, 0));
    m_scene->draw(collector, renderer, false, false, false);

    // Removes the shadow matrix, which would otherwise distort whatever is textured through unit 0
    // next. Without a shadow pass this still leaves the identity.
    SCENE_GL(glActiveTextureARB(GL_TEXTURE0));
    SCENE_GL(glMatrixMode(GL_TEXTURE));
    SCENE_GL(glLoadIdentity());
    popBothMatrices();
    // Set again because drawing the scene may have changed these, and later effects start from
    // them.
    setSceneFaceAndBlend();
}

} // namespace EFX
