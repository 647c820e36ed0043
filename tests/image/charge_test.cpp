#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Property.h"
#include "image/ImageManager.h"
#include "image/ImageResource.h"
#include "tests/image/TestImages.h"
#include "tests/support/TestFiles.h"

namespace {

using Core::Ref;
using Img::ImageManager;

// A package's picture entry as stored.
std::string pictureRecord(const std::string& name, const std::string& file, const std::string& type,
                          int32_t format) {
    Ref<Img::ImageResource> r(new Img::ImageResource);
    r->setName(name);
    r->setData(file);
    r->findAs<Core::StringProperty>("Type")->setValue(type);
    r->findAs<Core::IntegerProperty>("Format")->setValue(format);
    r->findAs<Core::StringProperty>("Alias")->setValue(name + "-alias");
    std::ostringstream out;
    Core::writeObject(out, Ref<Core::Resource>(r.get()));
    return out.str();
}

// A package's picture entry, read as the player reads it.
void readPicture(const std::string& name, const std::string& file, const std::string& type, int32_t format) {
    std::istringstream in(pictureRecord(name, file, type, format));
    Core::readObject<Core::Resource>(in);
}

// What the entry's own record (its property list) holds of the content total
// while it is read, beside its picture: the same record with no picture data.
int64_t recordBytes(const std::string& name, const std::string& type, int32_t format) {
    const int64_t before = Core::contentBytesHeld();
    std::istringstream in(pictureRecord(name, "", type, format));
    const Ref<Core::Resource> record = Core::readObject<Core::Resource>(in);
    return Core::contentBytesHeld() - before;
}

const std::string kRefused = "content budget: decoded picture";

size_t refusalsLogged() {
    return TestSupport::countOf(TestSupport::readFile("log.txt"), kRefused);
}

struct Picture {
    const char* name;
    std::string file;
    const char* type;
    int32_t format;
    int64_t held;    // what the picture holds once made
    int64_t decoded; // what its decoding needs at once
};

// Small pictures: the bytes of their image, but for a converting interlaced
// decode, whose rows wait beside the image until they are whole, a row of an
// interlaced file, which costs every row, a progressive file, whose
// coefficients are kept until its last scan, and every JPEG file, whose
// library works in rows of its own: each component's rows with their context
// (ten row groups of 8) and the upsampler's, and two colour rows; against a
// strip a few rows tall they hold more than its pixels.
std::vector<Picture> pictures() {
    const std::string png = TestImages::encodePNG(5, 3, 4, TestImages::scrambled(5, 3, 4));
    const std::string interlaced = TestImages::encodePNG(5, 3, 3, TestImages::scrambled(5, 3, 3), true);
    const std::string jpeg =
        TestImages::encodeJPEG({16, 8, 3, 90, false, {}, TestImages::gradient(16, 8, 3)});
    const std::string progressive =
        TestImages::encodeJPEG({16, 16, 1, 90, true, {}, TestImages::gradient(16, 16, 1)});
    const std::string strip =
        TestImages::encodeJPEG({8976, 8, 3, 90, false, {}, TestImages::gradient(8976, 8, 3)});
    const int64_t coefficients = 2 * 2 * 64 * 2; // 2 x 2 blocks of 64 coefficients of 2 bytes
    // Rows of RGB at 4:2:0 (luma 2 x 2), w pixels wide: luma w x (2 x 10 + 2),
    // each chroma w / 2 x (10 + 2), two colour rows of w x 3.
    const auto rgbRows = [](int64_t w) { return w * 22 + 2 * (w / 2) * 12 + 2 * w * 3; };
    const int64_t greyRows = 16 * 11 + 2 * 16 * 3; // one component, 16 wide
    return {
        {"float.png", png, "2D", Img::PF_RGBA_FLOAT, 5 * 3 * 16, 5 * 3 * 16},
        {"row.png", png, "1D", Img::PF_RGB, 5 * 3, 5 * 3},
        {"copied.png", interlaced, "2D", Img::PF_RGB, 5 * 3 * 3, 5 * 3 * 3},
        {"converted.png", interlaced, "2D", Img::PF_RGBA, 5 * 3 * 4, 5 * 3 * 4 + 5 * 3 * 3},
        {"interlaced-row.png", interlaced, "1D", Img::PF_RED, 5 * 3 * 3, 5 * 3 * 3},
        {"grey.jpg", jpeg, "2D", Img::PF_LUMINANCE, 16 * 8, 16 * 8 + rgbRows(16)},
        {"row.jpg", jpeg, "1D", Img::PF_RGBA, 16 * 4, 16 * 4 + rgbRows(16)},
        {"strip.jpg", strip, "2D", Img::PF_RGB, 8976 * 8 * 3, 8976 * 8 * 3 + rgbRows(8976)},
        {"progressive.jpg", progressive, "2D", Img::PF_RGB, 16 * 16 * 3,
         16 * 16 * 3 + coefficients + greyRows},
        {"progressive-row.jpg", progressive, "1D", Img::PF_RGB, 16 * 3, 16 * 3 + coefficients + greyRows},
    };
}

class PictureChargeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Core::registerClasses();
        ImageManager::instance(); // registers "ImageResource"
    }
    void TearDown() override { ImageManager::destroy(); }
};

