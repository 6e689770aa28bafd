#include "base/zeroed_memory.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace vorn {

namespace {

bool all_zero(const std::uint8_t* data, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (data[i] != 0) return false;
    return true;
}

} // namespace

// Regions from the heap and mapped ones, grown within their mapping and past
// it: the contents stay, every new byte is zero, with or without huge pages.
TEST(ZeroedMemory, GrowsKeepingContentsAndZeroFilling) {
    struct Case {
        std::size_t first, second, third, room;
        bool huge;
    };
    const std::size_t mb = std::size_t{1} << 20;
    const Case cases[] = {
        {0, 100, 5000, 0, false},             // the heap throughout
        {1000, 3 * mb, 3 * mb + 1, 0, false}, // from the heap into a mapping, then within it
        {mb, 2 * mb, 9 * mb, 0, false},       // mapped, within the mapping, then moved
        {mb, 2 * mb, 9 * mb, 0, true},        // the same, copied into a new mapping
        {4 * mb + 16, 4 * mb + 17, 40 * mb, 0, true},
        {2 * mb, 5 * mb, 30 * mb, 32 * mb, true}, // within the room kept behind it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        ZeroedMemory memory;
        ASSERT_TRUE(memory.allocate(c.first, c.room));
        const std::uint8_t* start = memory.data();
        if (c.huge) memory.prefer_huge_pages();
        EXPECT_EQ(memory.size(), c.first);
        ASSERT_NE(memory.data(), nullptr);
        EXPECT_TRUE(all_zero(memory.data(), 0, c.first));
        for (std::size_t i = 0; i < c.first; i += 997)
            memory.data()[i] = static_cast<std::uint8_t>(i % 251 + 1);
        for (std::size_t size : {c.second, c.third}) {
            std::size_t before = memory.size();
            ASSERT_TRUE(memory.grow(size));
            EXPECT_EQ(memory.size(), size);
            for (std::size_t i = 0; i < c.first; i += 997)
                ASSERT_EQ(memory.data()[i], i % 251 + 1) << i;
            EXPECT_TRUE(all_zero(memory.data(), before, size));
            memory.data()[size - 1] = 0; // the whole region can be written
        }
        if (c.room >= c.third) {
            EXPECT_EQ(memory.data(), start); // grown in place
        }
        EXPECT_TRUE(memory.grow(memory.size() - 1)); // never smaller
        EXPECT_EQ(memory.size(), c.third);
        ZeroedMemory moved = std::move(memory);
        EXPECT_EQ(moved.size(), c.third);
        EXPECT_EQ(memory.data(), nullptr);
        moved.release();
        EXPECT_EQ(moved.size(), 0u);
    }
}

} // namespace vorn
