#include "math/LightWaveMotion.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "core/CLocale.h"

namespace Math {

namespace {

// Lines of at most 255 characters.
constexpr int kLineSize = 256;
// No motion has a million channels or keys in one channel; a larger count is damage.
constexpr long kMaxCount = 1 << 20;

bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads numbers one after another as a scanf format would: each skips leading
// whitespace, and the first one that does not parse ends the scan.
class Scanner {
public:
    explicit Scanner(const char* text) : m_p(text) {}

    // Skips the first word of the line (the "%*s" of a format).
    bool skipWord() {
        skipSpace();
        if (!*m_p)
            return fail();
        while (*m_p && !isSpace(static_cast<unsigned char>(*m_p)))
            ++m_p;
        return true;
    }

    // An integer out of range saturates, so a huge count reads as huge.
    bool scan(long& out) {
        return scanWith(out, [](const char* p, char** end) { return strtol_l(p, end, 10, Core::cLocale()); });
    }

    bool scan(int& out) {
        long v = 0;
        if (!scan(v))
            return false;
        out = v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : static_cast<int>(v));
        return true;
    }

    bool scan(float& out) {
        return scanWith(out, [](const char* p, char** end) { return strtof_l(p, end, Core::cLocale()); });
    }

private:
    template <class T, class Parse> bool scanWith(T& out, Parse parse) {
        skipSpace();
        if (m_failed)
            return false;
        char* end = nullptr;
        const T v = parse(m_p, &end);
        if (end == m_p)
            return fail();
        m_p = end;
        out = v;
        return true;
    }
    void skipSpace() {
        while (isSpace(static_cast<unsigned char>(*m_p)))
            ++m_p;
    }
    bool fail() {
        m_failed = true;
        return false;
    }

    const char* m_p;
    bool m_failed = false;
};

// One line of the file; false at the end of the file (or on a read error)
// before any character of a line.
bool readLine(std::FILE* file, char* buffer, int size, int& length) {
    std::memset(buffer, 0, size);
    int c = std::getc(file);
    if (c == EOF)
        return (length = 0), false;
    int stored = 0;
    for (; c != EOF && c != '\n'; c = std::getc(file))
        if (stored < size - 1)
            buffer[stored++] = static_cast<char>(c);
    while ((c = std::getc(file)) != EOF && isSpace(c)) {
    }
    if (c != EOF)
        std::ungetc(c, file);
    const char* cr = static_cast<const char*>(std::memchr(buffer, '\r', stored));
    length = cr ? static_cast<int>(cr - buffer) : stored;
    buffer[length] = '\0';
    return true;
}

bool contains(const char* line, int length, std::string_view text) {
    return std::string_view(line, length).find(text) != std::string_view::npos;
}

// A count that fits the reader: not negative, not absurd.
bool saneCount(long count) {
    return count >= 0 && count <= kMaxCount;
}

bool validBehavior(int b) {
    return b >= BehaviorReset && b <= BehaviorLinear;
}

enum class Block { Read, Damaged };

// The lines of one channel after its "{ Envelope" line, up to its "}".
Block readChannel(std::FILE* file, Envelope& envelope) {
    char line[kLineSize];
    int length = 0;
    // The key count: only checked, since keys are added as they come.
    if (!readLine(file, line, kLineSize, length))
        return Block::Damaged;
    long declared = 0;
    if (Scanner(line).scan(declared) && !saneCount(declared))
        return Block::Damaged;

    // Added together at the end of the block: one by one, a long list of keys in
    // a bad order would take quadratic time.
    std::vector<std::unique_ptr<EnvelopeKey>> keys;
    for (;;) {
        if (!readLine(file, line, kLineSize, length))
            return Block::Damaged; // the end of the file inside the block
        if (contains(line, length, "Key ")) {
            auto key = std::make_unique<EnvelopeKey>();
            Scanner s(line);
            (void)(s.skipWord() && s.scan(key->value) && s.scan(key->time) && s.scan(key->shape) &&
                   s.scan(key->tension) && s.scan(key->continuity) && s.scan(key->bias) &&
                   s.scan(key->param[0]) && s.scan(key->param[1]) && s.scan(key->param[2]) &&
                   s.scan(key->param[3]));
            if (!std::isfinite(key->time))
                return Block::Damaged;
            keys.push_back(std::move(key));
        } else if (contains(line, length, "Behaviors ")) {
            int pre = envelope.getPreBehavior(), post = envelope.getPostBehavior();
            Scanner s(line);
            (void)(s.skipWord() && s.scan(pre) && s.scan(post));
            if (!validBehavior(pre) || !validBehavior(post))
                return Block::Damaged;
            envelope.setBehaviors(pre, post);
        } else if (contains(line, length, "}")) {
            envelope.addKeys(keys);
            return Block::Read;
        }
    }
}

} // namespace

int readMotionLine(std::FILE* file, char* buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    int length = 0;
    readLine(file, buffer, size, length);
    return length;
}

bool readLightWaveMotion(std::FILE* file, std::vector<Core::Ref<Envelope>>& envelopes) {
    char line[kLineSize];
    int length = 0;
    if (!readLine(file, line, kLineSize, length) || !contains(line, length, "LWMO"))
        return false;
    do {
        if (!readLine(file, line, kLineSize, length))
            return false;
    } while (!contains(line, length, "NumChannels "));

    Scanner s(line);
    long count = 0;
    if (s.skipWord() && s.scan(count) && !saneCount(count))
        return false;

    envelopes.clear();
    for (long i = 0; i < count; ++i) {
        Core::Ref<Envelope> envelope(new Envelope);
        envelopes.push_back(envelope);
        const bool header = readLine(file, line, kLineSize, length) && contains(line, length, "Channel ") &&
                            readLine(file, line, kLineSize, length) && contains(line, length, "{ Envelope");
        if (!header || readChannel(file, *envelope) == Block::Damaged) {
            envelopes.clear();
            return false;
        }
    }
    return true;
}

bool readLightWaveMotion(const std::string& fileName, std::vector<Core::Ref<Envelope>>& envelopes) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName.c_str(), "r"),
                                                               std::fclose);
    if (!file)
        return false;
    return readLightWaveMotion(file.get(), envelopes);
}

} // namespace Math
