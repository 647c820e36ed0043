#pragma once

#include <cstdint>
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

// While one is held, write() on this thread counts its lines instead of
// writing them: a stored list of a million objects would otherwise write, and
// flush, a line for each. Sections and located messages are always written.
class LogHush {
public:
    LogHush();
    ~LogHush();
    LogHush(const LogHush&) = delete;
    LogHush& operator=(const LogHush&) = delete;
    // The lines write() left out on this thread since this hush began.
    int64_t hushed() const;

private:
    int64_t m_startedAt;
};

} // namespace Core
