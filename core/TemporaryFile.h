#pragma once

#include <string>

namespace Core {

// Reserves a new, empty file beside the target (the target's name with a unique
// suffix), so that a writer fills it and renames it over the target only once
// everything is written. Empty when no such file can be made.
std::string createTemporaryBeside(const std::string& target);

} // namespace Core
