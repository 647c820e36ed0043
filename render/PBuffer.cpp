/*
 * Draws into an off-screen framebuffer object and hands its colour image on as a texture. create
 * records the size and makes the depth texture object; realize makes the OpenGL objects, at once
 * or at the first begin or bindTexture. A nonzero m_framebuffer marks them as made, and m_active
 * marks the span between begin and end, when bindTexture does nothing. The content charge is taken
 * in realize before the objects are made and given back in deleteObjects. After destroy the target
 * can be created again.
 */
#include "render/PBuffer.h"

#include <stdexcept>
#include <typeinfo>

#include "platform/GLContext.h"
#include "render/TextureLibrary.h"

namespace Rend {

namespace {

constexpr uint64_t kColorTexelBytes = 4; // RGBA8

// Colour attachment 0 for drawing and reading, on the bound framebuffer.
void selectColorAttachment() {
    const GLenum buffer = GL_COLOR_ATTACHMENT0_EXT;
    if (hasContextExtension("GL_ARB_draw_buffers"))
        glDrawBuffers(1, &buffer);
    glDrawBuffer(buffer);
    // Reading is switched as well, so that a copy from the frame buffer while the target is active
    // takes the target's colour.
    glReadBuffer(buffer);
}

const char* statusText(GLenum status) {
    switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT:
        return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT:
        return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
        return "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
        return "GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT:
        return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT:
        return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT";
    case GL_FRAMEBUFFER_UNSUPPORTED_EXT:
        return "GL_FRAMEBUFFER_UNSUPPORTED_EXT";
    // Also reached for 0, which glCheckFramebufferStatusEXT returns when the call itself fails.
    default:
        return "FBO programmer error";
    }
}

} // namespace

uint64_t PBuffer::targetBytes(int32_t width, int32_t height, bool mipmap) {
    const uint64_t color = textureBytes(kColorTexelBytes, width, height, 1, mipmap);
    const uint64_t depth = textureBytes(DepthTexture::kTexelBytes, width, height);
    // Compares before adding, since the sum could wrap: with color at UINT64_MAX and depth at 4
    // the answer is UINT64_MAX, not 3.
    return color > UINT64_MAX - depth ? UINT64_MAX : color + depth;
}

int64_t PBuffer::heldBytes(int32_t width, int32_t height, bool mipmap) {
    // Each figure saturates far below the range of a charge.
    return driverObjectBytes(driverTextureBytes(kColorTexelBytes, width, height, mipmap)) +
           driverObjectBytes(driverTextureBytes(DepthTexture::kTexelBytes, width, height)) +
           kDriverFramebufferBytes;
}

Framebuffer::~Framebuffer() {
    destroy();
}

void Framebuffer::checkStatus() {
    const GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT)
        throw std::runtime_error(statusText(status));
}

void Framebuffer::create(int32_t width, int32_t height, bool mipmap) {
    create(width, height, mipmap, true);
}

void Framebuffer::createForFirstUse(int32_t width, int32_t height, bool mipmap) {
    create(width, height, mipmap, false);
}

void Framebuffer::create(int32_t width, int32_t height, bool mipmap, bool now) {
    // Comes before the old target is destroyed, so a size over the limit leaves an existing target
    // usable. The depth texture below takes its name from m_name, so setName belongs before
    // create.
    checkTextureBytes(typeid(*this), targetBytes(width, height, mipmap));
    if (m_depth)
        destroy();
    m_width = width;
    m_height = height;
    m_mipmap = mipmap;
    m_depth = new DepthTexture(m_name + "Depth", width, height);
    // Without a context the objects are made at the first begin or bindTexture.
    if (now && isGLContextCurrent()) {
        try {
            realize();
        } catch (...) {
            // The depth texture is not in the library yet, so dropping this reference is enough to
            // leave the target as not created.
            m_depth = nullptr;
            m_width = m_height = 0;
            m_mipmap = false;
            throw;
        }
    }
    TextureLibrary::instance().add(m_depth);
}

