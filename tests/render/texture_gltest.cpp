// Textures on the shared context: each kind uploads what it holds and reads back
// the same, with the mipmaps its filter asks for; uploads that OpenGL would get
// wrong are refused before anything is made.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/HeapBlock.h"
#include "image/Image.h"
#include "image/ImageManager.h"
#include "render/Classes.h"
#include "render/DepthTexture.h"
#include "render/InternalTexture.h"
#include "render/RendResource.h"
#include "render/TextureImage.h"
#include "render/TextureLibrary.h"
#include "tests/render/DriverHeld.h"
#include "tests/render/GLQueries.h"
#include "tests/render/TextureRecordTable.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"
#include "tests/support/GLTest.h"

namespace {

using namespace Rend;
using Core::Ref;
using TestSupport::Bytes;
using TestSupport::errorOf;
using TestSupport::getInt;
using TestSupport::GLTest;

// Asks about the texture bound to target, so the right one has to be bound first. OpenGL leaves v
// alone when it rejects a query, so a bad name gives 0 and an error that the fixture's TearDown
// reports.
GLint texInt(GLenum target, GLenum name) {
    GLint v = 0;
    glGetTexParameteriv(target, name, &v);
    return v;
}

// Like texInt, this reads whatever is bound. A level that was not made has width 0, which
// levelCount uses to find the end. For a cube map, target has to be one face, as levels belong to
// faces.
GLint levelInt(GLenum target, int level, GLenum name) {
    GLint v = 0;
    glGetTexLevelParameteriv(target, level, name, &v);
    return v;
}

// Levels of the texture bound to target (a cube-map face for cube maps).
int levelCount(GLenum target) {
    // Counts up from level 0 to the first level without a width. A 4 x 2 texture with mipmaps has
    // levels of 4 x 2, 2 x 1 and 1 x 1, which gives 3. The bound of 16 ends the loop whatever the
    // driver answers.
    int levels = 0;
    while (levels < 16 && levelInt(target, levels, GL_TEXTURE_WIDTH) > 0)
        ++levels;
    return levels;
}

// The caller works out bytes from the level's size, format and type. If the level holds less than
// that, the rest of the result keeps the 0xcd it was filled with.
std::vector<uint8_t> readBack(GLenum target, GLenum format, GLenum type, size_t bytes, int level = 0) {
    std::vector<uint8_t> data(bytes + 64, 0xcd); // room to see an overrun
    // With the default alignment of 4, OpenGL would pad a row of two RGB texels from 6 bytes to 8,
    // and the result would no longer match the tightly packed image. The setting stays on the
    // context afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, level, format, type, data.data());
    data.resize(bytes);
    return data;
}

// Works for matrix queries alone, which return 16 floats in column order. The array starts as
// zeros, so a failed query matches neither kIdentity nor kFlip.
std::array<float, 16> matrix(GLenum name) {
    std::array<float, 16> m{};
    glGetFloatv(name, m.data());
    return m;
}

// What the texture matrix must be again once a texture that changed it is unbound.
constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// translate (0, 1, 0) after scale (1, -1, 1), in OpenGL's column order.
constexpr std::array<float, 16> kFlip = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};

// Pixel data with a distinct value in every byte (or float).
void fill(uint8_t* data, size_t bytes, int32_t format) {
    // Floats run 0, 0.125 up to 0.875 and then repeat. Eighths are exact in binary, so a float
    // image can be compared byte for byte after its trip through the driver. They are copied in
    // with memcpy because the storage is typed as bytes.
    if (format == Img::PF_RGBA_FLOAT) {
        for (size_t i = 0; i < bytes / 4; ++i) {
            const float f = float(i % 8) * 0.125f;
            std::memcpy(data + i * 4, &f, 4);
        }
        return;
    }
    // As 37 is odd, the sequence passes through all 256 byte values before it repeats: 11, 48, 85
    // and so on, wrapping at 256. A swapped channel or shifted row therefore shows up in a
    // comparison.
    for (size_t i = 0; i < bytes; ++i)
        data[i] = uint8_t(i * 37 + 11);
}

// create has to come before fill, since it sets the size that getDataSize reports. The result is
// handed back as the base type, ready for a table of mixed kinds.
Ref<Img::Image> image1D(int32_t w, int32_t format) {
    Ref<Img::Image1D> image(new Img::Image1D);
    image->create(w, format);
    fill(image->getData(), image->getDataSize(), format);
    return image;
}

// Returns the 2D type, not the base, because callers go on to write its pixels, change its format
// or set it as a cube face.
Ref<Img::Image2D> image2D(int32_t w, int32_t h, int32_t format) {
    Ref<Img::Image2D> image(new Img::Image2D);
    image->create(w, h, format);
    fill(image->getData(), image->getDataSize(), format);
    return image;
}

Ref<Img::Image> image3D(int32_t w, int32_t h, int32_t d, int32_t format) {
    Ref<Img::Image3D> image(new Img::Image3D);
    image->create(w, h, d, format);
    fill(image->getData(), image->getDataSize(), format);
    return image;
}

// Each face gets its own image with the same fill, then its index in byte 0. Without that byte the
// faces would be equal, and an upload that put them on the wrong targets would still read back as
// expected.
Ref<Img::ImageCubeMap> cubeMap(int32_t size, int32_t format) {
    Ref<Img::ImageCubeMap> cube(new Img::ImageCubeMap);
    for (int i = 0; i < Img::ImageCubeMap::kFaceCount; ++i) {
        const auto face = image2D(size, size, format);
        face->getData()[0] = uint8_t(i); // faces told apart
        cube->setFace(i, face);
    }
    return cube;
}

