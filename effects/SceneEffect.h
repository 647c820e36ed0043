#pragma once

#include <ostream>

#include "core/Factory.h"
#include "core/Ref.h"
#include "effects/Effect.h"
#include "scene/Scene.h"

namespace SG {
class Camera;
}

namespace EFX {

// Shows the scene of the scene library named by "Scene": brings it to the
// effect's time plus "Time Offset", optionally renders the depth of its shadow
// casters from the scene's camera node "ShadowCamera" into the render target
// "ShadowMap", and draws it through its scheduled camera into whatever target
// is current. After a shadow pass, texture unit 0's matrix maps the world into
// the shadow map (0..1) while the scene is drawn. Scenes are shared: every
// effect naming a scene updates the library's one scene at its own time.
//
// Leaves both matrices and the render target as it found them, with unit 0
// active and its texture matrix identity; the depth test, colour material and
// normalisation (and after a shadow pass face culling) stay enabled. Its draw
// mode has no effect.
class SceneEffect : public Effect {
public:
    // The node of the shadow pass's camera, and the target it renders into.
    static constexpr const char* kShadowCamera = "ShadowCamera";
    static constexpr const char* kShadowMap = "ShadowMap";

    SceneEffect();

    // Looks the scene named by "Scene" at time 0 up in the scene library; none
    // when no scene has that name.
    void initialize() override;
    void deinitialize() override;
    void onDraw(Rend::Renderer* renderer, float t) override;

    // The node record with "Scene" naming the held scene; without one, the name
    // as it stands, so a track written before its scenes are loaded keeps them.
    void write(std::ostream& out) const override;

    const Core::Ref<SG::Scene>& getScene() const { return m_scene; }

private:
    // Renders the depth pass and loads the shadow texture matrix. Skipped (the
    // scene is then drawn without shadows) when the scene has no camera named
    // kShadowCamera or the renderer no target named kShadowMap: without the
    // target the pass would turn off drawing to the back buffer.
    void renderShadowMap(Rend::Renderer* renderer, const Math::Vector2& polygonOffset);
    void renderScene(float sceneTime);

    Core::Ref<SG::Scene> m_scene;
};

CORE_CREATOR(SceneEffect);

} // namespace EFX
