// Test main: every test runs in a fresh, empty working directory (the log and
// other output files are written to the working directory) and with the
// process-wide singletons and generator state reset, so tests do not depend on
// their order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "tests/support/ProcessState.h"

namespace {

namespace fs = std::filesystem;

class FreshDirectoryListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        std::string pattern = (fs::temp_directory_path() / "qm-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        m_root = pattern;
        m_previous = fs::current_path();
    }
    void OnTestStart(const ::testing::TestInfo&) override {
        const fs::path dir = m_root / std::to_string(m_counter++);
        fs::create_directories(dir);
        fs::current_path(dir);
        TestSupport::resetProcessState();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        TestSupport::resetProcessState();
        fs::current_path(m_root);
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        std::error_code ec;
        fs::current_path(m_previous, ec);
        fs::remove_all(m_root, ec);
    }

private:
    fs::path m_root;
    fs::path m_previous;
    int m_counter = 0;
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshDirectoryListener);
    return RUN_ALL_TESTS();
}
