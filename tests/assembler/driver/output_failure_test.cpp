// Output failures of whole runs: a call that changes a file fails at every
// point of a run, in memory and on disk; the built program at a file-size limit,
// over a directory and killed while it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "driver/assembler.hpp"
#include "support/test_support.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

// Passes every call to another file system; the n-th call that changes a file
// (create, write, seek, close, rename) fails as on a full disk. A failing
// write first writes half of its bytes.
class FailingFileSystem : public FileSystem {
  public:
    // The wrapper keeps a reference to inner, so inner must outlive it. fail_at counts from 1; a
    // value above the number of changing calls in a run lets the run finish undisturbed.
    FailingFileSystem(FileSystem& inner, int fail_at) : inner_(inner), fail_at_(fail_at) {}
    // Tells the loops in the tests whether call number fail_at was reached. False after a run
    // means that the run made fewer changing calls, so no failure point is left to try.
    bool failed() const { return failed_; }

    bool is_regular_file(const std::string& name) override { return inner_.is_regular_file(name); }
    std::unique_ptr<ByteFile> open_read(const std::string& name, int& error_code) override {
        return inner_.open_read(name, error_code);
    }
    // The check comes before the inner call, so a failing create leaves nothing behind in the
    // inner file system.
    std::unique_ptr<ByteFile> create(const std::string& name) override {
        check("cannot create", name);
        return std::make_unique<File>(*this, inner_.create(name), name);
    }
    std::vector<std::string> list_directory(const std::string& directory) override {
        return inner_.list_directory(directory);
    }
    // The wrapped file gets the output's own name, not that of the temporary, so a later failure
    // message reads "cannot write a.bin". The temporary's name passes through unchanged in the
    // returned NewFile.
    NewFile create_beside(const std::string& name) override {
        check("cannot create", name);
        NewFile created = inner_.create_beside(name);
        created.file = std::make_unique<File>(*this, std::move(created.file), name);
        return created;
    }
    // Fails before the inner rename, so the target still has its previous content and the
    // temporary still exists, which the caller then has to clean up.
    void replace(const std::string& temporary, const std::string& target,
                 const std::string& name) override {
        check("cannot replace", name);
        inner_.replace(temporary, target, name);
    }
    // Not counted and never failing: it is noexcept, so a throw here would end the process, and
    // the cleanup after an injected failure has to work for the tests to find no leftovers.
    void remove(const std::string& name) noexcept override { inner_.remove(name); }

  private:
    // Reports to the counter of its owner, so the calls on all open files and on the file system
    // form one numbered sequence. It refers to the owner and must not outlive it.
    class File : public ByteFile {
      public:
        File(FailingFileSystem& owner, std::unique_ptr<ByteFile> inner, std::string name)
            : owner_(owner), inner_(std::move(inner)), name_(std::move(name)) {}
        std::size_t read(void* buffer, std::size_t count) override {
            return inner_->read(buffer, count);
        }
        // Uses due and fail instead of check because half of the data has to reach the inner file
        // between them. A failing write of 5 bytes leaves 2, one of a single byte leaves none.
        void write(const void* data, std::size_t count) override {
            if (owner_.due()) {
                inner_->write(data, count / 2);
                owner_.fail("cannot write", name_);
            }
            inner_->write(data, count);
        }
        void seek(std::uint64_t offset) override {
            owner_.check("cannot seek in", name_);
            inner_->seek(offset);
        }
        std::uint64_t size() override { return inner_->size(); }
        // When the failure hits here the inner file is not closed by this call; it is released
        // when the unique_ptr is destroyed.
        void close() override {
            owner_.check("cannot close", name_);
            inner_->close();
        }

      private:
        FailingFileSystem& owner_;
        std::unique_ptr<ByteFile> inner_;
        std::string name_;
    };

    // Counts as well as asks, so it must run exactly once per changing call. The comparison is for
    // equality: with fail_at 3, calls 1 and 2 pass, call 3 fails and calls from 4 on work again,
    // which lets the program clean up after the failure.
    bool due() { return ++calls_ == fail_at_; }
    // The flag is set before the throw, so failed() is true even if the code under test swallows
    // the exception. The text has the form "cannot write a.bin: No space left on device".
    [[noreturn]] void fail(const char* operation, const std::string& name) {
        failed_ = true;
        throw IoFailure(ENOSPC, std::string(operation) + " " + name + ": " + std::strerror(ENOSPC));
    }
    void check(const char* operation, const std::string& name) {
        if (due()) fail(operation, name);
    }

