#include "base/atomic_file.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

namespace {

constexpr int temporary_attempts = 100;

[[noreturn]] void fail(int error, const char* operation, const std::string& name) {
    throw IoFailure(error, std::string(operation) + " " + name + ": " + std::strerror(error));
}

// The temporaries of the real file system that are open, for the signal
// handler: fixed slots it can read without allocating. Initialized at
// compile time, so that their pages are not touched unless used.
struct CleanupSlot {
    std::atomic<bool> used{false};
    char path[PATH_MAX] = {};
};
constinit CleanupSlot cleanup_slots[16];

void remember_temporary(const std::string& path) {
    if (path.size() >= PATH_MAX) return;
    for (CleanupSlot& slot : cleanup_slots) {
        if (slot.used.load()) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.used.store(true);
        return;
    }
}

void forget_temporary(const std::string& path) {
    for (CleanupSlot& slot : cleanup_slots) {
        if (slot.used.load() && path == slot.path) {
            slot.used.store(false);
            return;
        }
    }
}

constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Holds the cleanup signals back while a temporary is created and noted, so
// that no signal falls between the two.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal_number : cleanup_signals)
            sigaddset(&held, signal_number);
        ::sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

  private:
    sigset_t previous_;
};

void remove_temporaries_and_end(int signal_number) {
    for (CleanupSlot& slot : cleanup_slots) {
        if (slot.used.load()) ::unlink(slot.path);
    }
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// A file of the real file system by its descriptor. The output buffer sits
// above it, so every call goes straight to the system and fails where the
// system says so.
class DescriptorFile : public ByteFile {
  public:
    DescriptorFile(int descriptor, std::string name)
        : descriptor_(descriptor), name_(std::move(name)) {}
    ~DescriptorFile() override {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    std::size_t read(void* buffer, std::size_t count) override {
        auto* bytes = static_cast<char*>(buffer);
        std::size_t got = 0;
        while (got < count) {
            ssize_t part = ::read(descriptor_, bytes + got, count - got);
            if (part < 0 && errno == EINTR) continue;
            if (part < 0)
                throw IoFailure(io_code::read_failed,
                                "cannot read " + name_ + ": " + std::strerror(errno));
            if (part == 0) break;
            got += static_cast<std::size_t>(part);
        }
        return got;
    }
    void write(const void* data, std::size_t count) override {
        const auto* bytes = static_cast<const char*>(data);
        while (count > 0) {
            ssize_t part = ::write(descriptor_, bytes, count);
            if (part < 0 && errno == EINTR) continue;
            if (part < 0) fail(errno, "cannot write", name_);
            if (part == 0) fail(ENOSPC, "cannot write", name_);
            bytes += part;
            count -= static_cast<std::size_t>(part);
        }
    }
    void seek(std::uint64_t offset) override {
        if (::lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) < 0)
            fail(errno, "cannot seek in", name_);
    }
    std::uint64_t size() override {
        struct stat info {};
        if (::fstat(descriptor_, &info) != 0)
            throw IoFailure(io_code::read_failed,
                            "cannot measure " + name_ + ": " + std::strerror(errno));
        return static_cast<std::uint64_t>(info.st_size);
    }
    void close() override {
        int descriptor = descriptor_;
        descriptor_ = -1;
        if (descriptor >= 0 && ::close(descriptor) != 0) fail(errno, "cannot close", name_);
    }

  private:
    int descriptor_;
    std::string name_;
};

class ReplacingFile : public ByteFile {
  public:
    ReplacingFile(FileSystem& files, NewFile created, std::string name)
        : files_(files), created_(std::move(created)), name_(std::move(name)) {}
    ~ReplacingFile() override { discard(); }

    std::size_t read(void* buffer, std::size_t count) override {
        return created_.file->read(buffer, count);
    }
    void write(const void* data, std::size_t count) override { created_.file->write(data, count); }
    void seek(std::uint64_t offset) override { created_.file->seek(offset); }
    std::uint64_t size() override { return created_.file->size(); }
    void close() override {
        if (!created_.file) return;
        try {
            created_.file->close();
            if (!created_.temporary.empty())
                files_.replace(created_.temporary, created_.target, name_);
        } catch (...) {
            discard();
            throw;
        }
        created_.file.reset();
    }

  private:
    void discard() noexcept {
        if (!created_.file) return;
        created_.file.reset();
        if (!created_.temporary.empty()) files_.remove(created_.temporary);
    }

    FileSystem& files_;
    NewFile created_;
    std::string name_;
};

std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

std::unique_ptr<ByteFile> create_replacing(FileSystem& files, const std::string& name) {
    NewFile created = files.create_beside(name);
    return std::make_unique<ReplacingFile>(files, std::move(created), name);
}

NewFile RealFileSystem::create_beside(const std::string& name) {
    std::string target = name;
    struct stat info {};
    if (::lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // Replacing the file the link points to keeps the link; a link to a
        // file not there yet creates that file, as opening it would.
        char resolved[PATH_MAX];
        if (::realpath(name.c_str(), resolved)) {
            target = resolved;
        } else {
            ssize_t length = ::readlink(name.c_str(), resolved, sizeof resolved - 1);
            if (length > 0) {
                std::string link(resolved, static_cast<std::size_t>(length));
                target = link.front() == '/' ? link : directory_of(name) + link;
            }
        }
    }
    bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) fail(EISDIR, "cannot create", name);
    // A file that may not be written stays refused, as when it was opened in place.
    if (exists && ::access(target.c_str(), W_OK) != 0) fail(errno, "cannot create", name);
    if (exists && !S_ISREG(info.st_mode)) {
        // A device or pipe cannot be replaced by a file: it is written as it is.
        int descriptor = ::open(target.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
        if (descriptor < 0) fail(errno, "cannot create", name);
        return {std::make_unique<DescriptorFile>(descriptor, name), std::string(), target};
    }
    static unsigned serial = 0;
    std::string directory = directory_of(target);
    for (int attempt = 0;; ++attempt) {
        std::string temporary = directory + ".vorn-" + std::to_string(::getpid()) + "-" +
                                std::to_string(serial++) + ".tmp";
        SignalsHeld held;
        int descriptor = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            if (errno == EEXIST && attempt < temporary_attempts) continue;
            fail(errno, "cannot create", name);
        }
        remember_temporary(temporary);
        // The new file keeps the permissions of the one it replaces.
        if (exists) ::fchmod(descriptor, info.st_mode & 07777);
        return {std::make_unique<DescriptorFile>(descriptor, name), temporary, target};
    }
}

void RealFileSystem::replace(const std::string& temporary, const std::string& target,
                             const std::string& name) {
    if (::rename(temporary.c_str(), target.c_str()) != 0) fail(errno, "cannot replace", name);
    forget_temporary(temporary);
}

void RealFileSystem::remove(const std::string& name) noexcept {
    ::unlink(name.c_str());
    forget_temporary(name);
}

void install_output_cleanup() {
    for (int signal_number : cleanup_signals) {
        struct sigaction action {};
        // A signal the caller ignores (a background run, say) stays ignored.
        if (::sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
            continue;
        std::signal(signal_number, remove_temporaries_and_end);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace vorn
