// The name index's hash: ordinary numbered names spread over the slots, and
// names made to share one hash value are still all found.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/CollidingNames.h"
#include "core/NameIndex.h"

namespace {

using Core::NameIndex;

std::string padded(int n, int width) {
    std::string digits = std::to_string(n);
    return std::string(width - digits.size(), '0') + digits;
}

TEST(NameIndexHash, NumberedNamesSpreadOverTheSlots) {
    // 2,000 names of a family in 8,192 slots: names placed at random would
    // start from about 1,770 distinct slots, and none would find its window of
    // 16 slots full.
    const struct {
        const char* family;
        std::string (*name)(int);
    } families[] = {
        {"node_N", [](int n) { return "node_" + std::to_string(n); }},
        {"Bone.NNNNN", [](int n) { return "Bone." + padded(n, 5); }},
        {"vN", [](int n) { return "v" + std::to_string(n); }},
        {"a long prefix of more than eight bytes N",
         [](int n) { return "a long prefix of more than eight bytes " + std::to_string(n); }},
        {"N.suffix", [](int n) { return std::to_string(n) + ".suffix"; }},
    };
    for (const auto& f : families) {
        SCOPED_TRACE(f.family);
        NameIndex index;
        for (int n = 1; n <= 2000; ++n)
            ASSERT_EQ(index.insert(f.name(n), n), uint32_t(n));
        ASSERT_EQ(index.slotCount(), 8192u);
        std::set<size_t> homes;
        for (int n = 1; n <= 2000; ++n) {
            homes.insert(index.homeSlot(f.name(n)));
            EXPECT_EQ(index.find(f.name(n)), uint32_t(n));
        }
        EXPECT_GE(homes.size(), 1580u);
        EXPECT_LE(index.overflowCount(), 20u);
    }
}

TEST(NameIndexHash, NamesSharingOneHashAreFoundThroughTheOverflow) {
    const std::vector<std::string> colliding = BenchSupport::collidingNames(300);
    for (const std::string& name : colliding)
        ASSERT_EQ(NameIndex::hash(name), NameIndex::hash(colliding[0])) << "the names do not collide";
    NameIndex index;
    for (uint32_t i = 0; i < colliding.size(); ++i)
        ASSERT_EQ(index.insert(colliding[i], i), i);
    // All but one window's worth wait in the overflow index.
    EXPECT_GE(index.overflowCount(), colliding.size() - 16);
    for (uint32_t i = 0; i < colliding.size(); ++i)
        EXPECT_EQ(index.find(colliding[i]), i);
    EXPECT_EQ(index.find(BenchSupport::ordinaryNames(1)[0]), NameIndex::kAbsent);
    // The first value of a name stays.
    EXPECT_EQ(index.insert(colliding[7], 1000), 7u);
}

TEST(NameIndexHash, RoomMadeAheadAndNotUsedIsGivenBack) {
    // 100 ordinary names and 40 that share a hash, in room made for 10,000.
    std::vector<std::string> names = BenchSupport::ordinaryNames(100);
    for (std::string& name : BenchSupport::collidingNames(40))
        names.push_back(std::move(name));
    NameIndex index;
    index.reserve(10000);
    ASSERT_GE(index.slotCount(), 40000u);
    for (uint32_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(index.insert(names[i], i), i);
    index.shrinkToFit();
    EXPECT_EQ(index.slotCount(), 1024u);
    // Placed anew, the names that share a hash still overflow their window.
    EXPECT_GE(index.overflowCount(), 40u - 16u);
    for (uint32_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(index.find(names[i]), i) << names[i];
    EXPECT_EQ(index.find("absent"), NameIndex::kAbsent);
}

TEST(NameIndexHash, ReleaseGivesTheMemoryBack) {
    NameIndex index;
    for (uint32_t i = 0; i < 1000; ++i)
        index.insert("name" + std::to_string(i), i);
    EXPECT_GE(index.bytes(), 1000 * sizeof(uint64_t));
    index.release();
    EXPECT_EQ(index.bytes(), 0u);
    EXPECT_EQ(index.find("name1"), NameIndex::kAbsent);
    index.insert("again", 3);
    EXPECT_EQ(index.find("again"), 3u);
}

} // namespace
