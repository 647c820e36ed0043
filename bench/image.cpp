// Decoding a 2048 x 2048 RGBA PNG from memory into an Img::Image, against plain
// libpng decoding the same bytes into a buffer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "image/Decode.h"
#include "tests/image/TestImages.h"

namespace {

// Both benchmarks decode the same PNG bytes, which pictureFile encodes on its first call and keeps
// for later ones. That call comes before the timed loop, so encoding is not measured. Each
// iteration makes a new result, so allocating the pixels counts on both sides.
constexpr int kSide = 2048;

// Smooth gradients with a noise layer, the same on every run.
const std::string& pictureFile() {
    static const std::string file = [] {
        std::vector<uint8_t> samples(size_t(kSide) * kSide * 4);
        uint32_t state = 2024;
        size_t i = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // A linear congruential step that relies on unsigned wraparound. The noise comes
                // from bits 16 to 19, since the lowest bits of such a generator repeat after a few
                // steps; it ranges from -8 to 7.
                state = state * 1103515245u + 12345u;
                const int noise = int((state >> 16) & 15) - 8;
                // Each base stays within 0 to 255, but the noise can push it out: at x = 2047 the
                // first is 255, and 255 + 7 = 262 would become 6 in a uint8_t without the clamp.
                const int base[4] = {x / 8, y / 8, (x + y) / 16, 255 - (x ^ y) / 16};
                for (int c = 0; c < 4; ++c)
                    samples[i++] = uint8_t(std::clamp(base[c] + noise, 0, 255));
            }
        return TestImages::encodePNG(kSide, kSide, 4, samples);
    }();
    return file;
}

void BM_ImagePNG(benchmark::State& state) {
    const std::string& file = pictureFile();
    for (auto _ : state) {
        auto image =
            Img::decodePNG(TestImages::bytes(file), file.size(), Img::PF_RGBA, Img::DecodeShape::Whole);
        if (!image)
            state.SkipWithError("no image");
        benchmark::DoNotOptimize(image.get());
    }
}
BENCHMARK(BM_ImagePNG)->Unit(benchmark::kMillisecond);

// The read position over the file's bytes. consumed never passes the file's size, so the
// subtraction in readFromMemory cannot wrap below zero.
struct Reader {
    const std::string* file;
    size_t consumed;
};

void readFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the setjmp in decodeWithLibpng, so the copy below
    // runs only when enough bytes remain.
    if (length > reader->file->size() - reader->consumed)
        png_error(png, "end of data");
    std::memcpy(out, reader->file->data() + reader->consumed, length);
    reader->consumed += length;
}

// Plain libpng: the file's own 8-bit RGBA rows into one freshly allocated buffer
// (the file is valid, so the error path only needs to free libpng's records).
std::unique_ptr<uint8_t[]> decodeWithLibpng(const std::string& file) {
    // libpng keeps just a pointer to this, so it has to live until the last row is read.
    Reader reader{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    png_set_read_fn(png, &reader, readFromMemory);
    png_read_info(png, info);
    png_read_update_info(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // Left uninitialised on purpose of speed: the rows overwrite every byte, 2048 * 4 = 8192 bytes
    // a row here, and zeroing first would add work to the timing.
    uint8_t* out = new uint8_t[rowBytes * height];
    // A single pass over the rows, which completes the picture only when the file is not
    // interlaced.
    for (png_uint_32 y = 0; y < height; ++y)
        png_read_row(png, out + y * rowBytes, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return std::unique_ptr<uint8_t[]>(out);
}

void BM_LibpngPNG(benchmark::State& state) {
    const std::string& file = pictureFile();
    for (auto _ : state) {
        auto pixels = decodeWithLibpng(file);
        if (!pixels)
            state.SkipWithError("no image");
        benchmark::DoNotOptimize(pixels.get());
    }
}
BENCHMARK(BM_LibpngPNG)->Unit(benchmark::kMillisecond);

} // namespace

QM_RATIO("image-png", "BM_ImagePNG", "BM_LibpngPNG");
