#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Ref.h"
#include "core/Resource.h"
#include "render/Registry.h"
#include "scene/Scene.h"

namespace SG {

// The process-wide list of scenes, in order of addition, found by name. The
// scene-collection resource fills it; scene effects look their scenes up once
// when they initialise.
class SceneLibrary : public Rend::Registry<SceneLibrary, Scene> {
public:
    // Start-up hook; nothing to do.
    void init() {}

    // Appends unless this very scene is already held.
    void add(const Core::Ref<Scene>& scene);
    // The first scene added under exactly that name; empty when none.
    Core::Ref<Scene> find(const std::string& name) const;
    const std::vector<Core::Ref<Scene>>& getScenes() const { return m_items; }

    // Empties the library, then a count and that many typed scenes. Scenes read
    // before a failing one stay.
    void read(std::istream& in);
    void write(std::ostream& out) const;

private:
    friend class Rend::Registry<SceneLibrary, Scene>;
    SceneLibrary() = default;
};

// The package's one scene collection, always named "scenes.sg": after the
// resource record, "SCEN", version 16, flags 0, then the scene library. The
// scenes belong to the library, not to the resource.
class SceneResource : public Core::Resource {
public:
    static constexpr char kMagic[4] = {'S', 'C', 'E', 'N'};
    static constexpr uint8_t kVersion = 16;
    static constexpr int32_t kPriority = 10000;
    static constexpr const char* kName = "scenes.sg";

    SceneResource();

    // The header is checked in the order magic, version, flags before the
    // library is touched.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    // What the last read or write used.
    const char* getMagic() const { return m_magic; }
    uint8_t getVersion() const { return m_version; }
    uint8_t getFlags() const { return m_flags; }

private:
    // Writing records the header it wrote.
    mutable char m_magic[4] = {};
    mutable uint8_t m_version = 0;
    mutable uint8_t m_flags = 0;
};
CORE_CREATOR(SceneResource);

} // namespace SG
