#pragma once

namespace TestSupport {

// While it lives, the calling thread runs in a German locale, whose decimal
// separator is a comma, so tests can show that a parser ignores the process
// locale. The locale is compiled once per process from the system's locale
// sources (Debian package "locales"); construction fails the test when that is
// not possible.
class CommaLocale {
public:
    CommaLocale();
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

private:
    void* m_previous = nullptr;
};

} // namespace TestSupport
