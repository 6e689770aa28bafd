// A buffered output file: appended in order, patched in place afterwards.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/file_system.hpp"
#include "base/short_text.hpp"

namespace vorn {

class OutputFile {
  public:
    OutputFile(std::unique_ptr<ByteFile> file, std::string name);
    ~OutputFile();

    const std::string& name() const { return name_; }
    // Small pieces go straight into the buffer; the rest through append_large.
    void append(const void* data, std::size_t count) {
        if (count <= buffer_limit - used_) {
            // An instruction's few bytes are copied inline.
            if (count <= 32)
                copy_short(reinterpret_cast<char*>(buffer_.get()) + used_,
                           static_cast<const char*>(data), count);
            else
                std::memcpy(buffer_.get() + used_, data, count);
            used_ += count;
            size_ += count;
        } else {
            append_large(data, count);
        }
    }
    void append_zeros(std::uint64_t count);
    void write_line(std::string_view text); // text + "\n"
    std::uint64_t size() const { return size_; }
    // Random access over everything written so far (flushes first).
    std::size_t read_at(std::uint64_t offset, void* buffer, std::size_t count);
    void write_at(std::uint64_t offset, const void* data, std::size_t count);
    void flush();
    void close();

  private:
    static constexpr std::size_t buffer_limit = 1 << 16;
    void append_large(const void* data, std::size_t count);

    std::unique_ptr<ByteFile> file_;
    std::string name_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t used_ = 0;
    std::uint64_t size_ = 0;
    std::uint64_t flushed_ = 0;
};

} // namespace vorn
