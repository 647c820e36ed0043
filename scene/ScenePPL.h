#pragma once

#include "core/Factory.h"
#include "core/Ref.h"
#include "render/GLSLProgram.h"
#include "scene/Scene.h"

namespace SG {

class Light;

// A scene that can also be drawn with per-pixel lighting: one pass over the
// whole draw list for each collected light, with a GLSL program chosen by the
// light's kind. Stored, updated and drawn otherwise exactly like a scene.
class ScenePPL : public Scene {
public:
    // Collects and sorts into a list of its own (the scene's draw list and its
    // camera stay as they are), then draws the list once per light in list
    // order, with that light alone set up. Without a camera chosen yet it views
    // through the schedule's camera at beat 0. Afterwards no program is bound by
    // the scene, the blend, depth and program state groups are enabled and the
    // renderer holds no lights. Nothing without a root or a renderer.
    virtual void drawLit(Collector& collector, Rend::Renderer* renderer, bool keepCamera);

    // Binds the program for the light's kind on the process-wide renderer
    // ("ppl_dirlight.glsl", "ppl_pointlight.glsl", "ppl_spotlight.glsl"), none
    // for other kinds or a program the renderer does not have, with the program
    // state group left disabled so that materials do not replace it.
    void selectProgram(const Light* light);
    // The program of the current light pass; empty outside drawLit.
    const Core::Ref<Rend::Program>& getCurrentProgram() const { return m_program; }

private:
    void releaseProgram();

    Core::Ref<Rend::Program> m_program;
};
CORE_CREATOR(ScenePPL);

} // namespace SG
