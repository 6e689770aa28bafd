// Zero-filled memory for the tables of a run. A region of 16 KB or more is
// mapped on its own, aligned to 2 MB: its pages cost nothing until written,
// and it can be offered to the system's transparent huge pages, so that its
// first 2 MB cost one page fault instead of 512. Smaller regions come from
// the C heap. Pages are zero until written, whichever way they came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vorn {

// Whether a table that a run will fill to about that many bytes should ask
// for huge pages: from half its first 2 MB on, one page fault there costs
// less than the 128 or more it stands for; below, zeroing 2 MB would not pay.
constexpr bool huge_pages_pay(std::uint64_t filled_bytes) {
    return filled_bytes >= (std::uint64_t{1} << 19);
}

class ZeroedMemory {
  public:
    static constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;
    // Regions from this size on are mapped on their own.
    static constexpr std::size_t mapped_from = std::size_t{1} << 14;

    ZeroedMemory() = default;
    ZeroedMemory(const ZeroedMemory&) = delete;
    ZeroedMemory& operator=(const ZeroedMemory&) = delete;
    ZeroedMemory(ZeroedMemory&& other) noexcept;
    ZeroedMemory& operator=(ZeroedMemory&& other) noexcept;
    ~ZeroedMemory();

    // size zero bytes (the old region released); false when no memory could
    // be had. room: address space kept free behind a region that may grow to
    // that size, so that it grows in place (pages cost nothing until written).
    bool allocate(std::size_t size, std::size_t room = 0);
    // Keeps the contents and zero-fills the rest up to size (not smaller than
    // today); false, with the region unchanged, when no memory could be had.
    bool grow(std::size_t size);
    void release();
    // Asks for huge pages over the region, now and after it grows: for a
    // region that will be filled, where they save most page faults. Does
    // nothing for a region from the heap or where the system has none.
    void prefer_huge_pages();
    // Writes a zero to every page of the region, so that a table that is read
    // before it is written (a hash table's slots) costs one page fault a page:
    // a read of an untouched page maps the shared zero page, and the first
    // write then faults again.
    void fault_in();

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

  private:
    bool map(std::size_t size, std::size_t room);
    void advise();

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    // The mapping the region lies in (null: the heap), and its length.
    void* mapping_ = nullptr;
    std::size_t mapping_length_ = 0;
    bool huge_pages_ = false;
};

// An array of trivially copyable elements in zeroed memory: every element is
// zero bytes until written.
template <typename T> class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    // count elements, all zero, on huge pages where asked for and the system
    // has them; false when no memory could be had.
    bool assign_zero(std::size_t count, bool huge_pages = false) {
        size_ = 0;
        std::size_t bytes = count * sizeof(T);
        // A whole huge page is mapped, however few bytes are asked for.
        std::size_t room = huge_pages ? ZeroedMemory::huge_page_bytes : 0;
        if (!memory_.allocate(bytes, room)) return false;
        if (huge_pages) memory_.prefer_huge_pages();
        size_ = count;
        return true;
    }
    // Keeps the elements and adds zero ones up to count (never fewer).
    bool grow(std::size_t count) {
        if (count <= size_) return true;
        if (size_ == 0) return assign_zero(count);
        if (!memory_.grow(count * sizeof(T))) return false;
        size_ = count;
        return true;
    }
    // See ZeroedMemory::fault_in.
    void fault_in() { memory_.fault_in(); }
    void clear() {
        memory_.release();
        size_ = 0;
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return reinterpret_cast<T*>(memory_.data()); }
    const T* data() const { return reinterpret_cast<const T*>(memory_.data()); }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }

  private:
    ZeroedMemory memory_;
    std::size_t size_ = 0;
};

} // namespace vorn
