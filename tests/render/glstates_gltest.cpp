/*
 * Sends render states to a live OpenGL context through GLStates and reads the result back with
 * queries, texture parameters or a drawn pixel. The states hold small table indices, which
 * GLStates turns into OpenGL constants, so the cases pair an index with the constant it must give.
 * OpenGL state outlives a case: a table runs in order within one context, and a case either sets
 * its own starting values or relies on the defaults sent before it. Further cases send values
 * outside the tables and check which settings are left alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "render/GLStates.h"
#include "tests/render/GLQueries.h"
#include "tests/support/GLTest.h"

namespace {

using TestSupport::getFloat;
using TestSupport::getFloats;
using TestSupport::getInt;
using TestSupport::GLTest;
using namespace Rend;

// What Mesa offers; cases without an extension say so.
const GLStates::Extensions kAll{true, true, true, true, true, true};

// Colours fill all four floats, while GL_SHININESS writes only the first, so callers take [0] for
// it. The face must be GL_FRONT or GL_BACK: the query refuses GL_FRONT_AND_BACK.
std::vector<float> material(GLenum face, GLenum name) {
    std::vector<float> v(4);
    glGetMaterialfv(face, name, v.data());
    return v;
}

// Puts back the state of all ten kinds after a test has left odd values. This is not OpenGL's own
// starting state: it turns the depth test, culling and colour material on and dithering off.
void sendAllDefaults() {
    GLStates::send(AlphaState());
    GLStates::send(BlendState(), kAll);
    GLStates::send(CullState());
    GLStates::send(DitherState());
    GLStates::send(FogState());
    GLStates::send(LogicOpState());
    GLStates::send(MaterialState());
    GLStates::send(PolygonState());
    GLStates::send(StencilState());
    GLStates::send(ZBufferState());
}

// One kind: a state with values other than the defaults and the OpenGL state it
// leaves, then the default state of that kind and the OpenGL state it puts back.
struct KindCase {
    const char* name;
    std::function<void()> sendCustom;
    std::function<void()> checkCustom;
    // Usually the default state of the kind. A case may put a second custom state here, as the one
    // with colour material does, or leave it empty.
    std::function<void()> sendDefault;
    std::function<void()> checkDefault;
};

// BlendState's send takes the extensions as well, so the call is chosen at compile time and the
// other branch is not instantiated. The lambdas capture nothing because kAll has namespace scope.
template <class S> std::function<void()> sendDefault() {
    if constexpr (std::is_same_v<S, BlendState>)
        return [] { GLStates::send(S(), kAll); };
    else
        return [] { GLStates::send(S()); };
}

// The cases share one context and run in this order. Where a default leaves a value unchecked, as
// fog does with its mode and colour, that value may still stand when the next case starts.
std::vector<KindCase> kindCases() {
    return {
        {"alpha: index 2 is GL_EQUAL",
         [] {
             AlphaState s;
             s.setEnabled(true);
             s.setCompareFunction(2);
             s.setReference(0.25f);
             GLStates::send(s);
         },
         [] {
             EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
             EXPECT_EQ(getInt(GL_ALPHA_TEST_FUNC), GL_EQUAL);
             EXPECT_EQ(getFloat(GL_ALPHA_TEST_REF), 0.25f);
         },
         sendDefault<AlphaState>(),
         [] {
             // The default state is disabled, yet the function goes from GL_EQUAL back to
             // GL_ALWAYS and the reference from 0.25 to 0, so a disabled alpha state must send
             // both.
             EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
             EXPECT_EQ(getInt(GL_ALPHA_TEST_FUNC), GL_ALWAYS);
             EXPECT_EQ(getFloat(GL_ALPHA_TEST_REF), 0.0f);
         }},
        {"blend: separate factors and an equation",
         [] {
             BlendState s;
             s.setEnabled(true);
             s.setSeparate(true);
             s.setSrcFactor(2);      // GL_DST_COLOR
             s.setDstFactor(3);      // GL_ONE_MINUS_SRC_COLOR
             s.setSrcAlphaFactor(0); // GL_ZERO
             s.setDstAlphaFactor(1); // GL_ONE
             s.setEquation(4);       // GL_FUNC_SUBTRACT
             GLStates::send(s, kAll);
         },
         [] {
             EXPECT_TRUE(glIsEnabled(GL_BLEND));
             EXPECT_EQ(getInt(GL_BLEND_SRC_RGB), GL_DST_COLOR);
             EXPECT_EQ(getInt(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_COLOR);
             EXPECT_EQ(getInt(GL_BLEND_SRC_ALPHA), GL_ZERO);
             EXPECT_EQ(getInt(GL_BLEND_DST_ALPHA), GL_ONE);
             EXPECT_EQ(getInt(GL_BLEND_EQUATION_RGB), GL_FUNC_SUBTRACT);
         },
         sendDefault<BlendState>(),
         [] {
             EXPECT_FALSE(glIsEnabled(GL_BLEND));
             EXPECT_EQ(getInt(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
             EXPECT_EQ(getInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
             EXPECT_EQ(getInt(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
             // With separate off, alpha takes the colour factors, so both alpha queries must move
             // away from GL_ZERO and GL_ONE.
             EXPECT_EQ(getInt(GL_BLEND_SRC_ALPHA), GL_SRC_ALPHA);
             EXPECT_EQ(getInt(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
         }},
        {"cull: a disabled state still sends its faces and lighting",
         [] {
             CullState s;
             s.setEnabled(false);
             s.setTwoSidedLighting(true);
             s.setCullFace(1);  // GL_FRONT, where the material face 1 is GL_BACK
             s.setFrontFace(0); // GL_CW
             GLStates::send(s);
         },
         [] {
             EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
             EXPECT_EQ(getInt(GL_LIGHT_MODEL_TWO_SIDE), GL_TRUE);
             EXPECT_EQ(getInt(GL_CULL_FACE_MODE), GL_FRONT);
             EXPECT_EQ(getInt(GL_FRONT_FACE), GL_CW);
         },
         sendDefault<CullState>(),
         [] {
             // The default CullState turns culling on, although a new OpenGL context has it off;
             // sendCullDefaults, tested last in this table, turns it off.
             EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
             EXPECT_EQ(getInt(GL_LIGHT_MODEL_TWO_SIDE), GL_FALSE);
             EXPECT_EQ(getInt(GL_CULL_FACE_MODE), GL_BACK);
             EXPECT_EQ(getInt(GL_FRONT_FACE), GL_CCW);
         }},
        {"dither",
         [] {
             DitherState s;
             s.setEnabled(true);
             GLStates::send(s);
         },
         [] { EXPECT_TRUE(glIsEnabled(GL_DITHER)); }, sendDefault<DitherState>(),
         [] { EXPECT_FALSE(glIsEnabled(GL_DITHER)); }},
        {"fog",
         [] {
             FogState s;
             s.setEnabled(true);
             s.setMode(1); // GL_EXP
             s.setDensity(0.5f);
             s.setStart(2.0f);
             s.setEnd(9.0f);
             s.setColor(0.25f, 0.5f, 0.75f, 1.0f);
             s.setHint(0); // GL_FASTEST
             GLStates::send(s);
         },
         [] {
             EXPECT_TRUE(glIsEnabled(GL_FOG));
             EXPECT_EQ(getInt(GL_FOG_MODE), GL_EXP);
             EXPECT_EQ(getFloat(GL_FOG_DENSITY), 0.5f);
             EXPECT_EQ(getFloat(GL_FOG_START), 2.0f);
             EXPECT_EQ(getFloat(GL_FOG_END), 9.0f);
             EXPECT_EQ(getFloats(GL_FOG_COLOR), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
             EXPECT_EQ(getInt(GL_FOG_HINT), GL_FASTEST);
         },
         sendDefault<FogState>(), [] { EXPECT_FALSE(glIsEnabled(GL_FOG)); }},
        {"logic op: index 10 is GL_XOR",
         [] {
             LogicOpState s;
             s.setEnabled(true);
             // The index does not follow the order of OpenGL's constants, where GL_XOR is GL_CLEAR
             // + 6, so it has to go through a table and cannot be added to a base value.
             s.setOperation(10);
             GLStates::send(s);
         },
         [] {
             EXPECT_TRUE(glIsEnabled(GL_COLOR_LOGIC_OP));
             EXPECT_EQ(getInt(GL_LOGIC_OP_MODE), GL_XOR);
         },
         sendDefault<LogicOpState>(), [] { EXPECT_FALSE(glIsEnabled(GL_COLOR_LOGIC_OP)); }},
        {"material without colour material sends every colour to its face",
         [] {
             MaterialState s;
             s.setFace(0); // GL_FRONT
             // Index 0 turns colour material off, which has to happen before the colours are sent:
             // while it is on, OpenGL ignores glMaterialfv for the parameters that follow the
             // current colour.
             s.setColorMaterial(0);
             s.setAmbient({0.1f, 0.2f, 0.3f, 1.0f});
             s.setDiffuse({0.4f, 0.5f, 0.6f, 1.0f});
             s.setSpecular({0.7f, 0.8f, 0.9f, 1.0f});
             s.setEmission({0.25f, 0.0f, 0.5f, 1.0f});
             s.setShininess(32.0f);
             GLStates::send(s);
         },
         [] {
             EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
             EXPECT_EQ(material(GL_FRONT, GL_AMBIENT), (std::vector<float>{0.1f, 0.2f, 0.3f, 1.0f}));
             EXPECT_EQ(material(GL_FRONT, GL_DIFFUSE), (std::vector<float>{0.4f, 0.5f, 0.6f, 1.0f}));
             EXPECT_EQ(material(GL_FRONT, GL_SPECULAR), (std::vector<float>{0.7f, 0.8f, 0.9f, 1.0f}));
             EXPECT_EQ(material(GL_FRONT, GL_EMISSION), (std::vector<float>{0.25f, 0.0f, 0.5f, 1.0f}));
             EXPECT_EQ(material(GL_FRONT, GL_SHININESS)[0], 32.0f);
             EXPECT_NE(material(GL_BACK, GL_SHININESS)[0], 32.0f);
         },
         sendDefault<MaterialState>(),
         [] {
             EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
             EXPECT_EQ(getInt(GL_COLOR_MATERIAL_FACE), GL_FRONT_AND_BACK);
             EXPECT_EQ(getInt(GL_COLOR_MATERIAL_PARAMETER), GL_AMBIENT_AND_DIFFUSE);
             // With colour material on, ambient and diffuse follow the current colour, so the
             // default diffuse of 0.8 shows up as GL_CURRENT_COLOR.
             EXPECT_EQ(getFloats(GL_CURRENT_COLOR), (std::vector<float>{0.8f, 0.8f, 0.8f, 1.0f}));
         }},
        {"material with colour material sends only the diffuse colour",
         [] {
             MaterialState s;
             s.setFace(1);          // GL_BACK
             s.setColorMaterial(2); // GL_DIFFUSE
             s.setDiffuse({0.5f, 0.25f, 0.125f, 0.5f});
             GLStates::send(s);
         },
         [] {
             EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
             EXPECT_EQ(getInt(GL_COLOR_MATERIAL_FACE), GL_BACK);
             EXPECT_EQ(getInt(GL_COLOR_MATERIAL_PARAMETER), GL_DIFFUSE);
             EXPECT_EQ(getFloats(GL_CURRENT_COLOR), (std::vector<float>{0.5f, 0.25f, 0.125f, 0.5f}));
         },
         // A disabled state still lets vertex colours drive ambient and diffuse,
         // from its own diffuse colour.
         [] {
             MaterialState s;
             s.setEnabled(false);
             // In an enabled state face 0 is GL_FRONT. The check expects GL_FRONT_AND_BACK, so a
             // disabled state's own face goes unused.
             s.setFace(0);
             s.setColorMaterial(3);
             s.setDiffuse({0.0f, 1.0f, 0.0f, 1.0f});
             GLStates::send(s);
         },
         [] {
             EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
             EXPECT_EQ(getInt(GL_COLOR_MATERIAL_FACE), GL_FRONT_AND_BACK);
             EXPECT_EQ(getInt(GL_COLOR_MATERIAL_PARAMETER), GL_AMBIENT_AND_DIFFUSE);
             EXPECT_EQ(getFloats(GL_CURRENT_COLOR), (std::vector<float>{0.0f, 1.0f, 0.0f, 1.0f}));
         }},
        {"polygon: face 0 is GL_FRONT",
         [] {
             PolygonState s;
             s.setEnabled(true);
             s.setMode(1); // GL_LINE
             s.setFace(0);
             s.setShadeModel(0); // GL_FLAT
             GLStates::send(s);
         },
         [] {
             // GL_POLYGON_MODE returns two values, front then back. The front becomes GL_LINE and
             // the back keeps its fill mode.
             GLint modes[2] = {};
             glGetIntegerv(GL_POLYGON_MODE, modes);
             EXPECT_EQ(modes[0], GL_LINE);
             EXPECT_EQ(modes[1], GL_FILL);
             EXPECT_EQ(getInt(GL_SHADE_MODEL), GL_FLAT);
         },
         sendDefault<PolygonState>(),
         [] {
             GLint modes[2] = {};
             glGetIntegerv(GL_POLYGON_MODE, modes);
             EXPECT_EQ(modes[0], GL_FILL);
             EXPECT_EQ(modes[1], GL_FILL);
             EXPECT_EQ(getInt(GL_SHADE_MODEL), GL_SMOOTH);
         }},
        {"polygon: a disabled state fills only its own face",
         [] {
             // Both faces start as GL_POINT, so the face left alone can be told from the one the
             // send fills. The default state sent afterwards takes the leftover GL_POINT off the
             // front.
             glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
             PolygonState s;
             s.setEnabled(false);
             s.setFace(1); // GL_BACK
             GLStates::send(s);
         },
         [] {
             GLint modes[2] = {};
             glGetIntegerv(GL_POLYGON_MODE, modes);
             EXPECT_EQ(modes[0], GL_POINT);
             EXPECT_EQ(modes[1], GL_FILL);
         },
         sendDefault<PolygonState>(), [] {}},
        {"stencil: index 5 is GL_EQUAL in the depth numbering",
         [] {
             StencilState s;
             s.setEnabled(true);
             // In this numbering 5 is GL_EQUAL; in the alpha state's numbering that is 2, so the
             // two kinds cannot share a table.
             s.setCompareFunction(5);
             s.setReference(3);
             // Only the low four bits take part in the comparison: a stored 0x13 masked with 0x0f
             // is 3 and equals the reference.
             s.setMask(0x0f);
             s.setFailOperation(1);      // GL_ZERO
             s.setDepthFailOperation(6); // GL_INCR_WRAP
             s.setPassOperation(7);      // GL_DECR_WRAP
             GLStates::send(s);
         },
         [] {
             EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
             EXPECT_EQ(getInt(GL_STENCIL_FUNC), GL_EQUAL);
             EXPECT_EQ(getInt(GL_STENCIL_REF), 3);
             EXPECT_EQ(getInt(GL_STENCIL_VALUE_MASK), 0x0f);
             EXPECT_EQ(getInt(GL_STENCIL_FAIL), GL_ZERO);
             EXPECT_EQ(getInt(GL_STENCIL_PASS_DEPTH_FAIL), GL_INCR_WRAP);
             EXPECT_EQ(getInt(GL_STENCIL_PASS_DEPTH_PASS), GL_DECR_WRAP);
         },
         sendDefault<StencilState>(), [] { EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST)); }},
        {"z-buffer: a disabled state still sends its function and writes",
         [] {
             ZBufferState s;
             s.setEnabled(false);
             s.setWritable(true);
             s.setCompareFunction(2); // GL_LEQUAL, where the alpha index 2 is GL_EQUAL
             // Depth writes are turned off by hand first, so GL_TRUE afterwards can only come from
             // the send.
             glDepthMask(GL_FALSE);
             GLStates::send(s);
         },
         [] {
             EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
             EXPECT_EQ(getInt(GL_DEPTH_FUNC), GL_LEQUAL);
             EXPECT_EQ(getInt(GL_DEPTH_WRITEMASK), GL_TRUE);
         },
         sendDefault<ZBufferState>(),
         [] {
             EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
             EXPECT_EQ(getInt(GL_DEPTH_FUNC), GL_LESS);
             EXPECT_EQ(getInt(GL_DEPTH_WRITEMASK), GL_TRUE);
         }},
        {"cull defaults",
         [] {
             CullState s;
             s.setTwoSidedLighting(true);
             s.setFrontFace(0);
             s.setCullFace(2);
             GLStates::send(s);
             // The state just sent moves the faces and the lighting away from their defaults,
             // since otherwise unchanged values would pass. Both steps happen here, which is why
             // the case has no default pair.
             GLStates::sendCullDefaults();
         },
         [] {
             EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
             EXPECT_EQ(getInt(GL_LIGHT_MODEL_TWO_SIDE), GL_FALSE);
             EXPECT_EQ(getInt(GL_CULL_FACE_MODE), GL_BACK);
             EXPECT_EQ(getInt(GL_FRONT_FACE), GL_CCW);
         },
         [] {}, [] {}},
    };
}

// The tests' read-backs take as many values as each query gives.
TEST_F(GLTest, ReadBacksTakeEveryValueOfTheQuery) {
    std::vector<float> m(16);
    // Sixteen different numbers make a read-back that is too short or out of order fail. The
    // matrix comes back in the order it was loaded, so its first value is 1.
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = float(i + 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(m.data());
    EXPECT_EQ(getFloats(GL_MODELVIEW_MATRIX), m);
    EXPECT_EQ(TestSupport::getInts(GL_MODELVIEW_MATRIX).size(), size_t(16));
    EXPECT_EQ(getFloat(GL_MODELVIEW_MATRIX), 1.0f);
    glPopMatrix();
    glDepthRange(0.25, 0.75);
    EXPECT_EQ(getFloats(GL_DEPTH_RANGE), (std::vector<float>{0.25f, 0.75f}));
    glDepthRange(0, 1);
    EXPECT_EQ(getFloats(GL_CURRENT_NORMAL).size(), size_t(3));
}

TEST_F(GLTest, EachStateKindIsSentAndItsDefaultPutsBackOpenGLsState) {
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(c.name);
        c.sendCustom();
        c.checkCustom();
        c.sendDefault();
        c.checkDefault();
        // One check covers all four steps. Reading the flag also clears it, so an error is
        // reported under the case that raised it.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(GLTest, ValuesOutsideTheTablesAreSkipped) {
    // Each case sets a known OpenGL state, sends a state with a value outside
    // its table, and checks that the value's call was skipped without error
    // while the rest of the state was sent.
    struct Case {
        const char* name;
        std::function<void()> send;
        std::function<void()> check;
    } cases[] = {
        {"alpha compare 8",
         [] {
             glAlphaFunc(GL_GREATER, 0.5f);
             AlphaState s;
             s.setEnabled(true);
             s.setCompareFunction(8);
             GLStates::send(s);
         },
         [] {
             EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
             EXPECT_EQ(getInt(GL_ALPHA_TEST_FUNC), GL_GREATER);
         }},
        {"blend equation 0 and destination factor 12",
         [] {
             glBlendEquation(GL_MAX);
             glBlendFunc(GL_ONE, GL_ZERO);
             BlendState s;
             s.setEnabled(true);
             s.setEquation(0);
             // glBlendFunc takes both factors at once, so without a usable destination the call
             // cannot be made and GL_ZERO stays.
             s.setDstFactor(12);
             GLStates::send(s, kAll);
         },
         [] {
             EXPECT_TRUE(glIsEnabled(GL_BLEND));
             EXPECT_EQ(getInt(GL_BLEND_EQUATION_RGB), GL_MAX);
             EXPECT_EQ(getInt(GL_BLEND_DST_RGB), GL_ZERO);
         }},
        {"separate blend with alpha factor -1",
         [] {
             glBlendFunc(GL_ONE, GL_ZERO);
             BlendState s;
             s.setEnabled(true);
             s.setSeparate(true);
             // The separate call takes four factors at once. One bad alpha factor therefore holds
             // back the colour factors too, although the state's own are in range, and GL_ONE
             // stays.
             s.setSrcAlphaFactor(-1);
             GLStates::send(s, kAll);
         },
         [] { EXPECT_EQ(getInt(GL_BLEND_SRC_RGB), GL_ONE); }},
        {"cull faces 3 and -1",
         [] {
             glCullFace(GL_FRONT);
             glFrontFace(GL_CW);
             CullState s;
             // The two indices are judged one by one, and neither stops the lighting call.
             // GL_FRONT and GL_CW are set first because they differ from the defaults GL_BACK and
             // GL_CCW.
             s.setCullFace(3);
             s.setFrontFace(-1);
             s.setTwoSidedLighting(true);
             GLStates::send(s);
         },
         [] {
             EXPECT_EQ(getInt(GL_CULL_FACE_MODE), GL_FRONT);
             EXPECT_EQ(getInt(GL_FRONT_FACE), GL_CW);
             EXPECT_EQ(getInt(GL_LIGHT_MODEL_TWO_SIDE), GL_TRUE);
         }},
        {"fog mode 3, hint 2 and a negative density",
         [] {
             glFogi(GL_FOG_MODE, GL_EXP2);
             glFogf(GL_FOG_DENSITY, 0.75f);
             FogState s;
             s.setEnabled(true);
             s.setMode(3);
             s.setHint(2);
             // OpenGL raises GL_INVALID_VALUE for a negative density, so the value must be held
             // back; the end distance still goes out.
             s.setDensity(-1.0f);
             s.setEnd(4.0f);
             GLStates::send(s);
         },
         [] {
             EXPECT_EQ(getInt(GL_FOG_MODE), GL_EXP2);
             EXPECT_EQ(getFloat(GL_FOG_DENSITY), 0.75f);
             EXPECT_EQ(getFloat(GL_FOG_END), 4.0f);
         }},
        {"logic operation 16",
         [] {
             glLogicOp(GL_NAND);
             LogicOpState s;
             s.setEnabled(true);
             s.setOperation(16);
             GLStates::send(s);
         },
         [] { EXPECT_EQ(getInt(GL_LOGIC_OP_MODE), GL_NAND); }},
        {"material face 3 and shininess 200",
         [] {
             MaterialState s;
             s.setColorMaterial(0);
             s.setFace(3);
             GLStates::send(s);
             // The second send changes the face so that the shininess is tried without the bad
             // index. OpenGL accepts 0 to 128; 200 would raise GL_INVALID_VALUE, which the loop's
             // error check would report.
             s.setFace(2);
             s.setShininess(200.0f);
             GLStates::send(s);
         },
         [] { EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL)); }},
        {"colour material 5",
         [] {
             // GL_SPECULAR serves as a marker: an index outside the table skips glColorMaterial
             // and leaves it in place, while the diffuse colour still becomes the current colour.
             glColorMaterial(GL_FRONT, GL_SPECULAR);
             MaterialState s;
             s.setColorMaterial(5);
             s.setDiffuse({1.0f, 0.0f, 0.0f, 1.0f});
             GLStates::send(s);
         },
         [] {
             EXPECT_EQ(getInt(GL_COLOR_MATERIAL_PARAMETER), GL_SPECULAR);
             EXPECT_EQ(getFloats(GL_CURRENT_COLOR), (std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f}));
         }},
        {"polygon mode 3 and shade model 2",
         [] {
             glShadeModel(GL_FLAT);
             PolygonState s;
             s.setEnabled(true);
             s.setMode(3);
             s.setShadeModel(2);
             GLStates::send(s);
             // The same state goes out again, now disabled and with a face outside the table.
             // After both sends GL_SMOOTH is expected, so unlike the alpha function above, the
             // value set beforehand, GL_FLAT, does not stay.
             s.setEnabled(false);
             s.setFace(-2);
             GLStates::send(s);
         },
         [] { EXPECT_EQ(getInt(GL_SHADE_MODEL), GL_SMOOTH); }},
        {"stencil operation 8 and compare 9",
         [] {
             glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
             glStencilFunc(GL_GEQUAL, 1, 1);
             StencilState s;
             s.setEnabled(true);
             // glStencilOp takes three operations and glStencilFunc a function, reference and
             // mask, so one bad index holds back the whole call. That is why the fail operation
             // stays GL_REPLACE.
             s.setPassOperation(8);
             s.setCompareFunction(9);
             GLStates::send(s);
         },
         [] {
             EXPECT_EQ(getInt(GL_STENCIL_FAIL), GL_REPLACE);
             EXPECT_EQ(getInt(GL_STENCIL_FUNC), GL_GEQUAL);
         }},
        {"depth compare -1",
         [] {
             glDepthFunc(GL_GREATER);
             ZBufferState s;
             s.setCompareFunction(-1);
             s.setWritable(false);
             GLStates::send(s);
         },
         [] {
             EXPECT_EQ(getInt(GL_DEPTH_FUNC), GL_GREATER);
             EXPECT_EQ(getInt(GL_DEPTH_WRITEMASK), GL_FALSE);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.send();
        // The error is read before the check, so it covers the setup and the send but not the
        // queries.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        c.check();
    }
    // The loop does not reset between cases; what they leave behind is cleared once here.
    sendAllDefaults();
}

TEST_F(GLTest, BlendStatesBlendThePixels) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    sendAllDefaults();
    // The defaults have just turned the depth test on. The quads share one depth and only the
    // colour buffer is cleared, so with GL_LESS the second quad would be rejected.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);

    struct Case {
        const char* name;
        std::function<void(BlendState&)> setup;
        Math::Vector4 source;
        uint32_t expected; // 0xRRGGBBAA over the clear colour (0, 0, 1, 1)
        GLStates::Extensions ext = kAll;
    } cases[] = {
        // Colour blends with source alpha; alpha keeps the destination's (zero,
        // one), where the colour factors would give 0.75.
        {"separate",
         [](BlendState& s) {
             // Indices 4 and 5 weigh by source alpha and one minus source alpha: red is 1 * 0.5 +
             // 0 * 0.5 and blue 0 * 0.5 + 1 * 0.5, both 0x80. Alpha is 0.5 * 0 + 1 * 1, thus 0xff.
             s.setSeparate(true);
             s.setSrcFactor(4);
             s.setDstFactor(5);
             s.setSrcAlphaFactor(0);
             s.setDstAlphaFactor(1);
         },
         {1.0f, 0.0f, 0.0f, 0.5f},
         0x800080ffu},
        {"the same factors, not separate",
         [](BlendState& s) {
             // The alpha factors are set but stay unused. Alpha is 0.5 * 0.5 + 1 * 0.5 = 0.75,
             // which is 0xbf.
             s.setSrcFactor(4);
             s.setDstFactor(5);
             s.setSrcAlphaFactor(0);
             s.setDstAlphaFactor(1);
         },
         {1.0f, 0.0f, 0.0f, 0.5f},
         0x800080bfu},
        {"separate without the extension: alpha blends with the colour factors",
         [](BlendState& s) {
             // The second extension flag is off, so the state falls back to the single pair of
             // factors and gives the same 0xbf.
             s.setSeparate(true);
             s.setSrcFactor(4);
             s.setDstFactor(5);
             s.setSrcAlphaFactor(0);
             s.setDstAlphaFactor(1);
         },
         {1.0f, 0.0f, 0.0f, 0.5f},
         0x800080bfu,
         GLStates::Extensions{true, false, true, true, true, true}},
        {"reverse subtract, one and one",
         [](BlendState& s) {
             // Index 5 takes the source from the destination: blue is 1 - 0.25 = 0.75, or 0xbf,
             // and alpha 1 - 0 = 1. Plain subtraction would give a negative blue, clamped to 0.
             s.setSrcFactor(1);
             s.setDstFactor(1);
             s.setEquation(5);
         },
         {0.0f, 0.0f, 0.25f, 0.0f},
         0x0000bfffu},
        {"maximum", [](BlendState& s) { s.setEquation(3); }, {0.5f, 0.0f, 0.25f, 0.5f}, 0x8000ffffu},
        {"reverse subtract without the extension: the equation stays add",
         [](BlendState& s) {
             // The first flag is off, so the equation is not sent. Adding gives blue 0.25 + 1,
             // clamped to 1, or 0xff. This needs GL_FUNC_ADD to be in force already, although the
             // case before used the maximum.
             s.setSrcFactor(1);
             s.setDstFactor(1);
             s.setEquation(5);
         },
         {0.0f, 0.0f, 0.25f, 0.0f},
         0x0000ffffu,
         GLStates::Extensions{false, true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        BlendState s;
        s.setEnabled(true);
        c.setup(s);
        GLStates::send(s, c.ext);
        glColor4f(c.source.x, c.source.y, c.source.z, c.source.w);
        glBegin(GL_QUADS);
        // With both matrices at identity, corners at -1 and 1 cover the whole viewport, the centre
        // pixel included.
        glVertex2f(-1, -1);
        glVertex2f(1, -1);
        glVertex2f(1, 1);
        glVertex2f(-1, 1);
        glEnd();
        glFinish();
        // Red sits in the top byte and alpha in the lowest. A half gives 127.5 of 255, which may
        // come out as 0x7f or 0x80, hence the tolerance.
        const uint32_t p = pixelRGBA(kWidth / 2, kHeight / 2);
        // One step of rounding either way per channel.
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int((p >> shift) & 0xff), int((c.expected >> shift) & 0xff), 1) << std::hex << p;
        // Sent with every extension and not with c.ext: without the equation extension the reset
        // would leave the last equation in force, and the next case could not count on
        // GL_FUNC_ADD.
        GLStates::send(BlendState(), kAll);
    }
}

// Texture environments and filters act on the texture bound to the active unit.
class TextureParameters : public GLTest {
protected:
    // The base class goes first because glGenTextures needs a current context. Binding a new name
    // fixes its kind, so the 2D and the 3D target each get their own texture.
    void SetUp() override {
        GLTest::SetUp();
        glGenTextures(2, m_textures);
        glBindTexture(GL_TEXTURE_2D, m_textures[0]);
        glBindTexture(GL_TEXTURE_3D, m_textures[1]);
        for (GLenum target : {GL_TEXTURE_2D, GL_TEXTURE_3D})
            for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
                glTexParameteri(target, wrap, GL_CLAMP_TO_EDGE);
    }
    void TearDown() override {
        // The textures are deleted before the base class tears down, while the context can still
        // take the call.
        glDeleteTextures(2, m_textures);
        GLTest::TearDown();
    }
    static GLint parameter(GLenum target, GLenum name) {
        GLint v = 0;
        glGetTexParameteriv(target, name, &v);
        return v;
    }
    GLuint m_textures[2] = {};
};

TEST_F(TextureParameters, WrapFlagsChooseTheFirstModeOfEachCoordinate) {
    // Clamp to edge doubles as the mark for a coordinate that was not sent.
    const GLint keep = GL_CLAMP_TO_EDGE;
    const GLStates::Extensions none;
    struct Case {
        // Each bit stands for one mode on one coordinate. 0x0018 is 0x0008, repeat on S, with
        // 0x0010, repeat on T. In 0x0009 the bit 0x0001 also asks for clamp on S and wins. In
        // 0x4022, 0x0002 is clamp on T, and 0x0020, repeat on R, beats the mirror bit 0x4000.
        uint16_t flags;
        GLenum target;
        GLint s, t, r; // expected; keep = not sent
        GLStates::Extensions ext = kAll;
    } cases[] = {
        {0x0018, GL_TEXTURE_2D, GL_REPEAT, GL_REPEAT, keep}, // the default environment
        {0x0009, GL_TEXTURE_2D, GL_CLAMP, keep, keep},       // clamp comes before repeat
        {0x0080, GL_TEXTURE_2D, keep, GL_CLAMP_TO_BORDER, keep},
        {0x0100, GL_TEXTURE_2D, keep, keep, keep}, // R only on 3D textures
        {0x0100, GL_TEXTURE_3D, keep, keep, GL_CLAMP_TO_BORDER},
        {0x4022, GL_TEXTURE_3D, keep, GL_CLAMP, GL_REPEAT},
        {0x5000, GL_TEXTURE_3D, GL_MIRROR_CLAMP_ATI, keep, GL_MIRROR_CLAMP_ATI},
        {0xa000, GL_TEXTURE_2D, GL_MIRROR_CLAMP_TO_EDGE_ATI, GL_MIRROR_CLAMP_ATI, keep},
        {0x0600, GL_TEXTURE_2D, keep, keep, keep}, // clamp to edge, as it was
        // Without their extensions the modes fall back to clamp; R is not sent.
        {0x0840, GL_TEXTURE_3D, GL_CLAMP, keep, keep, none},
        {0xb400, GL_TEXTURE_2D, GL_CLAMP, GL_CLAMP, keep, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The texture keeps its parameters between cases, so each case starts again from the mark.
        for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
            glTexParameteri(c.target, wrap, keep);
        TextureEnv env;
        env.setWrapFlags(c.flags);
        GLStates::sendTextureEnv(c.target, env, c.ext);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(parameter(c.target, GL_TEXTURE_WRAP_S), c.s);
        EXPECT_EQ(parameter(c.target, GL_TEXTURE_WRAP_T), c.t);
        EXPECT_EQ(parameter(c.target, GL_TEXTURE_WRAP_R), c.r);
    }
}

TEST_F(TextureParameters, FilterModesSelectMagnificationAndMinification) {
    struct Case {
        // 3 and 4 share one result. A value outside 0 to 5 is not skipped but falls back to linear
        // filtering without mipmaps.
        int32_t filter;
        GLint mag, min;
    } cases[] = {
        {0, GL_NEAREST, GL_NEAREST},
        {1, GL_LINEAR, GL_LINEAR},
        {2, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST},
        {3, GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR},
        {4, GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR},
        {5, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
        {9, GL_LINEAR, GL_LINEAR},
        {-1, GL_LINEAR, GL_LINEAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // No case expects GL_LINEAR_MIPMAP_NEAREST, so it would show if the minification filter
        // were not sent.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        GLStates::sendTextureFilter(GL_TEXTURE_2D, c.filter);
        EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), c.mag);
        EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), c.min);
    }
}

} // namespace
