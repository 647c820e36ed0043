// The caps bench reads productions in place: readers must see the bytes left
// and go on where they were, as through a file.
#include <gtest/gtest.h>

#include <istream>
#include <string>

#include "bench/support/StoredBytes.h"
#include "core/Streamable.h"

namespace {

TEST(StoredBytes, TellsTheBytesLeftAndReadsOnFromThere) {
    const std::string stored = "abcdefgh";
    BenchSupport::StoredBytes bytes(stored);
    std::istream in(&bytes);
    char head[3] = {};
    ASSERT_TRUE(in.read(head, 3));
    EXPECT_EQ(Core::bytesLeft(in), 5);
    EXPECT_EQ(in.get(), 'd');
    in.seekg(-2, std::ios::end);
    EXPECT_EQ(in.get(), 'g');
    EXPECT_EQ(Core::bytesLeft(in), 1);
}

TEST(StoredBytes, RefusesSeeksOutsideTheBytesAndStaysPut) {
    const std::string stored = "abcd";
    BenchSupport::StoredBytes bytes(stored);
    std::istream in(&bytes);
    in.get();
    for (const auto& [offset, way] : {std::pair{std::streamoff(5), std::ios::beg},
                                      std::pair{std::streamoff(-2), std::ios::cur},
                                      std::pair{std::streamoff(1), std::ios::end}}) {
        in.clear();
        in.seekg(offset, way);
        EXPECT_TRUE(in.fail()) << offset;
        in.clear();
        EXPECT_EQ(in.peek(), 'b') << offset;
    }
}

} // namespace
