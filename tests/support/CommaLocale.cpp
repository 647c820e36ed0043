#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <locale.h>
#include <string>

#include "core/Sanitizer.h"
#if defined(QM_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace TestSupport {

namespace {

// Built with localedef into a scratch folder, loaded, and the folder removed:
// the loaded locale stays valid. Nothing is installed system-wide.
locale_t commaLocale() {
    static const locale_t loaded = [] {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "qm-locale-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return locale_t(0);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + pattern + "/de_DE.UTF-8' >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(command.c_str());
        setenv("LOCPATH", pattern.c_str(), 1);
#if defined(QM_ADDRESS_SANITIZER)
        __lsan_disable(); // glibc keeps a copy of LOCPATH it never frees
#endif
        const locale_t result = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(0));
#if defined(QM_ADDRESS_SANITIZER)
        __lsan_enable();
#endif
        unsetenv("LOCPATH");
        std::error_code ec;
        fs::remove_all(pattern, ec);
        return result;
    }();
    return loaded;
}

} // namespace

CommaLocale::CommaLocale() {
    const locale_t loc = commaLocale();
    if (!loc) {
        ADD_FAILURE() << "cannot build the locale de_DE.UTF-8 (is the package \"locales\" installed?)";
        return;
    }
    m_previous = uselocale(loc);
    EXPECT_EQ(std::atof("2.5"), 2.0) << "the locale's decimal separator is not a comma";
}

CommaLocale::~CommaLocale() {
    if (m_previous)
        uselocale(static_cast<locale_t>(m_previous));
}

} // namespace TestSupport
