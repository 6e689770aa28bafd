#include "base/zeroed_memory.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__unix__)
#include <sys/mman.h>
#define VORN_MAPPED_MEMORY 1
#else
#define VORN_MAPPED_MEMORY 0
#endif

namespace vorn {

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;

std::size_t round_up(std::size_t size, std::size_t unit) {
    return (size + unit - 1) / unit * unit;
}

} // namespace

ZeroedMemory::ZeroedMemory(ZeroedMemory&& other) noexcept {
    *this = std::move(other);
}

ZeroedMemory& ZeroedMemory::operator=(ZeroedMemory&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mapping_length_ = std::exchange(other.mapping_length_, 0);
        huge_pages_ = std::exchange(other.huge_pages_, false);
    }
    return *this;
}

ZeroedMemory::~ZeroedMemory() {
    release();
}

// A fresh mapping of at least room bytes (and size) that starts on a 2 MB
// boundary: mapped 2 MB longer, the parts before and after the boundary-
// aligned run are given back, so no address space is held for nothing. The
// region's old contents are copied into it, and its size becomes size
// (unless it was larger).
bool ZeroedMemory::map(std::size_t size, std::size_t room) {
#if VORN_MAPPED_MEMORY
    const std::size_t page = 4096;
    std::size_t length = round_up(std::max(size, room), page);
    void* mapping = mmap(nullptr, length + huge_page, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return false;
    auto address = reinterpret_cast<std::uintptr_t>(mapping);
    std::uintptr_t aligned = round_up(address, huge_page);
    if (aligned > address) munmap(mapping, aligned - address);
    std::uintptr_t tail = aligned + length;
    std::uintptr_t end = address + length + huge_page;
    if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
    auto* region = reinterpret_cast<std::uint8_t*>(aligned);
    if (size_ > 0) std::memcpy(region, data_, size_);
    void* old_mapping = mapping_;
    std::size_t old_length = mapping_length_;
    std::uint8_t* old_data = data_;
    mapping_ = region;
    mapping_length_ = length;
    data_ = region;
    size_ = std::max(size_, size);
    if (old_mapping != nullptr)
        munmap(old_mapping, old_length);
    else
        std::free(old_data);
    advise();
    return true;
#else
    (void)size;
    (void)room;
    return false;
#endif
}

// Only the first 2 MB: there one huge page stands for 512 page faults, while
// a run that goes on to fill many of them was measured to spend more time in
// the system than it saves.
void ZeroedMemory::advise() {
#if VORN_MAPPED_MEMORY && defined(MADV_HUGEPAGE)
    if (huge_pages_ && mapping_ != nullptr) madvise(data_, huge_page, MADV_HUGEPAGE);
#endif
}

bool ZeroedMemory::allocate(std::size_t size, std::size_t room) {
    release();
    if ((size >= mapped_from || room > size) && map(size, room)) return true;
    data_ = static_cast<std::uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
    if (data_ == nullptr) return false;
    size_ = size;
    return true;
}

bool ZeroedMemory::grow(std::size_t size) {
    if (size <= size_) return true;
    // A mapping's pages past the region are zero still: no copy is needed
    // while the region fits in it.
    if (mapping_ != nullptr) {
        auto end = static_cast<std::uint8_t*>(mapping_) + mapping_length_;
        if (data_ + size <= end) {
            size_ = size;
            advise();
            return true;
        }
    }
    // Room to double, so that growing step by step moves each byte a few
    // times only; a mapping is moved by its page tables, not copied.
    std::size_t old_size = size_;
#if VORN_MAPPED_MEMORY && defined(MREMAP_MAYMOVE)
    // Huge pages split the mapping, which mremap cannot move at once.
    if (mapping_ != nullptr && !huge_pages_) {
        std::size_t length = round_up(std::max(size, 2 * old_size), 4096);
        void* moved = mremap(mapping_, mapping_length_, length, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED) return false;
        data_ = static_cast<std::uint8_t*>(moved) + (data_ - static_cast<std::uint8_t*>(mapping_));
        mapping_ = moved;
        mapping_length_ = length;
        size_ = size;
        return true;
    }
#endif
    if (size >= mapped_from && map(size, 2 * old_size)) {
        size_ = size;
        return true;
    }
    if (mapping_ != nullptr) return false;
    auto* grown = static_cast<std::uint8_t*>(std::realloc(data_, size));
    if (grown == nullptr) return false;
    std::memset(grown + size_, 0, size - size_);
    data_ = grown;
    size_ = size;
    return true;
}

void ZeroedMemory::release() {
#if VORN_MAPPED_MEMORY
    if (mapping_ != nullptr) {
        munmap(mapping_, mapping_length_);
    } else {
        std::free(data_);
    }
#else
    std::free(data_);
#endif
    data_ = nullptr;
    size_ = 0;
    mapping_ = nullptr;
    mapping_length_ = 0;
}

void ZeroedMemory::fault_in() {
    // A region from the heap is smaller than a few pages: left as it is.
    if (mapping_ == nullptr) return;
    constexpr std::size_t page = 4096;
    auto* bytes = static_cast<volatile std::uint8_t*>(data_);
    for (std::size_t at = 0; at < size_; at += page)
        bytes[at] = 0;
}

void ZeroedMemory::prefer_huge_pages() {
    huge_pages_ = true;
    advise();
}

} // namespace vorn
