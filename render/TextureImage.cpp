#include "render/TextureImage.h"

#include <GL/glu.h>

#include <map>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

#include "core/Budget.h"
#include "image/ImageManager.h"
#include "platform/GLContext.h"
#include "render/TextureFormat.h"

namespace Rend {

namespace {

[[noreturn]] void refuseUpload(const char* what) {
    throw std::runtime_error(std::string("unable to upload texture image: ") + what);
}

// Whether a buffer of dataSize bytes holds every pixel OpenGL will read for an
// uncompressed image of these extents and format.
bool holdsPixels(size_t dataSize, int32_t width, int32_t height, int32_t depth, int32_t format) {
    size_t bytes = size_t(Img::Image::bytesPerPixel(format));
    if (bytes == 0)
        return false;
    for (int32_t extent : {width, height, depth}) {
        if (extent < 0 || __builtin_mul_overflow(bytes, size_t(extent), &bytes))
            return false;
    }
    return dataSize >= bytes;
}

// The OpenGL format of an uncompressed image, checked against its pixel data.
GLPixelFormat uncompressedFormat(int32_t format, size_t dataSize, int32_t width, int32_t height,
                                 int32_t depth) {
    const GLPixelFormat gl = textureImageFormat(format);
    if (gl.format == 0)
        refuseUpload("unsupported pixel format");
    if (!holdsPixels(dataSize, width, height, depth, format))
        refuseUpload("pixel data too short");
    return gl;
}

// What the texture of an image asks of the GPU: every face, with the mipmaps the
// filter builds (none for compressed and three-dimensional images). The size
// a stored picture may ask for; what it holds is heldTextureBytes.
uint64_t imageTextureBytes(const Img::Image& image, bool mipmaps) {
    const GLPixelFormat gl = textureImageFormat(image.getFormat());
    const uint64_t texel = texelBytes(gl.internalFormat);
    if (const auto* image1D = dynamic_cast<const Img::Image1D*>(&image))
        return textureBytes(texel, image1D->getWidth(), 1, 1, mipmaps);
    if (const auto* image2D = dynamic_cast<const Img::Image2D*>(&image)) {
        if (gl.blockBytes != 0)
            return compressedImageSize(image2D->getWidth(), image2D->getHeight(), gl.blockBytes);
        return textureBytes(texel, image2D->getWidth(), image2D->getHeight(), 1, mipmaps);
    }
    if (const auto* image3D = dynamic_cast<const Img::Image3D*>(&image))
        return textureBytes(texel, image3D->getWidth(), image3D->getHeight(), image3D->getDepth());
    if (const auto* cube = dynamic_cast<const Img::ImageCubeMap*>(&image))
        return textureBytes(texel, cube->getWidth(), cube->getHeight(), Img::ImageCubeMap::kFaceCount,
                            mipmaps);
    return 0;
}

// What the driver holds for the texture of an image whose first level is
// width x height (GLU scales a picture it builds levels from): every level,
// face and slice as render/Texture.h measures them, and the object. Compressed
// images are held in their blocks as sent.
int64_t heldTextureBytes(const Img::Image& image, int64_t width, int64_t height, bool mipmaps) {
    const GLPixelFormat gl = textureImageFormat(image.getFormat());
    const uint64_t texel = texelBytes(gl.internalFormat);
    uint64_t bytes = 0;
    if (dynamic_cast<const Img::Image1D*>(&image))
        bytes = driverLineTextureBytes(texel, width, mipmaps);
    else if (dynamic_cast<const Img::Image2D*>(&image) && gl.blockBytes != 0)
        bytes = kDriverImageBytes + compressedImageSize(int32_t(width), int32_t(height), gl.blockBytes);
    else if (dynamic_cast<const Img::Image2D*>(&image))
        bytes = driverTextureBytes(texel, width, height, mipmaps);
    else if (const auto* image3D = dynamic_cast<const Img::Image3D*>(&image))
        bytes = driverVolumeTextureBytes(texel, width, height, image3D->getDepth());
    else if (dynamic_cast<const Img::ImageCubeMap*>(&image) &&
             __builtin_mul_overflow(driverTextureBytes(texel, width, height, mipmaps),
                                    uint64_t(Img::ImageCubeMap::kFaceCount), &bytes))
        bytes = UINT64_MAX;
    return driverObjectBytes(bytes);
}

int64_t heldTextureBytes(const Img::Image& image, bool mipmaps) {
    if (const auto* image1D = dynamic_cast<const Img::Image1D*>(&image))
        return heldTextureBytes(image, image1D->getWidth(), 1, mipmaps);
    if (const auto* image2D = dynamic_cast<const Img::Image2D*>(&image))
        return heldTextureBytes(image, image2D->getWidth(), image2D->getHeight(), mipmaps);
    if (const auto* image3D = dynamic_cast<const Img::Image3D*>(&image))
        return heldTextureBytes(image, image3D->getWidth(), image3D->getHeight(), false);
    if (const auto* cube = dynamic_cast<const Img::ImageCubeMap*>(&image))
        return heldTextureBytes(image, cube->getWidth(), cube->getHeight(), mipmaps);
    return 0;
}

// The target an image's texture is made on; 0 for a kind without one.
GLenum targetOf(const Img::Image& image) {
    if (dynamic_cast<const Img::Image1D*>(&image))
        return GL_TEXTURE_1D;
    if (dynamic_cast<const Img::Image2D*>(&image))
        return GL_TEXTURE_2D;
    if (dynamic_cast<const Img::Image3D*>(&image))
        return GL_TEXTURE_3D;
    if (dynamic_cast<const Img::ImageCubeMap*>(&image))
        return GL_TEXTURE_CUBE_MAP;
    return 0;
}

// Filter modes that give a texture the same filters and levels upload the
// same texture: 3 and 4 alike, every mode past 5 as 6, every one below 0 as 1
// (see GLStates::sendTextureFilter).
int32_t uploadSettings(int32_t filter) {
    if (filter < 0 || filter == 1)
        return 1;
    if (filter == 4)
        return 3;
    return filter > 5 ? 6 : filter;
}

} // namespace

// One OpenGL texture of one picture with one filter setting (filters and
// levels belong to the texture object), shared by every entry naming them.
struct TextureImage::Upload {
    using Key = std::pair<const Img::Image*, int32_t>;