// Tries the three kinds that have pixels of their own. Anything else leaves data null and size 0
// and gives an empty vector, so a cube map is passed in face by face.
std::vector<uint8_t> bytesOfImage(const Ref<Img::Image>& image) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (auto* i1 = dynamic_cast<Img::Image1D*>(image.get()))
        data = i1->getData(), size = i1->getDataSize();
    else if (auto* i2 = dynamic_cast<Img::Image2D*>(image.get()))
        data = i2->getData(), size = i2->getDataSize();
    else if (auto* i3 = dynamic_cast<Img::Image3D*>(image.get()))
        data = i3->getData(), size = i3->getDataSize();
    return std::vector<uint8_t>(data, data + size);
}

// Green and blue images become RGB textures with the other colours 0.
std::vector<uint8_t> spreadChannel(const std::vector<uint8_t>& single, int channel) {
    // Each source byte becomes one RGB texel. With channel 1, the bytes 11, 48 turn into 0, 11, 0,
    // 0, 48, 0. channel must be 0 to 2, or the write lands in a neighbouring texel or past the
    // end.
    std::vector<uint8_t> rgb(single.size() * 3, 0);
    for (size_t i = 0; i < single.size(); ++i)
        rgb[i * 3 + channel] = single[i];
    return rgb;
}

// Shared by the tests here: it registers the classes before each one and fails a test that leaves
// an OpenGL error behind, even if the test itself did not ask for errors.
class TextureGL : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        registerClasses();
    }
    void TearDown() override {
        // Checked before the base class tears down, so the error is still counted against the test
        // that caused it.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        GLTest::TearDown();
    }
};

