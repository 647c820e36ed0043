/*
 * Encodes small PNG and JPEG pictures into strings in memory and generates the samples to put in
 * them. A test fills a picture description or passes plain samples, gets the file's bytes back as
 * a std::string, and hands them to a decoder through bytes(). The generators use no outside state,
 * so equal arguments give equal samples and a test can compute its expected result from them.
 * Errors raised by either library end in writerFailed, which aborts the process, so the encoders
 * have no error return to check.
 */
#pragma once

// Picture files written in the test with libpng and the JPEG library, so each
// test shows the exact file it decodes.
#include <png.h>

#include <cstdio>
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace TestImages {

// Rows exactly as libpng writes them for the colour type and bit depth.
struct PngPicture {
    int width = 0;
    int height = 0;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<uint8_t> paletteAlpha; // tRNS for palette files
    bool colorKey = false;             // tRNS for grey and RGB files
    png_color_16 key{};
    // Needs at least height rows, each as long as the width, colour type and bit depth require,
    // because libpng reads them through bare pointers with no length. Four 1-bit grey pixels take
    // one byte, four 16-bit RGB pixels 24.
    std::vector<std::vector<uint8_t>> rows;
};

// libpng calls this for every piece of output; the io pointer is the string given to
// png_set_write_fn, which must outlive the writer.
inline void appendBytes(png_structp png, png_bytep data, size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// A writer error is a fault of the test itself.
[[noreturn]] inline void writerFailed(const char* what) {
    std::fprintf(stderr, "test image writer failed: %s\n", what);
    std::abort();
}

inline std::string encodePNG(const PngPicture& picture) {
    std::string out;
    png_structp png = png_create_write_struct(
        PNG_LIBPNG_VER_STRING, nullptr, [](png_structp, png_const_charp m) { writerFailed(m); }, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendBytes, nullptr);
    png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colorType,
                 picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Palette and transparency are set before png_write_info, which writes these chunks ahead of
    // the pixel data.
    if (!picture.palette.empty())
        png_set_PLTE(png, info, picture.palette.data(), int(picture.palette.size()));
    if (!picture.paletteAlpha.empty())
        png_set_tRNS(png, info, picture.paletteAlpha.data(), int(picture.paletteAlpha.size()), nullptr);
    if (picture.colorKey)
        png_set_tRNS(png, info, nullptr, 0, &picture.key);
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    // Only pointers are collected, so picture.rows must stay unchanged until the image is written.
    // The cast is needed because libpng takes non-const rows.
    for (const auto& row : picture.rows)
        rows.push_back(const_cast<png_bytep>(row.data()));
    // png_write_image makes all Adam7 passes itself, so interlaced and plain pictures take the
    // same full rows.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An 8-bit RGB or RGBA file from interleaved samples.
inline std::string encodePNG(int width, int height, int channels, const std::vector<uint8_t>& samples,
                             bool interlaced = false) {
    PngPicture picture;
    picture.width = width;
    picture.height = height;
    // Any channel count other than 4 is labelled RGB, so callers may pass only 3 or 4.
    picture.colorType = channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
    picture.interlaced = interlaced;
    const size_t rowBytes = size_t(width) * size_t(channels);
    for (int y = 0; y < height; ++y)
        picture.rows.emplace_back(samples.begin() + long(y * rowBytes),
                                  samples.begin() + long((y + 1) * rowBytes));
    return encodePNG(picture);
}

struct JpegPicture {
    int width = 0;
    int height = 0;
    int components = 3; // 3 RGB or 1 grey
    int quality = 90;
    bool progressive = false;
    std::vector<jpeg_scan_info> scans; // own scan script when not empty
    std::vector<uint8_t> samples;
};

inline std::string encodeJPEG(const JpegPicture& picture) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    // The library's default handler would exit the process; this one aborts with a message and, as
    // error_exit requires, does not return.
    errors.error_exit = [](j_common_ptr) { writerFailed("JPEG"); };
    jpeg_create_compress(&cinfo);
    // A null buffer and size 0 make jpeg_mem_dest allocate and grow the memory with malloc, which
    // is why it is released with free below.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(picture.width);
    cinfo.image_height = JDIMENSION(picture.height);
    cinfo.input_components = picture.components;
    cinfo.in_color_space = picture.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // The defaults depend on in_color_space, so that is set first. They also reset quality and
    // scan script, so both are chosen afterwards.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, picture.quality, TRUE);
    if (picture.progressive)
        jpeg_simple_progression(&cinfo);
    // A script given by the caller replaces the one that progressive may have set.
    if (!picture.scans.empty()) {
        cinfo.scan_info = picture.scans.data();
        cinfo.num_scans = int(picture.scans.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    const size_t rowBytes = size_t(picture.width) * size_t(picture.components);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.samples.data() + cinfo.next_scanline * rowBytes);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Finishing flushes the last data and stores the final buffer and size, so neither may be read
    // before this.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

// Smooth colours that survive JPEG compression well, different in every channel.
inline std::vector<uint8_t> gradient(int width, int height, int channels) {
    // Red runs from 0 to 255 across and green down: at width 16 each step is 255 / 15 = 17. A
    // width or height of 1 divides by 1 and gives 0.
    std::vector<uint8_t> samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                samples.push_back(uint8_t(c == 0   ? x * 255 / (width > 1 ? width - 1 : 1)
                                          : c == 1 ? y * 255 / (height > 1 ? height - 1 : 1)
                                          : c == 2 ? (x + y) * 127 / (width + height)
                                                   : 255 - (x * 7 + y * 13) % 256));
    return samples;
}

// Every value in every channel at some pixel: catches swapped or mixed channels.
inline std::vector<uint8_t> scrambled(int width, int height, int channels) {
    std::vector<uint8_t> samples;
    // The fixed seed makes each call repeat the same sequence. The unsigned arithmetic wraps by
    // design, and bits 16 to 23 are taken because the low bits of such a generator repeat quickly.
    uint32_t s = 12345;
    for (int i = 0; i < width * height * channels; ++i) {
        s = s * 1103515245u + 12345u;
        samples.push_back(uint8_t(s >> 16));
    }
    return samples;
}

// The pointer is valid only while the string lives and is not modified, so a named string is
// needed if it is kept beyond one expression.
inline const uint8_t* bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

} // namespace TestImages