    Upload(const Core::Ref<Img::Image>& picture, int32_t filterSettings)
        : image(picture), settings(filterSettings) {}
    ~Upload();

    static std::map<Key, std::weak_ptr<Upload>>& shared() {
        // Never destroyed: an entry may outlive static destruction.
        static auto* uploads = new std::map<Key, std::weak_ptr<Upload>>;
        return *uploads;
    }
    static std::shared_ptr<Upload> of(const Core::Ref<Img::Image>& image, int32_t filter) {
        std::weak_ptr<Upload>& slot = shared()[{image.get(), uploadSettings(filter)}];
        std::shared_ptr<Upload> upload = slot.lock();
        if (!upload) {
            upload = std::make_shared<Upload>(image, uploadSettings(filter));
            slot = upload;
        }
        return upload;
    }

    // Held so that no other picture takes its address while it is a key.
    const Core::Ref<Img::Image> image;
    const int32_t settings;
    GLuint id = 0;
    GLenum target = 0;
    // What the driver held for it when it was last made (0 before), so that
    // one refused at that size is not made again at every bind.
    int64_t held = 0;
    Core::ContentCharge charge;
};

TextureImage::Upload::~Upload() {
    // A texture that outlives its context only forgets its name.
    if (id != 0 && isGLContextCurrent())
        glDeleteTextures(1, &id);
    auto& uploads = shared();
    const auto it = uploads.find({image.get(), settings});
    if (it != uploads.end() && it->second.expired())
        uploads.erase(it);
}

TextureImage::~TextureImage() = default;

void TextureImage::setImage(const Core::Ref<Img::Image>& image) {
    if (image != m_image)
        namesChanging();
    if (m_image)
        unload();
    m_image = image;
    m_imageName = image ? image->getName() : std::string();
}

bool TextureImage::hasName(const std::string& name) const {
    return m_image && (m_image->getName() == name || m_image->getAlias() == name);
}

void TextureImage::takeNames(const Core::ListNameIndex::Take& take) const {
    markIndexed();
    if (!m_image)
        return;
    m_image->markIndexed();
    take(m_image->getName());
    take(m_image->getAlias());
}

std::string TextureImage::getName() const {
    return m_image ? m_image->getName() : m_imageName;
}

void TextureImage::bind() {
    if (!m_image)
        return;
    if (!isUploaded())
        upload();
    if (m_id != 0) {
        glEnable(m_target);
        glBindTexture(m_target, m_id);
    } else if (const GLenum target = targetOf(*m_image)) {
        // Past the content total: nothing of another texture's stays bound.
        glBindTexture(target, 0);
    }
}

void TextureImage::unbind() {
    if (m_image && m_id != 0)
        glDisable(m_target);
}

void TextureImage::upload() {
    if (!m_image || isUploaded())
        return;
    if (imageTextureBytes(*m_image, hasMipmaps()) > kMaxTextureBytes)
        refuseUpload("texture too large");
    if (!m_upload || m_upload->settings != uploadSettings(m_filter))
        m_upload = Upload::of(m_image, m_filter);
    // A texture made in a context that has gone went with it.
    if (m_upload->id != 0 && !glIsTexture(m_upload->id))
        m_upload->id = 0;
    if (m_upload->id == 0)
        make(*m_upload);
    m_id = m_upload->id;
    m_target = m_upload->target;
}

void TextureImage::unload() {
    m_upload.reset();
    m_id = 0;
}

int64_t TextureImage::getChargedBytes() const {
    return m_upload ? m_upload->charge.bytes() : 0;
}

void TextureImage::make(Upload& upload) {
    const bool mipmaps = hasMipmaps();
    const int64_t bytes = upload.held ? upload.held : heldTextureBytes(*m_image, mipmaps);
    if (!upload.charge.take(bytes, "texture image"))
        return;
    m_id = 0;
    try {
        // Each kind checks everything before the OpenGL texture is made, so a
        // refused image leaves nothing behind.
        makeKind();
    } catch (...) {
        upload.charge.release();
        throw;
    }
    upload.id = m_id;
    upload.target = m_target;
    // GLU builds levels from a copy of the picture scaled to powers of two:
    // the driver holds levels of the size it was given.
    const GLPixelFormat gl = textureImageFormat(m_image->getFormat());
    if (!mipmaps || gl.blockBytes != 0 || m_target == GL_TEXTURE_3D || m_id == 0)
        return;
    const bool cube = m_target == GL_TEXTURE_CUBE_MAP;
    const GLenum level = cube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X) : m_target;
    GLint width = 0, height = 0;
    glBindTexture(m_target, m_id);
    glGetTexLevelParameteriv(level, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(level, 0, GL_TEXTURE_HEIGHT, &height);
    upload.held = heldTextureBytes(*m_image, width, height, true);
    if (upload.held == bytes || upload.charge.take(upload.held, "texture image"))
        return;
    glDeleteTextures(1, &m_id);
    upload.id = m_id = 0;
}

void TextureImage::makeKind() {
    if (const auto* image1D = dynamic_cast<const Img::Image1D*>(m_image.get()))
        upload1D(*image1D);
    else if (const auto* image2D = dynamic_cast<const Img::Image2D*>(m_image.get()))
        upload2D(*image2D);
    else if (const auto* image3D = dynamic_cast<const Img::Image3D*>(m_image.get()))
        upload3D(*image3D);
    else if (const auto* cube = dynamic_cast<const Img::ImageCubeMap*>(m_image.get()))
        uploadCubeMap(*cube);
}

void TextureImage::createTexture(GLenum target) {
    m_target = target;
    glGenTextures(1, &m_id);
    glBindTexture(target, m_id);
    glEnable(target);
    applyFilter(target);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1); // rows as the images hold them
}