// Runs a table of images through one sequence: bind uploads the image, the texture's state and
// pixels are compared with the table, and unbind turns the target off. The pixels are read before
// unbind, while the texture is known to be bound.
TEST_F(TextureGL, TextureImagesOfEveryKindUploadAndReadBack) {
    // levels is the mipmap count expected in the driver. It follows the size and the filter: a 4 x
    // 4 cube face with filter 4 has levels 4, 2 and 1, so 3. The 3D case with filter 5 expects a
    // single level although its filter is a mipmap one.
    struct Case {
        const char* what;
        Ref<Img::Image> image;
        int32_t filter;
        GLenum target;
        GLenum readFormat, readType;
        int levels;
        int channel = -1; // green or blue: where the single channel lands in RGB
    } cases[] = {
        {"1D RGB", image1D(4, Img::PF_RGB), 1, GL_TEXTURE_1D, GL_RGB, GL_UNSIGNED_BYTE, 1},
        {"1D intensity, mipmaps", image1D(4, Img::PF_INTENSITY), 5, GL_TEXTURE_1D, GL_RED, GL_UNSIGNED_BYTE,
         3},
        {"1D float", image1D(4, Img::PF_RGBA_FLOAT), 1, GL_TEXTURE_1D, GL_RGBA, GL_FLOAT, 1},
        {"2D RGBA", image2D(4, 2, Img::PF_RGBA), 1, GL_TEXTURE_2D, GL_RGBA, GL_UNSIGNED_BYTE, 1},
        {"2D BGR, mipmaps", image2D(4, 2, Img::PF_BGR), 5, GL_TEXTURE_2D, GL_BGR, GL_UNSIGNED_BYTE, 3},
        {"2D BGRA", image2D(2, 2, Img::PF_BGRA), 0, GL_TEXTURE_2D, GL_BGRA, GL_UNSIGNED_BYTE, 1},
        {"2D green", image2D(2, 2, Img::PF_GREEN), 1, GL_TEXTURE_2D, GL_RGB, GL_UNSIGNED_BYTE, 1, 1},
        {"2D blue, mipmaps", image2D(2, 2, Img::PF_BLUE), 2, GL_TEXTURE_2D, GL_RGB, GL_UNSIGNED_BYTE, 2, 2},
        {"2D intensity, mipmaps", image2D(2, 2, Img::PF_INTENSITY), 3, GL_TEXTURE_2D, GL_RED,
         GL_UNSIGNED_BYTE, 2},
        {"2D luminance-alpha", image2D(2, 2, Img::PF_LUMINANCE_ALPHA), 1, GL_TEXTURE_2D, GL_LUMINANCE_ALPHA,
         GL_UNSIGNED_BYTE, 1},
        {"2D float, mipmaps", image2D(2, 2, Img::PF_RGBA_FLOAT), 5, GL_TEXTURE_2D, GL_RGBA, GL_FLOAT, 2},
        {"3D luminance, no mipmaps", image3D(2, 2, 2, Img::PF_LUMINANCE), 5, GL_TEXTURE_3D, GL_LUMINANCE,
         GL_UNSIGNED_BYTE, 1},
        {"3D green", image3D(2, 2, 2, Img::PF_GREEN), 1, GL_TEXTURE_3D, GL_RGB, GL_UNSIGNED_BYTE, 1, 1},
        {"3D float", image3D(2, 1, 2, Img::PF_RGBA_FLOAT), 1, GL_TEXTURE_3D, GL_RGBA, GL_FLOAT, 1},
        {"cube RGB", cubeMap(2, Img::PF_RGB), 1, GL_TEXTURE_CUBE_MAP, GL_RGB, GL_UNSIGNED_BYTE, 1},
        {"cube BGRA, mipmaps", cubeMap(4, Img::PF_BGRA), 4, GL_TEXTURE_CUBE_MAP, GL_BGRA, GL_UNSIGNED_BYTE,
         3},
        {"cube float", cubeMap(2, Img::PF_RGBA_FLOAT), 1, GL_TEXTURE_CUBE_MAP, GL_RGBA, GL_FLOAT, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextureImage texture;
        texture.setImage(c.image);
        texture.setFilter(c.filter);
        texture.bind();
        // glGetError also clears the error, so this assertion reports it once, under the case's
        // name. It stops the test, since the checks below mean nothing if the upload failed.
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        ASSERT_NE(texture.getId(), 0u);
        EXPECT_EQ(texture.getTarget(), c.target);
        EXPECT_TRUE(glIsEnabled(c.target));
        // Filters 0, 1, 2 and 5 each have their own OpenGL mode. The last arm serves 3 and 4, the
        // other two values in the table, which share one minifying mode.
        EXPECT_EQ(texInt(c.target, GL_TEXTURE_MIN_FILTER), c.filter == 0   ? GL_NEAREST
                                                           : c.filter == 1 ? GL_LINEAR
                                                           : c.filter == 2 ? GL_NEAREST_MIPMAP_NEAREST
                                                           : c.filter == 5 ? GL_LINEAR_MIPMAP_LINEAR
                                                                           : GL_NEAREST_MIPMAP_LINEAR);

        // Pairs each OpenGL target that has a level 0 with the image it should hold. A cube map
        // gives six pairs, because its levels can be read from a face but not from the cube map
        // target. The face targets are consecutive, so adding the index picks the face.
        std::vector<std::pair<GLenum, Ref<Img::Image>>> levels0;
        if (auto* cube = dynamic_cast<Img::ImageCubeMap*>(c.image.get())) {
            for (int i = 0; i < Img::ImageCubeMap::kFaceCount; ++i)
                levels0.emplace_back(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, cube->getFace(i));
        } else {
            levels0.emplace_back(c.target, c.image);
        }
        for (const auto& [target, image] : levels0) {
            // Green and blue images are compared after spreading, as RGB with two zero channels.
            // The other formats are read back in the layout they were stored in, so their bytes
            // are compared as they stand.
            const std::vector<uint8_t> stored = bytesOfImage(image);
            const std::vector<uint8_t> expected = c.channel < 0 ? stored : spreadChannel(stored, c.channel);
            EXPECT_EQ(readBack(target, c.readFormat, c.readType, expected.size()), expected);
            EXPECT_EQ(levelCount(target), c.levels);
        }
        texture.unbind();
        EXPECT_FALSE(glIsEnabled(c.target));
    }
}

// bind and upload must both be harmless with nothing to upload: no texture name, no target
// enabled. unbind must cope with a bind that did nothing, and TearDown checks that no call raised
// an OpenGL error.
TEST_F(TextureGL, TextureImageWithoutImageDoesNothing) {
    TextureImage texture;
    texture.bind();
    texture.upload();
    EXPECT_EQ(texture.getId(), 0u);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    texture.unbind();
}

// Follows one object through two images and its own end. A texture name lives until the image is
// replaced or the object goes, and the next bind makes a new one.
TEST_F(TextureGL, TextureImageReplacesItsTextureWithItsImageAndDeletesItWhenDestroyed) {
    Ref<TextureImage> texture(new TextureImage);
    texture->setImage(image2D(2, 2, Img::PF_RGB));
    texture->bind();
    // The name is kept as a plain number, so it can still be asked about after the object has let
    // it go.
    const GLuint first = texture->getId();
    texture->bind(); // uploaded once
    EXPECT_EQ(texture->getId(), first);
    texture->unbind();
    EXPECT_EQ(levelInt(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 2); // the binding stays

    // Setting an image deletes the old texture at once, not at the next bind. Until that bind the
    // id is 0, so nothing can go on drawing with the old picture.
    texture->setImage(image2D(4, 4, Img::PF_RGB));
    EXPECT_FALSE(glIsTexture(first));
    EXPECT_EQ(texture->getId(), 0u);
    texture->bind();
    EXPECT_EQ(levelInt(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 4);
    texture->unbind();
    // Read before the reference is dropped, as there is no object to ask afterwards.
    const GLuint second = texture->getId();
    // This was the last reference, so the object is destroyed here and takes its OpenGL texture
    // with it.
    texture = nullptr;
    EXPECT_FALSE(glIsTexture(second));
}

// A package may name one picture in many texture entries: it is uploaded once
// for each filter setting the entries ask for, and what the driver holds is
// charged to the content total once; the library's going gives it back, and
// past the total nothing is uploaded and an entry binds nothing.
TEST_F(TextureGL, EntriesNamingOnePictureShareOneTextureChargedOnce) {
    struct Entry {
        const char* picture;
        int32_t filter;
    };
    // Entries refer to a picture by name and find it in the image manager, so each picture has to
    // be added before any list naming it is read.
    const auto named = [](Ref<Img::Image> image, const char* name) {
        image->setName(name);
        Img::ImageManager::instance().add(image);
    };
    named(image2D(16, 8, Img::PF_RGBA), "sky");
    named(image2D(4, 4, Img::PF_RGB), "sea");
    // GLU builds the levels from the picture scaled to 8 x 8.
    named(image2D(6, 6, Img::PF_RGBA), "odd");
    named(cubeMap(4, Img::PF_RGBA), "box");
    // What the driver holds for each, as textures of their shapes are charged.
    const int64_t kSky = driverObjectBytes(driverTextureBytes(4, 16, 8)),
                  kSkyLevels = driverObjectBytes(driverTextureBytes(4, 16, 8, true)),
                  kSea = driverObjectBytes(driverTextureBytes(3, 4, 4)),
                  kOddLevels = driverObjectBytes(driverTextureBytes(4, 8, 8, true)),
                  kBox = driverObjectBytes(Img::ImageCubeMap::kFaceCount * driverTextureBytes(4, 4, 4));
    // textures counts distinct OpenGL names, and bytes is the charge for them together. Filters 3,
    // 4, 7 and 9 on one picture need two textures, so the charge is twice kSkyLevels, not four
    // times.
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        size_t textures;
        int64_t bytes;
    } cases[] = {
        {"75 entries naming one picture", std::vector<Entry>(75, {"sky", 1}), 1, kSky},
        {"two pictures", {{"sky", 1}, {"sea", 1}, {"sky", 1}, {"sea", 1}}, 2, kSky + kSea},
        {"modes that set the same filters", {{"sky", 3}, {"sky", 4}, {"sky", 7}, {"sky", 9}}, 2, 2 * kSkyLevels},
        {"modes that set other filters", {{"sky", 0}, {"sky", 1}, {"sky", -1}}, 2, 2 * kSky},
        {"mipmaps at the size the driver holds", {{"odd", 5}, {"odd", 5}}, 1, kOddLevels},
        {"a cube map, every face", {{"box", 1}, {"box", 1}, {"box", 1}}, 1, kBox},
    };
    // Each case is read twice: first with room for everything, to check sharing and the exact
    // charge, then with the total one byte too full, to check what a refused upload leaves behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> records;
        for (const Entry& entry : c.entries)
            records.push_back(TestSupport::typed("TextureImage", Bytes().i32(entry.filter).text(entry.picture)));
        // The qualified call writes the base class part alone. The REND block is then put together
        // by hand after it, so the list holds exactly these records.
        std::ostringstream record;
        RendResource().Core::Resource::write(record);
        const std::string stored =
            record.str() +
            std::string(Bytes().raw("REND", 4).u8(16).u8(0).bytes(TestSupport::textureList(records)).u32(0));
        // Parses the same bytes anew on each call. The resource is a temporary, but the textures
        // stay in the library, and the caller gets its own copy of the list with references to
        // them.
        const auto read = [&stored] {
            std::istringstream in(stored);
            RendResource().read(in);
            return TextureLibrary::instance().getTextures();
        };
        // Gathers the distinct names in a set, so 75 entries sharing one texture count as 1.
        // Entries whose upload was refused have id 0 and are left out.
        const auto made = [](const std::vector<Ref<Texture>>& textures) {
            std::set<GLuint> ids;
            for (const auto& texture : textures)
                if (texture->getId() != 0) {
                    EXPECT_TRUE(glIsTexture(texture->getId()));
                    ids.insert(texture->getId());
                }
            return ids;
        };

        // Taken once the pictures are in the manager, so that whatever they hold is on both sides
        // of the sums below.
        const int64_t before = Core::contentBytesHeld();
        // No entry is bound before its id is asked for: with a context current, the read itself
        // uploads. The returned list is a temporary, so after this line the test holds names but
        // no references, and destroying the library can free the textures.
        const std::set<GLuint> ids = made(read());
        EXPECT_EQ(ids.size(), c.textures);
        EXPECT_EQ(TextureLibrary::instance().getTextures().size(), c.entries.size());
        // Beside the pictures, the list's objects.
        const int64_t listed = TextureLibrary::instance().listedBytes();
        EXPECT_GT(listed, 0);
        EXPECT_EQ(Core::contentBytesHeld(), before + listed + c.bytes);
        TextureLibrary::destroy();
        EXPECT_EQ(Core::contentBytesHeld(), before);
        for (const GLuint id : ids)
            EXPECT_FALSE(glIsTexture(id));

        // One byte short: not every upload fits, none binds past the total.
        Core::ContentCharge others;
        // Leaves listed + c.bytes - 1 free. The list's own objects fit, but the last texture
        // misses by one byte, so at least one upload must be refused.
        ASSERT_TRUE(others.take(Core::kContentBytes - before - listed - c.bytes + 1, "other content"));
        // Here the references are kept, because the refused entries are bound below.
        std::vector<Ref<Texture>> refused = read();
        EXPECT_LT(made(refused).size(), c.textures);
        EXPECT_LE(Core::contentBytesHeld(), Core::kContentBytes);
        for (const auto& texture : refused) {
            if (texture->getId() != 0)
                continue;
            // A different texture is bound first. Without it the binding could be 0 already, and
            // the check after bind would pass even if bind had left the old binding alone.
            GLuint other = 0;
            glGenTextures(1, &other);
            // Looking at the first entry is enough, as the case with the cube map names no other
            // picture.
            const GLenum target = c.entries[0].picture == std::string("box") ? GLenum(GL_TEXTURE_CUBE_MAP)
                                                                             : GLenum(GL_TEXTURE_2D);
            glBindTexture(target, other);
            // The upload is tried again here and there is still no room. bind must then leave
            // texture 0 bound, so the entry does not draw with whatever was bound before it.
            texture->bind();
            EXPECT_EQ(texture->getId(), 0u);
            EXPECT_EQ(GLuint(target == GL_TEXTURE_2D ? getInt(GL_TEXTURE_BINDING_2D)
                                                     : getInt(GL_TEXTURE_BINDING_CUBE_MAP)),
                      0u);
            EXPECT_FALSE(glIsEnabled(target));
            texture->unbind();
            glDeleteTextures(1, &other);
        }
        // The references have to go before the library is destroyed. Otherwise they would keep the
        // uploaded textures alive and their charge in the total.
        refused.clear();
        TextureLibrary::destroy();
        // others is still in scope and holds its share, so the total returns to before plus that
        // share, not to before.
        EXPECT_EQ(Core::contentBytesHeld(), before + others.bytes());
    }
    // The manager is shared by the whole process, so the pictures are removed and later tests do
    // not find them by name.
    Img::ImageManager::destroy();
}

// The library is kept from one step to the next, so each read replaces the list before it and can
// take over textures that list had uploaded. It is destroyed at the end of each case.
TEST_F(TextureGL, ListsReadOneAfterAnotherUploadEachPictureOnce) {
    // Each step reads one renderer resource. Before it, every picture's first
    // byte is set to the step's mark: a texture holding that mark was uploaded
    // by this step, one holding an older mark is shared from the list before.
    struct Entry {
        const char* picture;
        int32_t filter;
        bool fresh; // uploaded by this step
    };
    struct Step {
        std::vector<Entry> entries;
        bool context;   // current while the list is read
        int64_t atRead; // held once the list is read, before any entry is used
        int64_t bytes;  // held once every entry is used
    };
    // The test keeps its own references, because every step writes a new mark into both pictures.
    const Ref<Img::Image2D> sky = image2D(16, 8, Img::PF_RGBA), sea = image2D(4, 4, Img::PF_RGB);
    sky->setName("sky");
    sea->setName("sea");
    Img::ImageManager::instance().add(sky);
    Img::ImageManager::instance().add(sea);
    const int64_t kSky = driverObjectBytes(driverTextureBytes(4, 16, 8)),
                  kSea = driverObjectBytes(driverTextureBytes(3, 4, 4)),
                  kSkyLevels = driverObjectBytes(driverTextureBytes(4, 16, 8, true));
    // With a context the uploads happen during the read, so using the entries adds nothing and
    // both byte counts are the same.
    const auto withContext = [](std::vector<Entry> entries, int64_t bytes) {
        return Step{std::move(entries), true, bytes, bytes};
    };
    // All 72 steps expect the texture from the first one, so that step alone is marked fresh.
    std::vector<Step> manyRecords(72, withContext({{"sky", 1, false}}, kSky));
    manyRecords[0].entries[0].fresh = true;
    const struct Case {
        const char* what;
        std::vector<Step> steps;
        // Matters in the last case, which has room for kSky and no more. Sky and sea would not fit
        // together, so the step naming sea passes only if sky is given back before sea is
        // uploaded.
        int64_t room = Core::kContentBytes; // of the content total, for the pictures
    } cases[] = {
        {"72 records naming one picture", manyRecords},
        {"a picture the next list no longer names is given back",
         {withContext({{"sky", 1, true}, {"sea", 1, true}}, kSky + kSea),
          withContext({{"sea", 1, false}, {"sea", 1, false}}, kSea),
          withContext({{"sea", 1, false}, {"sky", 1, true}}, kSea + kSky)}},
        {"modes that set the same filters",
         {withContext({{"sky", 3, true}}, kSkyLevels), withContext({{"sky", 4, false}}, kSkyLevels),
          withContext({{"sky", 9, true}, {"sky", 3, false}}, 2 * kSkyLevels)}},
        {"other filters upload anew",
         {withContext({{"sky", 1, true}}, kSky),
          withContext({{"sky", 1, false}, {"sky", 3, true}}, kSky + kSkyLevels),
          withContext({{"sky", 3, false}}, kSkyLevels)}},
        {"a list naming no picture gives every one back",
         {withContext({{"sky", 1, true}, {"sea", 1, true}}, kSky + kSea), withContext({}, 0),
          withContext({{"sky", 1, true}}, kSky)}},
        {"read without a context, shared at first use",
         {withContext({{"sky", 1, true}}, kSky),
          {{{"sky", 1, false}, {"sea", 1, true}}, false, kSky, kSky + kSea},
          {{{"sea", 1, false}}, false, kSea, kSea}}},
        {"room for one picture: the one no longer named goes first",
         {withContext({{"sky", 1, true}}, kSky), withContext({{"sea", 1, true}}, kSea),
          withContext({{"sky", 1, true}}, kSky)},
         kSky},
    };
    const int64_t before = Core::contentBytesHeld();
    // What a list holds for each of its objects beside the pictures.
    int64_t perEntry = 0;
    {
        std::istringstream in(std::string(TestSupport::textureList(
            {TestSupport::typed("TextureImage", Bytes().i32(1).text("sky"))})));
        // No context is current during this read, so nothing can be uploaded and listedBytes shows
        // what a single entry costs. The library is destroyed again to leave the cases an empty
        // start.
        TestSupport::NoContext none;
        TextureLibrary::instance().read(in);
        perEntry = TextureLibrary::instance().listedBytes();
        TextureLibrary::destroy();
    }
    // At 0, the sums below could not tell whether the list's own objects were charged.
    ASSERT_GT(perEntry, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Room is left for the longest list of the case, so a shorter one has some to spare and
        // the objects never eat into the room meant for pictures.
        size_t mostEntries = 0;
        for (const Step& step : c.steps)
            mostEntries = std::max(mostEntries, step.entries.size());
        Core::ContentCharge others;
        ASSERT_TRUE(others.take(Core::kContentBytes - before - c.room - int64_t(mostEntries) * perEntry,
                                "other content"));
        std::set<GLuint> previous;
        uint8_t mark = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(testing::Message() << "step with mark " << int(mark + 1));
            // Marks run from 1 up to 72 at most, so they fit a byte without repeating within a
            // case. This changes the pictures in memory alone: a texture already uploaded keeps
            // the mark it was made with.
            sky->getData()[0] = sea->getData()[0] = ++mark;
            std::vector<std::string> records;
            for (const Entry& entry : step.entries)
                records.push_back(
                    TestSupport::typed("TextureImage", Bytes().i32(entry.filter).text(entry.picture)));
            std::ostringstream stored;
            RendResource().Core::Resource::write(stored);
            stored << std::string(
                Bytes().raw("REND", 4).u8(16).u8(0).bytes(TestSupport::textureList(records)).u32(0));
            std::istringstream in(stored.str());
            if (step.context) {
                RendResource().read(in);
            } else {
                // Covers the read and nothing after it, since the binds below need a context. An
                // entry whose texture came from the list before already holds it; the others
                // upload at their first bind.
                TestSupport::NoContext none;
                RendResource().read(in);
            }
            // This copy ends with the step, so when the next list is read the library's references
            // are the ones that count, and dropped textures really go.
            const std::vector<Ref<Texture>> textures = TextureLibrary::instance().getTextures();
            ASSERT_EQ(textures.size(), step.entries.size());
            const int64_t listed = int64_t(step.entries.size()) * perEntry;
            EXPECT_EQ(TextureLibrary::instance().listedBytes(), listed);
            // Has to come before the first bind. In the steps read without a context, binding
            // uploads more: sky alone is held after the read, sky and sea after use.
            EXPECT_EQ(Core::contentBytesHeld(), before + others.bytes() + listed + step.atRead);

            std::set<GLuint> ids;
            for (size_t i = 0; i < textures.size(); ++i) {
                textures[i]->bind();
                textures[i]->unbind();
                const GLuint id = textures[i]->getId();
                ASSERT_NE(id, 0u);
                ids.insert(id);
                // Bound by name, so the bytes read below come from this entry's texture whatever
                // unbind left bound.
                glBindTexture(GL_TEXTURE_2D, id);
                // Room for the larger picture's level.
                const uint8_t first = readBack(GL_TEXTURE_2D, GL_RGBA, GL_UNSIGNED_BYTE, 16 * 8 * 4)[0];
                // Compares two truths, so it fails both when a shared texture was uploaded again
                // and when a fresh one still shows an older mark. Both pictures have red first, so
                // the mark is the first byte read.
                EXPECT_EQ(first == mark, step.entries[i].fresh) << step.entries[i].picture << " entry " << i;
            }
            glBindTexture(GL_TEXTURE_2D, 0);
            EXPECT_EQ(Core::contentBytesHeld(), before + others.bytes() + listed + step.bytes);
            // Without a context at the read, what went only forgot its name.
            for (const GLuint id : previous)
                EXPECT_TRUE(!step.context || ids.count(id) || !glIsTexture(id))
                    << "texture " << id << " kept";
            // Kept for the next step, which checks that names it no longer uses are gone. The
            // driver may give a deleted name out again, which is why a name found in the new set
            // is accepted.
            previous = ids;
        }
        TextureLibrary::destroy();
        EXPECT_EQ(Core::contentBytesHeld(), before + others.bytes());
        for (const GLuint id : previous)
            EXPECT_FALSE(glIsTexture(id));
    }
    Img::ImageManager::destroy();
}