void Framebuffer::realize() {
    if (m_framebuffer != 0 || !m_depth)
        return;
    // When the charge does not fit, m_framebuffer stays 0 and the next begin or bindTexture tries
    // again.
    if (!m_charge.take(heldBytes(m_width, m_height, m_mipmap), "render target"))
        return;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);

    glGenTextures(1, &m_colorTexture);
    glBindTexture(GL_TEXTURE_2D, m_colorTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (m_mipmap) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glGenerateMipmapEXT(GL_TEXTURE_2D);
    } else {
        // The default minifying filter reads mipmaps, and without them the texture would be
        // incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    glBindTexture(GL_TEXTURE_2D, 0);

    // Gives the depth texture its OpenGL name, which the attachment below needs.
    m_depth->upload();
    glBindTexture(GL_TEXTURE_2D, 0);

    glGenFramebuffersEXT(1, &m_framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, m_colorTexture, 0);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, m_depth->getId(),
                              0);
    selectColorAttachment();
    try {
        checkStatus();
    } catch (...) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(previous));
        deleteObjects();
        m_depth->unload();
        throw;
    }
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(previous));
    // The window's framebuffer was bound before: it goes on with its back buffer for drawing and
    // reading.
    if (previous == 0) {
        glDrawBuffer(GL_BACK);
        glReadBuffer(GL_BACK);
    }
}

// Zeroing both names lets realize make the objects anew. The depth texture is left to the caller.
void Framebuffer::deleteObjects() {
    // Without a context (a target outliving its window) the names are only forgotten.
    const bool current = isGLContextCurrent();
    if (m_framebuffer != 0 && current)
        glDeleteFramebuffersEXT(1, &m_framebuffer);
    m_framebuffer = 0;
    if (m_colorTexture != 0 && current)
        glDeleteTextures(1, &m_colorTexture);
    m_colorTexture = 0;
    m_charge.release();
}

void Framebuffer::destroy() {
    // end reloads the matrices, pops the attributes and may rebuild mipmaps in the colour texture,
    // so it runs before the objects are deleted.
    if (m_active && isGLContextCurrent())
        end();
    m_active = false;
    deleteObjects();
    if (m_depth) {
        // Only a library that still exists: at shutdown it is gone before the
        // renderer frees its targets.
        if (TextureLibrary* library = TextureLibrary::existingInstance())
            library->remove(m_depth);
        // Its OpenGL texture goes with the last reference.
        m_depth = nullptr;
    }
}

void Framebuffer::begin() {
    if (m_active || !m_depth)
        return;
    realize();
    // The target did not fit the content total: m_active stays false, so the matching end does
    // nothing and drawing goes where it went before.
    if (m_framebuffer == 0)
        return;
    glGetFloatv(GL_PROJECTION_MATRIX, m_savedProjection);
    glGetFloatv(GL_MODELVIEW_MATRIX, m_savedModelView);
    // Keeps the target's own colour texture from staying bound while it is drawn into; reading it
    // then gives undefined results in OpenGL.
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
    selectColorAttachment();
    try {
        checkStatus();
    } catch (...) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        throw;
    }
    // Set once the status is good, just before the push, so that end pops the attributes exactly
    // when begin pushed them.
    m_active = true;
    glPushAttrib(GL_VIEWPORT_BIT | GL_SCISSOR_BIT);
    glViewport(0, 0, m_width, m_height);
    glScissor(0, 0, m_width, m_height);
    glDisable(GL_SCISSOR_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void Framebuffer::end() {
    if (!m_active)
        return;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    // The smaller levels are rebuilt from what was just drawn into level 0.
    if (m_mipmap) {
        glBindTexture(GL_TEXTURE_2D, m_colorTexture);
        glGenerateMipmapEXT(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    m_active = false;
    glPopAttrib();
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m_savedProjection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m_savedModelView);
}

void Framebuffer::bindTexture() {
    if (m_active || !m_depth)
        return;
    // While UnmadeUntilDrawn is active, a target not yet made stays unmade and shows nothing.
    if (!UnmadeUntilDrawn::active())
        realize();
    // Unmade, it binds no texture, so that no other texture takes the states set after.
    glBindTexture(GL_TEXTURE_2D, m_colorTexture);
    if (m_framebuffer == 0)
        return;
    glEnable(GL_TEXTURE_2D);
}

void Framebuffer::unbindTexture() {
    if (m_active)
        return;
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

} // namespace Rend
