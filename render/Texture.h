#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <typeinfo>

#include "core/NameIndex.h"
#include "core/StoredCount.h"
#include "core/Streamable.h"

namespace Rend {

// Most bytes one stored texture, depth texture or render target may ask of the
// GPU: all its levels, faces and attachments together.
inline constexpr uint64_t kMaxTextureBytes = 256ull << 20;

// Bytes of a texture of width x height x layers texels (layers: depth or cube
// faces; negative extents count as 0), with mipmaps 4/3 of that; saturates
// instead of wrapping.
uint64_t textureBytes(uint64_t texelBytes, int64_t width, int64_t height, int64_t layers = 1,
                      bool mipmaps = false);
// Bytes Mesa's software renderer holds for the texels of a 2D texture of
// width x height (each level when mipmapped): measured with glTexImage2D over
// shapes from 1 x 1 to 100 x 100, 1 x 1000 and 1000 x 1, each level takes
// width and height rounded up to kDriverTexelBlock and rows padded to
// kDriverRowBytes, and three-byte texels are kept in four. A narrow texture
// thus holds many times its texels (2 x 1536 depth: 96 KiB, not 12 KiB).
// A texture of any texels also holds kDriverImageBytes more (the same over all
// those shapes), and each mipmap level past the first kDriverLevelBytes more
// (100 to 220 bytes a level measured, over 2D, 1D and cube chains).
inline constexpr int64_t kDriverTexelBlock = 4;
inline constexpr int64_t kDriverImageBytes = 688;
inline constexpr int64_t kDriverLevelBytes = 256;
// What it holds for a texture object besides its texels: the allocator's
// growth over 2,000 empty depth textures made and kept, less the objects
// themselves (about 1,300 bytes each).
inline constexpr int64_t kDriverObjectBytes = 1344;
inline constexpr int64_t kDriverRowBytes = 64;
uint64_t driverTextureBytes(uint64_t texelBytes, int64_t width, int64_t height, bool mipmaps = false);
// The same for a 1D texture: its one row is padded alike but not rounded up
// to a block of rows. Mipmapped (levels built one by one), it held twice its
// levels at every width measured, 64 to 16,384.
uint64_t driverLineTextureBytes(uint64_t texelBytes, int64_t width, bool mipmaps = false);
// The same for a 3D texture (never mipmapped here): depth slices, each padded
// as a 2D level (1 x 1 x 300 RGBA: 75 KiB, not 1.2 KiB).
uint64_t driverVolumeTextureBytes(uint64_t texelBytes, int64_t width, int64_t height, int64_t depth);
// What one texture object holds in all, for what its images hold: those bytes
// and kDriverObjectBytes, saturating well below the range of a charge.
int64_t driverObjectBytes(uint64_t imageBytes);
// Refuses a stored record of that class: std::runtime_error "unable to read " +
// the class name + ": " + what.
[[noreturn]] void refuseRecord(const std::type_info& type, const char* what);
// Refuses with "texture too large" past kMaxTextureBytes.
void checkTextureBytes(const std::type_info& type, uint64_t bytes);

// While one lives, textures drawn into at run time (internal textures, render
// targets) that are not made yet stay so when bound: a binding then only sets
// state (a material applied while its library is read), and they are made at
// the first use that draws. So reads that a later read replaces make none.
class UnmadeUntilDrawn {
public:
    UnmadeUntilDrawn() { ++s_depth; }
    ~UnmadeUntilDrawn() { --s_depth; }
    UnmadeUntilDrawn(const UnmadeUntilDrawn&) = delete;
    UnmadeUntilDrawn& operator=(const UnmadeUntilDrawn&) = delete;
    static bool active() { return s_depth > 0; }

private:
    static inline thread_local int s_depth = 0;
};

// A named GPU image, bound to a texture unit by the renderer and found by name
// in the texture library. The kinds say which names they answer to and how they
// upload. The OpenGL texture is made at the first bind (or upload), never while
// reading, so textures can be read and written without an OpenGL context.
class Texture : public Core::Streamable, public Core::IndexedName {
public:
    // Largest width or height a stored texture may ask for.
    static constexpr int32_t kMaxSize = 16384;

    // The base record: the filter mode. Modes 0 to 5 select the filters (see
    // GLStates::sendTextureFilter), any other filters linearly; every mode is kept
    // and written back as read. Above 1 a mode also gives the texture mipmaps.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    virtual bool hasName(const std::string& name) const = 0;
    // Hands take each name hasName is true for, and marks the objects they come
    // from, for a registry's index. By default the one name getName gives: a kind
    // that answers to other names as well overrides it.
    virtual void takeNames(const Core::ListNameIndex::Take& take) const;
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
    // Ends a read whose stream ran dry, whose width or height is outside
    // minimum..kMaxSize, or which asks for more than kMaxTextureBytes.
    void checkRecord(const std::istream& in) const;
    void checkSize(int32_t width, int32_t height, int32_t minimum) const;
    void checkBytes(uint64_t bytes) const { checkTextureBytes(typeid(*this), bytes); }
    [[noreturn]] void refuse(const char* what) const { refuseRecord(typeid(*this), what); }
    // Holds charge at bytes, what the driver holds for the texture at its new
    // size (nothing taken again for the same figure); past the content total
    // the OpenGL texture goes and the answer is false.
    bool holdCharge(Core::ContentCharge& charge, int64_t bytes, const char* what);
    // A stored name, charged as it is read and held at its length: a name may
    // be as long as the text cap. What the name before held goes back.
    std::string readName(std::istream& in) {
        m_nameCharge.restart();
        return Core::readString(in, m_nameCharge, "texture name");
    }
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

private:
    Core::ReadCharge m_nameCharge;
};

// Whether the current context has the extension: as the renderer read it when
// there is a renderer that did, otherwise as the context reports it.
bool hasContextExtension(const char* name);

} // namespace Rend
