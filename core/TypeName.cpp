/*
 * Turns a type's runtime name into readable text through the C++ ABI demangler, keeping the raw
 * name when demangling fails.
 */
#include "core/TypeName.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace Core {

std::string typeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return std::string("class ") + (status == 0 && demangled ? demangled.get() : type.name());
}

} // namespace Core
