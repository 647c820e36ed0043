#pragma once

#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "core/Budget.h"
#include "core/Ref.h"
#include "render/Shader.h"

namespace SG {

// The materials that the mesh readers name while they read one file: the
// library's (the first of each name, found through its index, so that a file
// costs the same however many materials the library holds) and those the file
// makes, which join the library only once the whole file was read. What the
// made ones hold is charged to the content total.
class MeshMaterials {
public:
    // The library's material of that name, else one this file made; null when neither.
    Rend::Shader* find(std::string_view name) const;
    // find, or a new material of that name; null when the content total cannot
    // hold it (the file is then refused: its triangles would lose their look).
    Rend::Shader* findOrMake(std::string_view name);
    // The made materials join the library, charged their places there first:
    // false, adding none, when the content total cannot hold those.
    bool addMadeToLibrary();

private:
    // Only the file's own materials, keyed by their own copies of their names.
    std::map<std::string_view, Rend::Shader*, std::less<>> m_byName;
    std::vector<Core::Ref<Rend::Shader>> m_made;
    // What the look-up of the made materials holds while the file is read.
    Core::ContentCharge m_lookup;
};

} // namespace SG
