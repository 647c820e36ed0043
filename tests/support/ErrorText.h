#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace TestSupport {

// The text of the std::runtime_error the call throws, or "no error".
inline std::string errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

} // namespace TestSupport
