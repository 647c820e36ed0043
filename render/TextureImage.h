#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "core/Factory.h"
#include "core/Ref.h"
#include "image/Image.h"
#include "render/Texture.h"

namespace Rend {

// A texture whose pixels come from an image of the image manager: one-, two-
// and three-dimensional images and cube maps; two-dimensional ones also in the
// float and compressed formats. Its target follows the image's kind at upload.
//
// An upload that OpenGL could only get wrong is refused with std::runtime_error
// before any OpenGL object is made: an image whose format has no pixels to send
// ("no format", compressed outside two dimensions), pixel data shorter than the
// image's size says, a cube map with a missing face or a face of another kind,
// size or format, a texture over kMaxTextureBytes, and a system without 3D or
// cube-map textures.
//
// A package may name one picture in many entries, of one list or of many lists
// read one after another: all live entries that name the same picture (the
// image object the name finds) with filter modes that set the same filters
// share one OpenGL texture, uploaded once. An entry read takes the texture of
// such a live entry. What the driver holds for it (every level and face) is
// charged to the content total (core/Budget.h) once, and given back when the
// last entry sharing it lets go. A picture that does not fit what is left
// of the total is not uploaded: its entries bind nothing.
class TextureImage : public Texture {
public:
    TextureImage() = default;
    ~TextureImage() override;

    Core::Ref<Img::Image> getImage() const { return m_image; }
    // Deletes the OpenGL texture of the old image; the next bind uploads the new one.
    void setImage(const Core::Ref<Img::Image>& image);

    // The image's name or alias; never without an image.
    bool hasName(const std::string& name) const override;
    void takeNames(const Core::ListNameIndex::Take& take) const override;
    // The image's name; without image, the name the texture was read with.
    std::string getName() const override;
    void bind() override;
    void unbind() override;
    void upload() override;
    // Lets go of the shared texture; the last entry to go deletes it.
    void unload() override;
    // Bytes of the content total the texture this entry shares holds now.
    int64_t getChargedBytes() const;
    // Keeps the texture this entry shares, uploaded or not, while the handle
    // lives (empty when there is none), so that entries read meanwhile take it.
    std::shared_ptr<const void> holdTexture() const { return m_upload; }

    // Base record and the image's name; the image is looked up in the image
    // manager by name or alias. A name that is not found is kept and written back;
    // an image whose texture would pass kMaxTextureBytes is refused.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    struct Upload;

    // Uploads the picture into the shared texture, charged; nothing past the total.
    void make(Upload& upload);
    // The upload of the image's kind into a new texture (m_id, m_target).
    void makeKind();
    // Generates, binds and enables the texture on target, with the filter mode.
    void createTexture(GLenum target);
    void upload1D(const Img::Image1D& image);
    void upload2D(const Img::Image2D& image);
    void upload3D(const Img::Image3D& image);
    void uploadCubeMap(const Img::ImageCubeMap& cube);

    Core::Ref<Img::Image> m_image;
    std::shared_ptr<Upload> m_upload;
    std::string m_imageName; // as read, for an image that was not found
};

CORE_CREATOR(TextureImage);

} // namespace Rend
