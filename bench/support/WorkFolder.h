#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace BenchSupport {

// A fresh temporary folder, made the working directory (the log is opened
// there) for the benchmark's lifetime and removed with everything in it.
class WorkFolder {
public:
    explicit WorkFolder(const std::string& stem) {
        std::string name = "/tmp/" + stem + "-XXXXXX";
        if (!mkdtemp(name.data()))
            std::abort();
        m_path = name;
        std::filesystem::current_path(m_path);
    }
    ~WorkFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace BenchSupport
