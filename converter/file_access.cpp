/*
 * Reads and writes whole files for the converter, on disk through replaceable system calls or in a
 * map in memory. A read returns the first bytes together with the full size. A write on disk has
 * two stages: stage puts the bytes into a temporary file beside the target, then commit renames it
 * into place or discard removes it. Failed file calls are thrown as RunError, whose code becomes
 * the exit status.
 */
#include "file_access.hpp"

#include "run_error.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace pelkor {
namespace {

constexpr int file_not_found = 2;
constexpr std::size_t read_chunk = 65536;
// Attempts count from 0 and the check follows the try, so 101 names are tried before giving up.
constexpr int temporary_attempts = 100;

std::string system_error(int error) {
    return std::strerror(error);
}

// The code ends the run while error only supplies the text, so a failed write can carry
// write_failed and still name the system's reason.
RunError failure(int code, std::string_view operation, const std::string& name, int error) {
    return {code, std::string(operation) + " " + name + ": " + system_error(error)};
}

// The last slash is kept so that a name can be appended: out/a.chr gives out/, /a.chr gives /, and
// a.chr gives an empty string, which means the current directory.
std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash + 1);
}

// The file a symbolic link points to, so that replacing it keeps the link.
std::string link_target(const std::string& name) {
    struct stat status {};
    // lstat looks at the link itself, where stat would follow it. When realpath fails, as for a
    // link to nothing, the name is used as it stands.
    if (::lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return name;
    char resolved[PATH_MAX];
    return ::realpath(name.c_str(), resolved) ? std::string(resolved) : name;
}

} // namespace

int SystemCalls::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
ssize_t SystemCalls::read(int descriptor, void* buffer, std::size_t count) {
    return ::read(descriptor, buffer, count);
}
ssize_t SystemCalls::write(int descriptor, const void* buffer, std::size_t count) {
    return ::write(descriptor, buffer, count);
}
int SystemCalls::close(int descriptor) {
    return ::close(descriptor);
}
int SystemCalls::fstat(int descriptor, struct stat* status) {
    return ::fstat(descriptor, status);
}
int SystemCalls::stat(const char* path, struct stat* status) {
    return ::stat(path, status);
}
int SystemCalls::rename(const char* from, const char* to) {
    return ::rename(from, to);
}
int SystemCalls::unlink(const char* path) {
    return ::unlink(path);
}

SystemCalls& SystemCalls::real() {
    static SystemCalls calls;
    return calls;
}

// The default writes one file after the other, so files before a failed one stay written.
// DiskFiles overrides it with its two stages.
void FileAccess::write_files(std::span<const OutputFile> files) {
    for (const OutputFile& file : files)
        write_file(file.name, file.bytes);
}

std::optional<FileIdentity> FileAccess::identity(const std::string&) {
    return std::nullopt;
}

std::optional<FileIdentity> DiskFiles::identity(const std::string& name) {
    struct stat status {};
    // stat follows links, so a link and its target give the same identity.
    if (calls_.stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

FileContents DiskFiles::read_file_prefix(const std::string& name, std::size_t limit) {
    // Not blocking on open: a FIFO with no writer would wait forever, and is refused below.
    const int descriptor = calls_.open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (descriptor < 0) {
        // The code must not be 0, since convert returns it as the exit status and 0 means success.
        const int error = errno != 0 ? errno : file_not_found;
        throw failure(error, "cannot open", name, error);
    }
    // Closes the descriptor on every way out, the throws below included.
    struct Closer {
        SystemCalls& calls;
        int descriptor;
        ~Closer() { calls.close(descriptor); }
    } closer{calls_, descriptor};
    struct stat status {};
    if (calls_.fstat(descriptor, &status) != 0) throw failure(errno, "cannot read", name, errno);
    if (S_ISDIR(status.st_mode)) throw failure(EISDIR, "cannot read", name, EISDIR);
    if (!S_ISREG(status.st_mode))
        throw RunError{EINVAL, "cannot read " + name + ": not a regular file"};
    FileContents contents;
    contents.size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
    // The limit can be whole_file, the largest size_t, so the space reserved is held to the file
    // size.
    contents.bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(contents.size, limit)));
    std::uint8_t buffer[read_chunk];
    // A read may return less than asked, so the loop goes on until the limit or the end of the
    // file. A limit of 100,000 asks for 65,536 bytes and then, if those came in full, for 34,464.
    while (contents.bytes.size() < limit) {
        const std::size_t wanted = std::min(read_chunk, limit - contents.bytes.size());
        const ssize_t count = calls_.read(descriptor, buffer, wanted);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw failure(errno, "cannot read", name, errno);
        if (count == 0) break;
        contents.bytes.insert(contents.bytes.end(), buffer, buffer + count);
    }
    return contents;
}

