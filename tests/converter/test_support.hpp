#pragma once

#include "file_access.hpp"
#include "pelkor.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace pelkor::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// A .pal text: three header lines, then one "r g b" line per colour.
std::string pal_text(const std::vector<std::array<int, 3>>& colours);

// A run of run_pelkor on files in memory with a headless display fed from `replies`.
struct MemoryRun {
    MemoryFiles files;
    std::string console;
    std::string errors; // standard error
    int status = -1;

    void run(const std::vector<std::string>& arguments, const std::string& replies = "");
};

// The lines every run starts with.
std::string banner();

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const Bytes& bytes) const;
    Bytes read(const std::string& name) const;
    bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

  private:
    std::filesystem::path path_;
};

Bytes read_file(const std::filesystem::path& path);

} // namespace pelkor::test
