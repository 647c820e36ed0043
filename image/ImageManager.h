#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "core/Resource.h"
#include "core/VQCFormat.h"
#include "image/Image.h"
#include "image/ImageLoader.h"

namespace Img {

// The process-wide registry of decoded images, found by name or alias. It owns
// the loaders and turns image resources into images. Creating it registers the
// image resource class, so it must exist before a package is read.
class ImageManager {
public:
    static ImageManager& instance();
    static ImageManager* existingInstance();
    // Deletes the manager with its loaders and releases its images.
    static void destroy();

    // Start-up hook; nothing to do.
    void init() {}

    // Loads through the first loader whose extensions match the resource's name
    // and adds the image under that name. Empty when no loader matches or the
    // loader gives no image (no other loader is tried).
    Core::Ref<Image> load1D(const Core::Resource& resource, int32_t format);
    Core::Ref<Image> load2D(const Core::Resource& resource, int32_t format);
    Core::Ref<Image> load3D(const Core::Resource& resource, int32_t format);
    // Builds a cube map from the six images the resource's cube-map text names
    // (by name or alias) and adds it under the resource's name, as name and
    // alias. Empty, without a message, when fewer than six statements are
    // usable. Throws std::runtime_error for an unknown token, a face named
    // twice, and faces that differ in kind, size or format. The format is not
    // used: the faces have theirs.
    Core::Ref<Image> loadCubeMap(const Core::Resource& resource, int32_t format);
    // What reading an image resource makes: the kind its type names ("1D", "2D",
    // "3D" or "CubeMap"; nothing for another), loaded as above and added with
    // that alias.
    Core::Ref<Image> loadResource(const Core::Resource& resource, const std::string& type, int32_t format,
                                  const std::string& alias);

    // The same for a held resource; empty for none.
    Core::Ref<Image> load1D(const Core::Ref<Core::Resource>& resource, int32_t format);
    Core::Ref<Image> load2D(const Core::Ref<Core::Resource>& resource, int32_t format);
    Core::Ref<Image> load3D(const Core::Ref<Core::Resource>& resource, int32_t format);
    Core::Ref<Image> loadCubeMap(const Core::Ref<Core::Resource>& resource, int32_t format);
    // The same for the resource of that name in a reader; empty when it has none.
    Core::Ref<Image> load1D(const Core::Ref<Core::ResourceReader>& reader, const std::string& name,
                            int32_t format);
    Core::Ref<Image> load2D(const Core::Ref<Core::ResourceReader>& reader, const std::string& name,
                            int32_t format);
    Core::Ref<Image> load3D(const Core::Ref<Core::ResourceReader>& reader, const std::string& name,
                            int32_t format);
    Core::Ref<Image> loadCubeMap(const Core::Ref<Core::ResourceReader>& reader, const std::string& name,
                                 int32_t format);

    void add(const Core::Ref<Image>& image);
    // Removes the first entry that is this very object.
    void remove(const Core::Ref<Image>& image);
    bool contains(const Core::Ref<Image>& image) const;
    // The first image, in order of addition, whose name or alias is the text.
    Core::Ref<Image> find(const std::string& name) const;

    const std::vector<Core::Ref<Image>>& getImages() const { return m_images; }
    const std::vector<std::unique_ptr<ImageLoader>>& getLoaders() const { return m_loaders; }

private:
    ImageManager();
    ~ImageManager() = default;
    ImageManager(const ImageManager&) = delete;
    ImageManager& operator=(const ImageManager&) = delete;

    enum class Kind { OneD, TwoD, ThreeD };
    // The named image, or cube map named and aliased, not yet added: images are
    // named before they are added, so that adding renames nothing the index holds.
    Core::Ref<Image> make(const Core::Resource& resource, int32_t format, Kind kind);
    Core::Ref<Image> makeCubeMap(const Core::Resource& resource);
    Core::Ref<Image> added(const Core::Ref<Image>& image);

    std::vector<Core::Ref<Image>> m_images;
    // Changed with the list (appending needs nothing).
    Core::ListNameIndex m_index;
    // In the order they are tried: JPEG, PNG, TARGA, TIFF, DDS.
    std::vector<std::unique_ptr<ImageLoader>> m_loaders;
};

} // namespace Img
