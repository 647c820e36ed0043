// Materials and bytes shared by the procedural-geometry tests.
#pragma once

#include <string>

#include "core/Ref.h"
#include "render/Shader.h"
#include "render/ShaderLibrary.h"
#include "render/State.h"

namespace GeometrySupport {

// A material in the material library; with blend, its first blend state is
// enabled, which sorts a node drawn with it as transparent.
inline Core::Ref<Rend::Shader> libraryMaterial(const std::string& name, bool blend) {
    Core::Ref<Rend::Shader> material(new Rend::Shader(name));
    Core::Ref<Rend::BlendState> state(new Rend::BlendState);
    state->setEnabled(blend);
    material->addState(state);
    Rend::ShaderLibrary::instance().add(material);
    return material;
}

} // namespace GeometrySupport
