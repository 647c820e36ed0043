#pragma once

#include <istream>
#include <ostream>

#include "core/Factory.h"
#include "core/Resource.h"

namespace SG {

// A mesh file in the package (".msh" or LightWave ".lwo", named as the file).
// Reading it hands it to the mesh library, which builds its meshes; its integer
// property "Flags" (8 when made in code) gives the LightWave meshes their flags.
// Nothing is stored beyond the resource record.
class MeshResource : public Core::Resource {
public:
    static constexpr int32_t kDefaultFlags = 8;
    // The mesh flags a written "Flags" keeps.
    static constexpr uint16_t kStoredFlagMask = 0x1dc;

    MeshResource();

    // Throws what MeshLibrary::load throws.
    void read(std::istream& in) override;
    // "Flags" (when it is an integer property) becomes the flags of the library's
    // mesh of this name under kStoredFlagMask, or 0 without one.
    void write(std::ostream& out) const override;
};

CORE_CREATOR(MeshResource);

} // namespace SG
