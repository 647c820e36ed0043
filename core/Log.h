#pragma once

#include <fstream>
#include <string>

namespace Core {

// The process-wide trace "log.txt": tab-indented lines, flushed one by one, with
// nested sections bracketed by "[ name ]" lines. Never raises errors; lines
// written while the file is closed are dropped.
class Log {
public:
    static Log& instance();
    // The log if it exists, without creating one (for code that runs during
    // shutdown and must not bring the log back).
    static Log* existingInstance();
    static void destroyInstance();

    void open();
    bool isOpen() const { return m_file.is_open(); }

    void beginSection(const std::string& name);
    void endSection(const std::string& name);
    void write(const std::string& text);
    void writeLocation(const std::string& file, const std::string& function, int line,
                       const std::string& message);
    void writeIndent(int count);

    int getDepth() const { return m_depth; }

private:
    Log() = default;
    void writeLine(int depth, const std::string& text);

    int m_depth = 0;
    std::ofstream m_file;
};

} // namespace Core