    FileSystem& inner_;
    int fail_at_;
    int calls_ = 0;
    bool failed_ = false;
};

// Every output, an include and a binary include; the object is large enough
// to be written in several pieces.
const char* source = " .include \"part.s\"\n"
                     "start lda #$1234\n"
                     " .bin \"blob.bin\"\n"
                     " .dsb 150000\n"
                     " jmp start\n";
// The files that a run with the arguments below must produce. The first test compares their number
// with that of a real run, so a new kind of output has to be added here too.
const std::vector<std::string> outputs = {"a.bin", "a.lst", "a.sym", "a.smc", "a.mlb", "a.cpu.sym"};
const std::vector<std::string> arguments = {"--debug-symbols", "-ls$", "a.asm"};

using Contents = std::map<std::string, std::string>;

// These three names are also listed in memory_outputs and disk_outputs, which leave them out; an
// input added here must be added there, or it counts as an output.
void put_inputs(MemoryFileSystem& files) {
    files.put("a.asm", source);
    files.put("part.s", "value = 7\n nop\n");
    files.put("blob.bin", std::string(70000, '\x5A'));
}

// Short marker texts such as "old a.bin", different for each name, so that an untouched file can
// be told from a new or a half-written one.
Contents old_outputs() {
    Contents old;
    for (const std::string& name : outputs)
        old[name] = "old " + name;
    return old;
}

// Takes whatever is not an input, not just the names in outputs, so a forgotten temporary shows up
// in the result and fails the comparison.
Contents memory_outputs(MemoryFileSystem& files) {
    Contents found;
    for (const auto& [name, bytes] : files.files())
        found[name] = std::string(bytes.begin(), bytes.end());
    for (const char* input : {"a.asm", "part.s", "blob.bin"})
        found.erase(input);
    return found;
}

// Each output is as it was or complete and new; nothing else is there.
void expect_old_or_new(const Contents& found, const Contents& old, const Contents& fresh,
                       const std::string& context) {
    for (const auto& [name, bytes] : found) {
        // Besides catching leftovers, this guards fresh.at below, which would throw for an unknown
        // name. ASSERT leaves just this function, not the calling test.
        ASSERT_TRUE(fresh.count(name)) << context << ": left behind " << name;
        auto before = old.find(name);
        EXPECT_TRUE((before != old.end() && bytes == before->second) || bytes == fresh.at(name))
            << context << ": " << name << " is partial (" << bytes.size() << " bytes)";
    }
    // A missing file is a fault only if it existed before the run; without old files an output may
    // be absent after a failure.
    for (const auto& [name, bytes] : old)
        EXPECT_TRUE(found.count(name)) << context << ": lost " << name;
}

