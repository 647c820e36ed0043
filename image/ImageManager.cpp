/*
 * Turns resources into images and keeps them in one list that is searched by name or alias. The
 * load calls build and name an image first and append it last, through added(), which lets an
 * empty result pass without touching the list. Cube maps take another path: their text names
 * images that must already be in the list, so the faces have to be loaded before the cube map.
 */
#include "image/ImageManager.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/Factory.h"
#include "image/CubeMapText.h"
#include "image/ImageResource.h"

namespace Img {

namespace {

ImageManager* g_instance = nullptr;

} // namespace

ImageManager& ImageManager::instance() {
    // The pointer is set only after the constructor has returned, so nothing called from the
    // constructor may ask for instance(): that would start a second construction.
    if (!g_instance)
        g_instance = new ImageManager;
    return *g_instance;
}

ImageManager* ImageManager::existingInstance() {
    return g_instance;
}

void ImageManager::destroy() {
    // The pointer is cleared before the destructor runs, so existingInstance() gives null during
    // the teardown, and a later instance() builds a new manager.
    delete std::exchange(g_instance, nullptr);
}

ImageManager::ImageManager() {
    Core::Factory::instance().registerClass<ImageResource>("ImageResource", new ImageResourceCreator);
    m_loaders.push_back(std::make_unique<ImageLoaderJPEG>());
    m_loaders.push_back(std::make_unique<ImageLoaderPNG>());
    m_loaders.push_back(std::make_unique<ImageLoaderTARGA>());
    m_loaders.push_back(std::make_unique<ImageLoaderTIFF>());
    m_loaders.push_back(std::make_unique<ImageLoaderDDS>());
}

Core::Ref<Image> ImageManager::make(const Core::Resource& resource, int32_t format, Kind kind) {
    const std::string& name = resource.getName();
    const auto loader =
        std::find_if(m_loaders.begin(), m_loaders.end(), [&](const auto& l) { return l->matches(name); });
    if (loader == m_loaders.end())
        return {};
    Core::Ref<Image> image = kind == Kind::OneD   ? (*loader)->load1D(resource, format)
                             : kind == Kind::TwoD ? (*loader)->load2D(resource, format)
                                                  : (*loader)->load3D(resource, format);
    if (image)
        image->setName(name);
    return image;
}

Core::Ref<Image> ImageManager::added(const Core::Ref<Image>& image) {
    if (image)
        add(image);
    return image;
}

Core::Ref<Image> ImageManager::load1D(const Core::Resource& resource, int32_t format) {
    return added(make(resource, format, Kind::OneD));
}

Core::Ref<Image> ImageManager::load2D(const Core::Resource& resource, int32_t format) {
    return added(make(resource, format, Kind::TwoD));
}

Core::Ref<Image> ImageManager::load3D(const Core::Resource& resource, int32_t format) {
    return added(make(resource, format, Kind::ThreeD));
}

Core::Ref<Image> ImageManager::loadCubeMap(const Core::Resource& resource, int32_t) {
    return added(makeCubeMap(resource));
}

Core::Ref<Image> ImageManager::loadResource(const Core::Resource& resource, const std::string& type,
                                            int32_t format, const std::string& alias) {
    Core::Ref<Image> image = type == "1D"        ? make(resource, format, Kind::OneD)
                             : type == "2D"      ? make(resource, format, Kind::TwoD)
                             : type == "3D"      ? make(resource, format, Kind::ThreeD)
                             : type == "CubeMap" ? makeCubeMap(resource)
                                                 : nullptr;
    // For a cube map this replaces the alias that makeCubeMap() set to the resource's name. It
    // happens before added(), so the image enters the list with its final alias.
    if (image)
        image->setAlias(alias);
    return added(image);
}

Core::Ref<Image> ImageManager::makeCubeMap(const Core::Resource& resource) {
    // The view reads the resource's bytes in place and takes its length from getSize(), so the
    // text needs no closing zero.
    const std::string_view text(reinterpret_cast<const char*>(resource.getData()), resource.getSize());
    Core::Ref<ImageCubeMap> cube(new ImageCubeMap);
    int faces = 0;
    for (const CubeMapStatement& statement : parseCubeMapText(text)) {
        // The name is looked up before the token is checked: an image that is not in the list ends
        // the loop at once, and a bad token in this or a later statement then raises no error.
        // With four faces set by then, the count of 4 is below six and the result is empty.
        const Core::Ref<Image> image = find(statement.name);
        if (!image)
            break;
        const int face = cubeMapFace(statement.token);
        if (face < 0)
            throw std::runtime_error("Unknown CubeMap token: " + statement.token);
        // Six statements must set six faces: a repeated one would leave another
        // face empty for the upload.
        if (cube->getFace(face))
            throw std::runtime_error("CubeMap face given twice: " + statement.token);
        cube->setFace(face, image);
        ++faces;
    }
    if (faces < ImageCubeMap::kFaceCount)
        return {};
    cube->setName(resource.getName());
    cube->setAlias(resource.getName());
    return cube;
}

Core::Ref<Image> ImageManager::load1D(const Core::Ref<Core::Resource>& resource, int32_t format) {
    return resource ? load1D(*resource, format) : nullptr;
}

Core::Ref<Image> ImageManager::load2D(const Core::Ref<Core::Resource>& resource, int32_t format) {
    return resource ? load2D(*resource, format) : nullptr;
}

Core::Ref<Image> ImageManager::load3D(const Core::Ref<Core::Resource>& resource, int32_t format) {
    return resource ? load3D(*resource, format) : nullptr;
}

Core::Ref<Image> ImageManager::loadCubeMap(const Core::Ref<Core::Resource>& resource, int32_t format) {
    return resource ? loadCubeMap(*resource, format) : nullptr;
}

Core::Ref<Image> ImageManager::load1D(const Core::Ref<Core::ResourceReader>& reader, const std::string& name,
                                      int32_t format) {
    // Only the reader is tested here; an empty result of get() is turned into no image by the
    // overload for a held resource.
    return reader ? load1D(reader->get(name), format) : nullptr;
}

Core::Ref<Image> ImageManager::load2D(const Core::Ref<Core::ResourceReader>& reader, const std::string& name,
                                      int32_t format) {
    return reader ? load2D(reader->get(name), format) : nullptr;
}

Core::Ref<Image> ImageManager::load3D(const Core::Ref<Core::ResourceReader>& reader, const std::string& name,
                                      int32_t format) {
    return reader ? load3D(reader->get(name), format) : nullptr;
}

Core::Ref<Image> ImageManager::loadCubeMap(const Core::Ref<Core::ResourceReader>& reader,
                                           const std::string& name, int32_t format) {
    return reader ? loadCubeMap(reader->get(name), format) : nullptr;
}

void ImageManager::add(const Core::Ref<Image>& image) {
    // Takes the image without looking for duplicates: one added twice has two entries, and
    // remove() takes out one of them. Positions already in the index stay right, because the new
    // entry goes to the end.
    m_images.push_back(image);
}

void ImageManager::remove(const Core::Ref<Image>& image) {
    const auto it = std::find(m_images.begin(), m_images.end(), image);
    if (it != m_images.end()) {
        m_images.erase(it);
        // Erasing moves the later entries down by one, so positions remembered by the index would
        // lead to the wrong images.
        m_index.reset();
    }
}

bool ImageManager::contains(const Core::Ref<Image>& image) const {
    return std::find(m_images.begin(), m_images.end(), image) != m_images.end();
}

Core::Ref<Image> ImageManager::find(const std::string& name) const {
    // The callback supplies the name and alias of entry i, and the answer is a position in
    // m_images. A null entry supplies no text but still keeps its position.
    const uint32_t at = m_index.find(name, m_images.size(), [this](size_t i, const auto& take) {
        if (const Image* image = m_images[i].get()) {
            image->markIndexed();
            take(image->getName());
            take(image->getAlias());
        }
    });
    return at == Core::NameIndex::kAbsent ? Core::Ref<Image>() : m_images[at];
}

} // namespace Img