void TextureImage::upload1D(const Img::Image1D& image) {
    const int32_t w = image.getWidth();
    const GLPixelFormat gl = uncompressedFormat(image.getFormat(), image.getDataSize(), w, 1, 1);
    createTexture(GL_TEXTURE_1D);
    if (hasMipmaps())
        gluBuild1DMipmaps(GL_TEXTURE_1D, gl.internalFormat, w, gl.format, gl.type, image.getData());
    else
        glTexImage1D(GL_TEXTURE_1D, 0, gl.internalFormat, w, 0, gl.format, gl.type, image.getData());
    glDisable(GL_TEXTURE_1D);
}

void TextureImage::upload2D(const Img::Image2D& image) {
    const int32_t w = image.getWidth(), h = image.getHeight();
    const GLPixelFormat compressed = textureImageFormat(image.getFormat());
    if (compressed.blockBytes != 0) {
        // Compressed images carry no mipmaps.
        const size_t size = compressedImageSize(w, h, compressed.blockBytes);
        if (!hasContextExtension("GL_EXT_texture_compression_s3tc"))
            throw std::runtime_error("Compressed textures are not supported");
        if (!image.getData() || image.getDataSize() < size)
            refuseUpload("pixel data too short");
        createTexture(GL_TEXTURE_2D);
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, compressed.internalFormat, w, h, 0, GLsizei(size),
                               image.getData());
    } else {
        const GLPixelFormat gl = uncompressedFormat(image.getFormat(), image.getDataSize(), w, h, 1);
        createTexture(GL_TEXTURE_2D);
        if (hasMipmaps())
            gluBuild2DMipmaps(GL_TEXTURE_2D, gl.internalFormat, w, h, gl.format, gl.type, image.getData());
        else
            glTexImage2D(GL_TEXTURE_2D, 0, gl.internalFormat, w, h, 0, gl.format, gl.type, image.getData());
    }
    glDisable(GL_TEXTURE_2D);
}