struct TemporaryDirectory {
    TemporaryDirectory() {
        // mkdtemp overwrites the six X in place, so the pattern has to be a writable string and
        // not a literal.
        std::string pattern = (fs::temp_directory_path() / "vorn_outputs_XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TemporaryDirectory() { fs::remove_all(path); }
    fs::path path;
};

// Reads in binary so that the comparison is byte for byte. A file that cannot be opened gives an
// empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are handed to the
    // system before the function returns. Existing content is truncated.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Goes through the memory version so that runs on disk and in memory start from the same bytes and
// can share one set of expected outputs.
void put_inputs(const fs::path& directory) {
    MemoryFileSystem files;
    put_inputs(files);
    for (const auto& [name, bytes] : files.files())
        write_file(directory / name, std::string(bytes.begin(), bytes.end()));
}

// Counts console.out, which run_program writes into the same directory, as an output; tests that
// use both remove that file first.
Contents disk_outputs(const fs::path& directory) {
    Contents found;
    for (const auto& entry : fs::directory_iterator(directory)) {
        std::string name = entry.path().filename().string();
        if (name != "a.asm" && name != "part.s" && name != "blob.bin")
            found[name] = read_file(entry.path());
    }
    return found;
}

// The source's outputs from a run without failures.
Contents fresh_outputs() {
    MemoryFileSystem files;
    put_inputs(files);
    // EXPECT and not ASSERT, since ASSERT needs a function that returns void. A failed run is
    // still reported, and the callers go on with whatever was written.
    EXPECT_EQ(run_in_memory(files, arguments).exit_status, 0);
    return memory_outputs(files);
}

// Runs the built program in directory; the shell line before it sets limits.
int run_program(const fs::path& directory, const std::string& arguments,
                const std::string& prefix = "") {
    // The prefix stands after the cd and in the same shell as the program, so a limit set there is
    // inherited by it. The "$" in "-ls$ a.asm" stays literal because a space follows it.
    std::string command = "cd '" + directory.string() + "' && " + prefix + "'" + VORN_PATH + "' " +
                          arguments + " > console.out 2>&1";
    int status = std::system(command.c_str());
    // Gives -1 when the shell itself did not exit normally, a value that no exit status can have.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(OutputFailure, EveryFailingCallInMemoryKeepsTheOldFiles) {
    const Contents fresh = fresh_outputs();
    ASSERT_EQ(fresh.size(), outputs.size());
    // With old files a failure must leave old or new content; without them an output must be whole
    // or absent.
    for (bool with_old : {true, false}) {
        int fail_at = 1;
        for (;; ++fail_at) {
            // Each round starts from a new file system, so nothing that an earlier failure left
            // can hide or cause a fault.
            MemoryFileSystem memory;
            put_inputs(memory);
            Contents old = with_old ? old_outputs() : Contents{};
            for (const auto& [name, bytes] : old)
                memory.put(name, bytes);
            FailingFileSystem files(memory, fail_at);
            std::ostringstream console;
            RunOptions options;
            options.clock = [] { return 0; };
            int status = run_assembler(arguments, console, files, options);
            // The first run that gets past its last changing call unharmed ends the loop and must
            // match the run without the wrapper.
            if (!files.failed()) {
                EXPECT_EQ(status, 0);
                EXPECT_EQ(memory_outputs(memory), fresh);
                break;
            }
            std::string context = "failing call " + std::to_string(fail_at);
            EXPECT_EQ(status, 2) << context;
            // 28 is the value of ENOSPC on Linux, the code that fail puts into its exception.
            EXPECT_NE(console.str().find("Runtime error 28: cannot "), std::string::npos)
                << context << console.str();
            EXPECT_NE(console.str().find(": No space left on device\n"), std::string::npos)
                << context;
            expect_old_or_new(memory_outputs(memory), old, fresh, context);
        }
        // fail_at ends one above the number of changing calls, so this demands at least ten of
        // them. It keeps the test from passing when the run bypasses the wrapper.
        EXPECT_GT(fail_at, 10) << "the run should make many calls that change files";
    }
}

TEST(OutputFailure, EveryFailingCallOnDiskKeepsTheOldFiles) {
    const Contents fresh = fresh_outputs();
    TemporaryDirectory directory;
    put_inputs(directory.path);
    // The working directory of a run is the directory of the files.
    const fs::path previous = fs::current_path();
    // The arguments name a.asm without a directory, so the process has to stand in the test
    // directory. The old one is restored at the end, before the destructor removes this directory.
    fs::current_path(directory.path);
    for (int fail_at = 1;; ++fail_at) {
        // The directory is shared by all rounds, and a failed round may already have replaced some
        // outputs, so the old content is written again.
        for (const auto& [name, bytes] : old_outputs())
            write_file(directory.path / name, bytes);
        RealFileSystem real;
        FailingFileSystem files(real, fail_at);
        std::ostringstream console;
        RunOptions options;
        options.clock = [] { return 0; };
        int status = run_assembler(arguments, console, files, options);
        if (!files.failed()) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(disk_outputs(directory.path), fresh);
            break;
        }
        EXPECT_EQ(status, 2);
        expect_old_or_new(disk_outputs(directory.path), old_outputs(), fresh,
                          "failing call " + std::to_string(fail_at));
    }
    fs::current_path(previous);
}

TEST(OutputFailure, ProgramOnAFileSizeLimitKeepsTheOldObject) {
    TemporaryDirectory directory;
    put_inputs(directory.path);
    for (const auto& [name, bytes] : old_outputs())
        write_file(directory.path / name, bytes);
    // The object outgrows the limit of 64 blocks of 1 KB.
    EXPECT_EQ(run_program(directory.path, "--debug-symbols -ls$ a.asm", "ulimit -f 64 && "), 2);
    std::string console = read_file(directory.path / "console.out");
    // A write past the limit also raises SIGXFSZ, which by default kills the process. Status 2 and
    // this message therefore require that the signal does not end the program and that the write
    // returns EFBIG.
    EXPECT_NE(console.find("Runtime error " + std::to_string(EFBIG) +
                           ": cannot write a.bin: " + std::strerror(EFBIG) + "\n"),
              std::string::npos)
        << console;
    // Written by the shell and not by the assembler; left in place it would make the comparison
    // with old_outputs fail.
    fs::remove(directory.path / "console.out");
    EXPECT_EQ(disk_outputs(directory.path), old_outputs());
}

TEST(OutputFailure, ProgramOverADirectoryLeavesNoListing) {
    TemporaryDirectory directory;
    put_inputs(directory.path);
    // A directory in place of the object makes the output impossible to create, without relying on
    // permissions, which root would bypass.
    fs::create_directory(directory.path / "a.bin");
    EXPECT_EQ(run_program(directory.path, "-l a.asm"), 2);
    std::string console = read_file(directory.path / "console.out");
    EXPECT_NE(console.find("Runtime error " + std::to_string(EISDIR) +
                           ": cannot create a.bin: " + std::strerror(EISDIR) + "\n"),
              std::string::npos)
        << console;
    EXPECT_FALSE(fs::exists(directory.path / "a.lst"));
    // Equal to the end iterator means that the directory is empty: no temporary was put inside it.
    EXPECT_EQ(fs::directory_iterator(directory.path / "a.bin"), fs::directory_iterator());
}

// Killed at any moment, the program leaves each output as it was or complete;
// ended by SIGTERM it also removes its temporaries.
TEST(OutputFailure, ProgramKilledWhileWritingLeavesOldOrCompleteFiles) {
    TemporaryDirectory directory;
    put_inputs(directory.path);
    // A larger object, so that the writing takes a while.
    write_file(directory.path / "a.asm", std::string(source) + " .dsb 3000000\n");
    auto started = std::chrono::steady_clock::now();
    // This run serves twice: its duration sets the spacing of the signals and its files are the
    // complete new state. Hence ASSERT, as nothing below makes sense without it.
    ASSERT_EQ(run_program(directory.path, "--debug-symbols -ls$ a.asm"), 0);
    auto run_us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - started)
                      .count();
    // About thirty signals over the length of a run.
    const int step_us = std::max(100, static_cast<int>(run_us / 30));
    fs::remove(directory.path / "console.out");
    const Contents fresh = disk_outputs(directory.path);
    const Contents old = old_outputs();
    // SIGKILL cannot be caught, so it tests the order of writing and renaming alone; SIGTERM can
    // be, so it also tests the cleanup.
    for (int signal_number : {SIGKILL, SIGTERM}) {
        // From the start of the run until it ends by itself before the signal.
        bool finished = false;
        int caught_writing = 0;
        // The signal comes one step later in each round. For a run of 60000 us the step is 2000
        // us, so the run should end by itself near round 30; the bound of 200 steps stops the loop
        // if it never does.
        for (int delay_us = 0; !finished && delay_us < 200 * step_us; delay_us += step_us) {
            for (const auto& [name, bytes] : old)
                write_file(directory.path / name, bytes);
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The child leaves with _exit so that it does not run the exit handlers or flush
                // the buffers copied from the test process.
                if (::chdir(directory.path.c_str()) != 0) ::_exit(127);
                std::freopen("/dev/null", "w", stdout);
                ::execl(VORN_PATH, VORN_PATH, "--debug-symbols", "-ls$", "a.asm",
                        static_cast<char*>(nullptr));
                ::_exit(127);
            }
            // A child that has already ended stays a zombie until waitpid, so its number cannot be
            // reused and the signal cannot reach another process.
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
            ::kill(child, signal_number);
            int status = 0;
            ::waitpid(child, &status, 0);
            // True for a normal exit, false for death by a signal. A program that answered SIGTERM
            // with an ordinary exit would end the loop in that round.
            finished = WIFEXITED(status);
            Contents found = disk_outputs(directory.path);
            std::string context =
                "signal " + std::to_string(signal_number) + " after " + std::to_string(delay_us);
            // Has no step of its own: erase returns the next element, and advancing after it would
            // skip one.
            for (auto it = found.begin(); it != found.end();) {
                // Nothing can remove the temporary of a process killed by SIGKILL.
                bool temporary = it->first.starts_with(".vorn-") && it->first.ends_with(".tmp");
                EXPECT_FALSE(temporary && signal_number != SIGKILL) << context << it->first;
                if (temporary) {
                    // A temporary on disk proves that the kill fell between its creation and its
                    // rename. It is then deleted so that the next round does not count it again.
                    ++caught_writing;
                    fs::remove(directory.path / it->first);
                    it = found.erase(it);
                } else {
                    ++it;
                }
            }
            expect_old_or_new(found, old, fresh, context);
        }
        EXPECT_TRUE(finished);
        // Not asked for SIGTERM, where a remaining temporary is already a failure above.
        if (signal_number == SIGKILL) {
            EXPECT_GT(caught_writing, 0) << "no kill hit the writing";
        }
    }
}

} // namespace vorn