// Each case must fail with its own message before a texture exists: id and target are both still 0
// afterwards. errorOf runs the bind and gives back the error's text for comparison.
TEST_F(TextureGL, UploadsThatWouldReadPastTheImageOrMixFacesAreRefused) {
    const auto shortData = image2D(2, 2, Img::PF_RGB);
    shortData->setFormat(Img::PF_RGBA); // 12 bytes held, 16 needed
    // Faces 0 to 4 are set and face 5 is left out, so the upload has to look at every face before
    // it starts.
    Ref<Img::ImageCubeMap> fiveFaces(new Img::ImageCubeMap);
    for (int i = 0; i < 5; ++i)
        fiveFaces->setFace(i, image2D(2, 2, Img::PF_RGB));
    const auto mixedFaces = cubeMap(2, Img::PF_RGB);
    // BGR takes three bytes a texel like RGB, so the face still has the right length. Comparing
    // the faces' formats is what finds it.
    mixedFaces->getFace(3)->setFormat(Img::PF_BGR);

    const std::string refused = "unable to upload texture image: ";
    struct Case {
        const char* what;
        Ref<Img::Image> image;
        std::string error;
    } cases[] = {
        {"no format", image2D(2, 2, Img::PF_NONE), refused + "unsupported pixel format"},
        {"1D compressed", image1D(4, Img::PF_DXT1), refused + "unsupported pixel format"},
        {"3D compressed", image3D(4, 4, 4, Img::PF_DXT5), refused + "unsupported pixel format"},
        {"2D compressed without blocks", image2D(5, 3, Img::PF_DXT1), refused + "pixel data too short"},
        {"data shorter than the format", shortData, refused + "pixel data too short"},
        {"missing face", fiveFaces, refused + "cube map face missing"},
        {"face of another format", mixedFaces, refused + "cube map faces differ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextureImage texture;
        texture.setImage(c.image);
        EXPECT_EQ(errorOf([&] { texture.bind(); }), c.error);
        EXPECT_EQ(texture.getId(), 0u);
        EXPECT_EQ(texture.getTarget(), 0u);
    }
}

// Internal textures.

void clearWindow(float r, float g, float b) {
    // glClear stays inside the scissor box when the test is on, which would leave part of the
    // window in an older colour.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Builds the RGBA bytes that readBack should give for an area of one colour.
std::vector<uint8_t> solid(int pixels, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> v;
    for (int i = 0; i < pixels; ++i)
        v.insert(v.end(), {r, g, b, a});
    return v;
}

// Goes through the life of a texture filled from the window: made by the first copy, partly
// overwritten, bound, then asked to change size, and finally deleted with its object.
TEST_F(TextureGL, InternalTextureTakesTheFrameBufferAndKeepsItsSizeOnceMade) {
    Ref<InternalTexture> texture(new InternalTexture);
    texture->setName("copy");
    texture->setSize(8, 8, Img::PF_RGBA);
    clearWindow(1, 0, 0);
    // There is no separate upload: the first copy makes the texture. It leaves it bound for the
    // reads below, but with the target disabled.
    texture->copyFromFramebuffer(0, 0, 8, 8);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(readBack(GL_TEXTURE_2D, GL_RGBA, GL_UNSIGNED_BYTE, 8 * 8 * 4), solid(64, 255, 0, 0, 255));
    EXPECT_EQ(levelCount(GL_TEXTURE_2D), 1);

    clearWindow(0, 0, 1);
    // The first pair is the place in the texture, the second the place in the window, then the
    // size. The blue square covers texels 4 to 7 each way.
    texture->copySubFromFramebuffer(4, 4, 0, 0, 4, 4);
    const auto pixels = readBack(GL_TEXTURE_2D, GL_RGBA, GL_UNSIGNED_BYTE, 8 * 8 * 4);
    // The first texel, at 0, 0, lies outside the square and stays red. The last, at 7, 7, lies
    // inside and is blue.
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), solid(1, 255, 0, 0, 255));
    EXPECT_EQ(std::vector<uint8_t>(pixels.end() - 4, pixels.end()), solid(1, 0, 0, 255, 255));

    // A second bind does not upload again over what was copied; the texture
    // matrix flips rows while bound.
    const GLuint id = texture->getId();
    texture->bind();
    texture->bind();
    EXPECT_EQ(texture->getId(), id);
    // The flip maps t to 1 - t, so applying it twice would cancel out. Seeing it after two binds
    // shows that bind sets the matrix and does not multiply it in again.
    EXPECT_EQ(matrix(GL_TEXTURE_MATRIX), kFlip);
    EXPECT_EQ(readBack(GL_TEXTURE_2D, GL_RGBA, GL_UNSIGNED_BYTE, 8 * 8 * 4), pixels);
    // The flip needs the texture matrix mode. Left in that mode, the caller's next matrix calls
    // would change the texture matrix in place of the modelview one.
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    texture->unbind();
    EXPECT_EQ(matrix(GL_TEXTURE_MATRIX), kIdentity);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    // Size and format are fixed now; a read changes the name and filter only.
    texture->setSize(16, 16, Img::PF_RGB);
    // A full record with a filter, name, size and format. The texture exists by now, so of these
    // the first two alone may take effect.
    std::istringstream in(Bytes().i32(5).text("renamed").i32(32).i32(32).i32(Img::PF_LUMINANCE));
    texture->read(in);
    EXPECT_EQ(texture->getName(), "renamed");
    EXPECT_EQ(texture->getFilter(), 5);
    EXPECT_EQ(texture->getWidth(), 8);
    EXPECT_EQ(texture->getFormat(), Img::PF_RGBA);

    texture = nullptr;
    EXPECT_FALSE(glIsTexture(id));
}

