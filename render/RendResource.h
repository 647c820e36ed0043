#pragma once

#include <istream>
#include <ostream>

#include "core/Factory.h"
#include "core/Resource.h"

namespace Rend {

// The package entry "renderer.rend": the renderer's shared textures and
// materials. After the resource record come the magic "REND", the version 16
// and the flags 0, then the texture library's list and the material library's
// list. Reading fills both registries, replacing what they held; the resource
// keeps nothing of it. Its priority (100) puts it after images and programs and
// before meshes and scenes in a package.
class RendResource : public Core::Resource {
public:
    static constexpr int32_t kPriority = 100;
    static constexpr uint8_t kVersion = 16;

    RendResource();

    // Throws "unable to read rend resource" for another magic (also a header cut
    // short), then "unsupported rend resource version" and "unsupported rend
    // resource flags", before either registry is touched.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
};

CORE_CREATOR(RendResource);

} // namespace Rend
