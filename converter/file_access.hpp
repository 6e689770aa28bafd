#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace pelkor {

// The first bytes of a file, and the size of the whole file.
struct FileContents {
    std::vector<std::uint8_t> bytes;
    std::uint64_t size = 0;
};

struct OutputFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Where a regular file lives: two names with the same identity are one file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

inline constexpr std::size_t whole_file = std::numeric_limits<std::size_t>::max();

// Whole-file reads and writes; a failure throws RunError with the code the run ends with.
class FileAccess {
  public:
    virtual ~FileAccess() = default;
    // At most `limit` bytes from the start of the file. Only regular files are read.
    virtual FileContents read_file_prefix(const std::string& name, std::size_t limit) = 0;
    // Creates or replaces the file; the old file stays as it was when writing fails.
    virtual void write_file(const std::string& name, std::span<const std::uint8_t> bytes) = 0;
    // Writes every file before it replaces any of them.
    virtual void write_files(std::span<const OutputFile> files);
    // The identity of the regular file a name leads to, links followed; nothing when there
    // is none (or the files have no identities beyond their names).
    virtual std::optional<FileIdentity> identity(const std::string& name);

    std::vector<std::uint8_t> read_file(const std::string& name) {
        return read_file_prefix(name, whole_file).bytes;
    }
};

// The operating system's file calls, one virtual function each, so that a test can make any
// single call fail. The default implementations make the real calls.
class SystemCalls {
  public:
    virtual ~SystemCalls() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t read(int descriptor, void* buffer, std::size_t count);
    virtual ssize_t write(int descriptor, const void* buffer, std::size_t count);
    virtual int close(int descriptor);
    virtual int fstat(int descriptor, struct stat* status);
    virtual int stat(const char* path, struct stat* status);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);

    static SystemCalls& real();
};

// Files of the file system. Each output is written to a temporary file in its directory and
// renamed over its final name once it is complete and closed; a name that is a symbolic link
// replaces the file the link points to, and a device is written in place.
class DiskFiles final : public FileAccess {
  public:
    explicit DiskFiles(SystemCalls& calls = SystemCalls::real()) : calls_(calls) {}

    FileContents read_file_prefix(const std::string& name, std::size_t limit) override;
    void write_file(const std::string& name, std::span<const std::uint8_t> bytes) override;
    void write_files(std::span<const OutputFile> files) override;
    std::optional<FileIdentity> identity(const std::string& name) override;

  private:
    struct Staged {
        std::string temporary; // empty when the file was written in place
        std::string target;
    };
    Staged stage(const std::string& name, std::span<const std::uint8_t> bytes);
    void commit(const Staged& staged, const std::string& name);
    void discard(const Staged& staged);
    void write_all(int descriptor, std::span<const std::uint8_t> bytes, const std::string& name);

    SystemCalls& calls_;
};

// Files held in memory, for tests and fuzzing; a missing file fails like one on disk (code 2).
class MemoryFiles final : public FileAccess {
  public:
    FileContents read_file_prefix(const std::string& name, std::size_t limit) override;
    void write_file(const std::string& name, std::span<const std::uint8_t> bytes) override;

    std::map<std::string, std::vector<std::uint8_t>> files;
};

} // namespace pelkor
