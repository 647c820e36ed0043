#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "core/Streamable.h"

namespace Rend {

// A named GPU image, bound to a texture unit by the renderer and found by name
// in the texture library. The kinds say which names they answer to and how they
// upload. The OpenGL texture is made at the first bind (or upload), never while
// reading, so textures can be read and written without an OpenGL context.
class Texture : public Core::Streamable {
public:
    // Filter modes 0 to 5 select the filters (see GLStates::sendTextureFilter);
    // above 1 they also give the texture mipmaps.
    static constexpr int32_t kMaxFilter = 5;
    // Largest width or height a stored texture may ask for.
    static constexpr int32_t kMaxSize = 16384;

    // The base record: the filter mode. A stored mode outside 0..5 is refused.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    virtual bool hasName(const std::string& name) const = 0;
    // Makes the texture current on the active unit, uploading it first when needed.
    virtual void bind() = 0;
    virtual void unbind() = 0;
    virtual void upload() = 0;
    // Deletes the OpenGL texture, if any.
    virtual void unload();
    virtual std::string getName() const = 0;

    GLuint getId() const { return m_id; }
    GLenum getTarget() const { return m_target; }
    int32_t getFilter() const { return m_filter; }
    // Takes effect at the next upload.
    void setFilter(int32_t filter) { m_filter = filter; }

    // Whether the OpenGL texture exists (no OpenGL call while the name is 0).
    bool isUploaded() const;

protected:
    bool hasMipmaps() const { return m_filter > 1; }
    // Sets the filters of the texture just bound to target from the filter mode,
    // through the renderer when there is one.
    void applyFilter(GLenum target) const;
    // The texture matrix that turns images drawn bottom-up the right way round, and
    // the identity again; both end in modelview mode.
    static void flipTextureMatrix();
    static void resetTextureMatrix();
    // Ends a read whose stream ran dry, or whose width or height is outside 1..kMaxSize.
    void checkRecord(const std::istream& in) const;
    void checkSize(int32_t width, int32_t height) const;
    [[noreturn]] void refuse(const char* what) const;
    // Copies of the read buffer into a 2D texture, uploading it first when needed;
    // the texture is left bound and 2D texturing off. With generateMipmaps the
    // copy also rebuilds the mipmaps.
    void copyImage2D(GLenum internalFormat, bool generateMipmaps, int32_t x, int32_t y, int32_t width,
                     int32_t height);
    void copySubImage2D(bool generateMipmaps, int32_t xOffset, int32_t yOffset, int32_t x, int32_t y,
                        int32_t width, int32_t height);

    GLuint m_id = 0;
    GLenum m_target = 0;
    int32_t m_filter = 1; // linear
};

// Whether the current context has the extension: as the renderer read it when
// there is a renderer that did, otherwise as the context reports it.
bool hasContextExtension(const char* name);

} // namespace Rend
