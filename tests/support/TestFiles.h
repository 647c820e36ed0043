#pragma once

#include <cstddef>
#include <string>

namespace TestSupport {

// Whole file as bytes; empty when it cannot be read.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
// How often part stands in text (overlapping places counted).
inline size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}
// Path of a file below the repository root.
std::string sourcePath(const std::string& relative);

} // namespace TestSupport