void TextureImage::upload3D(const Img::Image3D& image) {
    if (!hasContextExtension("GL_EXT_texture3D"))
        throw std::runtime_error("3D textures are not supported");
    const int32_t w = image.getWidth(), h = image.getHeight(), d = image.getDepth();
    const GLPixelFormat gl = uncompressedFormat(image.getFormat(), image.getDataSize(), w, h, d);
    // No mipmaps for three dimensions, whatever the filter.
    createTexture(GL_TEXTURE_3D);
    glTexImage3D(GL_TEXTURE_3D, 0, gl.internalFormat, w, h, d, 0, gl.format, gl.type, image.getData());
    glDisable(GL_TEXTURE_3D);
}

void TextureImage::uploadCubeMap(const Img::ImageCubeMap& cube) {
    if (!hasContextExtension("GL_ARB_texture_cube_map") && !hasContextExtension("GL_EXT_texture_cube_map"))
        throw std::runtime_error("Cubemap textures are not supported");
    // Every face exactly a two-dimensional image of the cube map's size and format,
    // holding all its pixels. The cube map holds the faces alive meanwhile.
    const Img::Image2D* faces[Img::ImageCubeMap::kFaceCount] = {};
    GLPixelFormat gl;
    for (int i = 0; i < Img::ImageCubeMap::kFaceCount; ++i) {
        const Img::Image* face = cube.getFace(i).get();
        if (!face || typeid(*face) != typeid(Img::Image2D))
            refuseUpload("cube map face missing");
        faces[i] = static_cast<const Img::Image2D*>(face);
        if (faces[i]->getWidth() != cube.getWidth() || faces[i]->getHeight() != cube.getHeight() ||
            faces[i]->getFormat() != cube.getFormat())
            refuseUpload("cube map faces differ");
        gl = uncompressedFormat(cube.getFormat(), faces[i]->getDataSize(), cube.getWidth(), cube.getHeight(),
                                1);
    }
    createTexture(GL_TEXTURE_CUBE_MAP);
    for (int i = 0; i < Img::ImageCubeMap::kFaceCount; ++i) {
        const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + i;
        const int32_t w = faces[i]->getWidth(), h = faces[i]->getHeight();
        if (hasMipmaps())
            gluBuild2DMipmaps(target, gl.internalFormat, w, h, gl.format, gl.type, faces[i]->getData());
        else
            glTexImage2D(target, 0, gl.internalFormat, w, h, 0, gl.format, gl.type, faces[i]->getData());
    }
    glDisable(GL_TEXTURE_CUBE_MAP);
}

void TextureImage::read(std::istream& in) {
    Texture::read(in);
    std::string name = readName(in);
    checkRecord(in);
    Core::Ref<Img::Image> image;
    if (!name.empty())
        if (const Img::ImageManager* manager = Img::ImageManager::existingInstance())
            image = manager->find(name);
    if (image)
        checkBytes(imageTextureBytes(*image, hasMipmaps()));
    setImage(image);
    m_imageName = std::move(name);
    // Shares what a live entry uploaded of the picture with these filters;
    // nothing is made here.
    if (m_image)
        m_upload = Upload::of(m_image, m_filter);
}

void TextureImage::write(std::ostream& out) const {
    Texture::write(out);
    Core::writeString(out, getName());
}

} // namespace Rend
