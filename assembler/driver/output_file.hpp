// A buffered output file: appended in order, patched in place afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/file_system.hpp"

class OutputFile {
  public:
    OutputFile(std::unique_ptr<ByteFile> file, std::string name);
    ~OutputFile();

    const std::string& name() const { return name_; }
    void append(const void* data, std::size_t count);
    void append_zeros(std::uint64_t count);
    void write_line(std::string_view text); // text + "\n"
    std::uint64_t size() const { return size_; }
    // Random access over everything written so far (flushes first).
    std::size_t read_at(std::uint64_t offset, void* buffer, std::size_t count);
    void write_at(std::uint64_t offset, const void* data, std::size_t count);
    void flush();
    void close();

  private:
    std::unique_ptr<ByteFile> file_;
    std::string name_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t size_ = 0;
    std::uint64_t flushed_ = 0;
};
