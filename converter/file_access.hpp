#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace pelkor {

// Whole-file reads and writes; a failure throws RunError with the code the run ends with.
class FileAccess {
  public:
    virtual ~FileAccess() = default;
    virtual std::vector<std::uint8_t> read_file(const std::string& name) = 0;
    // Creates or replaces the file.
    virtual void write_file(const std::string& name, std::span<const std::uint8_t> bytes) = 0;
};

// Files of the working directory; open failures report the system's error number.
class DiskFiles final : public FileAccess {
  public:
    std::vector<std::uint8_t> read_file(const std::string& name) override;
    void write_file(const std::string& name, std::span<const std::uint8_t> bytes) override;
};

// Files held in memory, for tests and fuzzing; a missing file fails like one on disk (code 2).
class MemoryFiles final : public FileAccess {
  public:
    std::vector<std::uint8_t> read_file(const std::string& name) override;
    void write_file(const std::string& name, std::span<const std::uint8_t> bytes) override;

    std::map<std::string, std::vector<std::uint8_t>> files;
};

} // namespace pelkor
