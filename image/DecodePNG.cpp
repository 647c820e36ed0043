// PNG files from memory through libpng.
//
// libpng reports errors with longjmp. The function that sets the trap
// (readTrapped) and everything between it and libpng hold only plain data, so
// the jump skips no destructor and clobbers no local; what must be released
// lives in PngJob and is released by decodePNG's guard on every path.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "image/Decode.h"
#include "image/PixelConvert.h"

namespace Img {

namespace {

struct PngJob {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t consumed = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    Image* image = nullptr;    // owned until the load succeeds
    uint8_t* row = nullptr;    // one decoded row
    uint8_t* spare = nullptr;  // interlaced files: rows that are not kept, or all rows
    png_bytep* rows = nullptr; // interlaced files: where each row goes
};

[[noreturn]] void onError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

// Never reads past the block: a truncated file is a libpng error.
void readData(png_structp png, png_bytep out, size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (length > job->size - job->consumed)
        png_error(png, "unexpected end of data");
    std::memcpy(out, job->data + job->consumed, length);
    job->consumed += length;
}

uint8_t* allocate(png_structp png, size_t bytes) {
    auto* p = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!p)
        png_error(png, "out of memory");
    return p;
}

void readImage(PngJob& job, int32_t format, DecodeShape shape) {
    png_structp png = job.png;
    png_infop info = job.info;
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_set_read_fn(png, &job, readData);
    png_set_sig_bytes(png, 0);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);

    // Every pixel arrives as 8-bit red, green, blue and, where the file has
    // transparency, alpha.
    if (colorType == PNG_COLOR_TYPE_PALETTE && bitDepth <= 8)
        png_set_expand(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_expand(png);
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    const int passes = interlace == PNG_INTERLACE_NONE ? 1 : png_set_interlace_handling(png);

    png_read_update_info(png, info);
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    const int channels = png_get_channels(png, info);
    if (bitDepth != 8 || (channels != 3 && channels != 4))
        png_error(png, "unexpected pixel layout");
    if (!withinImageLimits(width, height, channels, format))
        png_error(png, "image too large");
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != size_t(width) * size_t(channels))
        png_error(png, "unexpected row size");
    job.row = allocate(png, rowBytes);

    const int32_t w = int32_t(width);
    const int32_t h = int32_t(height);
    const size_t outRowBytes = size_t(w) * size_t(Image::bytesPerPixel(format));
    const bool direct = sameLayout(channels, format);

    if (shape == DecodeShape::FirstRow) {
        auto* image = new Image1D;
        job.image = image;
        // An interlaced file's first row is whole only once every row is
        // decoded: the row is charged the rows it costs, so that no number of
        // one-row pictures decodes past the total.
        const size_t decoded = passes > 1 ? rowBytes * size_t(h) : outRowBytes;
        if (!image->chargeContent(int64_t(std::max(decoded, outRowBytes))))
            png_error(png, "content total spent");
        image->setData(w, format, pixelBuffer(outRowBytes));
        if (passes > 1) {
            // Each pass adds pixels to the first row; the other rows are dropped.
            job.spare = allocate(png, rowBytes);
            for (int pass = 0; pass < passes; ++pass)
                for (int32_t y = 0; y < h; ++y)
                    png_read_row(png, y == 0 ? job.row : job.spare, nullptr);
        } else {
            png_read_row(png, job.row, nullptr);
        }
        convertRow(RowSource::PNG, job.row, channels, image->getData(), w, format);
        return;
    }

    // Interlaced passes fill every row before any row is complete, so rows that
    // need converting wait in a second picture-sized buffer: the picture's
    // limit and its charge hold both while it is decoded.
    const size_t imageBytes = outRowBytes * size_t(h);
    const size_t waitingBytes = passes > 1 && !direct ? rowBytes * size_t(h) : 0;
    if (imageBytes + waitingBytes > kMaxImageBytes)
        png_error(png, "image too large");
    auto* image = new Image2D;
    job.image = image;
    if (!image->chargeContent(int64_t(imageBytes + waitingBytes)))
        png_error(png, "content total spent");
    image->setData(w, h, format, pixelBuffer(imageBytes));
    uint8_t* out = image->getData();
    if (passes == 1) {
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* target = out + size_t(y) * outRowBytes;
            if (direct) {
                png_read_row(png, target, nullptr);
            } else {
                png_read_row(png, job.row, nullptr);
                convertRow(RowSource::PNG, job.row, channels, target, w, format);
            }
        }
        return;
    }

    // Interlaced: the passes fill all rows before any row is complete.
    job.rows = static_cast<png_bytep*>(std::calloc(size_t(h), sizeof(png_bytep)));
    if (!job.rows)
        png_error(png, "out of memory");
    uint8_t* decoded = out;
    if (!direct)
        decoded = job.spare = allocate(png, rowBytes * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        job.rows[y] = decoded + size_t(y) * rowBytes;
    for (int pass = 0; pass < passes; ++pass)
        for (int32_t y = 0; y < h; ++y)
            png_read_row(png, job.rows[y], nullptr);
    if (!direct) {
        for (int32_t y = 0; y < h; ++y)
            convertRow(RowSource::PNG, job.rows[y], channels, out + size_t(y) * outRowBytes, w, format);
        std::free(std::exchange(job.spare, nullptr));
        image->chargeContent(int64_t(imageBytes)); // less than it held: always fits
    }
}

// False when libpng reported an error.
bool readTrapped(PngJob& job, int32_t format, DecodeShape shape) {
    if (setjmp(png_jmpbuf(job.png)))
        return false;
    readImage(job, format, shape);
    return true;
}

} // namespace

Core::Ref<Image> decodePNG(const uint8_t* data, size_t size, int32_t format, DecodeShape shape) {
    checkDecodableFormat(format);
    PngJob job;
    job.data = data;
    job.size = data ? size : 0;
    struct Release {
        PngJob& job;
        ~Release() {
            if (job.png)
                png_destroy_read_struct(&job.png, &job.info, &job.endInfo);
            std::free(job.row);
            std::free(job.spare);
            std::free(job.rows);
            delete job.image;
        }
    } release{job};

    // Built against this libpng: an older version string makes every load fail.
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (!job.png)
        return {};
    job.info = png_create_info_struct(job.png);
    job.endInfo = png_create_info_struct(job.png);
    if (!job.info || !job.endInfo)
        return {};
    if (!readTrapped(job, format, shape))
        return {};
    return Core::Ref<Image>(std::exchange(job.image, nullptr));
}

} // namespace Img
