#pragma once

#include <string>

namespace TestSupport {

// Whole file as bytes; empty when it cannot be read.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
// Path of a file below the repository root.
std::string sourcePath(const std::string& relative);

} // namespace TestSupport
