#include "file_access.hpp"

#include "run_error.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace pelkor {
namespace {

constexpr int file_not_found = 2;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

FileHandle open_file(const std::string& name, const char* mode) {
    errno = 0;
    FileHandle file(std::fopen(name.c_str(), mode));
    if (!file) throw RunError{errno != 0 ? errno : file_not_found};
    return file;
}

} // namespace

std::vector<std::uint8_t> DiskFiles::read_file(const std::string& name) {
    const FileHandle file = open_file(name, "rb");
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        bytes.insert(bytes.end(), buffer, buffer + count);
    // Reading a directory, for one, opens fine and fails here.
    if (std::ferror(file.get())) throw RunError{errno != 0 ? errno : read_past_end};
    return bytes;
}

void DiskFiles::write_file(const std::string& name, std::span<const std::uint8_t> bytes) {
    FileHandle file = open_file(name, "wb");
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    if (std::fclose(file.release()) != 0 || !written) throw RunError{write_failed};
}

std::vector<std::uint8_t> MemoryFiles::read_file(const std::string& name) {
    const auto found = files.find(name);
    if (found == files.end()) throw RunError{file_not_found};
    return found->second;
}

void MemoryFiles::write_file(const std::string& name, std::span<const std::uint8_t> bytes) {
    files[name].assign(bytes.begin(), bytes.end());
}

} // namespace pelkor
