// JPEG files from memory through the IJG interface of the JPEG library.
//
// Library errors end the load through a longjmp; warnings (a file cut or
// damaged inside its image data) do not, and the decoder fills what is
// missing. The trap is set in readTrapped, which holds no C++ object, and
// everything to release lives in JpegJob, released by decodeJPEG's guard.
#include <cstdio> // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <utility>

#include "image/Decode.h"
#include "image/PixelConvert.h"

static_assert(JPEG_LIB_VERSION == 62, "decoder written for the version 6b interface");

namespace Img {

namespace {

struct JpegJob {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::jmp_buf trap;
    bool created = false;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t consumed = 0;
    Image* image = nullptr; // owned until the load succeeds
};

JpegJob& jobOf(j_common_ptr cinfo) {
    return *static_cast<JpegJob*>(cinfo->client_data);
}

[[noreturn]] void onError(j_common_ptr cinfo) {
    std::longjmp(jobOf(cinfo).trap, 1);
}
// Warnings are counted by the library's fields only; nothing is printed.
void onMessage(j_common_ptr cinfo, int level) {
    if (level < 0)
        ++cinfo->err->num_warnings;
}
void onOutput(j_common_ptr) {}

void onProgress(j_common_ptr cinfo) {
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxJpegScans)
        onError(cinfo);
}

// The source hands the library the whole block at once; once it is used up it
// offers end-of-image markers, so a cut file ends as a complete one.
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo) {
    JpegJob& job = jobOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (job.consumed < job.size) {
        cinfo->src->next_input_byte = job.data + job.consumed;
        cinfo->src->bytes_in_buffer = job.size - job.consumed;
        job.consumed = job.size;
    } else {
        cinfo->src->next_input_byte = kEndOfImage;
        cinfo->src->bytes_in_buffer = sizeof kEndOfImage;
    }
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
    if (count <= 0)
        return;
    jpeg_source_mgr* src = cinfo->src;
    while (size_t(count) > src->bytes_in_buffer) {
        count -= long(src->bytes_in_buffer);
        fillInput(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}

// Bytes of the coefficient buffer the library keeps for a file of several
// scans (progressive, or components in scans of their own); 0 for one scan.
size_t coefficientBytes(const jpeg_decompress_struct& cinfo) {
    if (!cinfo.progressive_mode && cinfo.comps_in_scan >= cinfo.num_components)
        return 0;
    const auto roundUp = [](size_t n, size_t step) { return (n + step - 1) / step * step; };
    size_t bytes = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        bytes += roundUp(component.width_in_blocks, size_t(component.h_samp_factor)) *
                 roundUp(component.height_in_blocks, size_t(component.v_samp_factor)) * sizeof(JBLOCK);
    }
    return bytes;
}

// Bytes of the rows the library works in while it decodes: each component's
// rows of samples with their context (ten row groups), the upsampler's rows
// at the output width, and the colour row and ours. A picture a few rows
// tall holds many times its pixels in them.
size_t workingBytes(const jpeg_decompress_struct& cinfo, size_t width) {
    constexpr size_t kContextGroups = DCTSIZE + 2;
    size_t bytes = 2 * width * 3;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        const size_t h = size_t(std::max(component.h_samp_factor, 1));
        const size_t samples = (size_t(component.width_in_blocks) + h - 1) / h * h * DCTSIZE;
        bytes += samples * (size_t(std::max(component.v_samp_factor, 1)) * kContextGroups +
                            size_t(std::max(cinfo.max_v_samp_factor, 1)));
    }
    return bytes;
}

