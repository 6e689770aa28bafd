/*
 * Gives the program its files in two forms: StdioFile over C stdio for the real system, and
 * MemoryFile over byte vectors that MemoryFileSystem keeps by name. Failures on an open file are
 * thrown as IoFailure with a file name in the text, whereas open_read returns null and sets an
 * error code. resolve_case works on either system through is_regular_file and list_directory. In
 * memory, create_beside opens a temporary entry, which replace moves to its target.
 */
#include "base/file_system.hpp"

#include "base/atomic_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace vorn {

namespace {

// Folds only the ASCII letters a to z; other bytes, such as those of accented letters in UTF-8,
// must match exactly.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

class StdioFile : public ByteFile {
  public:
    StdioFile(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}
    // Closes a file that close() did not, and drops the result, since a destructor must not throw.
    // A writer that needs to know its data got out must call close().
    ~StdioFile() override {
        if (file_) std::fclose(file_);
    }
    std::size_t read(void* buffer, std::size_t count) override {
        std::size_t got = std::fread(buffer, 1, count, file_);
        // fread returns a short count both at the end of the file and on an error; ferror tells
        // them apart, so a short result without a throw means the end.
        if (got < count && std::ferror(file_)) fail(io_code::read_failed, "cannot read ");
        return got;
    }
    void write(const void* data, std::size_t count) override {
        if (count > 0 && std::fwrite(data, 1, count, file_) != count)
            fail(io_code::write_failed, "cannot write ");
    }
    void seek(std::uint64_t offset) override {
        if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
            fail(io_code::write_failed, "cannot seek in ");
    }
    std::uint64_t size() override {
        // fstat sees only what has reached the system, so buffered bytes are flushed first to be
        // counted.
        std::fflush(file_);
        struct stat info {};
        if (fstat(fileno(file_), &info) != 0) fail(io_code::read_failed, "cannot measure ");
        return static_cast<std::uint64_t>(info.st_size);
    }
    void close() override {
        std::FILE* file = file_;
        // Cleared before fclose, so that the destructor does not close the file again when fail
        // throws. The object must not be used after this.
        file_ = nullptr;
        // Buffered data may be written only now, so a full disk can first show up here.
        if (std::fclose(file) != 0) fail(io_code::write_failed, "cannot write ");
    }

  private:
    [[noreturn]] void fail(int code, const char* what) { throw IoFailure(code, what + name_); }

    std::FILE* file_;
    std::string name_;
};

class MemoryFile : public ByteFile {
  public:
    MemoryFile(std::vector<std::uint8_t>& content, bool failing, std::string name)
        : content_(content), failing_(failing), name_(std::move(name)) {}
    std::size_t read(void* buffer, std::size_t count) override {
        // A seek may leave the position past the end; the read then gives 0 bytes instead of
        // wrapping the subtraction.
        std::size_t available = position_ < content_.size() ? content_.size() - position_ : 0;
        std::size_t got = std::min(count, available);
        if (got > 0) std::memcpy(buffer, content_.data() + position_, got);
        position_ += got;
        return got;
    }
    void write(const void* data, std::size_t count) override {
        // Tested before the count, so a failing file throws even on an empty write.
        if (failing_) throw IoFailure(io_code::write_failed, "cannot write " + name_);
        if (count == 0) return;
        // Grows the content only when the write passes its end: 4 bytes at position 8 of a 10-byte
        // file make it 12 bytes long. A gap left by a seek is filled with zeros.
        if (content_.size() < position_ + count) content_.resize(position_ + count);
        std::memcpy(content_.data() + position_, data, count);
        position_ += count;
    }
    void seek(std::uint64_t offset) override { position_ = static_cast<std::size_t>(offset); }
    std::uint64_t size() override { return content_.size(); }
    void close() override {}

  private:
    // Refers to the bytes held by the file system, so writes show there at once and the entry must
    // outlive this object.
    std::vector<std::uint8_t>& content_;
    bool failing_;
    std::string name_;
    std::size_t position_ = 0;
};

// The slash stays with the directory, so joining both parts gives the name back: "src/main.s"
// becomes "src/" and "main.s".
std::pair<std::string, std::string> split_path(const std::string& name) {
    std::size_t slash = name.find_last_of('/');
    if (slash == std::string::npos) return {"", name};
    return {name.substr(0, slash + 1), name.substr(slash + 1)};
}

} // namespace

std::optional<std::string> resolve_case(FileSystem& fs, const std::string& name) {
    // An exact spelling wins at once, even when other spellings exist beside it.
    if (fs.is_regular_file(name)) return name;
    auto [directory, leaf] = split_path(name);
    if (leaf.empty()) return std::nullopt;
    std::optional<std::string> match;
    // Only the last part is matched without regard to case; the directory must be spelt right.
    // "src/main.s" can thus find "src/MAIN.S", but not "SRC/main.s".
    for (const std::string& entry : fs.list_directory(directory)) {
        if (!equal_ignoring_case(entry, leaf)) continue;
        std::string candidate = directory + entry;
        // Tested before the ambiguity check, so a directory with a matching name does not count as
        // a second spelling.
        if (!fs.is_regular_file(candidate)) continue;
        if (match) return std::nullopt; // ambiguous: more than one spelling exists
        match = candidate;
    }
    return match;
}

