// Blocks of "extended memory" addressed by handle and byte offset, realised on
// ordinary memory with a fixed budget. Data moves only by explicit copies.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/zeroed_memory.hpp"

namespace vorn {

using ExtHandle = std::uint16_t;

namespace ext_error {
inline constexpr std::uint8_t no_free_memory = 0xA0;
inline constexpr std::uint8_t no_free_handles = 0xA1;
inline constexpr std::uint8_t invalid_handle = 0xA2;
inline constexpr std::uint8_t invalid_source_handle = 0xA3;
inline constexpr std::uint8_t invalid_source_offset = 0xA4;
inline constexpr std::uint8_t invalid_destination_handle = 0xA5;
inline constexpr std::uint8_t invalid_destination_offset = 0xA6;
inline constexpr std::uint8_t invalid_length = 0xA7;
} // namespace ext_error

// The table text of a store error code, or "Unknown XMS error".
std::string_view ext_error_text(std::uint8_t code);

// A zero-filled block of memory. Taken from calloc, so that pages the
// assembly never touches are never written (a large store costs nothing
// until it is used).
class ExtBlock {
  public:
    // A block of 1 MB or more keeps the address space up to the next 2 MB
    // (no memory), so that it may take a huge page (see prefer_huge_pages).
    bool allocate(std::size_t size) {
        constexpr std::size_t huge = ZeroedMemory::huge_page_bytes;
        std::size_t room = size >= huge / 2 ? (size + huge - 1) / huge * huge : 0;
        return memory_.allocate(size, room);
    }
    // Keeps the contents and zero-fills the rest up to size (not smaller
    // than today); false, with the block unchanged, when no memory could be had.
    bool grow(std::size_t size) { return memory_.grow(size); }
    void release() { memory_.release(); }
    void prefer_huge_pages() { memory_.prefer_huge_pages(); }
    std::uint8_t* data() { return memory_.data(); }
    const std::uint8_t* data() const { return memory_.data(); }
    std::size_t size() const { return memory_.size(); }

  private:
    ZeroedMemory memory_;
};

class ExtStore {
  public:
    static constexpr std::uint32_t default_budget_kb = 65535;

    explicit ExtStore(std::uint32_t budget_kb = default_budget_kb);

    void detect() { present_ = true; }
    // Whether blocks may grow past the size they were allocated with. Growth
    // is taken from ordinary memory outside the budget: the budget decides
    // the start-up sizes (and so the capacities a program that fits shows).
    void allow_growth(bool allowed) { growth_allowed_ = allowed; }
    bool growth_allowed() const { return growth_allowed_; }
    bool present() const { return present_; }
    std::uint8_t last_error() const { return last_error_; }
    std::string_view error_text() const { return ext_error_text(last_error_); }

    std::uint16_t largest_free_kb() const;
    bool alloc(std::uint16_t kilobytes, ExtHandle& handle);
    bool free(ExtHandle handle);
    // Makes a block at least size bytes large, by doubling its size at least,
    // so that growing a block step by step costs linear time. False, with
    // the block unchanged, when growth is not allowed, a forced failure is
    // due, the handle is invalid or no memory could be had. Views taken
    // before are invalid afterwards (see generation()).
    bool grow(ExtHandle handle, std::size_t size);
    // For a block that will be filled: backed by huge pages where the system
    // has them (see ZeroedMemory).
    void prefer_huge_pages(ExtHandle handle);
    // Copies of 0 to 65535 bytes; a copy that would reach past the end of the
    // block fails with "Invalid length".
    bool write(std::size_t count, const void* source, ExtHandle handle, std::uint32_t offset);
    bool read(std::size_t count, void* destination, ExtHandle handle, std::uint32_t offset);
    // A read without a copy: the bytes in place, or null with the error that
    // read would give.
    const std::uint8_t* view(std::size_t count, ExtHandle handle, std::uint32_t offset) {
        std::size_t available = 0;
        return view_available(count, handle, offset, available);
    }
    // A view of at least count bytes that also gives how many bytes the block
    // holds from offset on, for a record whose length is stored inside it.
    const std::uint8_t* view_available(std::size_t count, ExtHandle handle, std::uint32_t offset,
                                       std::size_t& available) {
        const ExtBlock* data = block(handle);
        if (!copy_fits(data, count, offset)) return failed_view(data);
        available = data->size() - offset;
        return data->data() + offset;
    }
    // A write in place: the count bytes to fill, or null with the error that
    // write would give.
    std::uint8_t* place(std::size_t count, ExtHandle handle, std::uint32_t offset) {
        ExtBlock* data = block(handle);
        if (!copy_fits(data, count, offset)) return failed_place(data);
        return data->data() + offset;
    }
    // Direct read-only view of a block, for scanning without a copy; empty for
    // an invalid handle.
    const std::uint8_t* block_data(ExtHandle handle) const {
        const ExtBlock* data = block(handle);
        return data ? data->data() : nullptr;
    }
    // The data and size of a valid block, for a reader that keeps them
    // while generation() stays the same; false for an invalid handle. Sets
    // no error.
    bool block_extent(ExtHandle handle, std::uint8_t*& data, std::uint32_t& size) {
        ExtBlock* found = block(handle);
        if (found == nullptr) return false;
        data = found->data();
        size = static_cast<std::uint32_t>(found->size());
        return true;
    }
    std::uint32_t block_size(ExtHandle handle) const {
        const ExtBlock* data = block(handle);
        return data ? static_cast<std::uint32_t>(data->size()) : 0;
    }

    // Makes the next copy fail, to test the fatal path.
    void fail_next_copy() {
        fail_next_ = true;
        ++generation_;
    }

    // Changes whenever a view taken before may no longer be valid or a copy
    // may fail where it did not: on every alloc, free and forced failure. A
    // reader that keeps the data and size of a block checks it before each use.
    std::uint32_t generation() const { return generation_; }

  private:
    static constexpr std::size_t max_copy = 65535;

    bool copy_fits(const ExtBlock* data, std::size_t count, std::uint32_t offset) const {
        return data != nullptr && !fail_next_ && count <= max_copy &&
               static_cast<std::uint64_t>(offset) + count <= data->size();
    }
    // Sets the error of a failed copy: a forced failure, a bad handle or a bad range.
    void note_failure(const ExtBlock* data, std::uint8_t handle_error);
    const std::uint8_t* failed_view(const ExtBlock* data);
    std::uint8_t* failed_place(const ExtBlock* data);
    ExtBlock* block(ExtHandle handle) {
        return handle == 0 || handle > in_use_.size() || !in_use_[handle - 1]
                   ? nullptr
                   : &blocks_[handle - 1];
    }
    const ExtBlock* block(ExtHandle handle) const {
        return handle == 0 || handle > in_use_.size() || !in_use_[handle - 1]
                   ? nullptr
                   : &blocks_[handle - 1];
    }

    std::uint32_t budget_kb_;
    std::uint32_t used_kb_ = 0;
    bool present_ = false;
    bool growth_allowed_ = false;
    bool fail_next_ = false;
    std::uint8_t last_error_ = 0;
    std::uint32_t generation_ = 1;
    std::vector<ExtBlock> blocks_; // handle h is blocks_[h - 1]
    std::vector<std::uint8_t> in_use_;
    std::vector<std::uint16_t> allocated_kb_; // the size each block took from the budget
};

} // namespace vorn