// Relies on GL_GENERATE_MIPMAP, with which the driver rebuilds the smaller levels whenever level 0
// changes. An 8 x 8 texture has levels of 8, 4, 2 and 1, so 4, and level 3 is the single texel
// read here.
TEST_F(TextureGL, InternalTextureWithAMipmapFilterKeepsItsLevelsCurrent) {
    InternalTexture texture;
    texture.setSize(8, 8, Img::PF_RGB);
    texture.setFilter(5);
    clearWindow(0, 1, 0);
    texture.copyFromFramebuffer(0, 0, 8, 8);
    EXPECT_EQ(texInt(GL_TEXTURE_2D, GL_GENERATE_MIPMAP), GL_TRUE);
    EXPECT_EQ(levelCount(GL_TEXTURE_2D), 4);
    EXPECT_EQ(readBack(GL_TEXTURE_2D, GL_RGB, GL_UNSIGNED_BYTE, 3, 3), (std::vector<uint8_t>{0, 255, 0}));
    clearWindow(1, 0, 1);
    // Replaces all of level 0, so the 1 x 1 level must become plain magenta. Green there would
    // mean the levels were left as the first copy made them.
    texture.copySubFromFramebuffer(0, 0, 0, 0, 8, 8);
    EXPECT_EQ(readBack(GL_TEXTURE_2D, GL_RGB, GL_UNSIGNED_BYTE, 3, 3), (std::vector<uint8_t>{255, 0, 255}));
}

