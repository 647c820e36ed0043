/*
 * Writes tab-indented lines to log.txt through one shared instance, made on first use. Sections
 * raise and lower the depth that later lines take, and every entry is flushed as it is written.
 * While a LogHush lives, plain write calls on its thread are counted instead of written; sections
 * and locations still appear.
 */
#include "core/Log.h"

namespace Core {

namespace {
Log* g_log = nullptr;
// Per thread: a list read on one thread leaves another's lines alone.
thread_local int t_hushes = 0;
thread_local int64_t t_hushed = 0;
} // namespace

LogHush::LogHush() : m_startedAt(t_hushed) {
    ++t_hushes;
}

LogHush::~LogHush() {
    --t_hushes;
}

int64_t LogHush::hushed() const {
    // The thread's count never restarts, so nested hushes each subtract their own start: from 5 to
    // 8 gives 3, and an inner hush's lines count for the outer one too.
    return t_hushed - m_startedAt;
}

Log& Log::instance() {
    if (!g_log)
        g_log = new Log();
    return *g_log;
}

Log* Log::existingInstance() {
    return g_log;
}

void Log::destroyInstance() {
    delete g_log;
    g_log = nullptr;
}

void Log::open() {
    if (m_file.is_open())
        m_file.close();
    m_file.clear();
    m_file.open("log.txt", std::ios::out | std::ios::trunc);
}

void Log::writeIndent(int count) {
    for (int i = 0; i < count; ++i)
        m_file.put('\t');
}

void Log::writeLine(int depth, const std::string& text) {
    if (!m_file.is_open())
        return;
    writeIndent(depth);
    m_file << text << '\n';
}

void Log::beginSection(const std::string& name) {
    writeLine(m_depth, "[ " + name + " ]");
    m_file.flush();
    ++m_depth;
}

void Log::endSection(const std::string& name) {
    // Lowered first, so that the closing line stands at the opening line's indent.
    --m_depth;
    writeLine(m_depth, "[ " + name + " ]");
    m_file.flush();
}

void Log::write(const std::string& text) {
    if (t_hushes > 0) {
        ++t_hushed;
        return;
    }
    writeLine(m_depth, text);
    m_file.flush();
}

void Log::writeLocation(const std::string& file, const std::string& function, int line,
                        const std::string& message) {
    writeLine(m_depth, file + " : " + function + " +" + std::to_string(line));
    writeLine(m_depth + 1, message);
    m_file.flush();
}

} // namespace Core
