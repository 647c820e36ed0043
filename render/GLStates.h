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

// The extensions whose presence changes the calls: as the context reports them,
// never as GLEW's flags claim them.
struct Extensions {
    bool blendMinmax = false;        // GL_EXT_blend_minmax
    bool blendFuncSeparate = false;  // GL_EXT_blend_func_separate
    bool textureBorderClamp = false; // GL_ARB_texture_border_clamp
    bool textureEdgeClamp = false;   // GL_EXT_texture_edge_clamp or GL_SGIS_texture_edge_clamp
    bool textureMirrorOnce = false;  // GL_ATI_texture_mirror_once
    bool texture3D = false;          // GL_EXT_texture3D
};

void send(const AlphaState& s);
// Without blendMinmax no equation is sent; without blendFuncSeparate a separate
// state blends alpha with its colour factors.
void send(const BlendState& s, const Extensions& ext);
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

// Wrap modes of the texture bound to target on the active unit. A mode whose
// extension is missing falls back to GL_CLAMP.
void sendTextureEnv(GLenum target, const TextureEnv& env, const Extensions& ext);
// Magnification and minification filters of the texture bound to target on
// the active unit, from a texture's filter mode.
void sendTextureFilter(GLenum target, int32_t filter);

} // namespace GLStates

} // namespace Rend
