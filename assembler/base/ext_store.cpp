/*
 * Hands out zero-filled memory blocks by handle, against a budget counted in kilobytes. alloc and
 * free keep the budget and the slot tables, while write and read copy through place and view,
 * which check the handle and range. A failed alloc, free or copy leaves its code in last_error_.
 * Changes that can make a kept pointer stale raise generation_, which readers holding pointers
 * must compare before use.
 */
#include "base/ext_store.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace vorn {

namespace {

struct ErrorText {
    std::uint8_t code;
    std::string_view text;
};

constexpr std::array<ErrorText, 27> error_texts{{
    {0x80, "Function not implemented"},
    {0x81, "VDISK device detected"},
    {0x82, "A20 Error occured"},
    {0x8E, "General driver error"},
    {0x8F, "Fatal driver error"},
    {0x90, "HMA does not exist"},
    {0x91, "HMA is already in use"},
    {0x92, "Size is smaller then /HMAMIN= parameter"},
    {0x93, "HMA not allocated"},
    {0x94, "A20 line still enabled"},
    {0xA0, "No more free extended memory"},
    {0xA1, "No more XMS handles"},
    {0xA2, "Invalid handle"},
    {0xA3, "Invalid source handle"},
    {0xA4, "Invalid source offset"},
    {0xA5, "Invalid destination handle"},
    {0xA6, "Invalid destination offset"},
    {0xA7, "Invalid length"},
    {0xA8, "Move resulted in overlap"},
    {0xA9, "Parity error"},
    {0xAA, "Block not locked"},
    {0xAB, "Block locked"},
    {0xAC, "Block lock count overflow"},
    {0xAD, "Lock failure"},
    {0xB0, "Smaller UMB available"},
    {0xB1, "No UMBs available"},
    {0xB2, "Invalid UMB segment number"},
}};

constexpr std::size_t max_handles = 64;

} // namespace

std::string_view ext_error_text(std::uint8_t code) {
    for (const ErrorText& row : error_texts) {
        if (row.code == code) return row.text;
    }
    return "Unknown XMS error";
}

// The cap of 65535 lets largest_free_kb return its result in 16 bits without loss.
ExtStore::ExtStore(std::uint32_t budget_kb)
    : budget_kb_(std::min<std::uint32_t>(budget_kb, 65535)) {}

std::uint16_t ExtStore::largest_free_kb() const {
    return static_cast<std::uint16_t>(budget_kb_ - used_kb_);
}

bool ExtStore::alloc(std::uint16_t kilobytes, ExtHandle& handle) {
    // Raised before the checks, so even a failed call makes readers fetch their pointers again.
    ++generation_;
    // used_kb_ never exceeds budget_kb_, since this test guards each addition to it; the unsigned
    // subtraction therefore cannot wrap.
    if (kilobytes > budget_kb_ - used_kb_) {
        last_error_ = ext_error::no_free_memory;
        return false;
    }
    std::size_t slot = 0;
    // Takes the lowest free slot, so handles of freed blocks are used again.
    while (slot < in_use_.size() && in_use_[slot])
        ++slot;
    if (slot >= max_handles) {
        last_error_ = ext_error::no_free_handles;
        return false;
    }
    // The three vectors grow together because one slot number indexes them all.
    if (slot == in_use_.size()) {
        in_use_.push_back(false);
        allocated_kb_.push_back(0);
        blocks_.emplace_back();
    }
    // The slot is marked and the budget charged only after this succeeds, so a failure leaves the
    // slot free for the next call.
    if (!blocks_[slot].allocate(static_cast<std::size_t>(kilobytes) * 1024)) {
        last_error_ = ext_error::no_free_memory;
        return false;
    }
    in_use_[slot] = true;
    allocated_kb_[slot] = kilobytes;
    used_kb_ += kilobytes;
    // Handles start at 1, which keeps 0 as an invalid handle.
    handle = static_cast<ExtHandle>(slot + 1);
    return true;
}

bool ExtStore::free(ExtHandle handle) {
    ++generation_;
    ExtBlock* data = block(handle);
    if (!data) {
        last_error_ = ext_error::invalid_handle;
        return false;
    }
    // Gives back the size charged by alloc, not the block's present size, because growth is not
    // charged to the budget.
    used_kb_ -= allocated_kb_[handle - 1];
    data->release();
    in_use_[handle - 1] = false;
    return true;
}

bool ExtStore::grow(ExtHandle handle, std::size_t size) {
    ExtBlock* data = block(handle);
    // A forced failure refuses growth but stays set, so it still hits the next copy.
    if (!growth_allowed_ || fail_next_ || data == nullptr) return false;
    // Nothing moves here, so generation_ stays as it is and kept pointers remain good.
    if (size <= data->size()) return true;
    ++generation_;
    // For example, a block of 65536 bytes asked for 66560 grows to 131072, while a request for
    // 200000 gets just that.
    return data->grow(std::max(size, 2 * data->size()));
}

void ExtStore::prefer_huge_pages(ExtHandle handle) {
    if (ExtBlock* data = block(handle)) data->prefer_huge_pages();
}

bool ExtStore::write(std::size_t count, const void* source, ExtHandle handle,
                     std::uint32_t offset) {
    std::uint8_t* destination = place(count, handle, offset);
    if (destination == nullptr) return false;
    // The guard keeps memcpy from being called with a null source when there is nothing to copy.
    if (count > 0) std::memcpy(destination, source, count);
    return true;
}

void ExtStore::note_failure(const ExtBlock* data, std::uint8_t handle_error) {
    // A forced failure wins over a bad handle and is cleared here, so it spoils one copy only.
    if (fail_next_) {
        fail_next_ = false;
        last_error_ = ext_error::invalid_length;
    } else if (!data) {
        last_error_ = handle_error;
    } else {
        // The block exists and no failure was forced, so the count or the range was bad.
        last_error_ = ext_error::invalid_length;
    }
}

std::uint8_t* ExtStore::failed_place(const ExtBlock* data) {
    note_failure(data, ext_error::invalid_destination_handle);
    return nullptr;
}

const std::uint8_t* ExtStore::failed_view(const ExtBlock* data) {
    note_failure(data, ext_error::invalid_source_handle);
    return nullptr;
}

bool ExtStore::read(std::size_t count, void* destination, ExtHandle handle, std::uint32_t offset) {
    const std::uint8_t* source = view(count, handle, offset);
    if (source == nullptr) return false;
    if (count > 0) std::memcpy(destination, source, count);
    return true;
}

} // namespace vorn
