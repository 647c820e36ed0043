#pragma once

#include <string>
#include <typeinfo>

namespace Core {

// The type name as it appears in log lines and error texts: "class " and the
// fully qualified name, for example "class Core::Resource".
std::string typeName(const std::type_info& type);

template <class T> std::string typeName() {
    return typeName(typeid(T));
}

} // namespace Core
