#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "render/Texture.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"

namespace TestSupport {

// A typed texture record: class name, zero byte, record.
inline std::string typed(const std::string& className, const std::string& record) {
    return std::string(Bytes().text(className)) + record;
}

// A stored texture list: the count, then typed records.
inline std::string textureList(const std::vector<std::string>& typedTextures) {
    Bytes list;
    list.u32(uint32_t(typedTextures.size()));
    for (const auto& t : typedTextures)
        list.bytes(t);
    return list;
}

// Stored texture records at the edges of what reads: each kind at and past the
// 256 MiB cap on what it asks of the GPU, filter modes outside the filter table,
// size 0 and an image that is not there. Those with an error are refused with it;
// the others read and write back byte for byte.
struct TextureRecordCase {
    const char* what;
    std::string typedRecord;
    std::string error; // empty: reads back
};

inline std::vector<TextureRecordCase> textureRecordCases() {
    const auto internal = [](int32_t filter, int32_t w, int32_t h, int32_t format) {
        return typed("InternalTexture", Bytes().i32(filter).text("copy").i32(w).i32(h).i32(format));
    };
    const auto depth = [](int32_t w, int32_t h) {
        return typed("DepthTexture", Bytes().i32(1).text("shadow").i32(w).i32(h));
    };
    const auto target = [](int32_t filter, int32_t w, int32_t h, bool mipmap) {
        return typed("PBufferTexture", Bytes().i32(filter).text("target").i32(w).i32(h).u8(mipmap ? 1 : 0));
    };
    const std::string internalTooLarge = "unable to read class Rend::InternalTexture: texture too large";
    const std::string depthTooLarge = "unable to read class Rend::DepthTexture: texture too large";
    const std::string targetTooLarge = "unable to read class Rend::PBufferTexture: texture too large";
    constexpr int32_t RGBA = 8, FLOAT = 15;
    return {
        // 4 bytes a texel: 8192 x 8192 is the cap; mipmaps add a third.
        {"internal RGBA at the cap", internal(1, 8192, 8192, RGBA), ""},
        {"internal RGBA past the cap", internal(1, 8192, 8193, RGBA), internalTooLarge},
        {"internal with mipmaps at the cap", internal(5, 8192, 6144, RGBA), ""},
        {"internal with mipmaps past the cap", internal(5, 8192, 6145, RGBA), internalTooLarge},
        {"internal RGBA of the largest side", internal(1, 16384, 16384, RGBA), internalTooLarge},
        {"internal float past the cap", internal(0, 4096, 4097, FLOAT), internalTooLarge},
        {"internal as constructed", internal(1, 0, 0, RGBA), ""},
        {"internal of filter 9", internal(9, 4, 4, RGBA), ""},
        {"internal of filter -1", internal(-1, 4, 4, RGBA), ""},
        {"depth at the cap", depth(8192, 8192), ""},
        {"depth past the cap", depth(8193, 8192), depthTooLarge},
        {"depth as constructed", depth(0, 0), ""},
        // A target is a colour and a depth texture of 4 bytes a texel each.
        {"target at the cap", target(1, 8192, 4096, false), ""},
        {"target past the cap", target(1, 8192, 4097, false), targetTooLarge},
        {"target with mipmaps past the cap", target(1, 8192, 4096, true), targetTooLarge},
        {"target with mipmaps of the largest side", target(1, 16384, 16384, true), targetTooLarge},
        {"target with mipmaps under the cap", target(9, 64, 32, true), ""},
        {"texture image not found", typed("TextureImage", Bytes().i32(9).text("rock.tga")), ""},
    };
}

// Reads one typed texture record and writes it again; with a context, binds
// and unbinds the texture in between as the texture library does (which
// uploads it). Returns the error text, or "no error" after checking the bytes.
inline std::string readBackTextureRecord(const TextureRecordCase& c, bool bind) {
    return errorOf([&] {
        std::istringstream in(c.typedRecord);
        const Core::Ref<Rend::Texture> texture = Core::readObject<Rend::Texture>(in);
        if (bind) {
            texture->bind();
            texture->unbind();
        }
        std::ostringstream out;
        Core::writeObject(out, texture);
        EXPECT_EQ(out.str(), c.typedRecord);
    });
}

} // namespace TestSupport
