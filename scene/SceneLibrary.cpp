#include "scene/SceneLibrary.h"

#include <cstring>
#include <stdexcept>

namespace SG {

void SceneLibrary::add(const Core::Ref<Scene>& scene) {
    if (!contains(scene))
        Registry::add(scene);
}

Core::Ref<Scene> SceneLibrary::find(const std::string& name) const {
    return findFirst(name);
}

void SceneLibrary::read(std::istream& in) {
    // A scene is at least its class name, its name, a root's class name and a
    // switch count. A scene just read cannot be held yet: it is appended
    // without a search.
    readList(in, "scenes", 2 + 1 + 2 + 4, [this](const Core::Ref<Scene>& scene) { Registry::add(scene); });
}

void SceneLibrary::write(std::ostream& out) const {
    writeList(out);
}

SceneResource::SceneResource() {
    setPriority(kPriority);
    setName(kName);
}

void SceneResource::read(std::istream& in) {
    Core::Resource::read(in);
    setName(kName);
    char magic[4] = {};
    uint8_t version = 0, flags = 0;
    if (!in.read(magic, 4) || !Core::readUInt8(in, version) || !Core::readUInt8(in, flags))
        throw std::runtime_error("unable to read scene resource");
    std::memcpy(m_magic, magic, 4);
    m_version = version;
    m_flags = flags;
    if (std::memcmp(magic, kMagic, 4) != 0)
        throw std::runtime_error("unable to read scene resource");
    if (version != kVersion)
        throw std::runtime_error("unsupported scene resource version");
    if (flags != 0)
        throw std::runtime_error("unsupported scene resource flags");
    SceneLibrary::instance().read(in);
}

void SceneResource::write(std::ostream& out) const {
    // The resource is always written under its fixed name; writing is the one
    // const operation that renames it.
    const_cast<SceneResource*>(this)->setName(kName);
    Core::Resource::write(out);
    std::memcpy(m_magic, kMagic, 4);
    m_version = kVersion;
    m_flags = 0;
    out.write(m_magic, 4);
    Core::writeUInt8(out, m_version);
    Core::writeUInt8(out, m_flags);
    SceneLibrary::instance().write(out);
}

} // namespace SG
