/*
 * Draws a scene in one pass per light, each with a program picked by the kind of light. A pass
 * selects the program, adds its light, draws the whole sorted list and removes the light again.
 * The program held between calls is the one bound for the current pass, and it is released before
 * the next is chosen and once more at the end.
 */
#include "scene/ScenePPL.h"

#include <string>
#include <vector>

#include "render/GLSLProgram.h"
#include "render/Renderer.h"
#include "scene/Camera.h"
#include "scene/Light.h"

namespace SG {

namespace {

// Empty for a light kind that has no program.
std::string programNameFor(const Light* light) {
    // A null light fails all three casts and gets the empty name, like a light of another kind.
    if (dynamic_cast<const DirectionalLight*>(light))
        return "ppl_dirlight.glsl";
    if (dynamic_cast<const PointLight*>(light))
        return "ppl_pointlight.glsl";
    if (dynamic_cast<const SpotLight*>(light))
        return "ppl_spotlight.glsl";
    return {};
}

} // namespace

void ScenePPL::releaseProgram() {
    if (!m_program)
        return;
    // The renderer is told to unbind while the reference is still held; without a renderer the
    // reference is simply dropped.
    if (Rend::Renderer* renderer = Rend::Renderer::instance())
        renderer->unbindProgram(m_program);
    m_program = nullptr;
}

void ScenePPL::selectProgram(const Light* light) {
    releaseProgram();
    Rend::Renderer* renderer = Rend::Renderer::instance();
    if (!renderer)
        return;
    const std::string name = programNameFor(light);
    Core::Ref<Rend::Program> program = name.empty() ? nullptr : renderer->findProgram(name);
    // The program group is enabled just for the bind and disabled again even when no program was
    // found.
    renderer->enableProgramState(true);
    if (program) {
        renderer->bindProgram(program);
        m_program = program;
    }
    renderer->enableProgramState(false);
}

void ScenePPL::drawLit(Collector& collector, Rend::Renderer* renderer, bool keepCamera) {
    if (!getRoot() || !renderer)
        return;
    collector.setRoot(getRoot());
    Core::Ref<Node> camera = getCamera();
    if (!keepCamera) {
        // The fallback stays in the local variable, so getCamera is unaffected. With several
        // switches that all lie after 0 it finds nothing, and no camera is set here.
        if (!camera)
            camera = findCamera(0);
        if (camera)
            renderer->setCamera(dynamic_cast<Camera*>(camera.get()));
    }
    // The list holds the counted references, so the plain light pointers stay
    // valid for the whole drawing.
    DrawList list;
    collector.collect(list);
    sortDrawList(list);
    std::vector<Light*> lights;
    for (const auto& node : list)
        if (auto* light = dynamic_cast<Light*>(node.get()))
            lights.push_back(light);
    // Drawing happens only inside this loop, so a list without lights draws no nodes.
    for (size_t i = 0; i < lights.size(); ++i) {
        selectProgram(lights[i]);
        renderer->addLight(lights[i]);
        for (const auto& node : list)
            drawNode(node, renderer);
        renderer->removeLight(lights[i]);
        // Later passes keep the blending and depth state the first one left.
        if (i == 0) {
            renderer->enableBlendState(false);
            renderer->enableZBufferState(false);
        }
    }
    renderer->enableBlendState(true);
    renderer->enableZBufferState(true);
    renderer->enableProgramState(true);
    // The last pass leaves its program bound, as selectProgram releases only the one before it.
    releaseProgram();
    if (!keepCamera && camera)
        renderer->setCamera(nullptr);
    renderer->removeAllLights();
}

} // namespace SG
