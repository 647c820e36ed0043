/*
 * Checks that images of one, two and three dimensions keep their pixels in one flat byte buffer,
 * and that a cube map accepts only faces that fit together. The pixel tests write through
 * setPixel, then look at the result twice: in the raw bytes from getData and through getPixel, so
 * an error made the same way in both directions still shows. Size, format and buffer arrive
 * together through create or setData, and bounds are judged against them. The cube map tests build
 * on such images: the first face fixes size and format, and later faces are measured against it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "image/Image.h"

namespace {

using Img::Image;
using Img::Image1D;
using Img::Image2D;
using Img::Image3D;
using Img::ImageCubeMap;

// Copies the bytes into a vector so that they compare by value and print on failure. The caller
// must make sure that count bytes can be read from p.
std::vector<uint8_t> bytesAt(const uint8_t* p, int count) {
    return std::vector<uint8_t>(p, p + count);
}

// Writing a packed value stores the format's bytes in memory order, and reading
// gives the packed value back; the same in one, two and three dimensions.
TEST(Image, PackedValuesInMemoryOrder) {
    // Packed values carry their last component in the lowest byte, so PF_RED keeps 0x7F of
    // 0xAABBCC7F and drops the rest. PF_BGRA swaps red and blue but leaves alpha last: 0x11223344
    // is stored as 33 22 11 44.
    struct Case {
        int32_t format;
        uint32_t value;
        std::vector<uint8_t> stored;
        uint32_t read; // what reading gives back
    } cases[] = {
        {Img::PF_RED, 0xAABBCC7F, {0x7F}, 0x7F},
        {Img::PF_ALPHA, 0x80, {0x80}, 0x80},
        {Img::PF_INTENSITY, 0x01, {0x01}, 0x01},
        {Img::PF_LUMINANCE_ALPHA, 0xAB12, {0xAB, 0x12}, 0xAB12},
        {Img::PF_RGB, 0x112233, {0x11, 0x22, 0x33}, 0x112233},
        {Img::PF_BGR, 0x112233, {0x33, 0x22, 0x11}, 0x112233},
        {Img::PF_RGBA, 0x11223344, {0x11, 0x22, 0x33, 0x44}, 0x11223344},
        {Img::PF_BGRA, 0x11223344, {0x33, 0x22, 0x11, 0x44}, 0x11223344},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const int bpp = Image::bytesPerPixel(c.format);
        // Stops the test on a mismatch, because the raw offsets below are multiples of bpp and
        // could leave the buffer.
        ASSERT_EQ(bpp, int(c.stored.size()));

        Image1D line;
        line.create(3, c.format);
        line.setPixel(2, c.value);
        EXPECT_EQ(bytesAt(line.getData() + 2 * bpp, bpp), c.stored);
        EXPECT_EQ(line.getPixel(2), c.read);
        EXPECT_EQ(line.getPixel(1), 0u);

        Image2D plane;
        plane.create(3, 2, c.format);
        EXPECT_EQ(plane.getDataSize(), size_t(6 * bpp));
        plane.setPixel(1, 1, c.value);
        // The index is x + y * width = 1 + 1 * 3 = 4, so a PF_RGB pixel starts at byte 12.
        EXPECT_EQ(bytesAt(plane.getData() + (1 + 3) * bpp, bpp), c.stored);
        EXPECT_EQ(plane.getPixel(1, 1), c.read);
        EXPECT_EQ(plane.getPixel(1, 0), 0u);

        Image3D volume;
        volume.create(2, 2, 2, c.format);
        volume.setPixel(1, 0, 1, c.value);
        // A whole slice of 2 * 2 pixels comes before z = 1, so the index is 1 + 0 * 2 + 1 * 4 = 5.
        EXPECT_EQ(bytesAt(volume.getData() + (1 + 4) * bpp, bpp), c.stored);
        EXPECT_EQ(volume.getPixel(1, 0, 1), c.read);
    }
}

TEST(Image, FloatPixelsHoldBytesOver255) {
    const float expected[4] = {1.0f, 128.0f / 255.0f, 0.0f, 0.0f};
    Image2D plane;
    plane.create(2, 2, Img::PF_RGBA_FLOAT);
    ASSERT_EQ(plane.getBytesPerPixel(), 16);
    plane.setPixel(1, 1, 0xFF800000);
    float stored[4];
    // Pixel (1, 1) of a plane two wide is number 3, at 16 bytes each. memcpy reads the floats
    // without casting the byte pointer.
    std::memcpy(stored, plane.getData() + 3 * 16, sizeof stored);
    EXPECT_EQ(std::vector<float>(stored, stored + 4), std::vector<float>(expected, expected + 4));
    EXPECT_EQ(plane.getPixel(1, 1), 0u); // float pixels are not read back as bytes

    Image1D line;
    line.create(2, Img::PF_RGBA_FLOAT);
    line.setPixel(0, 0xFF800000);
    std::memcpy(stored, line.getData(), sizeof stored);
    EXPECT_EQ(std::vector<float>(stored, stored + 4), std::vector<float>(expected, expected + 4));

    // Three-dimensional images write the byte formats only.
    Image3D volume;
    volume.create(1, 1, 1, Img::PF_RGBA_FLOAT);
    volume.setPixel(0, 0, 0, 0xFFFFFFFF);
    EXPECT_EQ(bytesAt(volume.getData(), 16), std::vector<uint8_t>(16, 0));
}

TEST(Image, BytesPerPixelAndFormatsWithoutPixels) {
    // Indexed by format number, so the entries must follow the numbering of the formats, and the
    // table must grow with kPixelFormatCount or the loop reads past its end.
    const int expected[] = {1, 1, 1, 1, 1, 1, 2, 3, 4, 3, 4, 0, 0, 0, 0, 16};
    for (int32_t format = 0; format < Img::kPixelFormatCount; ++format)
        EXPECT_EQ(Image::bytesPerPixel(format), expected[format]) << format;
    EXPECT_EQ(Image::bytesPerPixel(16), 0);
    EXPECT_EQ(Image::bytesPerPixel(-1), 0);

    for (int32_t format : std::initializer_list<int32_t>{Img::PF_DXT1, Img::PF_DXT5, Img::PF_NONE, 16}) {
        Image2D image;
        image.create(4, 4, format);
        EXPECT_EQ(image.getData(), nullptr);
        EXPECT_EQ(image.getFormat(), format);
        image.setPixel(0, 0, 0xFFFFFFFF); // nothing to write to
        EXPECT_EQ(image.getPixel(0, 0), 0u);
    }
}

TEST(Image, OutsideTheImageNothingIsWrittenAndZeroRead) {
    Image2D image;
    EXPECT_EQ(image.getPixel(0, 0), 0u); // no buffer yet
    image.setPixel(0, 0, 1);
    image.create(4, 3, Img::PF_RGBA);
    for (int32_t x = 0; x < 4; ++x)
        for (int32_t y = 0; y < 3; ++y)
            EXPECT_EQ(image.getPixel(x, y), 0u); // created zero
    // A check on the buffer offset alone would not do: (4, 0) gives index 4 + 0 * 4 = 4, which is
    // the valid pixel (0, 1). Each coordinate has to be held against its own dimension.
    for (auto [x, y] :
         {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {std::numeric_limits<int32_t>::min(), 0}}) {
        image.setPixel(x, y, 0xFFFFFFFF);
        EXPECT_EQ(image.getPixel(x, y), 0u);
    }
    // All 4 * 3 * 4 = 48 bytes are compared, which also catches a write that landed in some other
    // pixel.
    EXPECT_EQ(bytesAt(image.getData(), int(image.getDataSize())), std::vector<uint8_t>(48, 0));

    Image3D volume;
    volume.create(4, 4, 4, Img::PF_RED);
    volume.setPixel(0, 1, 0, 1);
    volume.setPixel(0, 0, 1, 2);
    volume.setPixel(0, 0, 4, 3);
    EXPECT_EQ(volume.getData()[4], 1);
    EXPECT_EQ(volume.getData()[16], 2);
    EXPECT_EQ(volume.getPixel(0, 0, 4), 0u);
}

TEST(Image, SetDataTakesTheBuffer) {
    auto buffer = std::make_unique<uint8_t[]>(6);
    // Kept before the move, since the unique_ptr is null afterwards.
    const uint8_t* raw = buffer.get();
    buffer[3] = 0x33;
    buffer[4] = 0x22;
    buffer[5] = 0x11;
    Image2D image;
    image.setData(2, 1, Img::PF_BGR, std::move(buffer));
    EXPECT_EQ(image.getData(), raw);
    EXPECT_EQ(image.getPixel(1, 0), 0x112233u);
}

TEST(Image, ImpossibleSizesAreRefusedBeforeAllocating) {
    Image2D image;
    EXPECT_THROW(image.create(-1, 4, Img::PF_RGB), std::runtime_error);
    Image3D volume;
    constexpr int32_t big = std::numeric_limits<int32_t>::max();
    EXPECT_THROW(volume.create(big, big, big, Img::PF_RGBA_FLOAT), std::bad_alloc); // wraps size_t
    EXPECT_EQ(volume.getData(), nullptr);
    // The size stays zero when allocation fails; a width set beforehand would let coordinates pass
    // the bounds check with no buffer behind them.
    EXPECT_EQ(volume.getWidth(), 0);
}

TEST(Image, UnpackRGBA) {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    Img::unpackRGBA(0x11223344, r, g, b, a);
    EXPECT_EQ(std::vector<uint8_t>({r, g, b, a}), std::vector<uint8_t>({0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(Img::packRGBA(0x11, 0x22, 0x33, 0x44), 0x11223344u);
    EXPECT_EQ(Img::packRGB(0x11, 0x22, 0x33), 0x112233u);
}

Core::Ref<Image> plane(int32_t width, int32_t height, int32_t format = Img::PF_RGB) {
    auto* image = new Image2D;
    image->create(width, height, format);
    return Core::Ref<Image>(image);
}

TEST(ImageCubeMap, FirstFaceSetsSizeAndFormat) {
    Core::Ref<ImageCubeMap> cube(new ImageCubeMap);
    const auto first = plane(64, 64, Img::PF_RGBA);
    // Starts with face 3 to show that size and format come from whichever face is set first, not
    // from face 0.
    cube->setFace(3, first);
    EXPECT_EQ(cube->getWidth(), 64);
    EXPECT_EQ(cube->getHeight(), 64);
    EXPECT_EQ(cube->getFormat(), Img::PF_RGBA);
    EXPECT_EQ(cube->getFace(3), first);
    EXPECT_FALSE(cube->getFace(0));
    EXPECT_FALSE(cube->getFace(6));

    const auto second = plane(64, 64, Img::PF_RGBA);
    cube->setFace(3, second); // replaces
    EXPECT_EQ(cube->getFace(3), second);
}

TEST(ImageCubeMap, RefusesFacesThatDoNotFit) {
    // Adds nothing to Image2D and is refused all the same: the cube map asks for the exact class,
    // not for anything derived from it.
    struct Derived2D : Image2D {};
    auto line = Core::Ref<Image1D>(new Image1D);
    line->create(64, Img::PF_RGB);
    auto derived = Core::Ref<Derived2D>(new Derived2D);
    derived->create(64, 64, Img::PF_RGB);

    struct Case {
        Core::Ref<Image> face;
        const char* error;
    } cases[] = {
        {plane(32, 32), "CubeMap sides must have same size"},
        {plane(64, 32), "CubeMap sides must have same size"},
        {plane(64, 64, Img::PF_RGBA), "CubeMap sides must have same format"},
        {line, "CubeMap can only use 2D images"},
        {derived, "CubeMap can only use 2D images"},
        {nullptr, "CubeMap can only use 2D images"},
    };
    // Each case gets a new cube with a 64 by 64 PF_RGB face, so the outcome depends on the second
    // face alone.
    for (const auto& c : cases) {
        ImageCubeMap cube;
        cube.setFace(0, plane(64, 64));
        try {
            cube.setFace(1, c.face);
            // Reached only if setFace did not throw; without it such a case would pass unnoticed.
            ADD_FAILURE() << "accepted a face for: " << c.error;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_FALSE(cube.getFace(1));
    }
    ImageCubeMap cube;
    // The cube has no face to differ from, so only the index can be the reason for the error.
    // Reading face 6 gives an empty reference instead.
    EXPECT_THROW(cube.setFace(6, plane(4, 4)), std::runtime_error);
}

} // namespace
