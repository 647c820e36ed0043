#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "core/Budget.h"
#include "core/Factory.h"
#include "render/Texture.h"

namespace Rend {

// A 24-bit depth texture compared against depth values when bound (shadow
// maps). Each framebuffer keeps its depth in one, registered in the texture
// library under the target's name followed by "Depth". Its OpenGL texture goes
// with it.
//
// One read from a stored record is content it builds: charged to the content
// total while its OpenGL texture exists (a framebuffer's is charged by the
// framebuffer), and not made past the total, binding nothing.
class DepthTexture : public Texture {
public:
    // A 24-bit depth value is kept in 32 bits.
    static constexpr uint64_t kTexelBytes = 4;

    DepthTexture();
    // A named depth texture of that size; its OpenGL texture is made at the first
    // upload.
    DepthTexture(const std::string& name, int32_t width, int32_t height);
    ~DepthTexture() override;

    void setName(const std::string& name) { rename(m_name, name); }
    int32_t getWidth() const { return m_width; }
    int32_t getHeight() const { return m_height; }
    // Only while there is no OpenGL texture: stores the size and uploads at once
    // when an OpenGL context is current (otherwise at the first use).
    void setSize(int32_t width, int32_t height);

    // Defines the texture from the depth of a rectangle of the current frame
    // buffer, or replaces a rectangle of it at (xOffset, yOffset).
    void copyFromFramebuffer(int32_t x, int32_t y, int32_t width, int32_t height);
    void copySubFromFramebuffer(int32_t xOffset, int32_t yOffset, int32_t x, int32_t y, int32_t width,
                                int32_t height);

    bool hasName(const std::string& name) const override { return name == m_name; }
    std::string getName() const override { return m_name; }
    // Binding turns on the depth comparison (less or equal) and clamps to the edge;
    // unbinding turns the comparison off.
    void bind() override;
    void unbind() override;
    void upload() override;
    void unload() override;
    // Bytes of the content total the texture holds now.
    int64_t getChargedBytes() const { return m_charge.bytes(); }

    // Base record, name, width, height (each 0..16384, kMaxTextureBytes together);
    // then setSize.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    // Holds the charge of a stored texture at width x height; past the total
    // the OpenGL texture goes and the answer is false.
    bool charged(int32_t width, int32_t height);

    std::string m_name;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_stored = false;
    Core::ContentCharge m_charge;
};

CORE_CREATOR(DepthTexture);

} // namespace Rend
