/*
 * Reads and writes whole files in binary mode, so bytes pass unchanged, and puts the source root
 * before relative paths when the build defines one.
 */
#include "tests/support/TestFiles.h"

#include <fstream>
#include <sstream>

namespace TestSupport {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // An empty file inserts nothing, so the result is an empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string sourcePath(const std::string& relative) {
#ifdef QM_SOURCE_DIR
    return std::string(QM_SOURCE_DIR) + "/" + relative;
#else
    return relative;
#endif
}

} // namespace TestSupport
