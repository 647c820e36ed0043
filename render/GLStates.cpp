/*
 * Translates stored render states into OpenGL calls on the current context. Each send function
 * reads one state, turns its enumeration indices into OpenGL values through the tables and lookup,
 * and skips a call whose index has no value, so OpenGL then keeps its earlier setting. Switching a
 * state off may also reset its parameters, as for alpha test and blending, or leave them alone, as
 * for fog, logic operation and stencil. Nothing is cached here; the texture functions act on
 * whatever texture is bound to the target.
 */
#include "render/GLStates.h"

#include <cstddef>

namespace Rend::GLStates {

namespace {

// A table entry that selects no OpenGL value (GL_ZERO is 0, so 0 cannot mark it).
constexpr GLenum kNone = ~GLenum(0);

// Stored enumeration index -> OpenGL value.
constexpr GLenum kAlphaCompare[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                    GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// Depth and stencil tests number their functions differently from the alpha test.
constexpr GLenum kDepthCompare[] = {GL_NEVER,  GL_LESS,  GL_LEQUAL,   GL_GREATER,
                                    GL_GEQUAL, GL_EQUAL, GL_NOTEQUAL, GL_ALWAYS};
// Source and destination factors need separate tables: index 2 is GL_DST_COLOR here but
// GL_SRC_COLOR below. The saturate entry at 8 also shifts the constant factors by one, so
// GL_CONSTANT_COLOR is 9 here and 8 there.
constexpr GLenum kSrcBlendFactor[] = {GL_ZERO,
                                      GL_ONE,
                                      GL_DST_COLOR,
                                      GL_ONE_MINUS_DST_COLOR,
                                      GL_SRC_ALPHA,
                                      GL_ONE_MINUS_SRC_ALPHA,
                                      GL_DST_ALPHA,
                                      GL_ONE_MINUS_DST_ALPHA,
                                      GL_SRC_ALPHA_SATURATE,
                                      GL_CONSTANT_COLOR,
                                      GL_ONE_MINUS_CONSTANT_COLOR,
                                      GL_CONSTANT_ALPHA,
                                      GL_ONE_MINUS_CONSTANT_ALPHA};
constexpr GLenum kDstBlendFactor[] = {GL_ZERO,           GL_ONE,
                                      GL_SRC_COLOR,      GL_ONE_MINUS_SRC_COLOR,
                                      GL_SRC_ALPHA,      GL_ONE_MINUS_SRC_ALPHA,
                                      GL_DST_ALPHA,      GL_ONE_MINUS_DST_ALPHA,
                                      GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR,
                                      GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA};
// Index 0 stands for no equation at all and selects nothing.
constexpr GLenum kBlendEquation[] = {kNone,  GL_FUNC_ADD,      GL_MIN,
                                     GL_MAX, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT};
constexpr GLenum kCullFace[] = {GL_BACK, GL_FRONT, GL_FRONT_AND_BACK};
// Numbered unlike kCullFace: index 0 is the front face here and the back face there. Material and
// polygon states both use this table.
constexpr GLenum kMaterialFace[] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK};
constexpr GLenum kFrontFace[] = {GL_CW, GL_CCW};
constexpr GLenum kFogMode[] = {GL_LINEAR, GL_EXP, GL_EXP2};
constexpr GLenum kFogHint[] = {GL_FASTEST, GL_NICEST};
// Index 0 switches colour material off.
constexpr GLenum kColorMaterial[] = {kNone, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_AMBIENT_AND_DIFFUSE};
constexpr GLenum kPolygonMode[] = {GL_POINT, GL_LINE, GL_FILL};
constexpr GLenum kShadeModel[] = {GL_FLAT, GL_SMOOTH};
constexpr GLenum kStencilOperation[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                        GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
// The order is that of the stored indices, not of OpenGL's own numbering, so an index cannot be
// turned into a value by adding it to GL_CLEAR.
constexpr GLenum kLogicOperation[] = {GL_CLEAR,       GL_SET,          GL_COPY,       GL_COPY_INVERTED,
                                      GL_NOOP,        GL_INVERT,       GL_AND,        GL_NAND,
                                      GL_OR,          GL_NOR,          GL_XOR,        GL_EQUIV,
                                      GL_AND_REVERSE, GL_AND_INVERTED, GL_OR_REVERSE, GL_OR_INVERTED};

// The table's value for a stored index; false for an index outside the table or
// an entry that names no OpenGL value.
template <std::size_t N> bool lookup(const GLenum (&table)[N], int32_t index, GLenum& value) {
    // The range tests come first, so the table is read only with a valid index. On false, value is
    // left unset, and callers must not use it.
    if (index < 0 || static_cast<std::size_t>(index) >= N || table[index] == kNone)
        return false;
    value = table[index];
    return true;
}

void enable(GLenum cap, bool on) {
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

} // namespace

void send(const AlphaState& s) {
    if (s.isEnabled()) {
        glEnable(GL_ALPHA_TEST);
        GLenum func;
        if (lookup(kAlphaCompare, s.getCompareFunction(), func))
            glAlphaFunc(func, s.getReference());
    } else {
        glDisable(GL_ALPHA_TEST);
        // Besides switching the test off, this drops the old comparison, so that if the next
        // enabled state has an unknown index, the test starts out passing every fragment.
        glAlphaFunc(GL_ALWAYS, 0.0f);
    }
}

void send(const BlendState& s, const Extensions& ext) {
    if (s.isEnabled()) {
        glEnable(GL_BLEND);
        GLenum equation;
        if (ext.blendMinmax && lookup(kBlendEquation, s.getEquation(), equation))
            glBlendEquationEXT(equation);
        GLenum src, dst;
        // Both factors must be known, since one call takes them together; src and dst may be used
        // only when this is true.
        const bool colour =
            lookup(kSrcBlendFactor, s.getSrcFactor(), src) && lookup(kDstBlendFactor, s.getDstFactor(), dst);
        // With separate factors all four must be known. If one is not, no blend function is sent
        // at all, not even the colour pair.
        if (s.isSeparate() && ext.blendFuncSeparate) {
            GLenum srcAlpha, dstAlpha;
            if (colour && lookup(kSrcBlendFactor, s.getSrcAlphaFactor(), srcAlpha) &&
                lookup(kDstBlendFactor, s.getDstAlphaFactor(), dstAlpha))
                glBlendFuncSeparateEXT(src, dst, srcAlpha, dstAlpha);
        } else if (colour) {
            glBlendFunc(src, dst);
        }
    } else {
        // OpenGL keeps equation and factors while blending is off, so they are put back to plain
        // alpha blending for whatever enables it next.
        if (ext.blendMinmax)
            glBlendEquationEXT(GL_FUNC_ADD);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_BLEND);
    }
}

// Winding and culled face are sent even when culling is off, because the winding also decides
// which side two-sided lighting takes as the front.
void send(const CullState& s) {
    enable(GL_CULL_FACE, s.isEnabled());
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, s.isTwoSidedLighting() ? 1 : 0);
    GLenum face;
    if (lookup(kFrontFace, s.getFrontFace(), face))
        glFrontFace(face);
    if (lookup(kCullFace, s.getCullFace(), face))
        glCullFace(face);
}

void sendCullDefaults() {
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glDisable(GL_CULL_FACE);
}

void send(const DitherState& s) {
    enable(GL_DITHER, s.isEnabled());
}

void send(const FogState& s) {
    if (!s.isEnabled()) {
        glDisable(GL_FOG);
        return;
    }
    glEnable(GL_FOG);
    GLenum value;
    if (lookup(kFogMode, s.getMode(), value))
        glFogi(GL_FOG_MODE, static_cast<GLint>(value));
    // OpenGL refuses a negative density and would keep the one it has.
    if (s.getDensity() >= 0.0f)
        glFogf(GL_FOG_DENSITY, s.getDensity());
    // Start and end count only in linear mode but are sent in every mode; the colour call reads
    // four floats from the pointer it gets.
    glFogf(GL_FOG_START, s.getStart());
    glFogf(GL_FOG_END, s.getEnd());
    glFogfv(GL_FOG_COLOR, s.getColorData());
    if (lookup(kFogHint, s.getHint(), value))
        glHint(GL_FOG_HINT, value);
}

void send(const LogicOpState& s) {
    if (!s.isEnabled()) {
        glDisable(GL_COLOR_LOGIC_OP);
        return;
    }
    glEnable(GL_COLOR_LOGIC_OP);
    GLenum op;
    if (lookup(kLogicOperation, s.getOperation(), op))
        glLogicOp(op);
}

// Chooses between three set-ups: a disabled state lets vertex colours drive the material, an
// enabled one with a colour material index lets them drive the chosen part, and index 0 sends
// fixed material values.
void send(const MaterialState& s) {
    GLenum face = 0;
    const bool faceKnown = lookup(kMaterialFace, s.getFace(), face);
    if (!s.isEnabled()) {
        // Vertex colours drive ambient and diffuse, starting from this diffuse.
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
        glColor4fv(&s.getDiffuse().x);
    } else if (s.getColorMaterial() != 0) {
        glEnable(GL_COLOR_MATERIAL);
        GLenum mode;
        if (faceKnown && lookup(kColorMaterial, s.getColorMaterial(), mode))
            glColorMaterial(face, mode);
        // Sets the current colour, which the tracked material part follows: with index 2,
        // GL_DIFFUSE, this diffuse becomes the material's until another colour is given.
        glColor4fv(&s.getDiffuse().x);
    } else {
        // Must come before the glMaterialfv calls, since OpenGL ignores them for parameters that
        // still follow the current colour.
        glDisable(GL_COLOR_MATERIAL);
        if (!faceKnown)
            return;
        glMaterialfv(face, GL_AMBIENT, &s.getAmbient().x);
        glMaterialfv(face, GL_DIFFUSE, &s.getDiffuse().x);
        glMaterialfv(face, GL_SPECULAR, &s.getSpecular().x);
        glMaterialfv(face, GL_EMISSION, &s.getEmission().x);
        // OpenGL refuses a shininess outside 0..128 and would keep the one it has.
        const float shininess = s.getShininess();
        if (shininess >= 0.0f && shininess <= 128.0f)
            glMaterialf(face, GL_SHININESS, shininess);
    }
}

void send(const PolygonState& s) {
    GLenum face;
    const bool faceKnown = lookup(kMaterialFace, s.getFace(), face);
    if (s.isEnabled()) {
        GLenum value;
        if (faceKnown && lookup(kPolygonMode, s.getMode(), value))
            glPolygonMode(face, value);
        if (lookup(kShadeModel, s.getShadeModel(), value))
            glShadeModel(value);
    } else {
        // Only the state's own face goes back to filled; an unknown face leaves the polygon mode
        // as it is, while smooth shading is restored either way.
        if (faceKnown)
            glPolygonMode(face, GL_FILL);
        glShadeModel(GL_SMOOTH);
    }
}

void send(const StencilState& s) {
    if (!s.isEnabled()) {
        glDisable(GL_STENCIL_TEST);
        return;
    }
    glEnable(GL_STENCIL_TEST);
    GLenum fail, depthFail, pass, func;
    // One call takes all three operations, so a single unknown index leaves all three as they
    // were. The comparison below is looked up on its own and may still be sent.
    if (lookup(kStencilOperation, s.getFailOperation(), fail) &&
        lookup(kStencilOperation, s.getDepthFailOperation(), depthFail) &&
        lookup(kStencilOperation, s.getPassOperation(), pass))
        glStencilOp(fail, depthFail, pass);
    // Uses the depth numbering: index 2 is GL_LEQUAL here, where the alpha test's table has
    // GL_EQUAL.
    if (lookup(kDepthCompare, s.getCompareFunction(), func))
        glStencilFunc(func, s.getReference(), s.getMask());
}

void send(const ZBufferState& s) {
    enable(GL_DEPTH_TEST, s.isEnabled());
    GLenum func;
    if (lookup(kDepthCompare, s.getCompareFunction(), func))
        glDepthFunc(func);
    // Sent even when the test is off, because the mask also decides whether glClear can clear the
    // depth buffer.
    glDepthMask(s.isWritable() ? GL_TRUE : GL_FALSE);
}

namespace {

// The wrap mode of one texture coordinate: its row of flags in the order clamp,
// repeat, clamp to border, clamp to edge, mirror once, mirror once to edge
// (0 where the row has no such flag). 0 when no flag of the row is set.
GLint wrapMode(uint16_t flags, const uint16_t (&row)[6], const Extensions& ext) {
    const GLint modes[6] = {
        GL_CLAMP,
        GL_REPEAT,
        ext.textureBorderClamp ? GL_CLAMP_TO_BORDER_ARB : GL_CLAMP,
        ext.textureEdgeClamp ? GL_CLAMP_TO_EDGE : GL_CLAMP,
        ext.textureMirrorOnce ? GL_MIRROR_CLAMP_ATI : GL_CLAMP,
        ext.textureMirrorOnce ? GL_MIRROR_CLAMP_TO_EDGE_ATI : GL_CLAMP,
    };
    // When several flags of a row are set, the first in row order wins, so clamp beats repeat. A 0
    // entry matches no flags and is passed over.
    for (int i = 0; i < 6; ++i)
        if (flags & row[i])
            return modes[i];
    // Can mean "nothing to send" because none of the modes above is 0.
    return 0;
}

constexpr uint16_t kWrapS[6] = {TextureEnv::ClampS,         TextureEnv::RepeatS,
                                TextureEnv::ClampToBorderS, TextureEnv::ClampToEdgeS,
                                TextureEnv::MirrorOnceS,    TextureEnv::MirrorOnceToEdgeS};
// The last entry is 0 because only the S row has a mirror once to edge flag; the R row below does
// the same.
constexpr uint16_t kWrapT[6] = {TextureEnv::ClampT,       TextureEnv::RepeatT,     TextureEnv::ClampToBorderT,
                                TextureEnv::ClampToEdgeT, TextureEnv::MirrorOnceT, 0};
constexpr uint16_t kWrapR[6] = {TextureEnv::ClampR,       TextureEnv::RepeatR,     TextureEnv::ClampToBorderR,
                                TextureEnv::ClampToEdgeR, TextureEnv::MirrorOnceR, 0};

} // namespace

// A coordinate without a flag keeps the wrap mode the bound texture already has. The third
// coordinate is sent only for a 3D target and with the extension present.
void sendTextureEnv(GLenum target, const TextureEnv& env, const Extensions& ext) {
    const uint16_t flags = env.getWrapFlags();
    if (const GLint mode = wrapMode(flags, kWrapS, ext))
        glTexParameteri(target, GL_TEXTURE_WRAP_S, mode);
    if (const GLint mode = wrapMode(flags, kWrapT, ext))
        glTexParameteri(target, GL_TEXTURE_WRAP_T, mode);
    if (ext.texture3D && target == GL_TEXTURE_3D)
        if (const GLint mode = wrapMode(flags, kWrapR, ext))
            glTexParameteri(target, GL_TEXTURE_WRAP_R, mode);
}

// Only mode 0 changes magnification, as mipmap filters are valid for minification alone. Mode 4,
// for example, gives GL_LINEAR for magnification and GL_NEAREST_MIPMAP_LINEAR for minification.
// Modes 2 to 5 need a texture with a complete set of mipmaps, without which OpenGL treats it as
// incomplete.
void sendTextureFilter(GLenum target, int32_t filter) {
    GLint minify = GL_LINEAR;
    GLint magnify = GL_LINEAR;
    switch (filter) {
    case 0:
        magnify = minify = GL_NEAREST;
        break;
    case 2:
        minify = GL_NEAREST_MIPMAP_NEAREST;
        break;
    case 3:
    case 4:
        minify = GL_NEAREST_MIPMAP_LINEAR;
        break;
    case 5:
        minify = GL_LINEAR_MIPMAP_LINEAR;
        break;
    default: // 1 and anything else: linear
        break;
    }
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magnify);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minify);
}

} // namespace Rend::GLStates
