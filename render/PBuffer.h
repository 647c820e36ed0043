#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>

#include "core/Budget.h"
#include "core/NameIndex.h"
#include "core/Ref.h"
#include "render/DepthTexture.h"

namespace Rend {

// A named off-screen render target: effects draw into it between begin and end
// and then use its colour as a texture. Not a stored class: targets are made by
// the renderer (Renderer::createRenderTarget) when a PBufferTexture is read.
class PBuffer : public Core::Countable, public Core::IndexedName {
public:
    void setName(const std::string& name) { rename(m_name, name); }
    const std::string& getName() const { return m_name; }
    int32_t getWidth() const { return m_width; }
    int32_t getHeight() const { return m_height; }
    bool getMipmap() const { return m_mipmap; }

    // What a target of that size asks of the GPU: an RGBA8 colour texture (with
    // its mipmaps) and a depth texture. The size a stored target may ask for.
    static uint64_t targetBytes(int32_t width, int32_t height, bool mipmap);
    // What the driver holds for it, as for textures (render/Texture.h): both
    // images padded, the colour one's levels alike, the two texture objects and
    // the framebuffer object. What a target is charged.
    static int64_t heldBytes(int32_t width, int32_t height, bool mipmap);
    // A framebuffer object's own bytes, both textures attached and its status
    // checked: the heap's growth over 500 of them, 1,657 bytes each.
    static constexpr int64_t kDriverFramebufferBytes = 1664;

    // Makes the target's objects and registers its depth texture. A target over
    // kMaxTextureBytes is refused ("unable to read " + class name + ": texture too
    // large") before anything is made.
    virtual void create(int32_t width, int32_t height, bool mipmap) = 0;
    // Deletes them and unregisters the depth texture.
    virtual void destroy() = 0;
    // From begin to end, drawing goes into the target.
    virtual void begin() = 0;
    virtual void end() = 0;
    // Binds or unbinds the colour texture for drawing.
    virtual void bindTexture() = 0;
    virtual void unbindTexture() = 0;

protected:
    std::string m_name;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_mipmap = false;
};

// A render target on a framebuffer object: an RGBA8 colour texture (with
// mipmaps rebuilt at every end when asked for) and a 24-bit depth texture.
//
// States: not created; created (its OpenGL objects made, or waiting for the
// first begin or bindTexture when create ran without an OpenGL context); active
// between begin and end. begin while active and end while idle do nothing, and
// so do bindTexture and unbindTexture while active.
//
// What a target makes is charged to the content total (core/Budget.h); a
// target that does not fit what is left of it is not made: begin leaves the
// drawing where it was and bindTexture binds nothing.
//
// An incomplete framebuffer throws std::runtime_error naming its status, after
// deleting what was made for it and binding no framebuffer; the target is then
// as before the call that failed.
class Framebuffer : public PBuffer {
public:
    Framebuffer() = default;
    ~Framebuffer() override;

    void create(int32_t width, int32_t height, bool mipmap) override;
    // As create, but the OpenGL objects wait for the first begin or bindTexture
    // also with a context: a target read in a few bytes is content made where it
    // is used, so that one never used makes nothing.
    void createForFirstUse(int32_t width, int32_t height, bool mipmap);
    void destroy() override;
    // Saves both matrices, binds the framebuffer object, saves the viewport and
    // scissor box and sets them to the whole target with scissoring off, and loads
    // identity matrices. end puts all of it back.
    void begin() override;
    void end() override;
    void bindTexture() override;
    void unbindTexture() override;

    // Throws unless the bound framebuffer is complete.
    static void checkStatus();

    bool isActive() const { return m_active; }
    // Bytes of the content total the target holds now.
    int64_t getChargedBytes() const { return m_charge.bytes(); }
    GLuint getFramebufferObject() const { return m_framebuffer; }
    GLuint getColorTexture() const { return m_colorTexture; }
    // The depth texture (empty before create and after destroy).
    const Core::Ref<DepthTexture>& getDepthTexture() const { return m_depth; }

private:
    // Makes the OpenGL objects when they do not exist yet. The framebuffer bound
    // before stays bound, so a target made while another is active keeps that one
    // drawing.
    void realize();
    void deleteObjects();
    void create(int32_t width, int32_t height, bool mipmap, bool now);

    bool m_active = false;
    GLuint m_framebuffer = 0;
    GLuint m_colorTexture = 0;
    Core::Ref<DepthTexture> m_depth;
    Core::ContentCharge m_charge;
    GLfloat m_savedProjection[16] = {};
    GLfloat m_savedModelView[16] = {};
};

} // namespace Rend
