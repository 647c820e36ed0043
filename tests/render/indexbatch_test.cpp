// Index batches without a context: filling and growing.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "render/IndexBatch.h"

namespace {

using Rend::IndexBatch;

// The two pointers can't convert to uint32_t, so the braces pick the vector's range constructor
// and copy getCount() values, leaving out spare capacity.
std::vector<uint32_t> indices(const IndexBatch& batch) {
    return {batch.getIndices(), batch.getIndices() + batch.getCount()};
}

TEST(IndexBatch, AddingGrowsTheArrayAndWidensTheRange) {
    IndexBatch batch(2);
    EXPECT_EQ(batch.addIndex(5), 0u);
    EXPECT_EQ(batch.addIndex(2), 1u);
    EXPECT_EQ(batch.addIndex(9), 2u); // full: the capacity doubles
    EXPECT_EQ(batch.getCapacity(), 4u);
    EXPECT_EQ(batch.getCount(), 3u);
    EXPECT_EQ(batch.getMinIndex(), 2u);
    EXPECT_EQ(batch.getMaxIndex(), 9u);
    EXPECT_EQ(indices(batch), (std::vector<uint32_t>{5, 2, 9}));

    // The range compares unsigned values.
    batch.addIndex(0xFFFFFFFFu);
    // A signed comparison would read 0xFFFFFFFF as -1 and make it the minimum in place of 2.
    EXPECT_EQ(batch.getMinIndex(), 2u);
    EXPECT_EQ(batch.getMaxIndex(), 0xFFFFFFFFu);
}

TEST(IndexBatch, ABatchWithoutRoomGrowsOnTheFirstIndex) {
    IndexBatch batch;
    ASSERT_EQ(batch.getCapacity(), 0u);
    // addIndex returns the slot it filled, not the value: slot 0 holds 7 and slot 99 holds 106.
    for (unsigned i = 0; i < 100; ++i)
        ASSERT_EQ(batch.addIndex(7 + i), i);
    EXPECT_GE(batch.getCapacity(), 100u);
    EXPECT_EQ(batch.getMinIndex(), 7u) << "the first index sets the range";
    EXPECT_EQ(batch.getMaxIndex(), 106u);
    EXPECT_EQ(batch.getIndex(99), 106u);
}

TEST(IndexBatch, ReserveKeepsTheIndicesAndNeverShrinks) {
    IndexBatch batch(4);
    batch.addIndex(1);
    batch.addIndex(2);
    batch.reserve(64);
    EXPECT_EQ(batch.getCapacity(), 64u);
    batch.reserve(8);
    EXPECT_EQ(batch.getCapacity(), 64u);
    EXPECT_EQ(indices(batch), (std::vector<uint32_t>{1, 2}));

    // The failed request must leave the old array in place, so capacity and contents are checked
    // again after the throw.
    EXPECT_THROW(batch.reserve(IndexBatch::kMaxCapacity), std::bad_alloc);
    EXPECT_EQ(batch.getCapacity(), 64u);
    EXPECT_EQ(indices(batch), (std::vector<uint32_t>{1, 2}));
}

TEST(IndexBatch, SetCountStopsAtTheCapacityAndKeepsTheRange) {
    IndexBatch batch(64);
    batch.addIndex(3);
    // setCount writes no indices and leaves the range alone, so 3, the one value added, stays both
    // minimum and maximum.
    batch.setCount(100);
    EXPECT_EQ(batch.getCount(), 64u);
    batch.setCount(10);
    EXPECT_EQ(batch.getCount(), 10u);
    EXPECT_EQ(batch.getMinIndex(), 3u);
    EXPECT_EQ(batch.getMaxIndex(), 3u);
    EXPECT_EQ(batch.getIndex(64), 0u) << "outside the array";
}

} // namespace