// Makes an empty texture for each format number from 0 up. upload leaves it bound, which the size
// queries need, and the error check inside the loop ties a failure to its format.
TEST_F(TextureGL, InternalTexturesOfEveryFormatAreMade) {
    for (int32_t format = 0; format < Img::kPixelFormatCount; ++format) {
        SCOPED_TRACE(format);
        InternalTexture texture;
        texture.setSize(4, 2, format);
        texture.upload();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(levelInt(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 4);
        EXPECT_EQ(levelInt(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), 2);
    }
}

// Depth textures.

TEST_F(TextureGL, DepthTextureComparesWhileBoundAndCopiesTheDepthBuffer) {
    DepthTexture texture;
    std::istringstream in(Bytes().i32(1).text("shadow").i32(8).i32(4));
    texture.read(in); // with a context the texture is made at once
    // Nothing has been bound yet, so a name here shows that read made the texture.
    ASSERT_NE(texture.getId(), 0u);
    // Bound directly and not through bind, so the settings are seen as they were made, before bind
    // changes the wrap and compare modes.
    glBindTexture(GL_TEXTURE_2D, texture.getId());
    EXPECT_EQ(levelInt(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_DEPTH_COMPONENT24);
    EXPECT_EQ(levelInt(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 8);
    EXPECT_EQ(texInt(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP);
    texture.setSize(16, 16); // fixed once made
    EXPECT_EQ(texture.getWidth(), 8);

    // Comparing is switched on by bind and off again by unbind. In between, lookups give the
    // result of the depth test; outside, the same texture reads as plain depth.
    texture.bind();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(texInt(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE), GL_COMPARE_R_TO_TEXTURE);
    EXPECT_EQ(texInt(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC), GL_LEQUAL);
    EXPECT_EQ(texInt(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    texture.unbind();
    // Texture parameters can be read from a bound texture alone, so it is bound by name again to
    // see what unbind set.
    glBindTexture(GL_TEXTURE_2D, texture.getId());
    EXPECT_EQ(texInt(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE), GL_NONE);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    // The clear depth belongs to the context. Put back to 1.0, it does not make later clears start
    // from 0.25.
    glClearDepth(1.0);
    texture.copyFromFramebuffer(0, 0, 4, 4);
    // One float for each of the 4 x 4 texels copied. The comparison allows 1e-4, as the depth
    // buffer and the texture each round 0.25 to their own steps.
    std::vector<float> depth(16);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    for (float d : depth)
        EXPECT_NEAR(d, 0.25f, 1e-4f);
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace

namespace {

// Stored depth and internal textures hold what the driver keeps for each,
// texels and object, in the content total: many small ones, and narrow ones
// whose rows the driver pads many times over, stay within their charge.
TEST_F(TextureGL, StoredDepthTexturesAreChargedWhatTheDriverHolds) {
    // Goes into the file record as its last field, for internal textures alone; a depth texture's
    // record ends after the height.
    constexpr int32_t kBGR = 9;
    // count is how many textures of the shape are made. The 0 x 0 depth case must still get a
    // texture name, so its cost is almost entirely the driver's object.
    const struct {
        bool depth;
        int32_t width, height, count;
    } cases[] = {
        {true, 0, 0, 2000}, {true, 64, 64, 2000}, {true, 2, 1536, 200}, {false, 1, 1000, 200}, {false, 50, 3, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.depth ? "depth " : "internal BGR ") << c.width << " x " << c.height);
        std::vector<Ref<Texture>> held;
        // Done before the heap is measured, so the vector's own storage does not show up as driver
        // memory.
        held.reserve(size_t(c.count));
        const int64_t before = Core::heapInUse();
        const int64_t chargedBefore = Core::contentBytesHeld();
        for (int i = 0; i < c.count; ++i) {
            Bytes record = Bytes().i32(1).text("").i32(c.width).i32(c.height);
            held.push_back(c.depth ? Ref<Texture>(new DepthTexture) : Ref<Texture>(new InternalTexture));
            if (!c.depth)
                record.i32(kBGR);
            std::istringstream in(record);
            held.back()->read(in);
            // With a context, read has already made a depth texture, so this second call must
            // neither make nor charge it again.
            held.back()->upload();
        }
        ASSERT_NE(held.back()->getId(), 0u);
        // The C++ objects are allocated inside the measured stretch. Their heap blocks are taken
        // off, which leaves what the driver itself allocated to compare with the charge.
        const int64_t objects =
            c.count * Core::heapBlockBytes(c.depth ? sizeof(DepthTexture) : sizeof(InternalTexture));
        const int64_t added = Core::heapInUse() - before;
        const int64_t charged = Core::contentBytesHeld() - chargedBefore;
        TestSupport::expectChargedWhatDriverHolds(added - objects, charged, c.count);
        held.clear();
        // Dropping the references must give back the whole charge, or each case would leave less
        // room for the next.
        EXPECT_EQ(Core::contentBytesHeld(), chargedBefore);
    }
    {
        // All of the total but 1 MiB is taken: a 1024 x 1024 depth texture
        // (4 MiB) is not made and binds nothing.
        Core::ContentCharge filler;
        // Takes whatever is free at the moment less 1 MiB, so it does not matter what else is held
        // by then.
        ASSERT_TRUE(filler.take(Core::contentTotal().limit() - Core::contentBytesHeld() - (1 << 20), "filler"));
        DepthTexture large;
        std::istringstream in(Bytes().i32(1).text("large").i32(1024).i32(1024));
        large.read(in);
        EXPECT_EQ(large.getId(), 0u);
        EXPECT_EQ(large.getChargedBytes(), 0);
        large.bind();
        EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), 0);
        large.unbind();
    }
    // A framebuffer's depth texture is charged by its framebuffer.
    DepthTexture owned("ownedDepth", 64, 64);
    owned.upload();
    EXPECT_NE(owned.getId(), 0u);
    EXPECT_EQ(owned.getChargedBytes(), 0);
}

// A picture holds what the driver keeps for its texture: rows padded, three-
// byte texels in four, 1D and 3D textures laid out as the driver lays them,
// every cube face, the levels of the size GLU scaled the picture to, and the
// object. Narrow and odd shapes hold many times their texels.
TEST_F(TextureGL, PicturesAreChargedWhatTheDriverHolds) {
    // image is a plain function pointer, so each texture gets a picture of its own and none can
    // share an upload. The 2D and cube lambdas convert to the base type because all must have the
    // same signature.
    const struct {
        const char* what;
        Ref<Img::Image> (*image)();
        int32_t filter, count;
    } cases[] = {
        {"2D RGB 33 x 17", [] { return Ref<Img::Image>(image2D(33, 17, Img::PF_RGB)); }, 1, 300},
        {"2D RGBA 1 x 1000", [] { return Ref<Img::Image>(image2D(1, 1000, Img::PF_RGBA)); }, 1, 40},
        {"2D RGBA 1000 x 1", [] { return Ref<Img::Image>(image2D(1000, 1, Img::PF_RGBA)); }, 1, 100},
        {"2D luminance 50 x 3", [] { return Ref<Img::Image>(image2D(50, 3, Img::PF_LUMINANCE)); }, 1, 500},
        {"2D intensity 2 x 1536", [] { return Ref<Img::Image>(image2D(2, 1536, Img::PF_INTENSITY)); }, 1, 40},
        {"2D RGB 33 x 17, mipmaps of 32 x 16", [] { return Ref<Img::Image>(image2D(33, 17, Img::PF_RGB)); }, 5,
         300},
        {"2D RGBA 1 x 1024, mipmaps", [] { return Ref<Img::Image>(image2D(1, 1024, Img::PF_RGBA)); }, 5, 40},
        {"1D RGBA 1000", [] { return image1D(1000, Img::PF_RGBA); }, 1, 300},
        {"1D RGBA 1024, mipmaps", [] { return image1D(1024, Img::PF_RGBA); }, 5, 200},
        {"3D RGBA 1 x 1 x 300", [] { return image3D(1, 1, 300, Img::PF_RGBA); }, 1, 40},
        {"3D RGB 33 x 17 x 5", [] { return image3D(33, 17, 5, Img::PF_RGB); }, 1, 100},
        {"cube RGB 33", [] { return Ref<Img::Image>(cubeMap(33, Img::PF_RGB)); }, 1, 50},
        {"cube RGBA 16, mipmaps", [] { return Ref<Img::Image>(cubeMap(16, Img::PF_RGBA)); }, 5, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Ref<TextureImage>> textures;
        // Objects and pictures are all made before the heap is read, so the difference measured
        // afterwards comes from the uploads.
        for (int i = 0; i < c.count; ++i) {
            textures.push_back(Ref<TextureImage>(new TextureImage));
            textures.back()->setImage(c.image());
            textures.back()->setFilter(c.filter);
        }
        const int64_t before = Core::heapInUse();
        const int64_t chargedBefore = Core::contentBytesHeld();
        for (const auto& texture : textures) {
            // The first bind uploads the texture and charges it; unbind turns the target off again
            // before the next.
            texture->bind();
            texture->unbind();
        }
        ASSERT_NE(textures.back()->getId(), 0u);
        // Both differences are taken while all the textures are still alive. Clearing them
        // afterwards must bring the charge back to where it started.
        TestSupport::expectChargedWhatDriverHolds(Core::heapInUse() - before,
                                                  Core::contentBytesHeld() - chargedBefore, c.count);
        textures.clear();
        EXPECT_EQ(Core::contentBytesHeld(), chargedBefore);
    }
}

} // namespace
