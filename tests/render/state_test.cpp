/*
 * Pins the stored form of render states, texture environments and materials byte for byte.
 * Expected records are spelled out by hand, then an object is created or read from one and its
 * written bytes are compared with it. A table with one row per state kind drives the tests of
 * defaults, round trips and truncation; the later tests cover links by name to textures and
 * programs, and how a material orders, extends and refuses its states. Classes must be registered
 * first, because the states of a material and the environment inside a texture state are stored
 * under their class names.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/Factory.h"
#include "render/ApplicationAdapter.h"
#include "render/Classes.h"
#include "render/Shader.h"
#include "render/State.h"
#include "render/Texture.h"
#include "render/TextureEnv.h"
#include "render/TextureLibrary.h"
#include "tests/render/Doubles.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"

namespace {

using namespace std::string_literals;
using Core::Ref;
using TestSupport::Bytes;
using TestSupport::errorOf;

// The result may hold zero bytes. Comparing two std::strings covers their full length, so an
// equality check on it covers every byte and the record size.
std::string bytesOf(const Core::Streamable& object) {
    std::ostringstream out;
    object.write(out);
    return out.str();
}

// Hands back the Ref it was given, so a caller may build the object inside the call or ignore the
// result and keep its own Ref. The peek fails the test when the read stopped before the last byte;
// it is an EXPECT, so the object is still returned.
template <class T> Ref<T> readFrom(const std::string& bytes, Ref<T> object) {
    std::istringstream in(bytes);
    object->read(in);
    EXPECT_EQ(in.peek(), EOF) << "record not read to its end";
    return object;
}

// A texture that answers to its name and to an alias, as image textures do.
struct NamedTexture : Rend::Texture {
    // An empty alias means that the texture has none.
    std::string name, alias;
    NamedTexture(std::string n, std::string a = {}) : name(std::move(n)), alias(std::move(a)) {}
    // The emptiness check keeps a lookup of "" from matching every texture without an alias.
    // TextureStateFindsItsTextureAndKeepsTheNameItWasReadWith relies on it: "other.png" has no
    // alias, and the stored name "" must find nothing.
    bool hasName(const std::string& n) const override { return n == name || (!alias.empty() && n == alias); }
    // Gives out the same names that hasName accepts, leaving out an empty alias, so a search
    // through the index and a direct question to the texture agree.
    void takeNames(const Core::ListNameIndex::Take& take) const override {
        markIndexed();
        take(name);
        if (!alias.empty())
            take(alias);
    }
    // The graphics calls do nothing, so the texture can stand in the library without a context.
    void bind() override {}
    void unbind() override {}
    void upload() override {}
    void unload() override {}
    std::string getName() const override { return name; }
};

// The record of a default-constructed TextureEnv: 4 + 2 + 4 bytes of head, six vectors of 16 bytes
// and sixteen integers of 4, which makes 10 + 96 + 64 = 170 bytes. The TextureState rows embed it
// after the class name, so a changed default shows in their records too.
const std::string kEnvDefault = Bytes()
                                    .i32(2)
                                    .u16(0x0018)
                                    .i32(0)
                                    .f32x4(1, 0, 0, 0)
                                    .f32x4(0, 1, 0, 0)
                                    .f32x4(0, 0, 1, 0)
                                    .f32x4(0, 0, 0, 1)
                                    .f32x4(0, 0, 0, 255)
                                    .f32x4(0, 0, 0, 255)
                                    .i32(1)
                                    .i32(1)
                                    .i32(11)
                                    .i32(11)
                                    .i32(0)
                                    .i32(0)
                                    .i32(10)
                                    .i32(10)
                                    .i32(0)
                                    .i32(2)
                                    .i32(0)
                                    .i32(2)
                                    .i32(0)
                                    .i32(2)
                                    .i32(0)
                                    .i32(0);

class StateRecords : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so registration is repeated within one process and has
    // to tolerate that. Without it the factory could not create the kinds by name.
    void SetUp() override { Rend::registerClasses(); }
};

// One row for each state kind. The name serves three times: as the key given to the factory, as
// the name the factory must report for the object's class, and as the class in the text of a read
// error.
struct KindCase {
    const char* name;
    Rend::StateType type;
    std::string defaults;                          // the record of a default-constructed state
    std::string custom;                            // a record with a distinct value in every field
    std::function<void(const Rend::State&)> check; // the fields read from custom
};

// The order of the rows is free, since the tests reach numeric tables through the row's type and
// not its position. A new kind needs a row here and a size in
// EveryKindIsCreatedByNameWithItsDefaultRecord.
std::vector<KindCase> kindCases() {
    using namespace Rend;
    // Each field in a custom record differs from its default, except for the environment nested in
    // TextureState. A field that the read skipped would keep its default and fail either the check
    // or the comparison of the bytes written back.
    return {
        {"AlphaState", StateType::Alpha, Bytes().u8(0).i32(7).f32(0), Bytes().u8(1).i32(2).f32(0.25f),
         [](const State& st) {
             // The cast is unchecked, here and in the other rows: it holds because the tests
             // create the object from the name in the same row.
             auto& s = static_cast<const AlphaState&>(st);
             EXPECT_EQ(s.getCompareFunction(), 2);
             EXPECT_EQ(s.getReference(), 0.25f);
         }},
        {"BlendState", StateType::Blend,
         Bytes().u8(0).u8(1).u8(0).i32(4).i32(1).i32(0).i32(0).i32(1).f32x4(0, 0, 0, 0),
         Bytes().u8(1).u8(0).u8(1).i32(2).i32(3).i32(5).i32(6).i32(4).f32x4(0.1f, 0.2f, 0.3f, 0.4f),
         [](const State& st) {
             auto& s = static_cast<const BlendState&>(st);
             EXPECT_FALSE(s.isReservedFlag());
             EXPECT_TRUE(s.isSeparate());
             // The five integers are stored as 2, 3, 5, 6, 4 and are all different, so two fields
             // read in the wrong order cannot pass for each other.
             EXPECT_EQ(s.getSrcFactor(), 2);
             EXPECT_EQ(s.getDstFactor(), 3);
             EXPECT_EQ(s.getSrcAlphaFactor(), 5);
             EXPECT_EQ(s.getDstAlphaFactor(), 6);
             EXPECT_EQ(s.getEquation(), 4);
             float r, g, b, a;
             s.getColor(r, g, b, a);
             // Exact comparison works for 0.1f because the same float value is stored and read
             // back with no arithmetic in between.
             EXPECT_EQ(r, 0.1f);
             EXPECT_EQ(a, 0.4f);
         }},
        {"CullState", StateType::Cull, Bytes().u8(1).u8(0).i32(0).i32(1), Bytes().u8(0).u8(1).i32(2).i32(0),
         [](const State& st) {
             auto& s = static_cast<const CullState&>(st);
             // Culling is on by default, the first byte of the default record being 1, so false
             // here can only come from the record.
             EXPECT_FALSE(s.isEnabled());
             EXPECT_TRUE(s.isTwoSidedLighting());
             EXPECT_EQ(s.getCullFace(), 2);
             EXPECT_EQ(s.getFrontFace(), 0);
         }},
        {"DitherState", StateType::Dither, Bytes().u8(0), Bytes().u8(1),
         [](const State& s) { EXPECT_TRUE(s.isEnabled()); }},
        {"FogState", StateType::Fog, Bytes().u8(0).f32(0).f32(1).f32(1).f32x4(0, 0, 0, 1).i32(0).i32(1),
         Bytes().u8(1).f32(2).f32(9).f32(0.5f).f32x4(0.1f, 0.2f, 0.3f, 0.4f).i32(2).i32(0),
         [](const State& st) {
             auto& s = static_cast<const FogState&>(st);
             EXPECT_EQ(s.getStart(), 2.0f);
             EXPECT_EQ(s.getEnd(), 9.0f);
             EXPECT_EQ(s.getDensity(), 0.5f);
             float r, g, b, a;
             s.getColor(r, g, b, a);
             EXPECT_EQ(g, 0.2f);
             EXPECT_EQ(b, 0.3f);
             EXPECT_EQ(s.getMode(), 2);
             EXPECT_EQ(s.getHint(), 0);
         }},
        {"LogicOpState", StateType::LogicOp, Bytes().u8(0).i32(1), Bytes().u8(1).i32(10),
         [](const State& st) { EXPECT_EQ(static_cast<const LogicOpState&>(st).getOperation(), 10); }},
        {"MaterialState", StateType::Material,
         Bytes()
             .u8(1)
             .i32(2)
             .i32(4)
             .f32x4(0, 0, 0, 1)
             .f32x4(0.8f, 0.8f, 0.8f, 1)
             .f32x4(0, 0, 0, 1)
             .f32x4(0, 0, 0, 1)
             .f32(0),
         Bytes()
             .u8(0)
             .i32(1)
             .i32(0)
             .f32x4(1, 2, 3, 4)
             .f32x4(5, 6, 7, 8)
             .f32x4(9, 10, 11, 12)
             .f32x4(13, 14, 15, 16)
             .f32(64),
         [](const State& st) {
             auto& s = static_cast<const MaterialState&>(st);
             EXPECT_EQ(s.getFace(), 1);
             EXPECT_EQ(s.getColorMaterial(), 0);
             // The sixteen components run from 1 to 16 across the four colours, so a read that is
             // off by one float or swaps two colours gives a wrong vector.
             EXPECT_EQ(s.getAmbient(), Math::Vector4(1, 2, 3, 4));
             EXPECT_EQ(s.getDiffuse(), Math::Vector4(5, 6, 7, 8));
             EXPECT_EQ(s.getSpecular(), Math::Vector4(9, 10, 11, 12));
             EXPECT_EQ(s.getEmission(), Math::Vector4(13, 14, 15, 16));
             EXPECT_EQ(s.getShininess(), 64.0f);
         }},
        {"PolygonState", StateType::Polygon, Bytes().u8(0).i32(2).i32(2).i32(1),
         Bytes().u8(1).i32(1).i32(0).i32(0),
         [](const State& st) {
             auto& s = static_cast<const PolygonState&>(st);
             EXPECT_EQ(s.getMode(), 1);
             EXPECT_EQ(s.getFace(), 0);
             EXPECT_EQ(s.getShadeModel(), 0);
         }},
        {"StencilState", StateType::Stencil, Bytes().u8(0).i32(0).i32(0).u32(0).i32(0).i32(0).i32(0).i32(0),
         Bytes().u8(1).i32(5).i32(-3).u32(0xf0f0f0f0).i32(77).i32(1).i32(6).i32(7),
         [](const State& st) {
             auto& s = static_cast<const StencilState&>(st);
             EXPECT_EQ(s.getCompareFunction(), 5);
             // A negative reference shows that the field is signed, while the mask below has its
             // top bit set and must stay unsigned.
             EXPECT_EQ(s.getReference(), -3);
             EXPECT_EQ(s.getMask(), 0xf0f0f0f0u);
             // The reserved field is carried through reading and writing like the others; dropping
             // it would shift the fields behind it.
             EXPECT_EQ(s.getReserved(), 77);
             EXPECT_EQ(s.getFailOperation(), 1);
             EXPECT_EQ(s.getDepthFailOperation(), 6);
             EXPECT_EQ(s.getPassOperation(), 7);
         }},
        {"TextureState", StateType::Texture,
         Bytes()
             .u8(0)
             .text("")
             .i32(0)
             .text("")
             .text("TextureEnv")
             .raw(kEnvDefault.data(), kEnvDefault.size()),
         Bytes()
             .u8(1)
             .text("diffuseMap")
             .i32(3)
             .text("rock.png")
             .text("TextureEnv")
             .raw(kEnvDefault.data(), kEnvDefault.size()),
         [](const State& st) {
             auto& s = static_cast<const TextureState&>(st);
             EXPECT_EQ(s.getSamplerName(), "diffuseMap");
             EXPECT_EQ(s.getUnit(), 3);
             EXPECT_EQ(s.getTextureName(), "rock.png");
             EXPECT_TRUE(s.getTextureEnv());
             // The sampler unit has no place in the record, so it is still -1 after a read; the 3
             // in the record is the texture unit.
             EXPECT_EQ(s.getSamplerUnit(), -1);
         }},
        {"ZBufferState", StateType::ZBuffer, Bytes().u8(1).u8(1).i32(1), Bytes().u8(0).u8(0).i32(5),
         [](const State& st) {
             auto& s = static_cast<const ZBufferState&>(st);
             EXPECT_FALSE(s.isWritable());
             EXPECT_EQ(s.getCompareFunction(), 5);
         }},
        {"ProgramState", StateType::Program, Bytes().u8(0).text(""), Bytes().u8(1).text("blur.glsl"),
         [](const State& st) {
             EXPECT_EQ(static_cast<const ProgramState&>(st).getProgramName(), "blur.glsl");
         }},
    };
}

TEST_F(StateRecords, EveryKindIsCreatedByNameWithItsDefaultRecord) {
    // Indexed by the numeric value of StateType, so reordering the enumeration breaks this table.
    // AlphaState, at 0, takes 1 + 4 + 4 = 9 bytes; BlendState, at 1, takes 3 + 5 * 4 + 16 = 39.
    // Texture and program states hold text and have no fixed size.
    const size_t fixedSizes[] = {9, 39, 10, 1, 37, 5, 77, 13, 29, 0, 6, 0}; // 0: variable
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(c.name);
        Ref<Rend::State> state = Core::refCast<Rend::State>(Core::Factory::instance().create(c.name));
        ASSERT_TRUE(state);
        EXPECT_EQ(state->getType(), c.type);
        // typeid looks up the dynamic class through this reference, so the factory is asked about
        // the concrete kind and not about State.
        const Rend::State& made = *state;
        EXPECT_EQ(Core::Factory::instance().findClassName(typeid(made)), c.name);
        const std::string written = bytesOf(*state);
        EXPECT_EQ(written, c.defaults);
        if (size_t size = fixedSizes[static_cast<int>(c.type)]) {
            EXPECT_EQ(written.size(), size);
        }
    }
    // An unknown name gives an empty Ref and no exception. The base class State cannot be created
    // by name either.
    EXPECT_FALSE(Core::Factory::instance().create("Framebuffer"));
    EXPECT_FALSE(Core::Factory::instance().create("State"));
}

TEST_F(StateRecords, EveryKindReadsItsFieldsAndWritesThemBack) {
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(c.name);
        auto state = readFrom(c.custom, Core::refCast<Rend::State>(Core::Factory::instance().create(c.name)));
        c.check(*state);
        // Writing back also covers what the row's check leaves out, such as the green and blue of
        // the blend colour.
        EXPECT_EQ(bytesOf(*state), c.custom);
    }
}

TEST_F(StateRecords, EveryKindRefusesATruncatedRecord) {
    for (const KindCase& c : kindCases()) {
        // Tries every proper prefix, from no bytes at all to one byte short. The 9 bytes of
        // AlphaState are cut at 0 to 8.
        for (size_t n = 0; n < c.custom.size(); ++n) {
            // Each cut gets a new state, so nothing a failed read left behind can influence the
            // next one.
            auto state = Core::refCast<Rend::State>(Core::Factory::instance().create(c.name));
            std::istringstream in(c.custom.substr(0, n));
            const std::string error = errorOf([&] { state->read(in); });
            // A texture state cut inside its environment fails in the environment's read.
            if (c.type == Rend::StateType::Texture &&
                error.rfind("unable to read class Rend::TextureEnv", 0) == 0)
                continue;
            ASSERT_EQ(error, "unable to read class Rend::"s + c.name + ": unexpected end of data")
                << "cut at " << n;
        }
    }
}

// Flags are normalised but integers are not checked against a range: 2, 7 and 0xff all come back
// as 1, while 99, -1, 12 and 1000 are written exactly as they were read.
TEST_F(StateRecords, AnyNonZeroByteIsTrueAndOutOfTableValuesAreKept) {
    auto blend =
        readFrom(Bytes().u8(2).u8(7).u8(0xff).i32(99).i32(-1).i32(12).i32(1000).i32(0).f32x4(0, 0, 0, 0),
                 Ref<Rend::BlendState>(new Rend::BlendState));
    EXPECT_TRUE(blend->isEnabled());
    EXPECT_TRUE(blend->isReservedFlag());
    EXPECT_TRUE(blend->isSeparate());
    EXPECT_EQ(
        bytesOf(*blend),
        std::string(Bytes().u8(1).u8(1).u8(1).i32(99).i32(-1).i32(12).i32(1000).i32(0).f32x4(0, 0, 0, 0)));
}

TEST_F(StateRecords, TextureEnvironmentKeepsAllItsBytes) {
    Rend::TextureEnv env;
    EXPECT_EQ(bytesOf(env), kEnvDefault);
    ASSERT_EQ(kEnvDefault.size(), size_t(Rend::TextureEnv::kRecordBytes));

    std::string custom = Bytes().i32(7).u16(0x8421).i32(-5);
    // Fills the six vectors in order, so vector k, counted from 0, starts at 4k + 0.5. The second
    // one is therefore 4.5 to 7.5 and the sixth 20.5 to 23.5, as expected below.
    for (int i = 0; i < 24; ++i)
        custom += std::string(Bytes().f32(float(i) + 0.5f));
    // The sixteen integers become 100 to 115, so each value tells its position: 105 is the sixth
    // and 115 the last.
    for (int i = 0; i < 16; ++i)
        custom += std::string(Bytes().i32(100 + i));
    ASSERT_EQ(custom.size(), 170u);
    auto read = readFrom(custom, Ref<Rend::TextureEnv>(new Rend::TextureEnv));
    // The top bit of 0x8421 is set, so a signed 16-bit field would come back negative and fail
    // here.
    EXPECT_EQ(read->getWrapFlags(), 0x8421);
    EXPECT_EQ(read->getTexGenT(), Math::Vector4(4.5f, 5.5f, 6.5f, 7.5f));
    EXPECT_EQ(read->getColorB(), Math::Vector4(20.5f, 21.5f, 22.5f, 23.5f));
    EXPECT_EQ(read->getSource1Alpha(), 105);
    EXPECT_EQ(read->getScaleAlpha(), 115);
    EXPECT_EQ(bytesOf(*read), custom);

    // One byte short, which cuts into the last integer: even the final field must be complete.
    std::istringstream cut(custom.substr(0, 169));
    EXPECT_EQ(errorOf([&] { Rend::TextureEnv().read(cut); }),
              "unable to read class Rend::TextureEnv: unexpected end of data");
}

TEST_F(StateRecords, TextureStateFindsItsTextureAndKeepsTheNameItWasReadWith) {
    Ref<Rend::Texture> rock(new NamedTexture("rock.png", "stone"));
    // Added before the texture that is looked for, so a lookup that just took the first entry
    // would be noticed.
    Rend::TextureLibrary::instance().add(new NamedTexture("other.png"));
    Rend::TextureLibrary::instance().add(rock);
    const auto record = [](const std::string& name) {
        return std::string(Bytes().u8(1).text("s").i32(0).text(name).text("TextureEnv")) + kEnvDefault;
    };

    struct Case {
        std::string name;
        bool found;
    } cases[] = {{"rock.png", true}, {"stone", true}, {"missing.png", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = readFrom(record(c.name), Ref<Rend::TextureState>(new Rend::TextureState));
        // Together the two checks say that a hit gives this very texture and a miss gives null,
        // not some other texture of the library.
        EXPECT_EQ(state->getTexture() == rock.get(), c.found);
        EXPECT_EQ(state->getTexture() == nullptr, !c.found);
        // Written back as read: an unresolved name and an alias alike.
        EXPECT_EQ(bytesOf(*state), record(c.name));
    }

    Rend::TextureState set;
    // Set directly, the state takes its name from the texture, whereas a read keeps the stored
    // name even if that is an alias such as "stone".
    set.setTexture(rock);
    EXPECT_EQ(set.getTextureName(), "rock.png");
}

TEST_F(StateRecords, TextureStateRefusesAnEnvironmentOfAnotherClass) {
    // AlphaState is a registered class and its 9 bytes are complete, so the only thing wrong with
    // the record is the class found where an environment belongs.
    const std::string record = Bytes().u8(1).text("").i32(0).text("").text("AlphaState").u8(0).i32(7).f32(0);
    Rend::TextureState state;
    std::istringstream in(record);
    EXPECT_EQ(errorOf([&] { state.read(in); }),
              "unable to read class Rend::TextureEnv but found class Rend::AlphaState");
}

TEST_F(StateRecords, ProgramStateFindsItsProgramInTheRendererAndKeepsItsName) {
    const auto record = [](const std::string& name) { return std::string(Bytes().u8(1).text(name)); };
    // Without a renderer the name is kept and nothing is looked up.
    auto alone = readFrom(record("blur.glsl"), Ref<Rend::ProgramState>(new Rend::ProgramState));
    EXPECT_FALSE(alone->getProgram());
    EXPECT_EQ(bytesOf(*alone), record("blur.glsl"));

    // No state is handed this object: a read finds the renderer by itself once one exists. The
    // read without a renderer therefore has to stay above this declaration.
    struct App : Rend::ApplicationAdapter {
        void update(float) override {}
    } app;
    Ref<Rend::Program> blur(new TestDoubles::FakeProgram("blur.glsl", nullptr));
    app.addProgram(blur);
    struct Case {
        std::string name;
        bool found;
    } cases[] = {{"blur.glsl", true}, {"glow.glsl", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = readFrom(record(c.name), Ref<Rend::ProgramState>(new Rend::ProgramState));
        EXPECT_EQ(state->getProgram() == blur.get(), c.found);
        EXPECT_EQ(state->getProgramName(), c.name);
        EXPECT_EQ(bytesOf(*state), record(c.name));
    }
}

// Materials.

Ref<Rend::State> programState(const std::string& name) {
    // The name is set by reading a record. The Ref is declared with the concrete type because
    // readFrom deduces its type from it; readFrom fills the same object, so its result can be
    // dropped.
    Ref<Rend::ProgramState> p(new Rend::ProgramState);
    readFrom(std::string(Bytes().u8(1).text(name)), p);
    return p;
}

// Lays out a material by hand as name, count and states, in exactly the order given. Writing a
// Shader would not do, because it moves program states to the front and the tests need records
// where they come later.
std::string materialRecord(const std::string& name, const std::vector<Ref<Rend::State>>& states) {
    std::ostringstream out;
    Core::writeString(out, name);
    Core::writeInt32(out, int32_t(states.size()));
    for (const auto& s : states)
        Core::writeObject(out, s);
    return out.str();
}

// Lists the states in their held order: a program state by its program name, any other by its type
// number. A texture state shows as "9" and a blend state as "1".
std::vector<std::string> programNames(const Rend::Shader& shader) {
    std::vector<std::string> names;
    for (const auto& s : shader.getStates())
        if (auto p = Core::refCast<Rend::ProgramState>(s))
            names.push_back(p->getProgramName());
        else
            names.push_back(std::to_string(int(s->getType())));
    return names;
}

TEST_F(StateRecords, MaterialPutsProgramStatesFirstAndKeepsTheirOrder) {
    Rend::Shader shader("metal");
    Ref<Rend::State> texture(new Rend::TextureState), blend(new Rend::BlendState);
    shader.addState(texture);
    shader.addState(programState("a"));
    shader.addState(blend);
    shader.addState(programState("b"));
    // A program state goes in behind the programs already held, any other state to the end:
    // texture, a, blend, b becomes a, b, texture, blend.
    EXPECT_EQ(programNames(shader), (std::vector<std::string>{"a", "b", "9", "1"}));

    // A stored material with program states after the others, read and written
    // twice: the programs come first and keep their stored order.
    const std::string stored =
        materialRecord("metal", {new Rend::AlphaState, programState("x"), new Rend::FogState,
                                 programState("y"), programState("z")});
    auto once = readFrom(stored, Ref<Rend::Shader>(new Rend::Shader));
    EXPECT_EQ(once->getName(), "metal");
    EXPECT_EQ(programNames(*once), (std::vector<std::string>{"x", "y", "z", "0", "4"}));
    const std::string written = bytesOf(*once);
    auto twice = readFrom(written, Ref<Rend::Shader>(new Rend::Shader));
    // The first read reorders the stored states, so its output differs from the input record.
    // Reading that output again must change nothing more.
    EXPECT_EQ(bytesOf(*twice), written);

    // Read into a material that holds states: the stored programs go behind the
    // programs held, the other stored states to the back.
    std::istringstream in(stored);
    shader.read(in);
    // The material held a, b, 9, 1. From the stored 0, x, 4, y, z the programs are placed after b
    // and the other two after 1.
    EXPECT_EQ(programNames(shader), (std::vector<std::string>{"a", "b", "x", "y", "z", "9", "1", "0", "4"}));
    // Also when a bad state ends the read: the states read before it are placed.
    std::string cut = materialRecord("metal", {new Rend::FogState, programState("w"), new Rend::FogState});
    // Takes the last byte off the second fog state, so the read fails in the third state, after
    // the first fog state and "w" were complete.
    cut.resize(cut.size() - 1);
    std::istringstream cutIn(cut);
    EXPECT_ANY_THROW(shader.read(cutIn));
    // "w" stands behind "z" and one more "4" at the back. The state that was cut short is not in
    // the list.
    EXPECT_EQ(programNames(shader),
              (std::vector<std::string>{"a", "b", "x", "y", "z", "w", "9", "1", "0", "4", "4"}));
}

TEST_F(StateRecords, MaterialListOperations) {
    Rend::Shader shader;
    Ref<Rend::BlendState> off(new Rend::BlendState), on(new Rend::BlendState);
    on->setEnabled(true);
    // With no state of the asked type in the list the answer is false, as it is for Cull further
    // down.
    EXPECT_FALSE(shader.isStateEnabled(Rend::StateType::Blend));
    shader.addState(off);
    shader.addState(on);
    shader.addState(on);                                         // no check for duplicates
    EXPECT_FALSE(shader.isStateEnabled(Rend::StateType::Blend)); // the first blend state decides
    EXPECT_FALSE(shader.isStateEnabled(Rend::StateType::Cull));
    EXPECT_EQ(shader.getStates().size(), 3u);

    shader.removeState(off);
    EXPECT_FALSE(shader.containsState(off));
    // With the disabled state gone, the first blend state left is the enabled one, so the answer
    // changes.
    EXPECT_TRUE(shader.isStateEnabled(Rend::StateType::Blend));
    shader.removeState(on);
    EXPECT_TRUE(shader.containsState(on)); // only the first entry goes
    // Removing a state that the material does not hold changes nothing and raises no error.
    shader.removeState(Ref<Rend::State>(new Rend::AlphaState));
    EXPECT_EQ(shader.getStates().size(), 1u);
}

TEST_F(StateRecords, MaterialReadAddsToTheStatesItHolds) {
    Rend::Shader shader;
    shader.addState(new Rend::DitherState);
    // A count of zero and a negative count both mean no states: the read succeeds and the state
    // held before stays.
    for (int32_t count : {0, -4}) {
        std::string record = Bytes().text("m").i32(count);
        std::istringstream in(record);
        shader.read(in);
        EXPECT_EQ(shader.getStates().size(), 1u);
    }
    std::istringstream in(materialRecord("m", {new Rend::CullState}));
    shader.read(in);
    EXPECT_EQ(shader.getStates().size(), 2u);
}

TEST_F(StateRecords, MaterialRefusesBadStoredStates) {
    // Shader is registered but is no State, which gives a different error from an unknown class. A
    // count of 1000000 with one state stored is refused in the material's own name, whereas a
    // count of 2 gets as far as the second state, whose class name comes out empty at the end of
    // the data. The last record stops before its count.
    struct Case {
        std::string record, error;
    } cases[] = {
        {Bytes().text("m").i32(1).text("Shader").text("").i32(0),
         "unable to read class Rend::State but found class Rend::Shader"},
        {Bytes().text("m").i32(1).text("NoSuchState").u8(1),
         "unable to read class Rend::State but found unregistered class \"NoSuchState\""},
        {Bytes().text("m").i32(1000000).text("DitherState").u8(1), "unable to read class Rend::Shader"},
        {Bytes().text("m").i32(2).text("DitherState").u8(1), "unable to read class Rend::State but found "
                                                             "unregistered class \"\""},
        {Bytes().text("m"), "unable to read class Rend::Shader: unexpected end of data"},
    };
    for (const Case& c : cases) {
        // A new material for each case, since states read before an error stay in the list.
        Rend::Shader shader;
        std::istringstream in(c.record);
        EXPECT_EQ(errorOf([&] { shader.read(in); }), c.error);
    }
}

} // namespace
