#include "render/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_MODULE_H

#include <malloc.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>
#include <stdexcept>

#include "core/Convert.h"
#include "core/Resource.h"
#include "platform/GLContext.h"
#include "render/GLError.h"
#include "render/GlyphImage.h"

namespace Rend {

// FreeType's library and face for one load, freed on every way out. What
// FreeType holds meanwhile (the face's tables, the interpreter's stacks a font
// sizes, a glyph's bitmap) is charged to the content total as it allocates.
// Past the total it is held all the same, uncharged (it is bounded by the font
// file, which is charged as read), so that the font still measures.
struct Font::Face {
    Core::ContentCharge charge;
    FT_MemoryRec_ memory{this, allocate, release, reallocate};
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    Face() {
        if (FT_New_Library(&memory, &library) != 0) {
            library = nullptr;
            throw std::runtime_error("FT_Init_FreeType failed");
        }
        FT_Add_Default_Modules(library);
        FT_Set_Default_Properties(library);
    }
    ~Face() {
        if (face)
            FT_Done_Face(face);
        FT_Done_Library(library);
    }

    // Holds bytes more of the total (less for a negative amount, never below
    // nothing).
    static void hold(FT_Memory memory, int64_t bytes) {
        Core::ContentCharge& charge = static_cast<Face*>(memory->user)->charge;
        charge.add(std::max(bytes, -charge.bytes()), "font glyphs");
    }
    static void* allocate(FT_Memory memory, long size) {
        void* block = std::malloc(size_t(std::max(size, 1L)));
        if (block)
            hold(memory, int64_t(malloc_usable_size(block)));
        return block;
    }
    static void release(FT_Memory memory, void* block) {
        hold(memory, -int64_t(malloc_usable_size(block)));
        std::free(block);
    }
    static void* reallocate(FT_Memory memory, long, long size, void* block) {
        const int64_t before = int64_t(malloc_usable_size(block));
        void* moved = std::realloc(block, size_t(std::max(size, 1L)));
        if (moved)
            hold(memory, int64_t(malloc_usable_size(moved)) - before);
        return moved;
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    static void fail() {
        throw std::runtime_error("FT_New_Face failed (there is probably a problem with your font file)");
    }
};

namespace {

struct GlyphDeleter {
    void operator()(FT_Glyph glyph) const { FT_Done_Glyph(glyph); }
};
using GlyphPtr = std::unique_ptr<FT_GlyphRec, GlyphDeleter>;

void checkHeight(unsigned height) {
    if (height < Font::kMinHeight || height > Font::kMaxHeight)
        throw std::runtime_error("font height out of range");
}

// Visits the lines of a text: cut at each newline, the part after the last one
// included (possibly empty).
template <class Visit> void forEachLine(std::string_view text, Visit visit) {
    for (;;) {
        const size_t newline = text.find('\n');
        visit(text.substr(0, newline));
        if (newline == std::string_view::npos)
            return;
        text.remove_prefix(newline + 1);
    }
}

int clampToInt(int64_t v) {
    return static_cast<int>(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

Font::~Font() {
    unload();
}

void Font::load(const std::string& path, unsigned height) {
    checkHeight(height);
    Face face;
    if (FT_New_Face(face.library, path.c_str(), 0, &face.face) != 0) {
        face.face = nullptr;
        Face::fail();
    }
    build(face, height, path);
}

void Font::load(const Core::Resource& resource, unsigned height) {
    checkHeight(height);
    Face face;
    // FreeType reads the bytes in place; the face goes before this call returns.
    if (resource.getSize() == 0 ||
        FT_New_Memory_Face(face.library, resource.getData(), static_cast<FT_Long>(resource.getSize()), 0,
                           &face.face) != 0) {
        face.face = nullptr;
        Face::fail();
    }
    build(face, height, resource.getName());
}

// Rasterises the 128 glyphs and only then replaces what the font held, so a
// failure leaves the font as it was.
void Font::build(Face& face, unsigned height, const std::string& name) {
    const FT_F26Dot6 size = static_cast<FT_F26Dot6>(height) * 64;
    // Bitmap fonts refuse sizes they have no strike for.
    if (FT_Set_Char_Size(face.face, size, size, 96, 96) != 0)
        throw std::runtime_error("FT_Set_Char_Size failed");
    Glyph glyphs[kGlyphCount];
    std::vector<int32_t> advances;
    std::vector<std::vector<uint8_t>> pending;
    advances.reserve(kGlyphCount);
    pending.reserve(kGlyphCount);
    size_t textureBytes = 0, pendingBytes = 0;
    // The images are charged as they are made, with the textures they will
    // make: past the total they are dropped, as below.
    Core::ContentCharge building;
    bool keepImages = true;
    for (unsigned code = 0; code < kGlyphCount; ++code) {
        if (FT_Load_Glyph(face.face, FT_Get_Char_Index(face.face, code), FT_LOAD_DEFAULT) != 0)
            throw std::runtime_error("FT_Load_Glyph failed");
        FT_Glyph raw = nullptr;
        if (FT_Get_Glyph(face.face->glyph, &raw) != 0)
            throw std::runtime_error("FT_Get_Glyph failed");
        GlyphPtr glyph(raw);
        // Replaces the glyph with its bitmap, freeing the outline.
        FT_Glyph converted = glyph.get();
        const FT_Error error = FT_Glyph_To_Bitmap(&converted, FT_RENDER_MODE_NORMAL, nullptr, 1);
        glyph.release();
        glyph.reset(converted);
        if (error != 0 || glyph->format != FT_GLYPH_FORMAT_BITMAP)
            throw std::runtime_error("FT_Glyph_To_Bitmap failed");
        const auto* bitmapGlyph = reinterpret_cast<const FT_BitmapGlyphRec*>(glyph.get());
        const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
        if (bitmap.width > kMaxGlyphPixels || bitmap.rows > kMaxGlyphPixels)
            throw std::runtime_error("font glyph too large");

        Glyph& g = glyphs[code];
        g.left = bitmapGlyph->left;
        g.top = bitmapGlyph->top;
        g.width = static_cast<int>(bitmap.width);
        g.rows = static_cast<int>(bitmap.rows);
        g.texWidth = static_cast<int>(powerOfTwoAtLeast(bitmap.width));
        g.texHeight = static_cast<int>(powerOfTwoAtLeast(bitmap.rows));
        textureBytes += size_t(g.texWidth) * size_t(g.texHeight) * kTexelBytes;
        if (textureBytes > kMaxTextureBytes)
            throw std::runtime_error("font glyph too large");
        g.advance =
            static_cast<int>(std::clamp<FT_Pos>(face.face->glyph->advance.x >> 6, -(1 << 20), 1 << 20));
        const size_t imageBytes = size_t(g.width) * size_t(g.rows) * kTexelBytes;
        pendingBytes += imageBytes;
        if (keepImages && !building.add(int64_t(imageBytes) + int64_t(g.texWidth) * g.texHeight * kTexelBytes,
                                        "font glyphs")) {
            keepImages = false;
            pending = {};
        }
        if (keepImages)
            pending.push_back(glyphTexels(bitmap, bitmap.width, bitmap.rows));
        advances.push_back(g.advance);
    }

    unload();
    std::copy(std::begin(glyphs), std::end(glyphs), std::begin(m_glyphs));
    m_advances = std::move(advances);
    m_size = static_cast<float>(height);
    rename(m_name, name);
    // Until the upload both the images and the textures are held. Past the
    // total the glyphs are dropped: the font measures but makes nothing.
    building.release();
    if (keepImages && m_charge.take(int64_t(textureBytes + pendingBytes), "font glyphs"))
        m_pending = std::move(pending);
    if (isGLContextCurrent())
        upload();
}

int64_t Font::uploadedBytes() const {
    int64_t bytes = 0;
    for (const Glyph& g : m_glyphs)
        bytes += int64_t(g.texWidth) * g.texHeight * int64_t(kTexelBytes);
    return bytes;
}

void Font::upload() {
    if (m_pending.size() != kGlyphCount || m_listBase != 0)
        return;
    const GLuint base = glGenLists(kGlyphCount);
    if (base == 0) {
        REND_CHECK_GL("Rend::Font::upload");
        return;
    }
    m_textures.assign(kGlyphCount, 0);
    glGenTextures(kGlyphCount, m_textures.data());

    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    // The glyph rows are packed; whatever unpacking the caller set is put back after.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);

    std::vector<uint8_t> padded;
    for (unsigned code = 0; code < kGlyphCount; ++code) {
        const Glyph& g = m_glyphs[code];
        const GLuint texture = m_textures[code];
        auto setUp = [texture] {
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        };
        setUp();
        // The bitmap at the top left of its power-of-two texture, zero around it.
        padded.assign(size_t(g.texWidth) * size_t(g.texHeight) * kTexelBytes, 0);
        const size_t row = size_t(g.width) * kTexelBytes;
        for (int r = 0; r < g.rows; ++r)
            std::copy_n(m_pending[code].data() + size_t(r) * row, row,
                        padded.data() + size_t(r) * size_t(g.texWidth) * kTexelBytes);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, g.texWidth, g.texHeight, 0, GL_LUMINANCE_ALPHA,
                     GL_UNSIGNED_BYTE, padded.data());
        // Each image goes once its texture holds it, so that the images and
        // the textures are never all held at once.
        std::vector<uint8_t>().swap(m_pending[code]);

        const float tx = static_cast<float>(g.width) / static_cast<float>(g.texWidth);
        const float ty = static_cast<float>(g.rows) / static_cast<float>(g.texHeight);
        const float top = static_cast<float>(-g.top);
        const float bottom = static_cast<float>(g.rows - g.top);
        const float right = static_cast<float>(g.width);
        glNewList(base + code, GL_COMPILE);
        setUp();
        glPushMatrix();
        glTranslatef(static_cast<float>(g.left), 0, 0);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(0, top);
        glTexCoord2f(0, ty);
        glVertex2f(0, bottom);
        glTexCoord2f(tx, ty);
        glVertex2f(right, bottom);
        glTexCoord2f(tx, 0);
        glVertex2f(right, top);
        glEnd();
        glPopMatrix();
        glTranslatef(static_cast<float>(g.advance), 0, 0);
        glEndList();
    }

    glPopClientAttrib();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    REND_CHECK_GL("Rend::Font::upload");
    m_listBase = base;
    m_pending.clear();
    m_pending.shrink_to_fit();
    // Only the textures stay.
    m_charge.take(uploadedBytes(), "font glyphs");
}

void Font::unload() {
    // Without a current context the GL objects went with their context, or belong to
    // one that is not ours to touch now.
    if ((m_listBase != 0 || !m_textures.empty()) && isGLContextCurrent()) {
        if (m_listBase != 0)
            glDeleteLists(m_listBase, kGlyphCount);
        if (!m_textures.empty())
            glDeleteTextures(kGlyphCount, m_textures.data());
    }
    m_listBase = 0;
    m_textures.clear();
    m_pending.clear();
    m_advances.clear();
    std::fill(std::begin(m_glyphs), std::end(m_glyphs), Glyph{});
    m_size = 0;
    m_charge.release();
}

void Font::begin() {
    upload();
    glPushAttrib(GL_LIST_BIT | GL_ENABLE_BIT | GL_TRANSFORM_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0);
    glListBase(m_listBase);
    REND_CHECK_GL("Rend::Font::begin");
}

void Font::end() {
    glPopAttrib();
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    REND_CHECK_GL("Rend::Font::end");
}

void Font::print(float x, float y, std::string_view text) {
    if (m_listBase == 0)
        return;
    const float lineHeight = getLineHeight();
    std::string glyphs; // a line without the bytes that have no glyph
    int line = 0;
    forEachLine(text, [&](std::string_view part) {
        if (std::any_of(part.begin(), part.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 128; })) {
            glyphs.clear();
            std::copy_if(part.begin(), part.end(), std::back_inserter(glyphs),
                         [](char c) { return static_cast<unsigned char>(c) < 128; });
            part = glyphs;
        }
        glPushMatrix();
        glTranslatef(x, y + static_cast<float>(line) * lineHeight, 0);
        glCallLists(static_cast<GLsizei>(part.size()), GL_UNSIGNED_BYTE, part.data());
        glPopMatrix();
        ++line;
    });
    REND_CHECK_GL("Rend::Font::print");
}

void Font::printf(float x, float y, const char* format, ...) {
    if (!format)
        return;
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (written < 0)
        return;
    print(x, y, buffer);
}

int Font::printChar(float x, float y, unsigned char code) {
    const int width = getGlyphWidth(code);
    if (m_listBase == 0 || code >= kGlyphCount)
        return width;
    glPushMatrix();
    glTranslatef(x, y, 0);
    glCallLists(1, GL_UNSIGNED_BYTE, &code);
    glPopMatrix();
    REND_CHECK_GL("Rend::Font::printChar");
    return width;
}

int Font::getGlyphWidth(unsigned char code) const {
    if (!isLoaded()) {
        std::cerr << "SIZE: " << m_advances.size() << " GLYPH:" << static_cast<int>(code) << " "
                  << static_cast<char>(code) << std::endl;
        throw std::runtime_error("font width lookup error");
    }
    return code < kGlyphCount ? m_advances[code] : 0;
}

int Font::getTextWidth(std::string_view text) const {
    int64_t width = 0;
    for (const char c : text)
        width += c == '\t' ? 4 * getGlyphWidth(' ') : getGlyphWidth(static_cast<unsigned char>(c));
    return clampToInt(width);
}

int Font::getTextHeight(std::string_view text) const {
    const auto lines = 1 + std::count(text.begin(), text.end(), '\n');
    if (lines == 1)
        return static_cast<int>(m_size);
    return Core::saturateToInt(static_cast<float>(lines) * getLineHeight());
}

void Font::getTextSize(std::string_view text, int& width, int& height) const {
    int widest = 0;
    forEachLine(text, [&](std::string_view line) { widest = std::max(widest, getTextWidth(line)); });
    width = widest;
    height = getTextHeight(text);
}

} // namespace Rend
