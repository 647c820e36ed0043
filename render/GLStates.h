#pragma once

#include <GL/glew.h>

#include <cstdint>

#include "render/State.h"
#include "render/TextureEnv.h"

namespace Rend {

// The OpenGL calls that put one render state in force, for the renderer's
// setters, which decide by their enable mask whether to call them. An
// enumeration value outside its table skips the call that would take it, so no
// table is read out of bounds and no invalid value reaches OpenGL.
namespace GLStates {

void send(const AlphaState& s);
void send(const BlendState& s);
void send(const CullState& s);
// OpenGL's own culling set-up: counter-clockwise front faces, back faces
// culled, one-sided lighting, culling off.
void sendCullDefaults();
void send(const DitherState& s);
void send(const FogState& s);
void send(const LogicOpState& s);
void send(const MaterialState& s);
void send(const PolygonState& s);
void send(const StencilState& s);
void send(const ZBufferState& s);

// Wrap modes of the texture bound to target on the active unit.
void sendTextureEnv(GLenum target, const TextureEnv& env);
// Magnification and minification filters of the texture bound to target on
// the active unit, from a texture's filter mode.
void sendTextureFilter(GLenum target, int32_t filter);

} // namespace GLStates

} // namespace Rend
