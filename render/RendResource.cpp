/*
 * Checks a six-byte header, then hands the stream to the two library singletons, which read and
 * write the contents themselves. read and write must keep the same order, because the stream is
 * consumed in sequence.
 */
#include "render/RendResource.h"

#include <cstring>
#include <stdexcept>

#include "render/ShaderLibrary.h"
#include "render/TextureLibrary.h"

namespace Rend {

namespace {
constexpr char kMagic[4] = {'R', 'E', 'N', 'D'};
}

RendResource::RendResource() {
    setPriority(kPriority);
    setName("renderer.rend");
}

void RendResource::read(std::istream& in) {
    Core::Resource::read(in);
    char header[6] = {};
    in.read(header, sizeof header);
    if (!in || std::memcmp(header, kMagic, sizeof kMagic) != 0)
        throw std::runtime_error("unable to read rend resource");
    if (uint8_t(header[4]) != kVersion)
        throw std::runtime_error("unsupported rend resource version");
    if (header[5] != 0)
        throw std::runtime_error("unsupported rend resource flags");
    // Textures first: the texture states of the materials find theirs by name.
    TextureLibrary::instance().read(in);
    ShaderLibrary::instance().read(in);
}

void RendResource::write(std::ostream& out) const {
    Core::Resource::write(out);
    // These four bytes, the version and the flags make up the six that read takes in one go as its
    // header.
    out.write(kMagic, sizeof kMagic);
    Core::writeUInt8(out, kVersion);
    Core::writeUInt8(out, 0);
    TextureLibrary::instance().write(out);
    ShaderLibrary::instance().write(out);
}

} // namespace Rend
