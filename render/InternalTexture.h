#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "core/Factory.h"
#include "render/Texture.h"

namespace Rend {

// An empty two-dimensional texture of a given size and pixel format, filled at
// run time by copying from the frame buffer. Bound, it flips the texture matrix
// so that what was copied bottom-up shows the right way round. Its OpenGL
// texture goes with it.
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

    // Base record, name, width, height, format; sizes outside 0..16384, formats
    // outside the pixel formats and textures over kMaxTextureBytes are refused.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    std::string m_name;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_format = 8; // RGBA
};

CORE_CREATOR(InternalTexture);

} // namespace Rend
