// Zero-filled memory for the large tables of a run. A region of a megabyte or
// more is mapped on its own, aligned to 2 MB, so that it can be offered to
// the system's transparent huge pages: filling it then costs one page fault
// for every 2 MB instead of one for every 4 KB. Smaller regions come from the
// C heap. Pages are zero until written, whichever way they came.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

// A program of this many statements fills its large tables (the line store,
// the expression cache, the statement plans) far enough that huge pages pay;
// a smaller one would only pay for zeroing 2 MB at once.
inline constexpr std::int32_t huge_pages_from_statements = 10000;
// The same for a main source file of this many bytes, before it is read.
inline constexpr std::uint64_t huge_pages_from_source_bytes = std::uint64_t{1} << 18;

class ZeroedMemory {
  public:
    // Regions from this size on are mapped on their own.
    static constexpr std::size_t mapped_from = std::size_t{1} << 20;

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

} // namespace vorn