void readImage(JpegJob& job, int32_t format, DecodeShape shape) {
    j_decompress_ptr cinfo = &job.cinfo;
    job.created = true;
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kMaxJpegWorkingBytes;
    cinfo->progress = &job.progress;

    job.source.init_source = initSource;
    job.source.fill_input_buffer = fillInput;
    job.source.skip_input_data = skipInput;
    job.source.resync_to_restart = jpeg_resync_to_restart;
    job.source.term_source = termSource;
    job.source.next_input_byte = nullptr;
    job.source.bytes_in_buffer = 0;
    cinfo->src = &job.source;

    jpeg_read_header(cinfo, TRUE);
    if (!withinImageLimits(cinfo->image_width, cinfo->image_height, 3, format))
        onError(reinterpret_cast<j_common_ptr>(cinfo));
    const int32_t w = int32_t(cinfo->image_width);
    const int32_t h = int32_t(cinfo->image_height);
    const size_t outRowBytes = size_t(w) * size_t(Image::bytesPerPixel(format));
    const size_t imageBytes = shape == DecodeShape::FirstRow ? outRowBytes : outRowBytes * size_t(h);
    // A file of several scans keeps every block's coefficients until its last
    // scan is read, all of it before the first row comes out: the picture's
    // limit and its charge hold them with the image while it is decoded, and
    // both are taken before the library allocates anything for the pixels;
    // the charge holds the library's working rows too until the end.
    const size_t coefficients = coefficientBytes(*cinfo);
    if (imageBytes + coefficients > kMaxImageBytes)
        onError(reinterpret_cast<j_common_ptr>(cinfo));
    Image* image = shape == DecodeShape::FirstRow ? static_cast<Image*>(new Image1D) : new Image2D;
    job.image = image;
    if (!image->chargeContent(int64_t(imageBytes + coefficients + workingBytes(*cinfo, size_t(w)))))
        onError(reinterpret_cast<j_common_ptr>(cinfo));

    cinfo->out_color_space = JCS_RGB;
    cinfo->buffered_image = FALSE;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != 3 || cinfo->output_width != cinfo->image_width ||
        cinfo->output_height != cinfo->image_height)
        onError(reinterpret_cast<j_common_ptr>(cinfo));

    const bool direct = sameLayout(3, format);
    JSAMPARRAY row =
        (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, JDIMENSION(w) * 3, 1);

    if (shape == DecodeShape::FirstRow) {
        auto* line = static_cast<Image1D*>(image);
        line->setData(w, format, pixelBuffer(outRowBytes));
        jpeg_read_scanlines(cinfo, row, 1);
        convertRow(RowSource::JPEG, row[0], 3, line->getData(), w, format);
        // The rest of the file is not read: the decode ends here, and its
        // working memory goes with it.
        jpeg_abort_decompress(cinfo);
    } else {
        auto* plane = static_cast<Image2D*>(image);
        plane->setData(w, h, format, pixelBuffer(imageBytes));
        uint8_t* out = plane->getData();
        while (cinfo->output_scanline < cinfo->output_height) {
            uint8_t* target = out + size_t(cinfo->output_scanline) * outRowBytes;
            JSAMPROW into = direct ? target : row[0];
            if (jpeg_read_scanlines(cinfo, &into, 1) != 1)
                onError(reinterpret_cast<j_common_ptr>(cinfo)); // the source never suspends
            if (!direct)
                convertRow(RowSource::JPEG, row[0], 3, target, w, format);
        }
        jpeg_finish_decompress(cinfo);
    }
    image->chargeContent(int64_t(imageBytes)); // less than it held: always fits
}

// False when the library reported an error.
bool readTrapped(JpegJob& job, int32_t format, DecodeShape shape) {
    if (setjmp(job.trap))
        return false;
    readImage(job, format, shape);
    return true;
}

} // namespace

Core::Ref<Image> decodeJPEG(const uint8_t* data, size_t size, int32_t format, DecodeShape shape) {
    checkDecodableFormat(format);
    JpegJob job{};
    job.data = data;
    job.size = data ? size : 0;
    struct Release {
        JpegJob& job;
        ~Release() {
            if (job.created)
                jpeg_destroy_decompress(&job.cinfo);
            delete job.image;
        }
    } release{job};

    job.cinfo.err = jpeg_std_error(&job.errors);
    job.errors.error_exit = onError;
    job.errors.emit_message = onMessage;
    job.errors.output_message = onOutput;
    job.progress.progress_monitor = onProgress;
    job.cinfo.client_data = &job;
    if (!readTrapped(job, format, shape))
        return {};
    return Core::Ref<Image>(std::exchange(job.image, nullptr));
}

} // namespace Img
