#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/Ref.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "core/VariableMap.h"
#include "render/Texture.h"

namespace EFX {

// The per-variable flag bytes an effect's constructor sets.
enum VariableFlags : unsigned {
    kFlagA = 1,
    kReinitializeOwner = 2, // setting the variable re-runs the owner's hooks
    kFlagC = 4,
};

// Adds a parameter with its default and flags. The value is set before the
// flags, so declaring a parameter never runs the hooks of an effect that is
// still being built.
template <class V, class T>
Core::Ref<V> declareVariable(Core::VariableMap& map, const char* key, const char* description, const T& value,
                             unsigned flags = 0) {
    Core::Ref<V> variable(new V);
    map.add(key, variable, description);
    variable->setValue(value);
    variable->setFlagA(flags & kFlagA ? 1 : 0);
    variable->setReinitializeOwner(flags & kReinitializeOwner ? 1 : 0);
    variable->setFlagC(flags & kFlagC ? 1 : 0);
    return variable;
}

// A parameter's value at t, evaluated into a fresh record of the given kind:
// a missing parameter, or one stored as another kind, gives the record's
// default.
template <class Record> auto valueAt(Core::VariableMap& map, std::string_view key, float t) {
    Record record;
    map.evaluate(key, t, &record);
    return record.get();
}

// The texture of the library that a parameter names; none for an empty name,
// which a picture without an alias would otherwise answer to.
Core::Ref<Rend::Texture> findTexture(const std::string& name);

} // namespace EFX