void DiskFiles::write_all(int descriptor, std::span<const std::uint8_t> bytes,
                          const std::string& name) {
    while (!bytes.empty()) {
        const ssize_t count = calls_.write(descriptor, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        // A count of 0 makes no progress and could loop forever, so it is reported as a full
        // device.
        if (count <= 0)
            throw failure(write_failed, "cannot write", name, count < 0 ? errno : ENOSPC);
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
}

DiskFiles::Staged DiskFiles::stage(const std::string& name, std::span<const std::uint8_t> bytes) {
    struct stat status {};
    if (calls_.stat(name.c_str(), &status) == 0 &&
        (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))) {
        // A device cannot be replaced by a file; it is written as it is.
        const int descriptor = calls_.open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC, 0);
        if (descriptor < 0) throw failure(errno, "cannot open", name, errno);
        try {
            write_all(descriptor, bytes, name);
        } catch (...) {
            calls_.close(descriptor);
            throw;
        }
        if (calls_.close(descriptor) != 0) throw failure(write_failed, "cannot close", name, errno);
        // An empty temporary tells commit and discard that nothing is left to do; bytes already
        // sent to a device cannot be taken back.
        return {{}, name};
    }
    const bool replacing = calls_.stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    const std::string target = link_target(name);
    static unsigned serial = 0;
    std::string temporary;
    int descriptor = -1;
    for (int attempt = 0; descriptor < 0; ++attempt) {
        // The temporary file sits in the target's directory because rename cannot cross file
        // systems. O_EXCL refuses a name that exists, and the next serial gives a new one.
        temporary = directory_of(target) + ".pelkor-" + std::to_string(::getpid()) + "-" +
                    std::to_string(serial++) + ".tmp";
        descriptor = calls_.open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && (errno != EEXIST || attempt == temporary_attempts))
            throw failure(errno, "cannot create", name, errno);
    }
    try {
        // A replaced file keeps its permissions.
        if (replacing) ::fchmod(descriptor, status.st_mode & 07777);
        write_all(descriptor, bytes, name);
    } catch (...) {
        calls_.close(descriptor);
        calls_.unlink(temporary.c_str());
        throw;
    }
    if (calls_.close(descriptor) != 0) {
        // errno is saved first, as unlink may change it.
        const int error = errno;
        calls_.unlink(temporary.c_str());
        throw failure(write_failed, "cannot close", name, error);
    }
    return {temporary, target};
}

void DiskFiles::commit(const Staged& staged, const std::string& name) {
    if (staged.temporary.empty()) return;
    if (calls_.rename(staged.temporary.c_str(), staged.target.c_str()) != 0) {
        const int error = errno;
        calls_.unlink(staged.temporary.c_str());
        throw failure(error, "cannot replace", name, error);
    }
}

void DiskFiles::discard(const Staged& staged) {
    if (!staged.temporary.empty()) calls_.unlink(staged.temporary.c_str());
}

void DiskFiles::write_file(const std::string& name, std::span<const std::uint8_t> bytes) {
    commit(stage(name, bytes), name);
}

// Nothing is renamed until all files are staged, so a failed write leaves the old regular files as
// they were. The renames are separate steps: if the second of three fails, the first stays
// replaced, commit removes the second temporary file and the loop discards the third.
void DiskFiles::write_files(std::span<const OutputFile> files) {
    std::vector<Staged> staged;
    try {
        for (const OutputFile& file : files)
            staged.push_back(stage(file.name, file.bytes));
    } catch (...) {
        for (const Staged& done : staged)
            discard(done);
        throw;
    }
    for (std::size_t index = 0; index < staged.size(); ++index) {
        try {
            commit(staged[index], files[index].name);
        } catch (...) {
            for (std::size_t rest = index + 1; rest < staged.size(); ++rest)
                discard(staged[rest]);
            throw;
        }
    }
}

FileContents MemoryFiles::read_file_prefix(const std::string& name, std::size_t limit) {
    const auto found = files.find(name);
    if (found == files.end()) throw failure(file_not_found, "cannot open", name, file_not_found);
    const std::vector<std::uint8_t>& bytes = found->second;
    // Only the bytes are cut to the limit; the size returned stays the full length, as for a file
    // on disk.
    const std::size_t kept = std::min(bytes.size(), limit);
    return {{bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept)}, bytes.size()};
}

void MemoryFiles::write_file(const std::string& name, std::span<const std::uint8_t> bytes) {
    files[name].assign(bytes.begin(), bytes.end());
}

} // namespace pelkor
