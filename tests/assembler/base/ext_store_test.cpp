/*
 * Exercises a store that hands out blocks by handle, sized in kilobytes on allocation but
 * addressed in bytes when copying. Operations report failure by returning false, and the tests
 * then ask the store for the reason. Each test makes its own store, so the budget, handles and
 * last error of one do not reach another.
 */
#include "base/ext_store.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vorn {

TEST(ExtStore, CopiesOfAnyLengthWithinTheBlock) {
    ExtStore store(4);
    ExtHandle handle = 0;
    ASSERT_TRUE(store.alloc(2, handle));
    EXPECT_NE(handle, 0);
    std::vector<std::uint8_t> data(2048);
    // The factor 7 is odd, so the pattern repeats only every 256 bytes and a copy shifted by a few
    // bytes would not compare equal.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t length : {0u, 1u, 3u, 17u, 2047u, 2048u}) {
        ASSERT_TRUE(store.write(length, data.data(), handle, 0)) << length;
        // One byte more than is read, preset to 0xEE, shows whether a read runs past its length.
        std::vector<std::uint8_t> back(length + 1, 0xEE);
        ASSERT_TRUE(store.read(length, back.data(), handle, 0)) << length;
        EXPECT_TRUE(
            std::equal(back.begin(), back.begin() + static_cast<long>(length), data.begin()));
        EXPECT_EQ(back[length], 0xEE);
    }
    ASSERT_TRUE(store.write(3, data.data(), handle, 2045)); // ends exactly at the block end
    ASSERT_TRUE(store.write(0, data.data(), handle, 2048));
}

TEST(ExtStore, CopyPastTheEndFailsWithInvalidLength) {
    ExtStore store(4);
    ExtHandle handle = 0;
    ASSERT_TRUE(store.alloc(1, handle));
    std::uint8_t bytes[4] = {};
    // The block holds 1024 bytes, and 1023 + 2 = 1025 is one too many.
    EXPECT_FALSE(store.write(2, bytes, handle, 1023));
    EXPECT_EQ(store.last_error(), 0xA7);
    EXPECT_EQ(store.error_text(), "Invalid length");
    EXPECT_FALSE(store.read(1, bytes, handle, 1024));
    // In 32 bits this offset plus the length of 1 wraps round to 0, which would look like a valid
    // end, yet the copy must be refused.
    EXPECT_FALSE(store.read(1, bytes, handle, 0xFFFFFFFFu));
    EXPECT_FALSE(store.read(1, bytes, 9, 0));
    EXPECT_EQ(store.error_text(), "Invalid source handle");
}

TEST(ExtStore, BudgetAndRelease) {
    ExtStore store(100);
    EXPECT_EQ(store.largest_free_kb(), 100);
    ExtHandle a = 0, b = 0;
    ASSERT_TRUE(store.alloc(60, a));
    EXPECT_EQ(store.largest_free_kb(), 40);
    // 41 is the smallest request that no longer fits into the 40 left.
    EXPECT_FALSE(store.alloc(41, b));
    EXPECT_EQ(store.error_text(), "No more free extended memory");
    ASSERT_TRUE(store.free(a));
    EXPECT_EQ(store.largest_free_kb(), 100);
    EXPECT_FALSE(store.free(a));
    EXPECT_EQ(ExtStore().largest_free_kb(), 65535);
}

// Growth keeps the contents, zero-fills the rest, invalidates earlier views
// and leaves the budget as the allocation took it; it is refused unless
// allowed, on a bad handle and when a forced failure is due.
TEST(ExtStore, GrowthKeepsContentsOutsideTheBudget) {
    ExtStore store(100);
    ExtHandle handle = 0;
    ASSERT_TRUE(store.alloc(1, handle));
    std::uint8_t bytes[3] = {1, 2, 3};
    ASSERT_TRUE(store.write(3, bytes, handle, 1021));
    EXPECT_FALSE(store.grow(handle, 4096)); // not allowed yet
    store.allow_growth(true);
    std::uint32_t before = store.generation();
    // Doubling 1024 gives 2048, more than the 1500 asked for, so the doubled size wins; the later
    // request for 100000 exceeds twice 2048 and is met exactly.
    ASSERT_TRUE(store.grow(handle, 1500));
    EXPECT_NE(store.generation(), before);
    EXPECT_EQ(store.block_size(handle), 2048u); // at least doubled
    std::uint8_t back[4] = {};
    // Reads across the old end: offsets 1021 to 1023 hold the bytes written before, 1024 is the
    // first one added by growth.
    ASSERT_TRUE(store.read(4, back, handle, 1021));
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[2], 3);
    EXPECT_EQ(back[3], 0);
    ASSERT_TRUE(store.grow(handle, 100000));
    EXPECT_EQ(store.block_size(handle), 100000u);
    EXPECT_TRUE(store.write(1, bytes, handle, 99999));
    // Still only the 1 KB of the first allocation is charged, though the block now has 100000
    // bytes.
    EXPECT_EQ(store.largest_free_kb(), 99);
    EXPECT_FALSE(store.grow(7, 4096));
    // The forced failure hits the growth, which must leave the block at its former size.
    store.fail_next_copy();
    EXPECT_FALSE(store.grow(handle, 200000));
    EXPECT_EQ(store.block_size(handle), 100000u);
    ASSERT_TRUE(store.free(handle));
    EXPECT_EQ(store.largest_free_kb(), 100);
}

TEST(ExtStore, ErrorTexts) {
    EXPECT_EQ(ext_error_text(0xA7), "Invalid length");
    EXPECT_EQ(ext_error_text(0x42), "Unknown XMS error");
    EXPECT_EQ(ext_error_text(0x82), "A20 Error occured");
    EXPECT_EQ(ext_error_text(0x92), "Size is smaller then /HMAMIN= parameter");
    EXPECT_EQ(ext_error_text(0xB2), "Invalid UMB segment number");
    EXPECT_EQ(ext_error_text(0x00), "Unknown XMS error");
}

} // namespace vorn
