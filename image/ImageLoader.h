#pragma once

#include <cstdint>
#include <string>

#include "core/Ref.h"
#include "core/Resource.h"
#include "image/Image.h"

namespace Img {

// Decodes the picture file held in a resource's data block into a new, unnamed
// image of the requested pixel format. The image manager owns one loader of
// each kind and picks the first whose extension list holds the extension of the
// resource's name. Loads read the resource only while they run; an empty
// result means no image (a damaged file, a kind the loader cannot make).
class ImageLoader {
public:
    // Extensions separated by ":", for example "png:PNG".
    explicit ImageLoader(std::string extensions) : m_extensions(std::move(extensions)) {}
    virtual ~ImageLoader() = default;
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    virtual Core::Ref<Image> load1D(const Core::Resource& resource, int32_t format) = 0;
    virtual Core::Ref<Image> load2D(const Core::Resource& resource, int32_t format) = 0;
    virtual Core::Ref<Image> load3D(const Core::Resource& resource, int32_t format) = 0;

    // Whether the text after the name's last "." equals one of the extensions
    // exactly (case matters).
    bool matches(const std::string& name) const;
    const std::string& getExtensions() const { return m_extensions; }

private:
    std::string m_extensions;
};

// One dimension: the file's first row. Two: the whole picture. Three: none.
class ImageLoaderPNG : public ImageLoader {
public:
    ImageLoaderPNG() : ImageLoader("png:PNG") {}
    Core::Ref<Image> load1D(const Core::Resource& resource, int32_t format) override;
    Core::Ref<Image> load2D(const Core::Resource& resource, int32_t format) override;
    Core::Ref<Image> load3D(const Core::Resource&, int32_t) override { return {}; }
};

class ImageLoaderJPEG : public ImageLoader {
public:
    ImageLoaderJPEG() : ImageLoader("jpg:JPG:jpeg:JPEG") {}
    Core::Ref<Image> load1D(const Core::Resource& resource, int32_t format) override;
    Core::Ref<Image> load2D(const Core::Resource& resource, int32_t format) override;
    Core::Ref<Image> load3D(const Core::Resource&, int32_t) override { return {}; }
};

// Claims the extensions of a file kind that is not decoded: every load gives no
// image, so such resources are passed over.
class ImageLoaderStub : public ImageLoader {
public:
    using ImageLoader::ImageLoader;
    Core::Ref<Image> load1D(const Core::Resource&, int32_t) override { return {}; }
    Core::Ref<Image> load2D(const Core::Resource&, int32_t) override { return {}; }
    Core::Ref<Image> load3D(const Core::Resource&, int32_t) override { return {}; }
};

class ImageLoaderTARGA : public ImageLoaderStub {
public:
    ImageLoaderTARGA() : ImageLoaderStub("tga:TGA") {}
};

class ImageLoaderTIFF : public ImageLoaderStub {
public:
    ImageLoaderTIFF() : ImageLoaderStub("tiff:TIFF") {}
};

class ImageLoaderDDS : public ImageLoaderStub {
public:
    ImageLoaderDDS() : ImageLoaderStub("dds:DDS") {}
};

} // namespace Img
