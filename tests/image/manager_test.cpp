/*
 * Follows pictures from stored bytes to entries in ImageManager. A plain load picks a loader by
 * file extension, decodes, names the image and adds it to the list that find searches in order. A
 * cube map is instead parsed from text, and the names in it are looked up among images already
 * added, so its faces must be there first. Reading an ImageResource record runs one of these loads
 * as a side effect and gives the image its alias. The tests work on the one instance of
 * ImageManager, and the exact lists and counts they expect assume that it starts empty.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Property.h"
#include "core/VQCFormat.h"
#include "image/CubeMapText.h"
#include "image/ImageManager.h"
#include "image/ImageResource.h"
#include "tests/image/TestImages.h"
#include "tests/support/ErrorText.h"

namespace {

using namespace std::string_literals;
using Core::Ref;
using Img::Image;
using Img::ImageManager;
using TestSupport::errorOf;

// Builds a plain resource in memory. The name matters as much as the bytes, because its extension
// decides which loader is used.
Ref<Core::Resource> resource(const std::string& name, const std::string& bytes) {
    Ref<Core::Resource> r(new Core::Resource);
    r->setName(name);
    r->setData(bytes);
    return r;
}

// Encoded once, on the first call, and shared by the tests after that. The picture has four
// channels, so loading it as PF_RGB or PF_RED also needs a conversion.
const std::string& pngFile() {
    static const std::string file = TestImages::encodePNG(5, 3, 4, TestImages::scrambled(5, 3, 4));
    return file;
}

// Also encoded once. The width of 16 is what the 1D load is later expected to report.
const std::string& jpegFile() {
    static const std::string file =
        TestImages::encodeJPEG({16, 8, 3, 90, false, {}, TestImages::gradient(16, 8, 3)});
    return file;
}

TEST(ImageManager, LoadersInTheirOrderAndExtensions) {
    // The order is part of the check because the first loader that matches is used. Adding, moving
    // or renaming a loader's extensions changes this list.
    const auto& loaders = ImageManager::instance().getLoaders();
    std::vector<std::string> lists;
    for (const auto& loader : loaders)
        lists.push_back(loader->getExtensions());
    EXPECT_EQ(lists,
              (std::vector<std::string>{"jpg:JPG:jpeg:JPEG", "png:PNG", "tga:TGA", "tiff:TIFF", "dds:DDS"}));

    // Only the text after the last "." counts, compared exactly.
    const struct {
        // A name without a dot has no extension, even if it reads "png", and an empty extension
        // after the dot matches nothing. The ":" only separates entries in a loader's list, so
        // "jpg:png" is one unknown extension and not a choice of two.
        const char* name;
        const char* chosen; // extension list of the first loader that matches
    } cases[] = {
        {"a.png", "png:PNG"},
        {"a.PNG", "png:PNG"},
        {"a.Png", ""},
        {"x.jpg", "jpg:JPG:jpeg:JPEG"},
        {"x.JPEG", "jpg:JPG:jpeg:JPEG"},
        {"x.Jpg", ""},
        {"a.b.png", "png:PNG"},
        {"a.png.jpg", "jpg:JPG:jpeg:JPEG"},
        {"png", ""},
        {"a.", ""},
        {".png", "png:PNG"},
        {"a.pngx", ""},
        {"a.tga", "tga:TGA"},
        {"a.TIFF", "tiff:TIFF"},
        {"a.tif", ""},
        {"a.dds", "dds:DDS"},
        {"a.jpg:png", ""},
    };
    for (const auto& c : cases) {
        // Stays empty when no loader matches, which is how the cases with "" pass.
        std::string chosen;
        for (const auto& loader : loaders)
            if (loader->matches(c.name)) {
                chosen = loader->getExtensions();
                break;
            }
        EXPECT_EQ(chosen, c.chosen) << c.name;
    }
}

TEST(ImageManager, LoadsThroughTheMatchingLoaderAndNamesTheImage) {
    ImageManager& manager = ImageManager::instance();
    const auto png = manager.load2D(resource("sky.png", pngFile()), Img::PF_RGBA);
    ASSERT_TRUE(dynamic_cast<Img::Image2D*>(png.get()));
    EXPECT_EQ(png->getName(), "sky.png");
    EXPECT_EQ(png->getFormat(), Img::PF_RGBA);
    // A direct load sets only the name; the alias is filled in when the image comes from an
    // ImageResource.
    EXPECT_TRUE(png->getAlias().empty());

    const auto row = manager.load1D(resource("photo.JPG", jpegFile()), Img::PF_LUMINANCE);
    // Has to hold before the static_cast below, which does no check of its own.
    ASSERT_TRUE(dynamic_cast<Img::Image1D*>(row.get()));
    EXPECT_EQ(static_cast<Img::Image1D&>(*row).getWidth(), 16);

    // No loader, a loader that gives nothing, a file the chosen loader cannot
    // read (no other loader is tried): no image, nothing added.
    EXPECT_FALSE(manager.load2D(resource("sky.tga", pngFile()), Img::PF_RGBA));
    EXPECT_FALSE(manager.load2D(resource("sky.Png", pngFile()), Img::PF_RGBA));
    // The name says PNG while the bytes are JPEG: the loader is chosen by extension alone, and its
    // failure ends the load.
    EXPECT_FALSE(manager.load2D(resource("photo.png", jpegFile()), Img::PF_RGBA));
    EXPECT_FALSE(manager.load3D(resource("sky.png", pngFile()), Img::PF_RGBA));
    EXPECT_FALSE(manager.load2D(Ref<Core::Resource>(), Img::PF_RGBA));
    // The five failed loads leave no entry, so only the two good images remain, in the order they
    // were loaded.
    EXPECT_EQ(manager.getImages(), (std::vector<Ref<Image>>{png, row}));
}

// Does not add the image to the manager; the caller decides whether and when. With the default
// size and format, images made here fit together as faces of one cube map.
Ref<Image> namedImage(const std::string& name, const std::string& alias, int32_t size = 4,
                      int32_t format = Img::PF_RGB) {
    Ref<Img::Image2D> image(new Img::Image2D);
    image->create(size, size, format);
    image->setName(name);
    image->setAlias(alias);
    return image;
}

TEST(ImageManager, FindsTheFirstByNameOrAlias) {
    ImageManager& manager = ImageManager::instance();
    const auto a = namedImage("a", "shared");
    const auto b = namedImage("b", "shared");
    manager.add(a);
    manager.add(b);
    // The list keeps duplicates and is now a, b, a. Removing a once leaves b, a, so "shared" then
    // finds b although a is still contained; removing it again leaves b alone.
    manager.add(a);
    EXPECT_EQ(manager.find("shared"), a);
    EXPECT_EQ(manager.find("b"), b);
    EXPECT_FALSE(manager.find("c"));
    EXPECT_FALSE(manager.find(""));

    manager.remove(a); // the first entry only
    EXPECT_EQ(manager.find("shared"), b);
    EXPECT_TRUE(manager.contains(a));
    manager.remove(a);
    EXPECT_FALSE(manager.contains(a));
    EXPECT_EQ(manager.getImages().size(), 1u);
}

TEST(ImageManager, FindFollowsNamesAndAliasesChangedAfterAdding) {
    ImageManager::destroy();
    // Taken after destroy, so that it refers to the new, empty instance and not to the one just
    // dropped.
    ImageManager& manager = ImageManager::instance();
    const auto a = namedImage("a", "shared"), b = namedImage("b", "other");
    manager.add(a);
    manager.add(b);
    // Looks up a name before anything changes, so that a result or index remembered from this call
    // would show up as stale below.
    ASSERT_EQ(manager.find("other"), b);
    a->setAlias("other"); // the earlier image now wins
    EXPECT_EQ(manager.find("other"), a);
    EXPECT_FALSE(manager.find("shared"));
    // Both images are now named "b" with the alias "other", and a wins both lookups because it was
    // added first.
    a->setName("b");
    EXPECT_EQ(manager.find("b"), a);
    b->setName("c");
    // With this a no longer answers to "other", so the search goes on to b, whose alias was never
    // changed.
    a->setAlias("");
    EXPECT_EQ(manager.find("c"), b);
    EXPECT_EQ(manager.find("other"), b);
}

TEST(CubeMapText, Statements) {
    using S = std::vector<Img::CubeMapStatement>;
    // A statement runs to the next ")", and its name lies between its first and last quote, so a
    // quote inside a name survives. In posx("a") the first quote is at position 5, which leaves 3
    // characters, "pos"; with fewer than two characters before the quote the token is empty. The
    // first statement without two quotes ends the parsing, even if good ones follow, and no more
    // than six are returned.
    const struct {
        // A std::string and not a char pointer, so that the case with a zero byte really hands the
        // parser the text behind it.
        std::string text;
        S statements;
    } cases[] = {
        {R"(posx ("a.png") negx ("b"))", {{"posx", "a.png"}, {"negx", "b"}}},
        {"posx (\"a\")\n\t \r\vnegy (\"b\")", {{"posx", "a"}, {"negy", "b"}}},
        // The token is what comes before the first quote less two characters.
        {R"(posx("a") posz  ("b"))", {{"pos", "a"}, {"posz ", "b"}}},
        {R"(  posx ("a"))", {{"  posx", "a"}}}, // nothing is skipped before the first
        {R"(x"a") ("b"))", {{"", "a"}, {"", "b"}}},
        {R"(posx ("a"b") negx ("c"))", {{"posx", "a\"b"}, {"negx", "c"}}},
        {"posx (\"a\")\0negx (\"b\")"s, {{"posx", "a"}}}, // the text ends at a zero byte
        {R"(posx ("a") negx ("b")", {{"posx", "a"}}},     // no ")"
        {R"(posx (a) negx ("b"))", {}},                   // no quotes
        {R"(posx ("a) negx ("b"))", {}},                  // one quote in the statement
        {"", {}},
        {R"(a ("1") b ("2") c ("3") d ("4") e ("5") f ("6") g ("7"))",
         {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}, {"f", "6"}}},
    };
    for (const auto& c : cases) {
        const S parsed = Img::parseCubeMapText(c.text);
        // The sizes must agree before the loop, which indexes the expected statements by the
        // parsed count.
        ASSERT_EQ(parsed.size(), c.statements.size()) << c.text;
        for (size_t i = 0; i < parsed.size(); ++i) {
            EXPECT_EQ(parsed[i].token, c.statements[i].token) << c.text;
            EXPECT_EQ(parsed[i].name, c.statements[i].name) << c.text;
        }
    }
}

// Puts six matching 4 by 4 images into the manager before each test, since cube map text can only
// refer to images already there. faces keeps them by face number, so faces[i] is what face i
// should hold.
class CubeMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Faces found by name (f0 ...) or alias (alias0 ...).
        for (int i = 0; i < 6; ++i) {
            faces.push_back(namedImage("f" + std::to_string(i), "alias" + std::to_string(i)));
            manager.add(faces.back());
        }
    }
    // PF_NONE has no effect on the result: the cube takes its format from its faces, as the check
    // for PF_RGB shows.
    Ref<Image> cube(const std::string& text) {
        return manager.loadCubeMap(resource("sky.cube", text), Img::PF_NONE);
    }
    Ref<Img::ImageCubeMap> asCube(const Ref<Image>& image) { return Core::refCast<Img::ImageCubeMap>(image); }

    ImageManager& manager = ImageManager::instance();
    std::vector<Ref<Image>> faces;
};

TEST_F(CubeMapTest, SixStatementsInAnyOrderSetTheFaces) {
    // The token alone decides where a face goes. The second text starts with negz, yet "alias5"
    // must end up as face 5, and it mixes names with aliases to show that both are searched.
    const std::string texts[] = {
        R"(posx ("f0") negx ("f1") posy ("f2") negy ("f3") posz ("f4") negz ("f5"))",
        "negz (\"alias5\")\nposz (\"f4\")\nnegy (\"alias3\")\nposy (\"f2\")\nnegx (\"f1\")\nposx (\"f0\")\n"
        "posx (\"nothing\")", // a seventh statement is not read
    };
    for (const auto& text : texts) {
        const auto image = asCube(cube(text));
        ASSERT_TRUE(image) << text;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(image->getFace(i), faces[size_t(i)]);
        EXPECT_EQ(image->getName(), "sky.cube");
        // Unlike a plain load, a cube map load sets the alias as well, to the same text as the
        // name.
        EXPECT_EQ(image->getAlias(), "sky.cube");
        EXPECT_EQ(image->getWidth(), 4);
        EXPECT_EQ(image->getFormat(), Img::PF_RGB);
        // The cube itself joins the list, behind its faces. On the second pass the cube from the
        // first is still there, so the newest one is expected at the back.
        EXPECT_EQ(manager.getImages().back(), image);
    }
}

TEST_F(CubeMapTest, TooFewUsableStatementsGiveNothing) {
    // A name that is not found is passed over without an error, which leaves the first text with
    // five faces. The third also ends with five, because the unquoted f5 stops the parser.
    const std::string texts[] = {
        R"(posx ("f0") negx ("f1") posy ("f2") negy ("missing") posz ("f4") negz ("f5"))",
        R"(posx ("f0") negx ("f1") posy ("f2") negy ("f3") posz ("f4"))",
        R"(posx ("f0") negx ("f1") posy ("f2") negy ("f3") posz ("f4") negz (f5))",
        "",
    };
    for (const auto& text : texts)
        EXPECT_FALSE(cube(text)) << text;
    EXPECT_FALSE(manager.loadCubeMap(resource("empty.cube", ""), 0));
    // Just the six faces from SetUp: a cube that stays incomplete is never added.
    EXPECT_EQ(manager.getImages().size(), 6u);
}

TEST_F(CubeMapTest, FacesThatCannotMakeACubeMapAreErrors) {
    // Each of the three extra images breaks one rule only: "small" the size, "rgba" the format and
    // "line" the number of dimensions.
    manager.add(namedImage("small", "", 2));
    manager.add(namedImage("rgba", "", 4, Img::PF_RGBA));
    Ref<Img::Image1D> line(new Img::Image1D);
    line->create(4, Img::PF_RGB);
    line->setName("line");
    manager.add(line);

    const struct {
        const char* text;
        // Errors come up while statements are being applied, before the faces are counted. That is
        // why texts with one or two statements throw here, when a short text without a mistake
        // simply gives nothing.
        const char* error;
    } cases[] = {
        {R"(posx ("f0") posw ("f1"))", "Unknown CubeMap token: posw"},
        // Six statements with one face twice would leave another face empty.
        {R"(posx ("f0") negx ("f1") posy ("f2") negy ("f3") posz ("f4") posx ("f5"))",
         "CubeMap face given twice: posx"},
        {R"(posx ("f0") negx ("small"))", "CubeMap sides must have same size"},
        {R"(posx ("f0") negx ("rgba"))", "CubeMap sides must have same format"},
        {R"(posx ("line"))", "CubeMap can only use 2D images"},
    };
    // Counted after the extra images are added, so it is 6 + 3 = 9, and a throw must leave it
    // there.
    const size_t before = manager.getImages().size();
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { cube(c.text); }), c.error);
        EXPECT_EQ(manager.getImages().size(), before);
    }
}

// Image resources, written and read back as typed objects.
class ImageResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Core::registerClasses();
        ImageManager::instance(); // registers "ImageResource"
    }

    // Changes the properties that a new ImageResource already has. The results of findAs are used
    // unchecked, so "Type", "Format" and "Alias" must exist under these names and with these
    // classes.
    static Ref<Img::ImageResource> make(const std::string& name, const std::string& bytes,
                                        const std::string& type, int32_t format, const std::string& alias) {
        Ref<Img::ImageResource> r(new Img::ImageResource);
        r->setName(name);
        r->setData(bytes);
        r->findAs<Core::StringProperty>("Type")->setValue(type);
        r->findAs<Core::IntegerProperty>("Format")->setValue(format);
        r->findAs<Core::StringProperty>("Alias")->setValue(alias);
        return r;
    }
    // Gives the written form of one resource. Records can be joined end to end and read back one
    // after another from a single stream.
    static std::string record(const Ref<Core::Resource>& r) {
        std::ostringstream out;
        Core::writeObject(out, r);
        return out.str();
    }
    // Reading is what loads the image, so callers may drop the returned resource; the image stays
    // with the manager.
    static Ref<Core::Resource> readBack(const std::string& bytes) {
        std::istringstream in(bytes);
        return Core::readObject<Core::Resource>(in);
    }

    ImageManager& manager = ImageManager::instance();
};

TEST_F(ImageResourceTest, DefaultProperties) {
    Img::ImageResource r;
    const auto& list = r.getProperties();
    // Guards the indexing below. The properties are checked by position as well as by name, so a
    // change in their order fails too.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->getName(), "Type");
    EXPECT_EQ(Core::refCast<Core::StringProperty>(list[0])->getValue(), "2D");
    EXPECT_EQ(list[1]->getName(), "Format");
    EXPECT_EQ(Core::refCast<Core::IntegerProperty>(list[1])->getValue(), Img::PF_RGB);
    EXPECT_EQ(list[2]->getName(), "Alias");
    EXPECT_EQ(Core::refCast<Core::StringProperty>(list[2])->getValue(), "alias-name");
    EXPECT_EQ(r.getPriority(), 0);
}

TEST_F(ImageResourceTest, ReadingLoadsTheImageUnderItsAlias) {
    // Five records back to back in one string, so a read that took too many or too few bytes would
    // spoil the next. The cube record follows the picture it names, once by file name and
    // otherwise by alias, and one image may serve several faces.
    const std::string bytes = record(make("sky.png", pngFile(), "2D", Img::PF_BGRA, "sky")) +
                              record(make("photo.jpg", jpegFile(), "1D", Img::PF_RGB, "strip")) +
                              record(make("cube.txt",
                                          R"(posx ("sky") negx ("sky.png") posy ("sky") negy ("sky") )"
                                          R"(posz ("sky") )",
                                          "CubeMap", 0, "unused")) +
                              record(make("vol.png", pngFile(), "3D", Img::PF_RGB, "vol")) +
                              record(make("odd.png", pngFile(), "2d", Img::PF_RGB, "odd"));
    std::istringstream in(bytes);
    std::vector<Ref<Core::Resource>> read;
    for (int i = 0; i < 5; ++i) {
        read.push_back(Core::readObject<Core::Resource>(in));
        ASSERT_TRUE(dynamic_cast<Img::ImageResource*>(read.back().get()));
    }
    // The record is exactly the resource record: it writes back as it was read.
    std::string again;
    for (const auto& r : read)
        again += record(r);
    EXPECT_EQ(again, bytes);

    const auto& images = manager.getImages();
    ASSERT_EQ(images.size(), 2u); // five cube statements name no sixth face; 3D and "2d" load nothing
    EXPECT_EQ(images[0]->getName(), "sky.png");
    EXPECT_EQ(images[0]->getAlias(), "sky");
    // The format comes from the "Format" property and not from the picture, which was encoded with
    // four channels in its own order.
    EXPECT_EQ(images[0]->getFormat(), Img::PF_BGRA);
    EXPECT_TRUE(dynamic_cast<Img::Image2D*>(images[0].get()));
    EXPECT_EQ(images[1]->getName(), "photo.jpg");
    EXPECT_EQ(images[1]->getAlias(), "strip");
    EXPECT_TRUE(dynamic_cast<Img::Image1D*>(images[1].get()));
    // Takes r by reference on purpose: a copied Ref would itself be counted and make the result 2.
    for (const auto& r : read)
        EXPECT_EQ(r->getRefCount(), 1); // resources keep no reference to their images, nor images to them
}

TEST_F(ImageResourceTest, CubeMapResourceTakesItsAlias) {
    // The faces have no alias and are found by name. They must be added before the record is read,
    // because the lookup happens during reading.
    for (int i = 0; i < 6; ++i)
        manager.add(namedImage("f" + std::to_string(i), ""));
    readBack(
        record(make("sky.cube", R"(posx ("f0") negx ("f1") posy ("f2") negy ("f3") posz ("f4") negz ("f5"))",
                    "CubeMap", 0, "environment")));
    // Finding the cube under "environment" shows that the alias from the resource replaced the one
    // the cube map load had set from the name.
    const auto cube = Core::refCast<Img::ImageCubeMap>(manager.find("environment"));
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->getName(), "sky.cube");
    EXPECT_EQ(cube->getFace(5), manager.find("f5"));
}

// Format numbers past the table would index the texture format tables out of
// bounds at upload; formats a picture cannot give are refused by the loader.
TEST_F(ImageResourceTest, FormatsThatCannotBeLoadedAreRefused) {
    // Two checks at two depths. 16, -1 and 1000 lie outside the format numbers 0 to 15 and stop
    // the reading itself, even for a cube map, which has no use for the format. 12 and 14 are
    // valid numbers, so they get as far as the loader, which cannot decode into them.
    const struct {
        const char* type;
        int32_t format;
        std::string error;
    } cases[] = {
        {"2D", 16, "unable to read ImageResource: unknown pixel format"},
        {"2D", -1, "unable to read ImageResource: unknown pixel format"},
        {"CubeMap", 1000, "unable to read ImageResource: unknown pixel format"},
        {"2D", Img::PF_DXT3, "cannot decode an image into pixel format 12"},
        {"1D", Img::PF_NONE, "cannot decode an image into pixel format 14"},
    };
    for (const auto& c : cases) {
        // Writing puts up with such a format; only reading refuses it, so this line must stay
        // outside the checked call.
        const std::string bytes = record(make("sky.png", pngFile(), c.type, c.format, "sky"));
        EXPECT_EQ(errorOf([&] { readBack(bytes); }), c.error) << c.format;
    }
    EXPECT_TRUE(manager.getImages().empty());
}

TEST_F(ImageResourceTest, MissingOrMistypedPropertiesLoadNothing) {
    auto withoutType = make("a.png", pngFile(), "2D", Img::PF_RGB, "a");
    withoutType->remove(withoutType->find("Type"));
    auto textFormat = make("b.png", pngFile(), "2D", Img::PF_RGB, "b");
    textFormat->remove(textFormat->find("Format"));
    // Right name, wrong class: a string property is not taken for the integer one, although its
    // text is a number within range.
    textFormat->add(Ref<Core::Property>(new Core::StringProperty("Format", "7")));
    readBack(record(withoutType));
    readBack(record(textFormat));
    // Neither record throws. A resource that lacks what loading needs is still read, just without
    // an image.
    EXPECT_TRUE(manager.getImages().empty());
}

// A package as the player reads it: image resources load in the order stored,
// so a cube map finds the faces stored before it; other resources pass.
TEST_F(ImageResourceTest, PackageLoadsItsImages) {
    {
        // Lives only inside this block, so that what is loaded below can come from the saved files
        // alone. The faces are added before "env.cube", which names five of them by alias and the
        // last by file name.
        Core::VQCFormat package;
        for (int i = 0; i < 6; ++i)
            package.addResource(make("f" + std::to_string(i) + ".png", pngFile(), "2D", Img::PF_RGB,
                                     "face" + std::to_string(i)));
        package.addResource(
            make("env.cube",
                 R"(posx ("face0") negx ("face1") posy ("face2") negy ("face3") posz ("face4") )"
                 R"(negz ("f5.png"))",
                 "CubeMap", 0, "environment"));
        package.addResource(make("wall.jpg", jpegFile(), "1D", Img::PF_LUMINANCE_ALPHA, "wall"));
        package.addResource(make("logo.tga", pngFile(), "2D", Img::PF_RGB, "logo"));
        package.addResource(resource("notes.png", pngFile())); // a plain resource loads nothing
        package.save("demo.vqc");
        package.save("demo.vqz");
    }
    for (const char* file : {"demo.vqc", "demo.vqz"}) {
        SCOPED_TRACE(file);
        // Each file needs an empty manager, or the second pass would also list the images of the
        // first. From here on the fixture's own manager reference belongs to the earlier instance,
        // so the loop works with fresh.
        ImageManager::destroy();
        ImageManager& fresh = ImageManager::instance();
        Ref<Core::ResourceReaderVQC> reader(new Core::ResourceReaderVQC(new Core::VQCFormat));
        // Opening is enough to load the images; no load call comes between this and the list
        // checked below.
        reader->open(file);

        std::vector<std::string> loaded;
        for (const auto& image : fresh.getImages())
            loaded.push_back(image->getName() + " as " + image->getAlias());
        // Eight of the ten resources give an image. "logo.tga" holds PNG bytes that its loader
        // cannot read, and it drops out without disturbing those around it.
        EXPECT_EQ(loaded, (std::vector<std::string>{"f0.png as face0", "f1.png as face1", "f2.png as face2",
                                                    "f3.png as face3", "f4.png as face4", "f5.png as face5",
                                                    "env.cube as environment", "wall.jpg as wall"}));
        const auto cube = Core::refCast<Img::ImageCubeMap>(fresh.find("environment"));
        ASSERT_TRUE(cube);
        EXPECT_EQ(cube->getFace(1), fresh.find("f1.png"));
        EXPECT_EQ(fresh.find("wall")->getFormat(), Img::PF_LUMINANCE_ALPHA);

        // Loading by name through the reader adds another image of that resource.
        const auto again = fresh.load2D(Ref<Core::ResourceReader>(reader), "f2.png", Img::PF_RED);
        ASSERT_TRUE(again);
        // find returns the earliest match, which is the PF_RGB image from the package; the new
        // PF_RED one sits behind it under the same name.
        EXPECT_NE(again, fresh.find("f2.png"));
        EXPECT_EQ(again->getFormat(), Img::PF_RED);
        EXPECT_FALSE(fresh.load2D(Ref<Core::ResourceReader>(reader), "missing.png", Img::PF_RED));
        EXPECT_FALSE(fresh.load2D(Ref<Core::ResourceReader>(), "f2.png", Img::PF_RED));
        // The eight images from the package and the one loaded by name; the unknown name and the
        // empty reader add nothing.
        EXPECT_EQ(fresh.getImages().size(), 9u);
    }
}

} // namespace
