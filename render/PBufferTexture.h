#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "core/Factory.h"
#include "core/Ref.h"
#include "render/PBuffer.h"
#include "render/Texture.h"

namespace Rend {

// The stored form of a render target and the texture that shows its colour.
// Reading one makes the renderer create the target it names; binding it binds
// the target's colour texture (flipped like an internal texture). The target
// owns the OpenGL texture, so upload and unload do nothing.
class PBufferTexture : public Texture {
public:
    PBufferTexture();

    Core::Ref<PBuffer> getPBuffer() const { return m_pbuffer; }
    // Replaces the target; the record then stores the new target's values.
    virtual void setPBuffer(const Core::Ref<PBuffer>& pbuffer);

    // Only with a target: its name.
    bool hasName(const std::string& name) const override;
    void takeNames(const Core::ListNameIndex::Take& take) const override;
    // The target's name; without target, the name the texture was read with.
    std::string getName() const override;
    void bind() override;
    void unbind() override;
    void upload() override {}
    void unload() override {}

    // Base record, target name, width, height (1..16384 when there is a name, and
    // the target within kMaxTextureBytes) and the mipmap byte. With a name and a
    // renderer, the renderer creates the target, whose OpenGL objects wait for its
    // first use; without a renderer the values are kept and written back.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    Core::Ref<PBuffer> m_pbuffer;
    // The stored target, as read, while there is no target.
    std::string m_name;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_mipmap = false;
};

CORE_CREATOR(PBufferTexture);

} // namespace Rend
