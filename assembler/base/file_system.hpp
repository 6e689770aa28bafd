// The one seam through which the assembler touches files: a real file system
// for the program, an in-memory one for tests and fuzzers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The one exception of a failed input or output, which ends the run: a file
// that cannot be read or written ends it with "Runtime error " + code and exit
// status 2; a reported failure (of the block store, see store_failure) has
// written its console lines already and ends it with exit status 1.
class IoFailure : public std::runtime_error {
  public:
    IoFailure(int code, const std::string& what, bool reported = false)
        : std::runtime_error(what), code_(code), reported_(reported) {}
    int code() const { return code_; }
    bool reported() const { return reported_; }

  private:
    int code_;
    bool reported_;
};

namespace io_code {
inline constexpr int file_not_found = 2;
inline constexpr int read_failed = 100;
inline constexpr int write_failed = 101;
} // namespace io_code

// An open byte file. Reads return the count actually read; a failed write or
// seek throws IoFailure.
class ByteFile {
  public:
    virtual ~ByteFile() = default;
    virtual std::size_t read(void* buffer, std::size_t count) = 0;
    virtual void write(const void* data, std::size_t count) = 0;
    virtual void seek(std::uint64_t offset) = 0;
    virtual std::uint64_t size() = 0;
    // Makes everything written so far permanent; throws IoFailure on failure.
    virtual void close() = 0;
};

// A file created beside the one it is to replace (see base/atomic_file.hpp).
struct NewFile {
    std::unique_ptr<ByteFile> file;
    std::string temporary; // empty when written in place (a device), nothing to rename
    std::string target;    // the file the temporary replaces
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;
    // True for an existing regular file (directories never count).
    virtual bool is_regular_file(const std::string& name) = 0;
    // Opens for reading; nullptr with error_code set when it cannot.
    virtual std::unique_ptr<ByteFile> open_read(const std::string& name, int& error_code) = 0;
    // Creates or truncates for reading and writing; throws IoFailure.
    virtual std::unique_ptr<ByteFile> create(const std::string& name) = 0;
    // Names of the entries of a directory ("" is the current one).
    virtual std::vector<std::string> list_directory(const std::string& directory) = 0;
    // A new empty file for reading and writing in the directory of name's target;
    // failures throw IoFailure naming name.
    virtual NewFile create_beside(const std::string& name) = 0;
    // Renames temporary over target; throws IoFailure naming name.
    virtual void replace(const std::string& temporary, const std::string& target,
                         const std::string& name) = 0;
    // Removes a file, quietly.
    virtual void remove(const std::string& name) noexcept = 0;
};

// The exact name when it is a regular file, else the one regular file of the
// same directory whose name equals it ignoring ASCII case.
std::optional<std::string> resolve_case(FileSystem& fs, const std::string& name);

class RealFileSystem : public FileSystem {
  public:
    bool is_regular_file(const std::string& name) override;
    std::unique_ptr<ByteFile> open_read(const std::string& name, int& error_code) override;
    std::unique_ptr<ByteFile> create(const std::string& name) override;
    std::vector<std::string> list_directory(const std::string& directory) override;
    // create() is create_replacing(): the old file stays until close().
    // Follows a symbolic link, refuses a directory or a file it may not write, and
    // writes a device in place (atomic_file.cpp).
    NewFile create_beside(const std::string& name) override;
    void replace(const std::string& temporary, const std::string& target,
                 const std::string& name) override;
    void remove(const std::string& name) noexcept override;
};

// Files held in memory by name; directories are the name parts before a '/'.
class MemoryFileSystem : public FileSystem {
  public:
    using Files = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

    void put(const std::string& name, std::string_view content);
    void put(const std::string& name, std::vector<std::uint8_t> content);
    const std::vector<std::uint8_t>* get(const std::string& name) const;
    std::string text(const std::string& name) const; // "" when missing
    Files& files() { return files_; }
    // Makes writes to the named file fail, to test output failures.
    void fail_writes_to(const std::string& name) { failing_.push_back(name); }

    bool is_regular_file(const std::string& name) override;
    std::unique_ptr<ByteFile> open_read(const std::string& name, int& error_code) override;
    std::unique_ptr<ByteFile> create(const std::string& name) override;
    std::vector<std::string> list_directory(const std::string& directory) override;
    // A name with files below it ("name/...") is a directory and cannot be created.
    NewFile create_beside(const std::string& name) override;
    void replace(const std::string& temporary, const std::string& target,
                 const std::string& name) override;
    void remove(const std::string& name) noexcept override;

  private:
    Files files_;
    std::vector<std::string> failing_;
    unsigned temporaries_ = 0;
};

} // namespace vorn