// Each picture holds its bytes of the content total while the manager keeps
// it, and gives them back when it goes.
TEST_F(PictureChargeTest, PicturesHoldTheirBytesWhileKept) {
    const int64_t before = Core::contentBytesHeld();
    int64_t sum = 0;
    for (const Picture& p : pictures()) {
        readPicture(p.name, p.file, p.type, p.format);
        const Ref<Img::Image> image = ImageManager::instance().find(p.name);
        ASSERT_TRUE(image) << p.name;
        EXPECT_EQ(image->contentBytes(), p.held) << p.name;
        sum += p.held;
        EXPECT_EQ(Core::contentBytesHeld(), before + sum) << p.name;
    }
    ImageManager::destroy();
    EXPECT_EQ(Core::contentBytesHeld(), before);
}

// Past the total a picture is not decoded: no image is made, as for an
// unreadable file, so what names it finds nothing; one log line says so. A
// picture that just fits is made whole, and its decoding may not pass the
// total even for a moment.
TEST_F(PictureChargeTest, PicturesPastTheTotalAreNotMade) {
    for (const Picture& p : pictures()) {
        for (const bool fits : {false, true}) {
            SCOPED_TRACE(std::string(p.name) + (fits ? " fitting" : " one byte short"));
            ImageManager::destroy();
            ImageManager& manager = ImageManager::instance();
            const int64_t before = Core::contentBytesHeld();
            // The entry's picture data counts too while the entry holds it.
            const int64_t record = recordBytes(p.name, p.type, p.format) + int64_t(p.file.size());
            Core::ContentCharge others;
            ASSERT_TRUE(others.take(Core::kContentBytes - before - record - p.decoded + (fits ? 0 : 1),
                                    "other content"));
            const size_t logged = refusalsLogged();
            readPicture(p.name, p.file, p.type, p.format);
            const Ref<Img::Image> image = manager.find(p.name + std::string("-alias"));
            EXPECT_EQ(bool(image), fits);
            EXPECT_EQ(manager.getImages().size(), fits ? 1u : 0u);
            EXPECT_EQ(refusalsLogged(), logged + (fits ? 0 : 1));
            EXPECT_EQ(Core::contentBytesHeld(),
                      Core::kContentBytes - record - p.decoded + (fits ? p.held : 1));
            if (fits) {
                // Whole: the same pixels as with room to spare.
                others.release();
                readPicture(std::string("again-") + p.name, p.file, p.type, p.format);
                const Ref<Img::Image> again = manager.find(std::string("again-") + p.name);
                ASSERT_TRUE(again);
                const auto pixels = [](const Img::Image& i) {
                    if (const auto* plane = dynamic_cast<const Img::Image2D*>(&i))
                        return std::string(reinterpret_cast<const char*>(plane->getData()),
                                           plane->getDataSize());
                    const auto& line = dynamic_cast<const Img::Image1D&>(i);
                    return std::string(reinterpret_cast<const char*>(line.getData()), line.getDataSize());
                };
                EXPECT_EQ(pixels(*image), pixels(*again));
            }
        }
    }
}

} // namespace
