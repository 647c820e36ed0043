#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Budget.h"
#include "core/NameIndex.h"
#include "core/Ref.h"

namespace Core {
class Resource;
}

namespace Rend {

// A bitmap font for screen text: the character codes 0 to 127 of a font file
// rasterised by FreeType at one size, each glyph a texture and a display list that
// draws it as a textured quad on the baseline and then advances the pen. Text
// coordinates grow downwards: glyphs rise from the pen's baseline towards negative y.
//
// Loading rasterises at once; the textures and lists are made then when a context is
// current, otherwise at the first begin, so fonts can be read without a display.
// Bytes 128 to 255 have no glyph: they draw nothing and measure 0.
//
// What a font holds is content it builds from a few stored values (a height): the
// rasterised glyphs waiting for upload and their textures are charged to the
// content total (core/Budget.h). A font whose glyphs do not fit what is left of
// the total keeps its measures but makes no textures, and prints nothing.
class Font : public Core::Countable, public Core::IndexedName {
public:
    static constexpr int kGlyphCount = 128;
    // Lines are size / kLineSpacing apart.
    static constexpr float kLineSpacing = 0.63f;
    // Heights a font can be loaded at.
    static constexpr unsigned kMinHeight = 1;
    static constexpr unsigned kMaxHeight = 512;
    // Glyphs wider or taller than this many pixels are refused, and so are fonts
    // whose glyph textures together take more than kMaxTextureBytes.
    static constexpr unsigned kMaxGlyphPixels = 2048;
    static constexpr size_t kMaxTextureBytes = 256u << 20;
    // Bytes of one glyph texel, as uploaded (luminance and alpha).
    static constexpr size_t kTexelBytes = 2;

    // Placement of one rasterised glyph, in pixels.
    struct Glyph {
        int left = 0;     // from the pen to the bitmap's left edge
        int top = 0;      // from the baseline up to the bitmap's top row
        int width = 0;    // bitmap columns
        int rows = 0;     // bitmap rows
        int texWidth = 1; // powers of two holding the bitmap
        int texHeight = 1;
        int advance = 0; // pen step
    };

    Font() = default;
    ~Font() override;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Loads from a font file (the name becomes the path) or from a resource's bytes
    // (the name becomes the resource's name) at a height in points (at 96 dpi).
    // Replaces what the font held. Throws std::runtime_error for a height outside
    // kMinHeight..kMaxHeight, a file FreeType cannot read or size, and glyphs it
    // cannot load or that are too large; the font is then unchanged.
    void load(const std::string& path, unsigned height);
    void load(const Core::Resource& resource, unsigned height);
    // Frees the glyphs, their textures and lists.
    void unload();
    bool isLoaded() const { return m_advances.size() == kGlyphCount; }

    // Printing state: begin pushes the list, enable, transform and current attributes
    // and sets texturing, blending, the alpha test and the list base for print; end
    // pops them and leaves depth test and writes off and no texture bound.
    void begin();
    void end();

    // Line i of the text (cut at newlines) with its pen at (x, y + i x line height).
    // Tabs draw as their own glyph.
    void print(float x, float y, std::string_view text);
    void print(float x, float y, const char* text) { print(x, y, std::string_view(text ? text : "")); }
    // C printf formatting; at most 255 characters of the result are printed.
    void printf(float x, float y, const char* format, ...) __attribute__((format(printf, 4, 5)));
    // One glyph at (x, y); returns its width.
    int printChar(float x, float y, unsigned char code);

    // The advance of a glyph, 0 for codes 128 to 255. Throws "font width lookup
    // error" for a font that was never loaded.
    int getGlyphWidth(unsigned char code) const;
    // Sum of the glyph widths, a tab counting four blanks; newlines are not special.
    int getTextWidth(std::string_view text) const;
    int getTextWidth(const char* text) const { return getTextWidth(std::string_view(text ? text : "")); }
    // The size for one line; more lines give lines x line height, truncated.
    int getTextHeight(std::string_view text) const;
    int getTextHeight(const char* text) const { return getTextHeight(std::string_view(text ? text : "")); }
    // Width of the widest line and the text height.
    void getTextSize(std::string_view text, int& width, int& height) const;
    void getTextSize(const char* text, int& width, int& height) const {
        getTextSize(std::string_view(text ? text : ""), width, height);
    }

    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { rename(m_name, name); }
    float getSize() const { return m_size; }
    float getLineHeight() const { return m_size / kLineSpacing; }
    const Glyph& getGlyph(unsigned char code) const { return m_glyphs[code & 127]; }
    // GL names, 0 until the glyphs are uploaded.
    GLuint getListBase() const { return m_listBase; }
    GLuint getTexture(unsigned char code) const { return m_textures.empty() ? 0 : m_textures[code & 127]; }
    // Bytes of the content total the font holds now.
    int64_t getChargedBytes() const { return m_charge.bytes(); }

private:
    struct Face;
    void build(Face& face, unsigned height, const std::string& name);
    // Makes the textures and display lists of the rasterised glyphs.
    void upload();

    std::string m_name;
    std::vector<GLuint> m_textures; // kGlyphCount names once uploaded
    GLuint m_listBase = 0;
    float m_size = 0;
    std::vector<int32_t> m_advances;
    Glyph m_glyphs[kGlyphCount];
    // Bytes of all glyph textures, each its power-of-two size.
    int64_t uploadedBytes() const;

    // Luminance-alpha images waiting for upload, one per glyph, each only as
    // large as its bitmap (padded when uploaded).
    std::vector<std::vector<uint8_t>> m_pending;
    Core::ContentCharge m_charge;
};

} // namespace Rend
