// Set-up shared by the fuzz targets that read scene-graph records through the
// class factory.
#pragma once

#include "core/Factory.h"
#include "core/Log.h"
#include "math/Classes.h"
#include "render/ShaderLibrary.h"
#include "scene/Classes.h"
#include "scene/MeshLibrary.h"
#include "scene/SceneLibrary.h"

namespace FuzzSupport {

// Registers the classes a scene holds once, and gives every input empty scene,
// mesh and material libraries, since records of some kinds add to them.
inline void freshSceneGraph() {
    static const bool registered = [] {
        Core::registerClasses();
        Math::registerClasses();
        SG::registerClasses();
        // A closed log: lines are dropped instead of flushed to disk one by one.
        Core::Log::destroyInstance();
        return true;
    }();
    (void)registered;
    SG::SceneLibrary::destroy();
    SG::MeshLibrary::destroy();
    Rend::ShaderLibrary::destroy();
}

} // namespace FuzzSupport
