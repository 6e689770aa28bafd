/*
 * Collects appended bytes in a buffer and writes them out when it fills, before random access and
 * on close. Between calls size_ equals flushed_ plus used_, so a flush knows where its bytes
 * belong whatever seeks came before. Destruction does not flush, so close() must come first.
 */
#include "base/output_file.hpp"

#include <algorithm>
#include <cstring>

namespace vorn {

OutputFile::OutputFile(std::unique_ptr<ByteFile> file, std::string name)
    : file_(std::move(file)), name_(std::move(name)), buffer_(new std::uint8_t[buffer_limit]) {}

OutputFile::~OutputFile() = default;

// Reached when count exceeds the free space: with 65,000 of 65,536 bytes used, 1,000 more flush
// the old ones and start the buffer anew.
void OutputFile::append_large(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    flush();
    if (count >= buffer_limit) {
        file_->seek(size_);
        file_->write(bytes, count);
        size_ += count;
        flushed_ = size_;
        return;
    }
    std::memcpy(buffer_.get(), bytes, count);
    used_ = count;
    size_ += count;
}

void OutputFile::append_zeros(std::uint64_t count) {
    static constexpr std::uint8_t zeros[4096] = {};
    while (count > 0) {
        std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof zeros));
        append(zeros, piece);
        count -= piece;
    }
}

void OutputFile::write_line(std::string_view text) {
    append(text.data(), text.size());
    append("\n", 1);
}

std::size_t OutputFile::read_at(std::uint64_t offset, void* buffer, std::size_t count) {
    flush();
    file_->seek(offset);
    return file_->read(buffer, count);
}

void OutputFile::write_at(std::uint64_t offset, const void* data, std::size_t count) {
    // Buffered bytes go out first, or a later flush could overwrite the patch with older ones.
    flush();
    file_->seek(offset);
    file_->write(data, count);
    size_ = std::max<std::uint64_t>(size_, offset + count);
    // A patch past the old end grows the file, and the next append must land after it.
    flushed_ = size_;
}

void OutputFile::flush() {
    if (used_ == 0) return;
    file_->seek(flushed_);
    file_->write(buffer_.get(), used_);
    flushed_ += used_;
    used_ = 0;
}

void OutputFile::close() {
    if (!file_) return;
    flush();
    file_->close();
    file_.reset();
}

} // namespace vorn
