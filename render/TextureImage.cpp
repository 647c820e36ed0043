#include "render/TextureImage.h"

#include <GL/glu.h>

#include <stdexcept>
#include <string>
#include <typeinfo>

#include "image/ImageManager.h"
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
// filter builds (none for compressed and three-dimensional images).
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

} // namespace

TextureImage::~TextureImage() {
    if (m_image)
        Texture::unload();
}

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
    // Each kind checks everything before the OpenGL texture is made, so a refused
    // image leaves nothing behind.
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
    std::string name = Core::readString(in);
    checkRecord(in);
    Core::Ref<Img::Image> image;
    if (!name.empty())
        if (const Img::ImageManager* manager = Img::ImageManager::existingInstance())
            image = manager->find(name);
    if (image)
        checkBytes(imageTextureBytes(*image, hasMipmaps()));
    setImage(image);
    m_imageName = std::move(name);
}

void TextureImage::write(std::ostream& out) const {
    Texture::write(out);
    Core::writeString(out, getName());
}

} // namespace Rend
