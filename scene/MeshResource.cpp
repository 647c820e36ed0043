/*
 * Links a package's mesh record to the mesh library: reading restores the record before the
 * library loads from it, and writing refreshes "Flags" before the record goes out.
 */
#include "scene/MeshResource.h"

#include "core/Property.h"
#include "scene/MeshLibrary.h"

namespace SG {

MeshResource::MeshResource() {
    setPriority(1000);
    add(Core::Ref<Core::Property>(new Core::IntegerProperty("Flags", kDefaultFlags)));
}

void MeshResource::read(std::istream& in) {
    Core::Resource::read(in);
    MeshLibrary::instance().load(*this);
}

void MeshResource::write(std::ostream& out) const {
    if (const auto flags = findAs<Core::IntegerProperty>("Flags")) {
        const MeshLibrary* library = MeshLibrary::existingInstance();
        const Core::Ref<Mesh> mesh = library ? library->find(getName()) : Core::Ref<Mesh>();
        // Bits outside the mask are dropped: mesh flags 0x2b become 0x08.
        flags->setValue(mesh ? mesh->getFlags() & kStoredFlagMask : 0);
    }
    Core::Resource::write(out);
}

} // namespace SG
