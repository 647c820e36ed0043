#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "core/Budget.h"
#include "core/Factory.h"
#include "render/Texture.h"

namespace Rend {

// An empty two-dimensional texture of a given size and pixel format, filled at
// run time by copying from the frame buffer. Bound, it flips the texture matrix
// so that what was copied bottom-up shows the right way round. Its OpenGL
// texture goes with it.
//
// A record asks for the texture in a few bytes, so the OpenGL texture is
// content it builds: made at its first use, and charged to the content total
// (core/Budget.h) at the size it has, mipmaps included. One that does not fit
// what is left of the total is not made: it binds nothing and takes no copies.
class InternalTexture : public Texture {
public:
    InternalTexture();
    ~InternalTexture() override;

    // Only while there is no OpenGL texture; ignored afterwards.
    void setSize(int32_t width, int32_t height, int32_t format);
    void setName(const std::string& name) { rename(m_name, name); }
    int32_t getWidth() const { return m_width; }
    int32_t getHeight() const { return m_height; }
    int32_t getFormat() const { return m_format; }

    // Defines the texture anew from a rectangle of the read buffer.
    void copyFromFramebuffer(int32_t x, int32_t y, int32_t width, int32_t height);
    // Replaces a rectangle of the texture at (xOffset, yOffset) by one of the read buffer.
    void copySubFromFramebuffer(int32_t xOffset, int32_t yOffset, int32_t x, int32_t y, int32_t width,
                                int32_t height);

    bool hasName(const std::string& name) const override { return name == m_name; }
    std::string getName() const override { return m_name; }
    void bind() override;
    void unbind() override;
    void upload() override;
    void unload() override;
    // Bytes of the content total the texture holds now.
    int64_t getChargedBytes() const { return m_charge.bytes(); }

    // Base record, name, width, height, format; sizes outside 0..16384, formats
    // outside the pixel formats and textures over kMaxTextureBytes are refused.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    // Holds the charge of the texture at width x height; past the total the
    // OpenGL texture goes and the answer is false.
    bool charged(int32_t width, int32_t height);
    // Makes the OpenGL texture when there is none; whether there is one.
    bool made();

    std::string m_name;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_format = 8; // RGBA
    Core::ContentCharge m_charge;
};

CORE_CREATOR(InternalTexture);

} // namespace Rend
