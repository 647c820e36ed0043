// Texture records, the texture and material registries and the renderer
// resource, without an OpenGL context: everything reads and writes, and nothing
// reaches for the GPU.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "image/ImageManager.h"
#include "render/ApplicationAdapter.h"
#include "render/Classes.h"
#include "render/DepthTexture.h"
#include "render/InternalTexture.h"
#include "render/PBufferTexture.h"
#include "render/RendResource.h"
#include "render/ShaderLibrary.h"
#include "render/State.h"
#include "render/TextureFormat.h"
#include "render/TextureImage.h"
#include "render/TextureLibrary.h"
#include "tests/render/TextureRecordTable.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"
#include "tests/support/HeldMeasure.h"

namespace {

using namespace Rend;
using Core::Ref;
using TestSupport::Bytes;
using TestSupport::errorOf;
using TestSupport::textureList;
using TestSupport::typed;

// Builds records byte by byte, reads them through the class factory or a registry, writes them
// back and compares bytes, names and error texts. Bytes composes the input, readTexture and
// readResource check that it is consumed to the end, and bytesOf and writeResource give the output
// to compare. The texture library, the shader library and the image manager are process-wide and
// outlive a test, so what one test leaves in them is there for the next unless they are destroyed
// or a stored list replaces their contents. App is a concrete adapter that does nothing per frame;
// while one exists, reading a PBufferTexture record also makes its render target.
class App : public ApplicationAdapter {
public:
    void update(float) override {}
};

// Gives the object's own fields only, without the class name that typed() takes for a list entry,
// so the result can be compared directly with a record built from Bytes.
std::string bytesOf(const Core::Streamable& object) {
    std::ostringstream out;
    object.write(out);
    return out.str();
}

// A texture of the registered class read from its record, which must be read to
// its end.
Ref<Texture> readTexture(const std::string& className, const std::string& record) {
    Ref<Texture> texture = Core::refCast<Texture>(Core::Factory::instance().create(className));
    EXPECT_TRUE(texture) << className;
    std::istringstream in(record);
    texture->read(in);
    // peek() is used because eof() turns true only after a read has tried to go past the end; a
    // stream consumed exactly would still report false there.
    EXPECT_EQ(in.peek(), EOF) << "record not read to its end";
    return texture;
}

// Puts a 2 x 2 RGB image into the image manager, where TextureImage records look up their text by
// name or alias. The reference is returned so that a test can compare identity or rename the image
// later.
Ref<Img::Image> addImage(const std::string& name, const std::string& alias) {
    Ref<Img::Image2D> image(new Img::Image2D);
    image->create(2, 2, Img::PF_RGB);
    image->setName(name);
    image->setAlias(alias);
    Img::ImageManager::instance().add(image);
    return image;
}

class TextureRecords : public ::testing::Test {
protected:
    // Registration must come first, since the factory creates textures by class name. It runs
    // again before every test of the fixture, so registerClasses has to tolerate repeated calls in
    // one process.
    void SetUp() override { registerClasses(); }
};

TEST_F(TextureRecords, EveryKindReadsItsRecordAndWritesItBack) {
    // Rows 0, 3 and 5 are used again by index after the loop, so a new row belongs at the end. The
    // second row sits on the upper limits: height 16384 and format 15 are read, while the next
    // test has 16385 and 16 refused.
    struct Case {
        const char* className;
        std::string record;
        std::string name; // the name it answers to ("" for none)
    } cases[] = {
        {"InternalTexture", Bytes().i32(5).text("glow").i32(256).i32(128).i32(9), "glow"},
        {"InternalTexture", Bytes().i32(0).text("strip").i32(1).i32(16384).i32(15), "strip"},
        // Names that did not resolve are kept and written back.
        {"TextureImage", Bytes().i32(2).text("missing.png"), ""},
        {"PBufferTexture", Bytes().i32(1).text("blurTarget").i32(512).i32(256).u8(1), ""},
        {"PBufferTexture", Bytes().i32(1).text("").i32(0).i32(0).u8(0), ""},
        {"DepthTexture", Bytes().i32(1).text("shadowDepth").i32(1024).i32(512), "shadowDepth"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + " " + c.name);
        const Ref<Texture> texture = readTexture(c.className, c.record);
        EXPECT_EQ(bytesOf(*texture), c.record);
        // For a row with an empty name this asks hasName("") and expects false, so an unresolved
        // texture must not match the empty name. The name it was stored with is still there for
        // getName, as the "blurTarget" check at the end shows.
        EXPECT_EQ(texture->hasName(c.name), !c.name.empty());
        EXPECT_EQ(texture->getId(), 0u); // nothing uploaded without a context
    }

    const auto internal = Core::refCast<InternalTexture>(readTexture("InternalTexture", cases[0].record));
    EXPECT_EQ(internal->getFilter(), 5);
    EXPECT_EQ(internal->getWidth(), 256);
    EXPECT_EQ(internal->getHeight(), 128);
    EXPECT_EQ(internal->getFormat(), 9);
    EXPECT_EQ(internal->getTarget(), GLenum(GL_TEXTURE_2D));
    const auto depth = Core::refCast<DepthTexture>(readTexture("DepthTexture", cases[5].record));
    EXPECT_EQ(depth->getWidth(), 1024);
    EXPECT_EQ(depth->getHeight(), 512);
    const auto target = Core::refCast<PBufferTexture>(readTexture("PBufferTexture", cases[3].record));
    EXPECT_FALSE(target->getPBuffer()); // no renderer to create it
    EXPECT_EQ(target->getName(), "blurTarget");
}

TEST_F(TextureRecords, FormatsOutsideTheTableAndSizesOutsideTheLimitsAreRefused) {
    // Composes a whole InternalTexture record in its stored order: filter, name, width, height,
    // format. Each failing row spoils either the size or the format and keeps the other valid, so
    // the expected message can have one cause only.
    const auto internal = [](int32_t filter, int32_t w, int32_t h, int32_t format) {
        return std::string(Bytes().i32(filter).text("t").i32(w).i32(h).i32(format));
    };
    const std::string sizeError = "unable to read class Rend::InternalTexture: size out of range";
    const std::string formatError = "unable to read class Rend::InternalTexture: pixel format out of range";
    // PBufferTexture is refused at 0 x 64 although the test above reads 0 x 0: no size at all is a
    // valid record, a size with one side missing is not. The substr(0, 13) row ends before the
    // last field is complete and so must fail as missing data, not as a bad size or format.
    struct Case {
        const char* className;
        std::string record;
        std::string error;
    } cases[] = {
        {"InternalTexture", internal(1, 4, 4, 16), formatError},
        {"InternalTexture", internal(1, 4, 4, -1), formatError},
        {"InternalTexture", internal(1, 0, -1, 8), sizeError},
        {"InternalTexture", internal(1, 4, 16385, 8), sizeError},
        {"InternalTexture", internal(1, -4, 4, 8), sizeError},
        {"InternalTexture", internal(1, 4, 4, 8).substr(0, 13),
         "unable to read class Rend::InternalTexture: unexpected end of data"},
        {"TextureImage", Bytes().i32(1).raw("rock", 4),
         "unable to read class Rend::TextureImage: unexpected end of data"},
        {"PBufferTexture", Bytes().i32(1).text("target").i32(0).i32(64).u8(0),
         "unable to read class Rend::PBufferTexture: size out of range"},
        {"PBufferTexture", Bytes().i32(1).text("target").i32(64).i32(16385).u8(0),
         "unable to read class Rend::PBufferTexture: size out of range"},
        {"PBufferTexture", Bytes().i32(1).text("target").i32(64).i32(64),
         "unable to read class Rend::PBufferTexture: unexpected end of data"},
        {"DepthTexture", Bytes().i32(1).text("d").i32(64).i32(-1),
         "unable to read class Rend::DepthTexture: size out of range"},
        {"DepthTexture", Bytes().i32(1).text("d").i32(16385).i32(0),
         "unable to read class Rend::DepthTexture: size out of range"},
        {"DepthTexture", Bytes().i32(1).text("d").i32(64),
         "unable to read class Rend::DepthTexture: unexpected end of data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Ref<Texture> texture = Core::refCast<Texture>(Core::Factory::instance().create(c.className));
        std::istringstream in(c.record);
        // errorOf yields "no error" when nothing is thrown, so a record that is wrongly accepted
        // fails the comparison as well. The whole text is compared, including the class name in
        // it.
        EXPECT_EQ(errorOf([&] { texture->read(in); }), c.error);
    }
}

TEST_F(TextureRecords, TextureImageFindsItsImageByNameOrAliasAndWritesTheName) {
    const Ref<Img::Image> rock = addImage("rock.png", "stone");
    for (const char* name : {"rock.png", "stone"}) {
        SCOPED_TRACE(name);
        const auto texture =
            Core::refCast<TextureImage>(readTexture("TextureImage", Bytes().i32(1).text(name)));
        EXPECT_EQ(texture->getImage(), rock);
        EXPECT_TRUE(texture->hasName("rock.png"));
        EXPECT_TRUE(texture->hasName("stone"));
        EXPECT_FALSE(texture->hasName("other"));
        EXPECT_EQ(texture->getName(), "rock.png");
        // The image's name is written whichever of the two was stored. A record that says "stone"
        // therefore does not come back byte for byte: it is written as "rock.png".
        EXPECT_EQ(bytesOf(*texture), std::string(Bytes().i32(1).text("rock.png")));
    }

    // Without an image the texture answers to nothing, not even to the empty name or to names the
    // image manager knows at this point. Its record is then the default filter, 1, and an empty
    // text.
    TextureImage none;
    for (const char* name : {"", "rock.png", "stone"})
        EXPECT_FALSE(none.hasName(name)) << name;
    EXPECT_EQ(bytesOf(none), std::string(Bytes().i32(1).text("")));
}

// Compressed formats store blocks of 4 x 4 pixels, and a partly covered block counts in full. For
// 5 x 3 that is 2 blocks across and 1 down, at 8 bytes each for DXT1: 16 bytes. A single DXT3
// pixel still takes one block of 16 bytes, 8 x 8 in DXT1 takes 4 blocks or 32 bytes, and a side of
// 0 gives no blocks at all.
TEST(TextureFormats, CompressedSizesCountWholeBlocks) {
    struct Case {
        int32_t width, height, format;
        size_t bytes;
    } cases[] = {{5, 3, Img::PF_DXT1, 16},
                 {4, 4, Img::PF_DXT5, 16},
                 {1, 1, Img::PF_DXT3, 16},
                 {8, 8, Img::PF_DXT1, 32},
                 {0, 4, Img::PF_DXT1, 0}};
    for (const Case& c : cases) {
        const int32_t block = textureImageFormat(c.format).blockBytes;
        EXPECT_EQ(compressedImageSize(c.width, c.height, block), c.bytes) << c.width << "x" << c.height;
    }
}

// Registries.

Ref<Texture> internalTexture(const std::string& name) {
    // The texture exists in memory only and is not registered; the caller decides whether the
    // library gets it.
    Ref<InternalTexture> texture(new InternalTexture);
    texture->setName(name);
    texture->setSize(4, 4, Img::PF_RGBA);
    return texture;
}

// Lists the names in registry order with duplicates kept. It goes by getName, so a texture whose
// image is missing shows up here although find would not return it.
std::vector<std::string> textureNames() {
    std::vector<std::string> names;
    for (const auto& t : TextureLibrary::instance().getTextures())
        names.push_back(t->getName());
    return names;
}

std::vector<std::string> shaderNames() {
    std::vector<std::string> names;
    for (const auto& s : ShaderLibrary::instance().getShaders())
        names.push_back(s->getName());
    return names;
}

TEST_F(TextureRecords, RegistriesFindTheFirstOfANameAndKeepDuplicates) {
    // The exact lists and the size expected below count from nothing, so both registries must be
    // empty when this test starts.
    TextureLibrary& textures = TextureLibrary::instance();
    const Ref<Texture> a = internalTexture("a"), b = internalTexture("b"), a2 = internalTexture("a");
    textures.add(a);
    textures.add(b);
    textures.add(a2);
    textures.add(b);
    EXPECT_EQ(textures.find("a"), a);
    EXPECT_FALSE(textures.find("c"));
    EXPECT_EQ(textureNames(), (std::vector<std::string>{"a", "b", "a", "b"}));
    // Removal goes by object, not by name, and takes one entry at a time. From a, b, a2, b the
    // first b goes and a, a2, b remain, which is why contains(b) still holds afterwards.
    textures.remove(b);
    textures.remove(internalTexture("b")); // not held: nothing changes
    EXPECT_EQ(textureNames(), (std::vector<std::string>{"a", "a", "b"}));
    EXPECT_TRUE(textures.contains(b));
    // With a gone, the name must pass on to a2, the next entry that has it. A lookup that
    // remembered the earlier answer to "a" would fail here.
    textures.remove(a);
    EXPECT_EQ(textures.find("a"), a2);

    ShaderLibrary& shaders = ShaderLibrary::instance();
    const Ref<Shader> s1(new Shader("m")), s2(new Shader("m"));
    shaders.add(s1);
    shaders.add(s2);
    shaders.add(s1);
    EXPECT_EQ(shaders.find("m"), s1);
    EXPECT_FALSE(shaders.find("M"));
    // A different shader of the same name is not held, so the list stays at three. Removing s1
    // then takes only its first entry and leaves s2, s1: "m" now finds s2 while s1 is still
    // contained.
    shaders.remove(Ref<Shader>(new Shader("m")));
    EXPECT_EQ(shaders.getShaders().size(), 3u);
    shaders.remove(s1);
    EXPECT_EQ(shaders.find("m"), s2);
    EXPECT_TRUE(shaders.contains(s1));

    // Destroyed, both start empty again; existingInstance never makes one.
    TextureLibrary::destroy();
    ShaderLibrary::destroy();
    EXPECT_EQ(TextureLibrary::existingInstance(), nullptr);
    EXPECT_EQ(ShaderLibrary::existingInstance(), nullptr);
    EXPECT_TRUE(TextureLibrary::instance().getTextures().empty());
    EXPECT_TRUE(ShaderLibrary::instance().getShaders().empty());
    EXPECT_EQ(TextureLibrary::existingInstance(), &TextureLibrary::instance());
}

TEST_F(TextureRecords, DestroyingALibraryWhoseItemsRemoveThemselvesAsTheyGo) {
    // The library holds the only reference to a target's texture, listed before
    // the target's depth texture: freeing the target removes its depth texture
    // from the library while the library is being destroyed. A search first,
    // so that the library's name index holds something to clear.
    struct Target : Framebuffer {
        // Counts destructions through a pointer, because the object is gone by the time the test
        // looks. The counter has to outlive the target.
        int* freed;
        explicit Target(int* f) : freed(f) {}
        ~Target() override { ++*freed; }
    };
    int freed = 0;
    Ref<Framebuffer> target(new Target(&freed));
    // The target needs its name before create, since the depth texture registers itself under that
    // name with "Depth" added, here "blurDepth".
    target->setName("blur");
    Ref<PBufferTexture> texture(new PBufferTexture);
    texture->setPBuffer(target);
    TextureLibrary::instance().add(texture);
    target->create(8, 8, false); // no context: registers its depth texture only
    ASSERT_TRUE(TextureLibrary::instance().find("blurDepth"));
    ASSERT_EQ(TextureLibrary::instance().find("blur"), texture);
    // Both local references are dropped so that the library holds the texture and the texture
    // holds the target. Destroying the library then frees the texture, which frees the target,
    // which in turn calls back into the library.
    target.reset();
    texture.reset();

    TextureLibrary::destroy();
    EXPECT_EQ(freed, 1);
    // Checked before instance() is called again: the removal that runs during the destruction must
    // not bring a new library into being.
    EXPECT_EQ(TextureLibrary::existingInstance(), nullptr);
    // Whatever the clean-ups did, the next library starts empty.
    EXPECT_TRUE(TextureLibrary::instance().getTextures().empty());
}

TEST_F(TextureRecords, ItemsWhoseCleanUpAddsAndRemovesItemsAreLetGoWhenAListReplacesThemOrTheyAreRemoved) {
    // A texture held only by the library that, when freed, removes another one
    // and adds a third: the list it is freed from must be whole at that moment.
    struct Meddler : InternalTexture {
        int* freed;
        // The victim is kept alive by this reference and by the test's own, so taking it out of
        // the library inside the destructor does not free it there and start a second chain of
        // clean-ups.
        Ref<Texture> victim;
        explicit Meddler(int* f, Ref<Texture> v) : freed(f), victim(std::move(v)) {}
        ~Meddler() override {
            ++*freed;
            TextureLibrary& library = TextureLibrary::instance();
            library.remove(victim);
            library.add(internalTexture("late"));
        }
    };
    const std::string glow = typed("InternalTexture", Bytes().i32(1).text("glow").i32(64).i32(64).i32(8));
    // Each case has its own way of making the library drop its last reference to the Meddler, and
    // the names that must be left. With a stored list only "glow" remains, so the "late" texture
    // added during the clean-up does not survive into the new contents. With the removal, a,
    // Meddler, b, c loses entry 1, the destructor takes out b and appends "late", and a, c, late
    // remain.
    const struct {
        const char* how;
        std::function<void()> letGo;
        std::vector<std::string> left;
    } cases[] = {
        {"replaced by a stored list",
         [&] {
             std::istringstream in(textureList({glow}));
             TextureLibrary::instance().read(in);
         },
         {"glow"}},
        // The entry handed in is the library's own, and the last reference.
        {"removed by its own entry",
         [] {
             TextureLibrary& library = TextureLibrary::instance();
             library.remove(library.getTextures()[1]);
         },
         {"a", "c", "late"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The library is rebuilt for each case, because the lists expected afterwards depend on
        // exactly these four entries in this order.
        TextureLibrary::destroy();
        int freed = 0;
        TextureLibrary& library = TextureLibrary::instance();
        // Full to its capacity, so that any addition moves the list.
        library.add(internalTexture("a"));
        const Ref<Texture> victim = internalTexture("b");
        // No local reference is kept to the Meddler; the library's must be the last one, or letGo
        // would not run its destructor and freed would stay 0.
        library.add(new Meddler(&freed, victim));
        library.add(victim);
        library.add(internalTexture("c"));
        // Four entries fill the list exactly under the usual growth of a vector. Adding or leaving
        // out an entry above can leave spare room and fail this check, and the case would then no
        // longer start from a full list.
        ASSERT_EQ(library.getTextures().size(), library.getTextures().capacity());
        // This search makes the library resolve "b" before the change, so the last check of the
        // loop also shows that an answer once given is dropped when the victim is removed from
        // inside a destructor.
        ASSERT_EQ(library.find("b"), victim);

        c.letGo();
        EXPECT_EQ(freed, 1);
        EXPECT_EQ(textureNames(), c.left);
        EXPECT_FALSE(TextureLibrary::instance().find("b"));
    }
    TextureLibrary::destroy();
}

TEST_F(TextureRecords, LookupsFollowRenamesOfHeldTexturesAndOfWhatTheyShow) {
    // The library holds old, an image texture of rock.png (alias stone) and new;
    // it is searched before each change, and "new" is looked up after it.
    struct Held {
        // Members are initialised in the order they are declared, and rock has to be in the image
        // manager before the record below is read. Otherwise "stone" would not resolve and the
        // texture would show no image.
        Ref<Img::Image> rock = addImage("rock.png", "stone");
        Ref<Texture> old = internalTexture("old");
        Ref<TextureImage> image =
            Core::refCast<TextureImage>(readTexture("TextureImage", Bytes().i32(1).text("stone")));
        Ref<Texture> last = internalTexture("new");
    };
    // The textures are listed as old, image, last, and last is the one called "new" at the start.
    // In the first five cases an entry further up takes that name, so it must win over last as the
    // first match. In the sixth, last gives the name up and nobody has it; "nothing" is then just
    // a name that was never used.
    const struct {
        const char* what;
        std::function<void(Held&)> change;
        // What "new" finds afterwards; null for nothing.
        std::function<Ref<Texture>(Held&)> found;
        const char* gone; // a name that finds nothing afterwards
    } cases[] = {
        {"texture renamed", [](Held& h) { Core::refCast<InternalTexture>(h.old)->setName("new"); },
         [](Held& h) { return h.old; }, "old"},
        {"texture read anew",
         [](Held& h) {
             // The texture is read over in place, with the record of another one called "new". The
             // library still holds the same object, so it has to notice a name that changed
             // through read and not through setName.
             std::istringstream in(bytesOf(*internalTexture("new")));
             h.old->read(in);
         },
         [](Held& h) { return h.old; }, "old"},
        {"image renamed", [](Held& h) { h.rock->setName("new"); },
         [](Held& h) { return Ref<Texture>(h.image); }, "rock.png"},
        {"image aliased", [](Held& h) { h.rock->setAlias("new"); },
         [](Held& h) { return Ref<Texture>(h.image); }, "stone"},
        {"another image shown", [](Held& h) { h.image->setImage(addImage("sand.png", "new")); },
         [](Held& h) { return Ref<Texture>(h.image); }, "stone"},
        {"the only holder renamed away",
         [](Held& h) { Core::refCast<InternalTexture>(h.last)->setName("x"); },
         [](Held&) { return Ref<Texture>(); }, "nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextureLibrary::destroy();
        // The image manager is emptied as well, or the images of the case before would stay
        // registered, with their changed names, next to the new ones. This must happen before Held
        // is built, since its first member adds an image.
        Img::ImageManager::destroy();
        Held held;
        TextureLibrary& textures = TextureLibrary::instance();
        for (const Ref<Texture>& t : {held.old, Ref<Texture>(held.image), held.last})
            textures.add(t);
        ASSERT_EQ(textures.find("new"), held.last);
        ASSERT_EQ(textures.find("stone"), held.image);
        c.change(held);
        EXPECT_EQ(textures.find("new"), c.found(held));
        EXPECT_FALSE(textures.find(c.gone));
    }

    // Materials likewise, also when a material is read anew.
    ShaderLibrary& shaders = ShaderLibrary::instance();
    const Ref<Shader> first(new Shader("first")), second(new Shader("second"));
    shaders.add(first);
    shaders.add(second);
    ASSERT_EQ(shaders.find("second"), second);
    // Both materials are now called "second", and first is found because it was added earlier.
    // Once it is read anew as "third", the name falls back to the other one.
    first->setName("second");
    EXPECT_EQ(shaders.find("second"), first);
    EXPECT_FALSE(shaders.find("first"));
    std::istringstream in(bytesOf(Shader("third")));
    first->read(in);
    EXPECT_EQ(shaders.find("second"), second);
    EXPECT_EQ(shaders.find("third"), first);
}

TEST_F(TextureRecords, RecordsAtTheEdgesReadBackOrAreRefusedBeforeAnythingIsMade) {
    App app; // targets are made, without OpenGL objects
    for (const auto& c : TestSupport::textureRecordCases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TestSupport::readBackTextureRecord(c, false), c.error.empty() ? "no error" : c.error);
        // Lets go of the targets this record made, so that each case starts without those of the
        // case before.
        app.releaseResources();
    }
}

TEST_F(TextureRecords, TexturesOverTheCapOnTheirImageOrAsTargetsAreRefused) {
    // One 4096 x 4096 RGBA face (64 MiB) on all six sides: 384 MiB of texture.
    Ref<Img::Image2D> face(new Img::Image2D);
    face->create(4096, 4096, Img::PF_RGBA);
    face->setName("face");
    Ref<Img::ImageCubeMap> cube(new Img::ImageCubeMap);
    // The same image serves as all six sides, so the test holds 64 MiB of pixels while the texture
    // made from them counts as 384 MiB.
    for (int i = 0; i < Img::ImageCubeMap::kFaceCount; ++i)
        cube->setFace(i, face);
    cube->setName("sky.cube");
    Img::ImageManager::instance().add(cube);
    Img::ImageManager::instance().add(face);
    const auto read = [](int32_t filter, const char* name) {
        return errorOf([&] { readTexture("TextureImage", Bytes().i32(filter).text(name)); });
    };
    // The cap lies between the sizes tried here: 384 MiB is refused, while 64 MiB and the 85 MiB
    // of the mipmapped face, a third more than the plain one, are accepted.
    EXPECT_EQ(read(1, "sky.cube"), "unable to read class Rend::TextureImage: texture too large");
    EXPECT_EQ(read(1, "face"), "no error");
    EXPECT_EQ(read(5, "face"), "no error"); // 85 MiB with its mipmaps

    TextureImage texture;
    // Setting the image is not refused; the size is checked when the texture is uploaded. There is
    // no context here, so the check has to come before the first OpenGL call.
    texture.setImage(cube);
    EXPECT_EQ(errorOf([&] { texture.upload(); }), "unable to upload texture image: texture too large");

    Ref<Framebuffer> target(new Framebuffer);
    target->setName("huge");
    // A side of 16384 is within the limit for one side, but both together make 268,435,456 pixels.
    // The refusal has to come before the depth texture is made, or "hugeDepth" would be left in
    // the registry by a target that does not exist.
    EXPECT_EQ(errorOf([&] { target->create(16384, 16384, true); }),
              "unable to read class Rend::Framebuffer: texture too large");
    EXPECT_FALSE(target->getDepthTexture());
    EXPECT_FALSE(TextureLibrary::instance().find("hugeDepth"));
}

TEST_F(TextureRecords, TextureListReplacesTheRegistryKeepsMissingImagesAndDropsDepthTextures) {
    addImage("rock.png", "");
    TextureLibrary::instance().add(internalTexture("old"));
    // Five entries go in and four are kept. The depth texture is read but not held, because a
    // render target makes its own when it is created.
    const std::string list = textureList({
        typed("TextureImage", Bytes().i32(1).text("missing.png")),
        typed("DepthTexture", Bytes().i32(1).text("shadowDepth").i32(64).i32(64)),
        typed("InternalTexture", Bytes().i32(1).text("glow").i32(64).i32(64).i32(8)),
        typed("TextureImage", Bytes().i32(1).text("rock.png")),
        typed("PBufferTexture", Bytes().i32(1).text("blur").i32(64).i32(64).u8(0)),
    });
    std::istringstream in(list);
    TextureLibrary::instance().read(in);
    // "old" is gone, since reading a list replaces the contents and does not add to them.
    // "missing.png" is listed under its stored name, which must be kept so that the list can be
    // written back unchanged.
    EXPECT_EQ(textureNames(), (std::vector<std::string>{"missing.png", "glow", "rock.png", "blur"}));
    for (const auto& t : TextureLibrary::instance().getTextures())
        EXPECT_EQ(t->getId(), 0u) << t->getName();                // uploaded at first use
    EXPECT_FALSE(TextureLibrary::instance().find("missing.png")); // answers to no name

    std::ostringstream out;
    TextureLibrary::instance().write(out);
    EXPECT_EQ(out.str(), textureList({
                             typed("TextureImage", Bytes().i32(1).text("missing.png")),
                             typed("InternalTexture", Bytes().i32(1).text("glow").i32(64).i32(64).i32(8)),
                             typed("TextureImage", Bytes().i32(1).text("rock.png")),
                             typed("PBufferTexture", Bytes().i32(1).text("blur").i32(64).i32(64).u8(0)),
                         }));
}

TEST_F(TextureRecords, DamagedListsStopTheReadWithWhatWasReadBefore) {
    const std::string glow = typed("InternalTexture", Bytes().i32(1).text("glow").i32(64).i32(64).i32(8));
    // The first entry is sound and the second is of a class that is not a texture. The read stops
    // at the second, and the first stays in the registry.
    std::istringstream wrongClass(textureList({glow, typed("Shader", Bytes().text("m").i32(0))}));
    EXPECT_EQ(errorOf([&] { TextureLibrary::instance().read(wrongClass); }),
              "unable to read class Rend::Texture but found class Rend::Shader");
    EXPECT_EQ(textureNames(), (std::vector<std::string>{"glow"}));

    // The count promises 1000 entries where the data holds one. The error names the list, not a
    // class, unlike that of a bad entry.
    std::istringstream tooMany(std::string(Bytes().u32(1000)) + glow);
    EXPECT_EQ(errorOf([&] { TextureLibrary::instance().read(tooMany); }), "unable to read texture list");
    // A single byte cannot hold the four-byte count.
    std::istringstream noCount("\x01");
    EXPECT_EQ(errorOf([&] { ShaderLibrary::instance().read(noCount); }), "unable to read material list");

    // An empty stored list empties the registry.
    ShaderLibrary::instance().add(new Shader("m"));
    std::istringstream empty(std::string(Bytes().u32(0)));
    ShaderLibrary::instance().read(empty);
    EXPECT_TRUE(ShaderLibrary::instance().getShaders().empty());
}

// The objects of a stored list count in the content total while the
// registry holds them, and go back when a list replaces them or the registry
// goes: a gzip package can list a million small entries in a few KiB.
TEST_F(TextureRecords, ListedObjectsAreChargedWhileTheRegistryHoldsThem) {
    // Names past the small-text buffer, so that each holds a block of its own.
    constexpr int kCount = 3000;
    std::vector<std::string> textures, shaders;
    for (int i = 0; i < kCount; ++i) {
        textures.push_back(typed(
            "TextureImage", Bytes().i32(1).text("a picture named at length " + std::to_string(i) + ".png")));
        shaders.push_back(
            typed("Shader", Bytes().text("a material named at length " + std::to_string(i)).i32(0)));
    }
    const std::string empty = std::string(Bytes().u32(0));
    const struct {
        const char* what;
        std::string list;
        std::function<void(std::istream&)> read;
        // The least that each entry must add to the content total, namely the size of the object
        // itself. Names and the index come on top, so the check below is a lower bound.
        int64_t objectBytes;
    } cases[] = {
        {"texture list", textureList(textures), [](std::istream& in) { TextureLibrary::instance().read(in); },
         int64_t(sizeof(TextureImage))},
        {"material list", textureList(shaders), [](std::istream& in) { ShaderLibrary::instance().read(in); },
         int64_t(sizeof(Shader))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The total must return to exactly this value once an empty list has replaced the long
        // one, so nothing charged may be left in the registry when it is taken.
        const int64_t before = Core::contentBytesHeld();
        std::istringstream in(c.list);
        // The first look-up builds the name index over the list.
        const TestSupport::Held held = TestSupport::measureHeld([&] {
            c.read(in);
            TextureLibrary::instance().find("none");
            ShaderLibrary::instance().find("none");
        });
        EXPECT_TRUE(held.within()) << held.describe();
        EXPECT_GE(Core::contentBytesHeld() - before, kCount * c.objectBytes);
        std::istringstream none(empty);
        c.read(none);
        EXPECT_EQ(Core::contentBytesHeld(), before);
    }
}

// A stored name of a material or a texture may be as long as the text cap:
// it is charged as it is read and held once, at its length, so the heap a
// list's read takes stays within what the list holds of the content total.
TEST_F(TextureRecords, LongNamesAreChargedAsTheyAreRead) {
    const std::string name(200000, 'n');
    const auto textures = [](std::istream& in) {
        TextureLibrary::instance().read(in);
        TextureLibrary::instance().find("none");
        return TextureLibrary::instance().getTextures().size();
    };
    const auto shaders = [](std::istream& in) {
        ShaderLibrary::instance().read(in);
        ShaderLibrary::instance().find("none");
        return ShaderLibrary::instance().getShaders().size();
    };
    const struct {
        const char* kind;
        // The fields stored ahead of the name and behind it. An InternalTexture, for example, has
        // its filter in front and width, height and format after; a Shader starts with the name.
        Bytes before, after;
        std::function<size_t(std::istream&)> read;
    } kinds[] = {
        {"Shader", Bytes(), Bytes().i32(0), shaders},
        {"TextureImage", Bytes().i32(1), Bytes(), textures},
        {"InternalTexture", Bytes().i32(1), Bytes().i32(64).i32(64).i32(8), textures},
        {"PBufferTexture", Bytes().i32(1), Bytes().i32(64).i32(64).u8(0), textures},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        // Three of the kinds share the texture library. Emptying it first keeps the release of the
        // previous kind's long names out of the measured read, where it would offset what the read
        // takes.
        std::istringstream none(std::string(Bytes().u32(0)));
        k.read(none);
        // One letter is added to each name so that the four differ. Together they hold 4 x 200,001
        // = 800,004 characters, so a second copy of each would show clearly in the measurement.
        std::vector<std::string> records;
        for (int i = 0; i < 4; ++i)
            records.push_back(typed(k.kind, Bytes(k.before).text(name + char('a' + i)).bytes(k.after)));
        std::istringstream in(textureList(records));
        size_t kept = 0;
        // The number of entries kept is returned as well, so that a read that dropped its entries
        // could not pass merely by holding little.
        const TestSupport::Held held = TestSupport::measureHeld([&] { kept = k.read(in); });
        EXPECT_TRUE(held.within()) << held.describe();
        EXPECT_EQ(kept, 4u);
    }
}

// The renderer resource.

std::string resourceRecord() {
    // The qualified call bypasses the override in RendResource and writes only the base part that
    // comes before the "REND" header. Tests append a header and lists of their own to it.
    RendResource resource;
    std::ostringstream out;
    resource.Core::Resource::write(out);
    return out.str();
}

TEST_F(TextureRecords, RendererResourceHeaderErrorsComeBeforeTheRegistriesAreTouched) {
    const auto created = Core::refCast<RendResource>(Core::Factory::instance().create("RendResource"));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->getName(), "renderer.rend");
    EXPECT_EQ(created->getPriority(), 100);
    const std::string lists = std::string(Bytes().u32(0).u32(0));
    // The header is a four-character tag, a version byte and a flags byte. In the third row all
    // three are wrong and the tag's error is expected, so the tag is checked first.
    struct Case {
        std::string header;
        std::string error;
    } cases[] = {
        {Bytes().raw("SCEN", 4).u8(16).u8(0), "unable to read rend resource"},
        {Bytes().raw("REND", 4).u8(17).u8(0), "unsupported rend resource version"},
        {Bytes().raw("SCEN", 4).u8(17).u8(1), "unable to read rend resource"},
        {Bytes().raw("REND", 4).u8(16).u8(1), "unsupported rend resource flags"},
        {Bytes().raw("REND", 4).u8(16), "unable to read rend resource"},
    };
    // Each registry gets one item that every refused header must leave in place. The checks
    // compare whole lists, so both registries have to be empty before this.
    TextureLibrary::instance().add(internalTexture("kept"));
    ShaderLibrary::instance().add(new Shader("kept"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // A complete header is 6 bytes. The 5-byte row gets no lists after it, because the first
        // zero byte of a list would be taken for the missing flags and the header would pass.
        std::istringstream in(resourceRecord() + c.header + (c.header.size() == 6 ? lists : ""));
        RendResource resource;
        EXPECT_EQ(errorOf([&] { resource.read(in); }), c.error);
        EXPECT_EQ(textureNames(), (std::vector<std::string>{"kept"}));
        EXPECT_EQ(shaderNames(), (std::vector<std::string>{"kept"}));
    }

    // With a sound header the same two empty lists do clear both registries. This shows that the
    // rows above kept their items because of the header and not because empty lists have no
    // effect.
    std::istringstream good(resourceRecord() + std::string(Bytes().raw("REND", 4).u8(16).u8(0)) + lists);
    RendResource().read(good);
    EXPECT_TRUE(TextureLibrary::instance().getTextures().empty());
    EXPECT_TRUE(ShaderLibrary::instance().getShaders().empty());
}

// A material whose texture state names the texture "glow".
Ref<Shader> texturedMaterial(const std::string& name) {
    // "glow" has to be in the texture library before this is called, because the state is given
    // whatever the lookup returns at that moment.
    Ref<Shader> shader(new Shader(name));
    Ref<TextureState> state(new TextureState);
    state->setEnabled(true);
    state->setTexture(TextureLibrary::instance().find("glow"));
    shader->addState(state);
    return shader;
}

// A temporary resource is enough here and in readResource: the lists come from the registries and
// go back into them, not into the resource object.
std::string writeResource() {
    std::ostringstream out;
    RendResource().write(out);
    return out.str();
}

void readResource(const std::string& bytes) {
    std::istringstream in(bytes);
    RendResource().read(in);
    EXPECT_EQ(in.peek(), EOF);
}

TEST_F(TextureRecords, RendererResourceRoundTripWithoutAContext) {
    addImage("rock.png", "stone");
    TextureLibrary::instance().add(internalTexture("glow"));
    TextureLibrary::instance().add(readTexture("TextureImage", Bytes().i32(3).text("stone")));
    TextureLibrary::instance().add(
        readTexture("PBufferTexture", Bytes().i32(1).text("blur").i32(32).i32(16).u8(1)));
    ShaderLibrary::instance().add(texturedMaterial("first"));
    ShaderLibrary::instance().add(new Shader("second"));
    const std::string once = writeResource();

    // Both registries are emptied so that what is found below can come only from the bytes. The
    // image manager is left alone, since "rock.png" has to resolve again during the read.
    TextureLibrary::destroy();
    ShaderLibrary::destroy();
    readResource(once);
    EXPECT_EQ(textureNames(), (std::vector<std::string>{"glow", "rock.png", "blur"}));
    EXPECT_EQ(shaderNames(), (std::vector<std::string>{"first", "second"}));
    // The material's state must point to the very texture the library now holds, not to a copy
    // with the same name.
    const auto state =
        Core::refCast<TextureState>(ShaderLibrary::instance().find("first")->getStates().at(0));
    EXPECT_EQ(state->getTexture(), TextureLibrary::instance().find("glow"));
    EXPECT_EQ(writeResource(), once);
}

TEST_F(TextureRecords, ARendererBeforeItsWindowGetsItsTargetsWithoutOpenGLObjects) {
    TextureLibrary::instance().add(
        readTexture("PBufferTexture", Bytes().i32(1).text("blur").i32(32).i32(16).u8(1)));
    const std::string stored = writeResource();
    // The record was written with no renderer present, so its target was never made. Clearing the
    // library ensures that the texture found later is the one read while app exists.
    TextureLibrary::destroy();

    App app; // never run: no window, no context
    readResource(stored);
    ASSERT_EQ(app.getRenderTargets().size(), 1u);
    const auto target = app.findRenderTarget("blur");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->getWidth(), 32);
    EXPECT_EQ(target->getHeight(), 16);
    EXPECT_TRUE(target->getMipmap());
    const auto framebuffer = Core::refCast<Framebuffer>(target);
    EXPECT_EQ(framebuffer->getFramebufferObject(), 0u);
    EXPECT_EQ(framebuffer->getColorTexture(), 0u);
    const auto texture = Core::refCast<PBufferTexture>(TextureLibrary::instance().find("blur"));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getPBuffer(), target);
    const auto depth = Core::refCast<DepthTexture>(TextureLibrary::instance().find("blurDepth"));
    ASSERT_TRUE(depth);
    EXPECT_EQ(depth->getWidth(), 32);
    EXPECT_EQ(depth->getId(), 0u);

    // Released before anything was made: no OpenGL call, the registry left clean.
    app.releaseResources();
    EXPECT_TRUE(app.getRenderTargets().empty());
    EXPECT_FALSE(TextureLibrary::instance().find("blurDepth"));
    // A second release finds nothing left to free and must pass without effect.
    app.releaseResources();
}

TEST_F(TextureRecords, ARendererResourceWithTargetsWritesBackWhatItRead) {
    const std::string stored =
        resourceRecord() +
        std::string(Bytes()
                        .raw("REND", 4)
                        .u8(16)
                        .u8(0)
                        .bytes(textureList({
                            typed("PBufferTexture", Bytes().i32(1).text("blur").i32(32).i32(16).u8(1)),
                            typed("InternalTexture", Bytes().i32(1).text("glow").i32(8).i32(8).i32(8)),
                            typed("PBufferTexture", Bytes().i32(1).text("shadow").i32(64).i32(64).u8(0)),
                        }))
                        .u32(0));
    App app;
    std::string bytes = stored;
    // The first round reads the bytes built by hand, the second reads what the first one wrote, so
    // any drift in the output would show by then.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        app.releaseResources();
        // A target is made while its PBufferTexture is still being read, so its depth texture
        // enters the library ahead of the texture itself. That gives "blurDepth" before "blur" and
        // "shadowDepth" before "shadow".
        readResource(bytes);
        // The targets' depth textures are found by name, but are not records of their own.
        EXPECT_EQ(textureNames(),
                  (std::vector<std::string>{"blurDepth", "blur", "glow", "shadowDepth", "shadow"}));
        bytes = writeResource();
        EXPECT_EQ(bytes, stored);
    }
}

} // namespace
