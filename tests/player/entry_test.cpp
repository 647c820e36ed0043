// The program entry: what escapes the application becomes one report and exit
// code 1, each case in a process of its own; a cancelled launcher ends with 0.
#include <gtest/gtest.h>

#include <any>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ios>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <typeinfo>

#include "player/Entry.h"
#include "player/Player.h"

namespace {

// Derives straight from std::exception and from none of the more specific listed types, so its
// report has to fall through to the general std::exception caption while still carrying its own
// text.
struct CustomError : std::exception {
    const char* what() const noexcept override { return "custom failure"; }
};

// Everything a regular expression could read as an operator, escaped.
std::string literal(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // The expected report is matched as a regular expression, so an operator character in a
        // library's message would change the match. For example, "a.b" becomes "a\.b", while
        // "index 7" stays as it is.
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

// Raises the exception here in the test process to learn its text, so the expectation follows the
// standard library's own wording for types such as std::bad_alloc. Something that is not a
// std::exception, such as 42, passes the empty handler and gets the fixed text.
std::string whatOf(const std::function<void()>& raise) {
    try {
        raise();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "UNKNOWN EXCEPTION";
}

TEST(EntryDeathTest, EachExceptionIsReportedUnderItsNearestListedTypeAndExitsWithOne) {
    struct Case {
        const char* caption;
        std::function<void()> raise;
    };
    // Some cases throw a type derived from the one in their caption: std::bad_array_new_length is
    // reported as std::bad_alloc, std::bad_any_cast as std::bad_cast and std::system_error as
    // std::runtime_error.
    const Case cases[] = {
        {"std::bad_alloc", [] { throw std::bad_alloc(); }},
        {"std::bad_alloc", [] { throw std::bad_array_new_length(); }},
        {"std::bad_cast", [] { throw std::bad_cast(); }},
        {"std::bad_cast", [] { throw std::bad_any_cast(); }},
        {"std::bad_exception", [] { throw std::bad_exception(); }},
        {"std::bad_typeid", [] { throw std::bad_typeid(); }},
        // A system error and so a runtime error as well.
        {"std::ios_base::failure", [] { throw std::ios_base::failure("stream broke"); }},
        {"std::domain_error", [] { throw std::domain_error("domain"); }},
        {"std::invalid_argument", [] { throw std::invalid_argument("argument"); }},
        {"std::length_error", [] { throw std::length_error("length"); }},
        {"std::out_of_range", [] { throw std::out_of_range("index 7"); }},
        {"std::logic_error", [] { throw std::logic_error("logic"); }},
        {"std::overflow_error", [] { throw std::overflow_error("overflow"); }},
        {"std::range_error", [] { throw std::range_error("range"); }},
        {"std::underflow_error", [] { throw std::underflow_error("underflow"); }},
        {"std::runtime_error", [] { throw std::runtime_error("Unable to open VQZ file"); }},
        {"std::runtime_error", [] { throw std::system_error(std::make_error_code(std::errc::io_error)); }},
        {"std::exception", [] { throw std::exception(); }},
        {"std::exception", [] { throw CustomError(); }},
        {"FATAL", [] { throw 42; }},
        {"FATAL", [] { throw "text"; }},
    };
    for (const Case& c : cases) {
        // For the thrown 42 this gives "^FATAL: UNKNOWN EXCEPTION\n". The caret ties the report to
        // the start of what the child writes to standard error.
        const std::string expected = "^" + literal(std::string(c.caption) + ": " + whatOf(c.raise)) + "\n";
        SCOPED_TRACE(expected);
        // Without a display the report reaches standard error only.
        EXPECT_EXIT(
            {
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                runApplication([&]() -> std::unique_ptr<Rend::RendererSDL> {
                    // Throws while runApplication is still asking for its renderer. The child has
                    // to exit inside that call: if it returned 1 instead, the statement would
                    // finish and EXPECT_EXIT would fail.
                    c.raise();
                    return nullptr;
                });
            },
            ::testing::ExitedWithCode(1), expected);
    }
}

TEST(Entry, CancelledLauncherEndsWithZeroWithoutStartingAnything) {
    // Shows that the launcher callback really ran; without it, a zero from a run that never asked
    // would pass as well.
    bool launched = false;
    const int code = runApplication([&] {
        return std::make_unique<Player>([&](LauncherSettings&) {
            launched = true;
            return int(kLauncherCancel);
        });
    });
    EXPECT_TRUE(launched);
    EXPECT_EQ(code, 0);
    // Needs a working directory without a log.txt from an earlier run.
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
}

} // namespace
