/*
 * Checks PNG and JPEG decoding against files encoded in the test, for whole images and for first
 * rows. Samples go through an encoder, the decoder and contents(), and the resulting bytes are
 * compared with expectedBytes(), which applies the conversion rules of tableValue() one pixel at a
 * time. The later tests feed cut, damaged, oversized and over-scanned files, where the answer is
 * usually an empty reference, and formats that cannot be decoded into, where it is an exception.
 * Size limits are tested by patching the header of a tiny file, so that most of the huge pictures
 * never have to be encoded.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "image/Decode.h"
#include "tests/image/TestImages.h"

namespace {

using Img::DecodeShape;
using Img::Image;
using Img::Image1D;
using Img::Image2D;
using TestImages::bytes;

const int32_t kDecodableFormats[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15};

// The conversion tables, pixel by pixel, as packed values.
uint32_t tableValue(bool png, const uint8_t* p, bool hasAlpha, int32_t format) {
    // Without alpha a pixel has only three samples, so p[3] must not be read: it would belong to
    // the next pixel or lie past the end. Such pixels count as opaque, 255.
    const uint32_t r = p[0], g = p[1], b = p[2], a = hasAlpha ? p[3] : 255;
    // The weights add up to 54 + 182 + 19 = 255, so a grey pixel keeps its value exactly: with r =
    // g = b = 200 the result is 255 * 200 / 255 = 200. Other colours are rounded down.
    const uint32_t l = (54 * r + 182 * g + 19 * b) / 255;
    switch (format) {
    case Img::PF_RED:
        return r;
    case Img::PF_GREEN:
        return g;
    case Img::PF_BLUE:
        return b;
    case Img::PF_ALPHA:
        // A picture without alpha gives its luminance here, not 255.
        return hasAlpha ? a : l;
    case Img::PF_LUMINANCE:
    case Img::PF_INTENSITY:
        // The two decoders differ on purpose in this table: PNG takes the blue sample, JPEG the
        // weighted luminance. For grey pixels both give the same number.
        return png ? b : l;
    case Img::PF_LUMINANCE_ALPHA:
        // Luminance goes in the high byte and alpha in the low one. Luminance is multiplied by
        // alpha: 200 at alpha 128 becomes 200 * 128 / 255 = 100. Without alpha the luminance fills
        // both bytes.
        return hasAlpha ? (l * a / 255) << 8 | a : l << 8 | l;
    case Img::PF_RGB:
    case Img::PF_BGR:
        // Red is in the high byte for both orders; setPixel places the bytes as the format wants
        // them, so BGR needs no case of its own.
        return r << 16 | g << 8 | b;
    default: // RGBA, BGRA and RGBA float
        return r << 24 | g << 16 | b << 8 | a;
    }
}

// The image the tables give, built pixel by pixel with setPixel.
std::vector<uint8_t> expectedBytes(bool png, const std::vector<uint8_t>& samples, int channels, int width,
                                   int height, int32_t format) {
    // Letting Image2D pack the pixels means the expected bytes follow its own layout, including
    // the float format, and only the choice of values is tested here.
    Image2D reference;
    reference.create(width, height, format);
    // Samples are interleaved without row padding. In a picture 13 wide with 4 channels, pixel (2,
    // 1) starts at (13 + 2) * 4 = 60.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reference.setPixel(
                x, y, tableValue(png, &samples[size_t((y * width + x) * channels)], channels == 4, format));
    return std::vector<uint8_t>(reference.getData(), reference.getData() + reference.getDataSize());
}

std::vector<uint8_t> contents(const Core::Ref<Image>& image) {
    // The cast also fails for an empty reference, which then ends at the empty vector below. A
    // comparison with expected pixels therefore fails instead of crashing.
    if (auto* plane = dynamic_cast<Image2D*>(image.get()))
        return std::vector<uint8_t>(plane->getData(), plane->getData() + plane->getDataSize());
    if (auto* line = dynamic_cast<Image1D*>(image.get()))
        return std::vector<uint8_t>(line->getData(), line->getData() + line->getDataSize());
    return {};
}

std::vector<uint8_t> firstRow(const std::vector<uint8_t>& samples, int width, int channels) {
    return std::vector<uint8_t>(samples.begin(), samples.begin() + width * channels);
}

TEST(DecodePNG, EveryFormatFollowsTheTable) {
    // Neither side is a multiple of 8, so the Adam7 passes of the interlaced files end in
    // incomplete 8 x 8 tiles, yet both sides are long enough for all seven passes to hold pixels.
    constexpr int w = 13, h = 7;
    for (int channels : {3, 4})
        for (bool interlaced : {false, true}) {
            const auto samples = TestImages::scrambled(w, h, channels);
            const std::string file = TestImages::encodePNG(w, h, channels, samples, interlaced);
            for (int32_t format : kDecodableFormats) {
                SCOPED_TRACE(testing::Message()
                             << channels << " channels, interlaced " << interlaced << ", format " << format);
                const auto image = Img::decodePNG(bytes(file), file.size(), format, DecodeShape::Whole);
                auto* plane = dynamic_cast<Image2D*>(image.get());
                ASSERT_TRUE(plane);
                EXPECT_EQ(plane->getWidth(), w);
                EXPECT_EQ(plane->getHeight(), h);
                EXPECT_EQ(plane->getFormat(), format);
                EXPECT_TRUE(plane->getName().empty());
                EXPECT_EQ(contents(image), expectedBytes(true, samples, channels, w, h, format));

                // One dimension: the first row, whatever the height.
                const auto line = Img::decodePNG(bytes(file), file.size(), format, DecodeShape::FirstRow);
                ASSERT_TRUE(dynamic_cast<Image1D*>(line.get()));
                // The static_cast relies on the ASSERT just above having proved the type.
                EXPECT_EQ(static_cast<Image1D&>(*line).getWidth(), w);
                EXPECT_EQ(contents(line),
                          expectedBytes(true, firstRow(samples, w, channels), channels, w, 1, format));
            }
        }
}

TEST(DecodePNG, TransparencyChunkAddsAlpha) {
    TestImages::PngPicture palette;
    palette.width = 3;
    palette.height = 1;
    palette.colorType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    // Two alpha values for three palette entries are allowed in PNG; entries beyond the list count
    // as 255. The rows below hold palette indexes, not colours.
    palette.paletteAlpha = {0, 128}; // the third entry stays opaque
    palette.rows = {{0, 1, 2}};
    const std::string file = TestImages::encodePNG(palette);

    auto rgba = Img::decodePNG(bytes(file), file.size(), Img::PF_RGBA, DecodeShape::Whole);
    ASSERT_TRUE(rgba);
    EXPECT_EQ(contents(rgba), std::vector<uint8_t>({10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255}));
    // Asked for RGB, the same file gives its plain colours: alpha is dropped, and the fully
    // transparent first pixel keeps 10, 20, 30.
    auto rgb = Img::decodePNG(bytes(file), file.size(), Img::PF_RGB, DecodeShape::Whole);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(contents(rgb), std::vector<uint8_t>({10, 20, 30, 40, 50, 60, 70, 80, 90}));

    TestImages::PngPicture keyed; // RGB with a colour key
    keyed.width = 2;
    keyed.height = 1;
    keyed.colorKey = true;
    keyed.key.red = 1;
    keyed.key.green = 2;
    keyed.key.blue = 3;
    // The first pixel equals the key and becomes transparent. The second differs by 1 in blue
    // alone, so a match on only some of the channels would show up as a second 0.
    keyed.rows = {{1, 2, 3, 1, 2, 4}};
    const std::string keyedFile = TestImages::encodePNG(keyed);
    auto alpha = Img::decodePNG(bytes(keyedFile), keyedFile.size(), Img::PF_ALPHA, DecodeShape::Whole);
    ASSERT_TRUE(alpha);
    EXPECT_EQ(contents(alpha), std::vector<uint8_t>({0, 255}));
}

TEST(DecodePNG, GreyAndDeepFilesArriveAsEightBitColour) {
    // Low depths are scaled to the full range: 2-bit 1 becomes 85, and 4-bit 7 becomes 7 * 17 =
    // 119. At 16 bits the high byte is kept without rounding, so 0x12FF gives 0x12. In the grey
    // and alpha case, 255 at alpha 0 gives luminance 0, by the multiplication in tableValue.
    struct Case {
        int colorType;
        int bitDepth;
        std::vector<uint8_t> row;      // as stored, 4 pixels
        std::vector<uint8_t> expected; // decoded into the requested format
        int32_t format;
    } cases[] = {
        {PNG_COLOR_TYPE_GRAY, 1, {0b1010'0000}, {255, 0, 255, 0}, Img::PF_LUMINANCE},
        {PNG_COLOR_TYPE_GRAY, 2, {0b0001'1011}, {0, 85, 170, 255}, Img::PF_LUMINANCE},
        {PNG_COLOR_TYPE_GRAY, 4, {0x0F, 0x73}, {0, 255, 119, 51}, Img::PF_LUMINANCE},
        {PNG_COLOR_TYPE_GRAY, 8, {0, 9, 200, 255}, {0, 9, 200, 255}, Img::PF_INTENSITY},
        {PNG_COLOR_TYPE_GRAY,
         8,
         {0, 9, 200, 255},
         {0, 0, 0, 9, 9, 9, 200, 200, 200, 255, 255, 255},
         Img::PF_RGB},
        {PNG_COLOR_TYPE_GRAY,
         16,
         {0x12, 0xFF, 0xAB, 0x00, 0, 1, 0xFF, 0xFF},
         {0x12, 0xAB, 0, 0xFF},
         Img::PF_RED},
        {PNG_COLOR_TYPE_GRAY_ALPHA,
         8,
         {200, 128, 10, 255, 0, 0, 255, 0},
         {100, 128, 10, 255, 0, 0, 0, 0},
         Img::PF_LUMINANCE_ALPHA},
        {PNG_COLOR_TYPE_RGB,
         16,
         {0x10, 0, 0x20, 0, 0x30, 0, 0xA0, 1,    0xB0, 2,    0xC0, 3,
          0,    0, 0,    0, 0,    0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {0x30, 0x20, 0x10, 0xC0, 0xB0, 0xA0, 0, 0, 0, 0xFF, 0xFF, 0xFF},
         Img::PF_BGR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour type " << c.colorType << ", depth " << c.bitDepth);
        TestImages::PngPicture picture;
        picture.width = 4;
        picture.height = 1;
        picture.colorType = c.colorType;
        picture.bitDepth = c.bitDepth;
        picture.rows = {c.row};
        const std::string file = TestImages::encodePNG(picture);
        const auto image = Img::decodePNG(bytes(file), file.size(), c.format, DecodeShape::Whole);
        ASSERT_TRUE(image);
        EXPECT_EQ(contents(image), c.expected);
    }
}

TEST(DecodeJPEG, EveryFormatFollowsTheTable) {
    constexpr int w = 16, h = 8;
    const auto source = TestImages::gradient(w, h, 3);
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        TestImages::JpegPicture picture{w, h, 3, 95, progressive, {}, source};
        const std::string file = TestImages::encodeJPEG(picture);

        // JPEG is lossy: the table is applied to the colours the library decodes.
        const auto rgb = Img::decodeJPEG(bytes(file), file.size(), Img::PF_RGB, DecodeShape::Whole);
        ASSERT_TRUE(rgb);
        // The decoded RGB picture becomes the source for the expected bytes of all other formats.
        // It is first held close to the original samples, since otherwise a decoder that is wrong
        // in the same way for each format would pass.
        const std::vector<uint8_t> decoded = contents(rgb);
        ASSERT_EQ(decoded.size(), source.size());
        for (size_t i = 0; i < decoded.size(); ++i)
            ASSERT_NEAR(decoded[i], source[i], 24) << i; // chroma is subsampled

        for (int32_t format : kDecodableFormats) {
            SCOPED_TRACE(format);
            const auto image = Img::decodeJPEG(bytes(file), file.size(), format, DecodeShape::Whole);
            ASSERT_TRUE(dynamic_cast<Image2D*>(image.get()));
            EXPECT_EQ(image->getFormat(), format);
            // The false selects the JPEG column of the table, so luminance is the weighted sum.
            // The 3 is fixed because these pictures have no alpha.
            EXPECT_EQ(contents(image), expectedBytes(false, decoded, 3, w, h, format));

            const auto line = Img::decodeJPEG(bytes(file), file.size(), format, DecodeShape::FirstRow);
            ASSERT_TRUE(dynamic_cast<Image1D*>(line.get()));
            EXPECT_EQ(contents(line), expectedBytes(false, firstRow(decoded, w, 3), 3, w, 1, format));
        }
    }
}

TEST(DecodeJPEG, GreyFileDecodesAsColour) {
    constexpr int w = 8, h = 8;
    std::vector<uint8_t> grey(w * h);
    // The largest value is 63 * 4 = 252, so nothing wraps in the byte.
    for (int i = 0; i < w * h; ++i)
        grey[i] = uint8_t(i * 4);
    const std::string file = TestImages::encodeJPEG({w, h, 1, 95, false, {}, grey});

    const auto rgb = Img::decodeJPEG(bytes(file), file.size(), Img::PF_RGB, DecodeShape::Whole);
    const auto lum = Img::decodeJPEG(bytes(file), file.size(), Img::PF_LUMINANCE, DecodeShape::Whole);
    ASSERT_TRUE(rgb && lum);
    const auto colours = contents(rgb);
    const auto values = contents(lum);
    for (int i = 0; i < w * h; ++i) {
        EXPECT_EQ(colours[3 * i], colours[3 * i + 1]);
        EXPECT_EQ(colours[3 * i], colours[3 * i + 2]);
        EXPECT_EQ(values[i], colours[3 * i]); // L of a grey is the grey
        // The exact comparisons above hold between two decodes of the same file; against the
        // source a small difference is allowed because JPEG is lossy.
        EXPECT_NEAR(values[i], grey[i], 4);
    }
}

TEST(DecodeJPEG, FileCutInsideItsImageDataStillDecodes) {
    constexpr int w = 64, h = 64;
    const std::string file = TestImages::encodeJPEG({w, h, 3, 90, false, {}, TestImages::scrambled(w, h, 3)});
    const auto whole = Img::decodeJPEG(bytes(file), file.size(), Img::PF_RGB, DecodeShape::Whole);
    ASSERT_TRUE(whole);

    // FF DA is the marker that starts a scan, so everything before it is header. Within compressed
    // data an FF byte is followed by a stuffed 00 or a restart marker, so it cannot be taken for
    // this one.
    const size_t scan = file.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    // Keeps the header and three quarters of what follows: with the scan at 600 in a file of 1000
    // bytes, the cut is at 900.
    const size_t cut = scan + (file.size() - scan) * 3 / 4;
    const auto partial = Img::decodeJPEG(bytes(file), cut, Img::PF_RGB, DecodeShape::Whole);
    ASSERT_TRUE(partial);
    EXPECT_EQ(static_cast<Image2D&>(*partial).getHeight(), h);
    const auto a = contents(whole), b = contents(partial);
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + w * 3 * 8, b.begin())); // the first block row is whole
    // Both pictures have the same size, so a difference must lie in the pixels. This shows that
    // the cut really removed picture data and the test did not pass on an intact image.
    EXPECT_NE(a, b);

    // Cut before its image data, the file has no picture.
    EXPECT_FALSE(Img::decodeJPEG(bytes(file), scan, Img::PF_RGB, DecodeShape::Whole));
}

// Damaged files give no image, never a crash or a partial image; the sanitizer
// build also checks that nothing the failed loads allocated is leaked.
TEST(Decode, DamagedFilesGiveNoImage) {
    constexpr int w = 9, h = 5;
    const auto samples = TestImages::scrambled(w, h, 4);
    const std::string png = TestImages::encodePNG(w, h, 4, samples);
    const std::string interlacedPng = TestImages::encodePNG(w, h, 4, samples, true);
    const std::string jpeg = TestImages::encodeJPEG({w, h, 3, 90, true, {}, TestImages::scrambled(w, h, 3)});

    // The last two samples are the bare PNG signature and the bare JPEG start marker: enough to
    // recognise the type, with nothing behind it.
    for (const std::string& bad :
         {std::string(), std::string("not a picture at all"), png.substr(0, 8), jpeg.substr(0, 2)}) {
        for (auto shape : {DecodeShape::Whole, DecodeShape::FirstRow}) {
            EXPECT_FALSE(Img::decodePNG(bytes(bad), bad.size(), Img::PF_RGBA, shape));
            EXPECT_FALSE(Img::decodeJPEG(bytes(bad), bad.size(), Img::PF_RGBA, shape));
        }
    }
    // A null pointer is refused even when the stated size is not zero.
    EXPECT_FALSE(Img::decodePNG(nullptr, 100, Img::PF_RGBA, DecodeShape::Whole));
    EXPECT_FALSE(Img::decodeJPEG(nullptr, 100, Img::PF_RGBA, DecodeShape::Whole));

    // A PNG cut anywhere before the end of its pixel data, interlaced or not.
    for (const std::string* file : {&png, &interlacedPng}) {
        // rfind lands on the chunk type, with 4 bytes of length before it and 4 bytes of checksum
        // before those. The result is the end of the compressed data, and since cut stays below
        // it, at least one data byte is missing each time.
        const size_t pixelsEnd = file->rfind("IEND") - 8; // IDAT's checksum, then IEND's length
        for (size_t cut = 0; cut < pixelsEnd; ++cut)
            for (int32_t format : {Img::PF_RGBA, Img::PF_LUMINANCE})
                ASSERT_FALSE(Img::decodePNG(bytes(*file), cut, format, DecodeShape::Whole)) << cut;
    }
    // A damaged checksum of the pixel data.
    std::string badCrc = png;
    // Five bytes before the type is the last byte of the checksum, just ahead of the 4-byte
    // length. XOR with a non-zero value is sure to change it, whatever it was.
    badCrc[badCrc.rfind("IEND") - 5] ^= 0x55;
    EXPECT_FALSE(Img::decodePNG(bytes(badCrc), badCrc.size(), Img::PF_RGBA, DecodeShape::Whole));

    // A JPEG cut anywhere gives no image or one of its own size.
    for (size_t cut = 0; cut < jpeg.size(); ++cut) {
        const auto image = Img::decodeJPEG(bytes(jpeg), cut, Img::PF_BGRA, DecodeShape::Whole);
        // Either outcome is accepted here, unlike for PNG, because a cut JPEG may still decode.
        // What must not happen is an image with other dimensions than the header states.
        if (image) {
            EXPECT_EQ(static_cast<Image2D&>(*image).getWidth(), w);
            EXPECT_EQ(static_cast<Image2D&>(*image).getHeight(), h);
        }
    }
}

void setPngSize(std::string& png, uint32_t width, uint32_t height) {
    const uint32_t values[] = {width, height};
    // After the 8-byte signature and the chunk's length and type, the width starts at byte 16 and
    // the height at 20, high byte first. For the height's third byte, i = 1 and b = 2 give
    // position 22 and a shift of 8.
    for (int i = 0; i < 2; ++i)
        for (int b = 0; b < 4; ++b)
            png[size_t(16 + 4 * i + b)] = char(values[i] >> (24 - 8 * b));
    // The checksum covers the type and the 13 data bytes, 17 in all from byte 12, and is stored at
    // byte 29. It has to be computed after the new size is in place; otherwise the file would be
    // refused for a bad checksum and the size never tested.
    const uint32_t crc = uint32_t(crc32(0, bytes(png) + 12, 17));
    for (int b = 0; b < 4; ++b)
        png[size_t(29 + b)] = char(crc >> (24 - 8 * b));
}

void setJpegSize(std::string& jpeg, uint16_t width, uint16_t height) {
    // Baseline files mark their frame header with FF C0 and progressive ones with FF C2. Behind
    // the marker come 2 bytes of length and 1 of precision, so the height is at offset 5 and the
    // width at 7. JPEG keeps no checksum here, so nothing else needs updating.
    size_t frame = jpeg.find("\xFF\xC0");
    if (frame == std::string::npos)
        frame = jpeg.find("\xFF\xC2");
    // On failure this leaves only the helper, not the calling test, which goes on with the size
    // unchanged.
    ASSERT_NE(frame, std::string::npos);
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width);
}

// Files past the limits are refused after their header, before any pixel
// buffer is allocated. Without the limits each of these would decode.
TEST(Decode, FilesPastTheLimitsGiveNoImage) {
    {
        const std::string wide = TestImages::encodePNG(16385, 1, 3, std::vector<uint8_t>(16385 * 3, 7));
        EXPECT_FALSE(Img::decodePNG(bytes(wide), wide.size(), Img::PF_RGB, DecodeShape::Whole));
        // 16384 is the largest width accepted, so this file and the one above stand on either side
        // of the limit.
        const std::string edge = TestImages::encodePNG(16384, 1, 3, std::vector<uint8_t>(16384 * 3, 7));
        EXPECT_TRUE(Img::decodePNG(bytes(edge), edge.size(), Img::PF_RGB, DecodeShape::Whole));
    }
    {
        // 2048 x 2049 float pixels need just over 64 MiB; as bytes they fit.
        TestImages::PngPicture picture;
        picture.width = 2048;
        // 2048 * 2049 * 16 bytes is 67141632, which is one row of 32768 bytes more than the
        // 67108864 of 64 MiB.
        picture.height = 2049;
        picture.colorType = PNG_COLOR_TYPE_GRAY;
        picture.rows.assign(2049, std::vector<uint8_t>(2048, 0));
        const std::string file = TestImages::encodePNG(picture);
        EXPECT_FALSE(Img::decodePNG(bytes(file), file.size(), Img::PF_RGBA_FLOAT, DecodeShape::Whole));
        EXPECT_TRUE(Img::decodePNG(bytes(file), file.size(), Img::PF_RED, DecodeShape::FirstRow));
    }
    {
        // Interlaced, 2048 x 2000 float pixels fit alone, but not with the rows
        // that wait for their last pass beside them, whatever the budgets.
        TestImages::PngPicture picture;
        picture.width = 2048;
        // The float image alone is 2048 * 2000 * 16 = 65536000 bytes, below 67108864. Even one
        // waiting byte per pixel adds 4096000 and passes the limit.
        picture.height = 2000;
        picture.colorType = PNG_COLOR_TYPE_GRAY;
        picture.bitDepth = 1;
        picture.interlaced = true;
        picture.rows.assign(2000, std::vector<uint8_t>(2048 / 8, 0));
        const std::string file = TestImages::encodePNG(picture);
        // With the budgets lifted, a refusal can only come from the fixed limit. The check that
        // follows is an EXPECT, so the test goes on after a failure and restores the setting; an
        // ASSERT would return early and leave it lifted for later tests.
        Core::setBudgetsLifted(true);
        EXPECT_FALSE(Img::decodePNG(bytes(file), file.size(), Img::PF_RGBA_FLOAT, DecodeShape::Whole));
        Core::setBudgetsLifted(false);
    }
    // A JPEG cut short still decodes at its stated size, so its header alone
    // decides: 10000 x 10000 RGB is over 64 MiB, 16385 is too wide.
    const std::string jpeg = TestImages::encodeJPEG({8, 8, 3, 90, false, {}, TestImages::gradient(8, 8, 3)});
    for (auto [width, height] : {std::pair<uint16_t, uint16_t>{10000, 10000}, {16385, 8}, {8, 16385}}) {
        std::string big = jpeg;
        setJpegSize(big, width, height);
        // One row of red is tiny, yet the request is refused: the limits apply to the picture in
        // the file, not just to the part that is returned.
        EXPECT_FALSE(Img::decodeJPEG(bytes(big), big.size(), Img::PF_RED, DecodeShape::FirstRow)) << width;
    }
    {
        // Progressive, 4096 x 4096 RGB pixels fit alone, but not with the
        // coefficients kept until the last scan, whatever the budgets.
        std::string big = TestImages::encodeJPEG({8, 8, 3, 90, true, {}, TestImages::gradient(8, 8, 3)});
        // The pixels take 4096 * 4096 * 3 = 50331648 bytes. With chroma halved both ways there are
        // 1.5 coefficients of 2 bytes per pixel, another 50331648, and the sum is over 64 MiB.
        setJpegSize(big, 4096, 4096);
        Core::setBudgetsLifted(true);
        EXPECT_FALSE(Img::decodeJPEG(bytes(big), big.size(), Img::PF_RGB, DecodeShape::Whole));
        Core::setBudgetsLifted(false);
    }
    std::string fits = jpeg;
    // The accepted counterpart of the 16385 case, made by the same patching, which shows that the
    // patched header alone does not cause the refusals above.
    setJpegSize(fits, 16384, 8);
    EXPECT_TRUE(Img::decodeJPEG(bytes(fits), fits.size(), Img::PF_RED, DecodeShape::FirstRow));

    std::string png = TestImages::encodePNG(1, 1, 4, {1, 2, 3, 4});
    // This is the largest size a PNG header may state. Its RGBA byte count exceeds a signed 64-bit
    // integer, so a limit check that multiplies carelessly could wrap to a small number and let it
    // through.
    setPngSize(png, 0x7FFFFFFF, 0x7FFFFFFF);
    EXPECT_FALSE(Img::decodePNG(bytes(png), png.size(), Img::PF_RGBA, DecodeShape::Whole));
}

TEST(DecodeJPEG, ProgressiveScansAreLimited) {
    // One grey component: a first and a refining DC scan, then every AC
    // coefficient on its own in up to three successive-approximation scans.
    auto script = [](int refinements) {
        // Each entry lists the component count, the component, the first and last coefficient, and
        // the previous and current bit position. One refinement gives 1 + 63 = 64 scans; three
        // give 2 + 63 * 3 = 191.
        std::vector<jpeg_scan_info> scans;
        scans.push_back({1, {0}, 0, 0, 0, refinements > 1 ? 1 : 0});
        if (refinements > 1)
            scans.push_back({1, {0}, 0, 0, 1, 0});
        for (int k = 1; k < 64; ++k) {
            // Refinement scans lower the bit position one step at a time down to 0. With three,
            // each coefficient is sent as (0, 2), (2, 1) and (1, 0); with one, first is 0 and the
            // inner loop does not run.
            const int first = refinements - 1;
            scans.push_back({1, {0}, k, k, 0, first});
            for (int al = first - 1; al >= 0; --al)
                scans.push_back({1, {0}, k, k, al + 1, al});
        }
        return scans;
    };
    std::vector<uint8_t> grey(64);
    for (int i = 0; i < 64; ++i)
        grey[i] = uint8_t(i * 3);
    const auto few = script(1);
    const auto many = script(3);
    // These two checks tie the scripts to the constant. If the limit moves out of the range 64 to
    // 190, the test stops here instead of quietly testing nothing.
    ASSERT_LE(int(few.size()), Img::kMaxJpegScans);
    ASSERT_GT(int(many.size()), Img::kMaxJpegScans);
    // progressive is false, but encodeJPEG applies the script regardless, and the script makes the
    // file progressive.
    const std::string ok = TestImages::encodeJPEG({8, 8, 1, 95, false, few, grey});
    const std::string tooMany = TestImages::encodeJPEG({8, 8, 1, 95, false, many, grey});
    EXPECT_TRUE(Img::decodeJPEG(bytes(ok), ok.size(), Img::PF_LUMINANCE, DecodeShape::Whole));
    EXPECT_FALSE(Img::decodeJPEG(bytes(tooMany), tooMany.size(), Img::PF_LUMINANCE, DecodeShape::Whole));
}

// A picture cannot give the compressed formats or "no format": asking for one
// is an error of the request, not an empty image without pixels.
TEST(Decode, FormatsWithoutPixelsAreRefused) {
    const std::string png = TestImages::encodePNG(2, 2, 3, TestImages::gradient(2, 2, 3));
    const std::string jpeg = TestImages::encodeJPEG({8, 8, 3, 90, false, {}, TestImages::gradient(8, 8, 3)});
    // The last two, 16 and -1, are plain numbers at and below the ends of the format range, so
    // unknown values are covered besides the named ones.
    for (int32_t format :
         std::initializer_list<int32_t>{Img::PF_DXT1, Img::PF_DXT3, Img::PF_DXT5, Img::PF_NONE, 16, -1}) {
        const std::string text = "cannot decode an image into pixel format " + std::to_string(format);
        for (auto shape : {DecodeShape::Whole, DecodeShape::FirstRow}) {
            try {
                Img::decodePNG(bytes(png), png.size(), format, shape);
                // Reached only when the call did not throw; without it, a decoder that accepted
                // the format would pass unnoticed.
                ADD_FAILURE() << "PNG accepted format " << format;
            } catch (const std::runtime_error& e) {
                // The text is a std::string, so this compares characters, not pointers. Both
                // decoders and both shapes must give the same message.
                EXPECT_EQ(e.what(), text);
            }
            try {
                Img::decodeJPEG(bytes(jpeg), jpeg.size(), format, shape);
                ADD_FAILURE() << "JPEG accepted format " << format;
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(e.what(), text);
            }
        }
    }
}

} // namespace
