/*
 * Claims a fresh file name next to a target by creating the file exclusively, moving to the next
 * number while names collide.
 */
#include "core/TemporaryFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Core {

std::string createTemporaryBeside(const std::string& target) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        // Only a name already taken earns another try; any other error ends the search.
        if (errno != EEXIST)
            break;
    }
    return {};
}

} // namespace Core
