// The renderer's state setters, texture units and materials on the shared context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/ApplicationAdapter.h"
#include "render/GLExtensions.h"
#include "render/Shader.h"
#include "tests/render/Doubles.h"
#include "tests/render/GLQueries.h"
#include "tests/support/GLTest.h"

namespace {

using TestSupport::getFloat;
using TestSupport::getFloats;
using TestSupport::getInt;
using namespace Rend;
using Core::Ref;
using TestDoubles::FakeProgram;
using TestDoubles::FakeTexture;
using TestDoubles::Journal;

// Drives the renderer's default states, materials, texture units and program binding on a real
// context and compares the outcome with what OpenGL reports. What OpenGL can't show, the order of
// binds and unbinds, comes from a journal that the fake textures and programs write to as "bind
// name@unit" or "unbind name". The fixture starts a test from the default states and puts them
// back afterwards, because the context outlives the test. The tests mostly apply a material, look
// at the state or journal, then restore it, clearing the journal where earlier entries would blur
// the result.
class App : public ApplicationAdapter {
public:
    void update(float) override {}
};

// OpenGL's state as the default states leave it.
void expectDefaults() {
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_EQ(getInt(GL_ALPHA_TEST_FUNC), GL_ALWAYS);
    // Parameters are checked even for a capability that is off: a reset has to send the factors
    // and equation too, or the next material that enables blending would inherit the ones used
    // before.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(getInt(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
    EXPECT_EQ(getInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(getInt(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(getInt(GL_LIGHT_MODEL_TWO_SIDE), GL_FALSE);
    EXPECT_EQ(getInt(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(getInt(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_FALSE(glIsEnabled(GL_DITHER));
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_LOGIC_OP));
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_EQ(getInt(GL_COLOR_MATERIAL_FACE), GL_FRONT_AND_BACK);
    EXPECT_EQ(getInt(GL_COLOR_MATERIAL_PARAMETER), GL_AMBIENT_AND_DIFFUSE);
    // With colour material on, the current colour feeds the ambient and diffuse material, so the
    // default grey is visible here.
    EXPECT_EQ(getFloats(GL_CURRENT_COLOR), (std::vector<float>{0.8f, 0.8f, 0.8f, 1.0f}));
    // GL_POLYGON_MODE returns two values, front and back, and so needs an array.
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);
    EXPECT_EQ(modes[1], GL_FILL);
    EXPECT_EQ(getInt(GL_SHADE_MODEL), GL_SMOOTH);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(getInt(GL_DEPTH_FUNC), GL_LESS);
    EXPECT_EQ(getInt(GL_DEPTH_WRITEMASK), GL_TRUE);
}

// Switches the state on explicitly, so a test does not depend on how a newly built state starts.
// Callers that want it off, as for culling and depth below, turn it off again.
template <class S> Ref<S> enabled() {
    Ref<S> s(new S);
    s->setEnabled(true);
    return s;
}

// A material that changes every kind away from its default.
Ref<Shader> everyKind() {
    Ref<Shader> m(new Shader("every kind"));
    auto alpha = enabled<AlphaState>();
    // The setters take indices, not OpenGL enums. The tests below show how they arrive: alpha
    // comparison 4 as GL_GREATER, blend equation 3 as GL_MAX, depth comparison 7 as GL_ALWAYS.
    alpha->setCompareFunction(4);
    auto blend = enabled<BlendState>();
    blend->setEquation(3);
    blend->setSrcFactor(1);
    blend->setDstFactor(1);
    auto cull = enabled<CullState>();
    // Culling is on by default, so the change away from the default is to switch it off; the same
    // goes for the depth test further down.
    cull->setEnabled(false);
    cull->setTwoSidedLighting(true);
    cull->setFrontFace(0);
    cull->setCullFace(1);
    auto fog = enabled<FogState>();
    auto logic = enabled<LogicOpState>();
    logic->setOperation(10);
    auto material = enabled<MaterialState>();
    material->setColorMaterial(0);
    auto polygon = enabled<PolygonState>();
    polygon->setMode(1);
    polygon->setShadeModel(0);
    auto stencil = enabled<StencilState>();
    auto zbuffer = enabled<ZBufferState>();
    zbuffer->setEnabled(false);
    zbuffer->setWritable(false);
    zbuffer->setCompareFunction(7);
    // Dither, fog and stencil keep their own parameters, since being enabled already differs from
    // the default. Texture and program states are left out; a test that needs them adds them
    // itself.
    for (Ref<State> s : std::vector<Ref<State>>{alpha, blend, cull, enabled<DitherState>(), fog, logic,
                                                material, polygon, stencil, zbuffer})
        m->addState(s);
    return m;
}

// The unit counts only while no program is bound. With one bound, the sampler name is looked up in
// the program and its unit is used instead.
Ref<TextureState> textureState(const Ref<Texture>& texture, int unit,
                               const std::string& sampler = "diffuse") {
    auto s = enabled<TextureState>();
    s->setTexture(texture);
    s->setUnit(unit);
    s->setSamplerName(sampler);
    return s;
}

// Applying this state binds the program. Restoring it unbinds that same program, even if another
// one has become current since.
Ref<ProgramState> programState(const Ref<Program>& program) {
    auto s = enabled<ProgramState>();
    s->setProgram(program);
    return s;
}

// The journal is declared before the textures that hold its address, so it outlives them. The
// renderer is destroyed after both, which is why its units and program are emptied in TearDown,
// while the journal still exists.
class RendererStates : public TestSupport::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // The extensions are taken from the current context, so the base class set-up has to come
        // first.
        app.setExtensions(GLExtensions::fromCurrentContext());
        app.resetStates();
    }
    void TearDown() override {
        // A test may leave bits of the state mask clear, and a reset skips those kinds. Without
        // setting every bit first, their changes would leak into the next test through the shared
        // context.
        app.enableAllStates();
        app.resetStates();
        GLTest::TearDown();
    }

    App app;
    Journal journal;
    Ref<Texture> rock{new FakeTexture("rock", &journal)};
    Ref<Texture> sand{new FakeTexture("sand", &journal)};
};

TEST_F(RendererStates, DefaultStatesComeWithTheRendererAndGoWithItsResources) {
    // Indexed by the value of StateType. The program kind has no default state and is checked on
    // its own after the loop.
    const bool enabledByDefault[] = {false, false, true,  false, false, false,
                                     true,  false, false, false, true};
    for (int t = 0; t < 11; ++t) {
        State* d = app.getDefaultState(StateType(t));
        ASSERT_NE(d, nullptr) << t;
        EXPECT_EQ(d->getType(), StateType(t));
        EXPECT_EQ(d->isEnabled(), enabledByDefault[t]) << t;
    }
    EXPECT_EQ(app.getDefaultState(StateType::Program), nullptr);
    expectDefaults();

    app.releaseResources();
    for (int t = 0; t < kStateTypeCount; ++t)
        EXPECT_EQ(app.getDefaultState(StateType(t)), nullptr) << t;
    // Nothing left to apply but OpenGL's culling defaults.
    glEnable(GL_BLEND);
    app.resetStates();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // Without a default cull state, a reset leaves culling at OpenGL's own initial value, off.
    // With the default state present it ends up on, as expectDefaults requires.
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    app.releaseResources();
    // The default blend state is gone, so the reset in TearDown would not switch blending off; the
    // test has to do it.
    glDisable(GL_BLEND);
}

TEST_F(RendererStates, ResetStatesPutsEveryKindBackEmptiesTheUnitsAndUnbindsTheProgram) {
    // The program places the sampler on unit 3. The texture state below asks for unit 0, yet rock
    // lands on 3 because the program is bound when the texture is applied.
    Ref<Program> program(new FakeProgram("p", &journal, {{"diffuse", 3, 0}}));
    Ref<Shader> m = everyKind();
    m->addState(programState(program));
    m->addState(textureState(rock, 0));
    m->apply(app);
    EXPECT_EQ(getInt(GL_ALPHA_TEST_FUNC), GL_GREATER);
    EXPECT_EQ(app.getUnitTexture(3), rock.get());
    EXPECT_EQ(app.getCurrentProgram(), program.get());

    journal.clear();
    app.resetStates();
    expectDefaults();
    EXPECT_EQ(app.getUnitTexture(3), nullptr);
    EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(app.getCurrentProgram(), nullptr);
    EXPECT_FALSE(app.isProgramBound());
    // The texture leaves before the program, and the empty units add no entries.
    EXPECT_EQ(journal, (Journal{"unbind rock@3", "unbind p"}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererStates, WithEveryBitClearedResetStatesOnlyPutsCullingBack) {
    Ref<Program> program(new FakeProgram("p", &journal));
    everyKind()->apply(app);
    app.bindTexture(2, rock);
    app.bindProgram(program);
    // The material has just switched culling off. It is turned on again so that finding it off
    // below proves that the reset did it.
    glEnable(GL_CULL_FACE);

    app.disableAllStates();
    app.resetStates();
    EXPECT_EQ(getInt(GL_ALPHA_TEST_FUNC), GL_GREATER);
    EXPECT_EQ(getInt(GL_BLEND_EQUATION_RGB), GL_MAX);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    EXPECT_EQ(getInt(GL_DEPTH_FUNC), GL_ALWAYS);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(getInt(GL_LIGHT_MODEL_TWO_SIDE), GL_FALSE);
    EXPECT_EQ(getInt(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(getInt(GL_CULL_FACE_MODE), GL_BACK);
    // Units and program do not depend on the mask.
    EXPECT_EQ(app.getUnitTexture(2), nullptr);
    EXPECT_EQ(app.getCurrentProgram(), nullptr);
}

TEST_F(RendererStates, MaterialRestorePutsBackOnlyTheKindsItHolds) {
    glEnable(GL_FOG);
    Shader m;
    m.addState(enabled<BlendState>());
    m.apply(app);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    m.restore(app);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_FOG)) << "a fog setting made elsewhere stays";

    // Two states of a kind are both sent, in order.
    Shader twice;
    // The later state wins: comparison 1 is sent first, then 6, which OpenGL reports as GL_GEQUAL.
    auto first = enabled<AlphaState>(), second = enabled<AlphaState>();
    first->setCompareFunction(1);
    second->setCompareFunction(6);
    twice.addState(first);
    twice.addState(second);
    twice.apply(app);
    EXPECT_EQ(getInt(GL_ALPHA_TEST_FUNC), GL_GEQUAL);

    // A kind whose bit is clear is neither applied nor put back.
    app.enableAlphaState(false);
    twice.restore(app);
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_EQ(getInt(GL_ALPHA_TEST_FUNC), GL_GEQUAL);
    first->setCompareFunction(0);
    twice.apply(app);
    EXPECT_EQ(getInt(GL_ALPHA_TEST_FUNC), GL_GEQUAL);
}

TEST_F(RendererStates, ProgramIsBoundFirstAndTexturesUseItsSamplerUnits) {
    Ref<Program> program(new FakeProgram("p", &journal, {{"other", 0, 0}, {"diffuse", 2, 0}}));
    Shader m;
    m.addState(textureState(rock, 0));
    m.addState(programState(program));
    m.apply(app);
    EXPECT_EQ(journal, (Journal{"bind p", "bind rock@2"}));
    m.restore(app);
    // The texture goes while the program is still current. The other way round, the sampler could
    // no longer be resolved to unit 2, and the state's own unit 0 would be emptied instead.
    EXPECT_EQ(journal, (Journal{"bind p", "bind rock@2", "unbind rock@2", "unbind p"}));
    EXPECT_EQ(app.getUnitTexture(2), nullptr);
    EXPECT_FALSE(app.isProgramBound());

    // Without a program the state's own unit serves.
    journal.clear();
    // Index 0 is the program state although it was added second: what remains binds the texture
    // alone. A material therefore keeps its program ahead of its textures.
    m.removeState(m.getStates()[0]);
    m.apply(app);
    m.restore(app);
    EXPECT_EQ(journal, (Journal{"bind rock@0", "unbind rock@0"}));
}

TEST_F(RendererStates, EachProgramGivesTheSamplerItsOwnUnit) {
    Ref<Program> a(new FakeProgram("a", &journal, {{"diffuse", 1, 0}}));
    Ref<Program> b(new FakeProgram("b", &journal, {{"normals", 0, 0}, {"diffuse", 4, 0}}));
    Shader m;
    m.addState(textureState(rock, 0));
    // The unit must be looked up again for the program now bound: rock goes to 1, then 4, then 1.
    // A unit remembered from the first pass would put it on 1 under b as well.
    for (const Ref<Program>& p : {a, b, a}) {
        app.bindProgram(p);
        m.apply(app);
        m.restore(app);
    }
    // The material holds no program state, so "unbind a" and "unbind b" come from binding the next
    // program, not from restore. The last a therefore stays bound.
    EXPECT_EQ(journal, (Journal{"bind a", "bind rock@1", "unbind rock@1", "unbind a", "bind b", "bind rock@4",
                                "unbind rock@4", "unbind b", "bind a", "bind rock@1", "unbind rock@1"}));
}

TEST_F(RendererStates, EveryProgramStateOfAMaterialIsReset) {
    Shader m;
    std::vector<Ref<Program>> programs;
    for (const char* name : {"p1", "p2", "p3", "p4", "p5"}) {
        programs.emplace_back(new FakeProgram(name, &journal));
        m.addState(programState(programs.back()));
    }
    m.apply(app);
    EXPECT_EQ(app.getCurrentProgram(), programs.back().get()) << "the last one bound stays current";
    journal.clear();
    // Restoring goes through the states, not the current program: p1 to p4 each get an unbind
    // although p5 alone is current.
    m.restore(app);
    EXPECT_EQ(journal, (Journal{"unbind p1", "unbind p2", "unbind p3", "unbind p4", "unbind p5"}));
}

TEST_F(RendererStates, UnitsOutsideTheEightAreSkipped) {
    Ref<Program> program(new FakeProgram("p", &journal, {{"far", 9, 0}, {"near", 1, 0}}));
    // 8 is the first unit past the end, and -1 and 1 << 30 would be invalid as an offset from
    // GL_TEXTURE0. The error check at the end shows that none of them reached OpenGL.
    for (int unit : {8, 9, -1, 1 << 30}) {
        Shader m;
        m.addState(textureState(rock, unit));
        m.apply(app);
        m.restore(app);
        app.bindTexture(unit, sand);
        app.unbindTexture(unit, sand);
        EXPECT_EQ(app.getUnitTexture(unit), nullptr);
    }
    app.bindProgram(program);
    Shader sampled;
    // With a program bound, neither a sampler on unit 9 nor one that the program lacks falls back
    // to the state's unit 0; otherwise the journal would show a bind at 0.
    sampled.addState(textureState(rock, 0, "far"));
    sampled.addState(textureState(sand, 0, "missing"));
    sampled.apply(app);
    sampled.restore(app);
    app.bindSamplerTexture("far", rock);
    app.unbindSamplerTexture("far", rock);
    EXPECT_EQ(journal, (Journal{"bind p"}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (int unit = 0; unit < 8; ++unit)
        EXPECT_EQ(app.getUnitTexture(unit), nullptr);
}

TEST_F(RendererStates, UnresolvedOrDisabledStatesBindNothing) {
    // Gives unit 5 an occupant, so that the state without a texture has something to push out.
    app.bindTexture(5, sand);
    journal.clear();
    // A texture state whose texture was not found empties its unit.
    auto empty = textureState(nullptr, 5);
    auto disabledTexture = textureState(rock, 6);
    disabledTexture->setEnabled(false);
    auto unresolved = enabled<ProgramState>();
    auto disabledProgram = programState(new FakeProgram("p", &journal));
    disabledProgram->setEnabled(false);
    Shader m;
    for (Ref<State> s : std::vector<Ref<State>>{empty, disabledTexture, unresolved, disabledProgram})
        m.addState(s);
    m.apply(app);
    EXPECT_EQ(journal, (Journal{"unbind sand@5"}));
    EXPECT_EQ(app.getUnitTexture(5), nullptr);
    EXPECT_EQ(app.getUnitTexture(6), nullptr);
    EXPECT_EQ(app.getCurrentProgram(), nullptr);
    m.restore(app);
    // Restoring adds nothing: unit 5 is already empty, and the disabled or unresolved states have
    // nothing to take back.
    EXPECT_EQ(journal, (Journal{"unbind sand@5"}));
}

TEST_F(RendererStates, TextureStateSendsItsWrapModesToTheBoundTexture) {
    auto s = textureState(rock, 1);
    s->getTextureEnv()->setWrapFlags(0x0081); // S clamp, T clamp to border
    Shader m;
    m.addState(s);
    m.apply(app);
    // Texture parameters are read from the active unit, so the queries below depend on the texture
    // state leaving unit 1 active.
    EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    GLint wrapS = 0, wrapT = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    EXPECT_EQ(wrapS, GL_CLAMP);
    EXPECT_EQ(wrapT, GL_CLAMP_TO_BORDER);
    m.restore(app);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    EXPECT_EQ(wrapS, GL_CLAMP) << "wrap modes stay with the texture";
}

TEST_F(RendererStates, TextureUnitsHoldOneTextureEach) {
    app.bindTexture(1, rock);
    app.bindTexture(1, sand);
    // Binding over an occupied unit unbinds the occupant first.
    EXPECT_EQ(journal, (Journal{"bind rock@1", "unbind rock@1", "bind sand@1"}));
    EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(app.getUnitTexture(1), sand.get());

    journal.clear();
    app.unbindTexture(1, rock); // the texture argument is not consulted
    // Unit 1 has just been emptied, so this binds null to an empty unit and leaves no entry, like
    // unit 7 below.
    app.bindTexture(1, app.getUnitTexture(1));
    app.bindTexture(0, rock);
    app.bindTexture(0, app.getUnitTexture(0)); // its own reference
    app.bindTexture(6, sand);
    app.bindTexture(7, nullptr);
    EXPECT_EQ(journal,
              (Journal{"unbind sand@1", "bind rock@0", "unbind rock@0", "bind rock@0", "bind sand@6"}));

    journal.clear();
    app.resetTextureUnits();
    EXPECT_EQ(journal, (Journal{"unbind rock@0", "unbind sand@6"}));
    EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    // No unit holds a texture now, yet the reset must still make unit 0 active again, without
    // adding to the two entries.
    glActiveTexture(GL_TEXTURE4);
    app.resetTextureUnits();
    EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(journal.size(), 2u);
}

TEST_F(RendererStates, SamplerTexturesNeedABoundProgram) {
    Ref<Program> program(new FakeProgram("p", &journal, {{"diffuse", 3, 0}}));
    app.addProgram(program);
    // Being in the renderer's list is not enough: until the program is bound, the sampler has no
    // unit and the call is ignored.
    app.bindSamplerTexture("diffuse", rock);
    EXPECT_TRUE(journal.empty());
    app.bindProgram(app.findProgram("p"));
    app.bindSamplerTexture("diffuse", rock);
    // The sampler name decides which unit is emptied: rock is unbound from 3 although sand is
    // passed.
    app.unbindSamplerTexture("diffuse", sand);
    app.unbindProgram(program);
    app.bindSamplerTexture("diffuse", rock);
    EXPECT_EQ(journal, (Journal{"bind p", "bind rock@3", "unbind rock@3", "unbind p"}));
}

TEST_F(RendererStates, ProgramList) {
    Ref<Program> first(new FakeProgram("blur.glsl", &journal)),
        second(new FakeProgram("blur.glsl", &journal)), other(new FakeProgram("glow.glsl", &journal));
    app.addProgram(first);
    app.addProgram(second);
    app.addProgram(other);
    // Names may occur twice; the search returns the one added first and distinguishes upper from
    // lower case.
    EXPECT_EQ(app.findProgram("blur.glsl"), first.get());
    EXPECT_EQ(app.findProgram("Blur.glsl"), nullptr);
    EXPECT_EQ(app.findProgram(""), nullptr);

    app.bindProgram(first);
    app.bindProgram(first); // binding the current one again unbinds it first
    app.bindProgram(other);
    EXPECT_TRUE(app.isProgramBound());
    app.unbindProgram(first); // not current: still leaves none
    EXPECT_EQ(app.getCurrentProgram(), nullptr);
    EXPECT_FALSE(app.isProgramBound());
    // The last entry belongs to the program passed in: blur.glsl is unbound a second time, while
    // glow.glsl, which was current, gets no unbind of its own.
    EXPECT_EQ(journal, (Journal{"bind blur.glsl", "unbind blur.glsl", "bind blur.glsl", "unbind blur.glsl",
                                "bind glow.glsl", "unbind blur.glsl"}));

    // The program bits of the mask gate program states, not bindProgram.
    app.enableProgramState(false);
    journal.clear();
    Shader m;
    m.addState(programState(other));
    m.apply(app);
    EXPECT_TRUE(journal.empty());

    // Releasing the resources also empties the program list.
    app.releaseResources();
    EXPECT_EQ(app.findProgram("glow.glsl"), nullptr);
}

} // namespace