bool RealFileSystem::is_regular_file(const std::string& name) {
    struct stat info {};
    return !name.empty() && stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::unique_ptr<ByteFile> RealFileSystem::open_read(const std::string& name, int& error_code) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) {
        // The C standard does not require fopen to set errno, hence the fallback code.
        error_code = errno != 0 ? errno : io_code::file_not_found;
        return nullptr;
    }
    return std::make_unique<StdioFile>(file, name);
}

// Every output of the program replaces its old version only when complete.
std::unique_ptr<ByteFile> RealFileSystem::create(const std::string& name) {
    return create_replacing(*this, name);
}

std::vector<std::string> RealFileSystem::list_directory(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    // A directory that cannot be opened looks like an empty one, so resolve_case simply finds no
    // match.
    if (!dir) return names;
    while (dirent* entry = readdir(dir))
        names.emplace_back(entry->d_name);
    closedir(dir);
    // readdir promises no order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

void MemoryFileSystem::put(const std::string& name, std::string_view content) {
    files_[name] = std::vector<std::uint8_t>(content.begin(), content.end());
}

void MemoryFileSystem::put(const std::string& name, std::vector<std::uint8_t> content) {
    files_[name] = std::move(content);
}

const std::vector<std::uint8_t>* MemoryFileSystem::get(const std::string& name) const {
    auto found = files_.find(name);
    return found == files_.end() ? nullptr : &found->second;
}

// A missing file and an empty one both give an empty string; get tells them apart.
std::string MemoryFileSystem::text(const std::string& name) const {
    const auto* content = get(name);
    return content ? std::string(content->begin(), content->end()) : std::string();
}

bool MemoryFileSystem::is_regular_file(const std::string& name) {
    return files_.count(name) > 0;
}

std::unique_ptr<ByteFile> MemoryFileSystem::open_read(const std::string& name, int& error_code) {
    auto found = files_.find(name);
    if (found == files_.end()) {
        error_code = io_code::file_not_found;
        return nullptr;
    }
    return std::make_unique<MemoryFile>(found->second, false, name);
}

std::unique_ptr<ByteFile> MemoryFileSystem::create(const std::string& name) {
    // A name listed in failing_ can still be created; the failure comes with the first write.
    bool failing = std::find(failing_.begin(), failing_.end(), name) != failing_.end();
    auto& content = files_[name];
    // The old content is lost at once here, while create_beside leaves it in place until replace.
    content.clear();
    return std::make_unique<MemoryFile>(content, failing, name);
}

std::vector<std::string> MemoryFileSystem::list_directory(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& [name, content] : files_) {
        // The directory is a plain name prefix, so it needs its closing slash, or is empty for the
        // top level.
        if (name.compare(0, directory.size(), directory) != 0) continue;
        std::string rest = name.substr(directory.size());
        // With "src/", the entry "src/a.s" gives "a.s", while "src/lib/b.s" is left out because a
        // slash remains.
        if (!rest.empty() && rest.find('/') == std::string::npos) names.push_back(rest);
    }
    return names;
}

NewFile MemoryFileSystem::create_beside(const std::string& name) {
    std::string below = name + "/";
    // The search lands on the first name not below "name/". If that one starts with the prefix,
    // the requested name is in use as a directory and cannot become a file.
    auto after = files_.lower_bound(below);
    if (after != files_.end() && after->first.compare(0, below.size(), below) == 0)
        throw IoFailure(EISDIR, "cannot create " + name + ": " + std::strerror(EISDIR));
    // Looked up under the final name, since the temporary one is made up here; the file also
    // carries the final name for its error messages.
    bool failing = std::find(failing_.begin(), failing_.end(), name) != failing_.end();
    // Placed in the target's own directory, with a rising counter that keeps the temporaries
    // apart: "out/a.bin" gets "out/.vorn-1.tmp" when the counter reaches 1.
    std::string temporary =
        split_path(name).first + ".vorn-" + std::to_string(++temporaries_) + ".tmp";
    auto& content = files_[temporary];
    content.clear();
    return {std::make_unique<MemoryFile>(content, failing, name), temporary, name};
}

void MemoryFileSystem::replace(const std::string& temporary, const std::string& target,
                               const std::string&) {
    auto found = files_.find(temporary);
    if (found == files_.end()) return;
    // Overwrites an existing target. The temporary entry is erased next, so a file still open on
    // it must not be used afterwards.
    files_[target] = std::move(found->second);
    files_.erase(temporary);
}

void MemoryFileSystem::remove(const std::string& name) noexcept {
    files_.erase(name);
}

} // namespace vorn
