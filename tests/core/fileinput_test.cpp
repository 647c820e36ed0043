#include <gtest/gtest.h>

#include <filesystem>
#include <istream>
#include <string>

#include "core/FileInput.h"
#include "core/Streamable.h"
#include "tests/support/TestFiles.h"

namespace {

TEST(FileInput, ReadsAndSeeksMatchTheFile) {
    std::string bytes(100000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31 + (i >> 8));
    TestSupport::writeFile("data.bin", bytes);

    Core::FileInputBuffer file;
    ASSERT_TRUE(file.open("data.bin"));
    std::istream in(&file);
    std::string got(bytes.size(), '\0');
    // Small reads through the buffer, a long one past it, and the bytes left
    // asked in between (which seeks to the end and back).
    in.read(got.data(), 3);
    EXPECT_EQ(Core::bytesLeft(in), 99997);
    in.read(got.data() + 3, 50000);
    EXPECT_EQ(Core::bytesLeft(in), 49997);
    EXPECT_EQ(in.get(), static_cast<unsigned char>(bytes[50003]));
    got[50003] = bytes[50003];
    in.read(got.data() + 50004, 49996);
    EXPECT_TRUE(got == bytes);
    EXPECT_EQ(Core::bytesLeft(in), 0);
    EXPECT_EQ(in.get(), EOF);

    // Seeking back into and beyond the buffer.
    in.clear();
    in.seekg(10);
    EXPECT_EQ(in.get(), static_cast<unsigned char>(bytes[10]));
    in.seekg(-2, std::ios::end);
    EXPECT_EQ(in.tellg(), std::streampos(99998));
    char last[4];
    EXPECT_EQ(in.readsome(last, 4), 2);
}

TEST(FileInput, OnlyRegularFilesOpen) {
    std::filesystem::create_directory("folder");
    Core::FileInputBuffer file;
    EXPECT_FALSE(file.open("folder"));
    EXPECT_FALSE(file.open("missing"));
    TestSupport::writeFile("empty", "");
    EXPECT_TRUE(file.open("empty"));
    EXPECT_EQ(file.size(), 0u);
}

} // namespace
