// Assembles an arbitrary source twice in memory and once in a real temporary
// directory: all three runs must print the same and write the same files, and
// leave no temporary behind. A run slower than the time budget (20 s, or
// VORN_FUZZ_BUDGET_MS) is a finding as well.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unistd.h>

#include "driver/assembler.hpp"

using namespace vorn;
namespace fs = std::filesystem;

namespace {

using Files = MemoryFileSystem::Files;

// run_timed leaves files empty; its two callers fill it in, since they alone know where the files
// lie.
struct Outcome {
    int status;
    std::string console;
    Files files;
};

// Flat names only, below a directory (none for memory): a name the source
// gives may hold anything, and must not reach outside, nor mean a directory
// that memory does not know.
class ConfinedFileSystem : public FileSystem {
  public:
    // The prefix is joined to names as it stands, so one for a directory must end in a slash. The
    // inner file system is only referenced and must outlive this object.
    ConfinedFileSystem(FileSystem& inner, std::string prefix)
        : inner_(inner), prefix_(std::move(prefix)) {}

    bool is_regular_file(const std::string& name) override {
        return usable(name) && inner_.is_regular_file(prefix_ + name);
    }
    std::unique_ptr<ByteFile> open_read(const std::string& name, int& error_code) override {
        if (usable(name)) return inner_.open_read(prefix_ + name, error_code);
        // The inner system is never asked about a refused name, so the error code has to be set
        // here.
        error_code = 2;
        return nullptr;
    }
    // Creation has no failure value in use here: a refused name ends in an exception, unlike in
    // open_read, which returns null.
    std::unique_ptr<ByteFile> create(const std::string& name) override {
        refuse_unusable(name);
        return inner_.create(prefix_ + name);
    }
    // Only the flat top level can be listed, and there the prefix takes the place of the empty
    // name.
    std::vector<std::string> list_directory(const std::string& directory) override {
        if (!directory.empty()) return {};
        return inner_.list_directory(prefix_);
    }
    NewFile create_beside(const std::string& name) override {
        refuse_unusable(name);
        return inner_.create_beside(prefix_ + name);
    }
    // No prefix is added: create_beside has already been given the prefixed name, and adding it
    // again would double it.
    void replace(const std::string& temporary, const std::string& target,
                 const std::string& name) override {
        inner_.replace(temporary, target, name);
    }
    void remove(const std::string& name) noexcept override { inner_.remove(name); }

  private:
    // The leading dot covers "." and ".." along with hidden names. A zero byte is refused because
    // a system call would end the path there, while memory would keep the whole name.
    static bool usable(const std::string& name) {
        return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
               name.find('\0') == std::string::npos;
    }
    static void refuse_unusable(const std::string& name) {
        if (!usable(name)) throw IoFailure(13, "cannot create " + name + ": refused");
    }

    FileSystem& inner_;
    std::string prefix_;
};

const std::string_view data_bin("\x01\x02\x03", 3);

// Both kinds of run get their inputs from here, so they cannot drift apart.
void put_inputs(MemoryFileSystem& files, std::string_view main, std::string_view include) {
    files.put("main.s", main);
    files.put("inc.s", include);
    files.put("data.bin", data_bin);
}

// The environment is read once, at the first call. Text that does not start with a number counts
// as 0, so any run of a millisecond or more is then a finding.
long budget_ms() {
    static const long budget = [] {
        const char* text = std::getenv("VORN_FUZZ_BUDGET_MS");
        return text ? std::atol(text) : 20000L;
    }();
    return budget;
}

// One whole assembly; a run over the time budget ends the fuzzing.
Outcome run_timed(FileSystem& files) {
    std::ostringstream console;
    RunOptions options;
    // A constant clock keeps the time of day out of the output, which would otherwise differ
    // between runs of the same input.
    options.clock = [] { return 0; };
    auto started = std::chrono::steady_clock::now();
    int status = run_assembler({"-dl$s", "main.s"}, console, files, options);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - started)
                    .count();
    // A run of exactly the budget still passes. Aborting is how the finding reaches the fuzzer,
    // which keeps the input that crashed it.
    if (took > budget_ms()) {
        std::fprintf(stderr, "slow input: %ld ms for one assembly\n", static_cast<long>(took));
        std::abort();
    }
    return {status, console.str(), {}};
}

Outcome assemble_in_memory(std::string_view main, std::string_view include) {
    MemoryFileSystem memory;
    put_inputs(memory, main, include);
    ConfinedFileSystem files(memory, "");
    Outcome outcome = run_timed(files);
    // The inputs are part of this set, so a source that overwrites one of them is compared as
    // well.
    outcome.files = memory.files();
    return outcome;
}

// The directory of the real runs, made at the first run and removed at exit.
const fs::path& work_directory() {
    static const fs::path directory = [] {
        std::string pattern = (fs::temp_directory_path() / "vorn_fuzz_XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern holds the real name only after
        // this call.
        if (!::mkdtemp(pattern.data())) std::abort();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(work_directory(), ignored);
        });
        return fs::path(pattern);
    }();
    return directory;
}

Outcome assemble_on_disk(std::string_view main, std::string_view include) {
    const fs::path& directory = work_directory();
    // Clears what the previous input left, which would otherwise be readable by this run and be
    // counted among its results.
    for (const auto& entry : fs::directory_iterator(directory))
        fs::remove_all(entry.path());
    MemoryFileSystem inputs;
    put_inputs(inputs, main, include);
    // Each stream is a temporary that closes at the end of its statement, so the bytes are written
    // out before the assembler opens the file.
    for (const auto& [name, bytes] : inputs.files())
        std::ofstream(directory / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    RealFileSystem real;
    ConfinedFileSystem files(real, directory.string() + "/");
    Outcome outcome = run_timed(files);
    // Collects everything in the directory, inputs included, under the bare file name, to match
    // the names used in memory, where the prefix is empty.
    for (const auto& entry : fs::directory_iterator(directory)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        std::string text = bytes.str();
        outcome.files[entry.path().filename().string()] =
            std::vector<std::uint8_t>(text.begin(), text.end());
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Larger inputs are skipped, not treated as failures.
    if (size > 20000) return 0;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first \x01 byte divides the input: "A\x01B\x01C" gives main "A" and include "B\x01C".
    std::size_t split = text.find('\x01');
    std::string_view main = text.substr(0, split);
    // The test for npos is needed because npos + 1 wraps to 0, which would make the include a copy
    // of the whole text.
    std::string_view include = split == std::string_view::npos ? "" : text.substr(split + 1);
    Outcome first = assemble_in_memory(main, include);
    // A second run in the same process shows whether anything left over from the first one changes
    // the result.
    Outcome second = assemble_in_memory(main, include);
    if (first.status != second.status || first.console != second.console ||
        first.files != second.files)
        std::abort();
    // Comparing with the first run is enough, as the second has just been found equal to it.
    Outcome on_disk = assemble_on_disk(main, include);
    if (on_disk.status != first.status || on_disk.console != first.console ||
        on_disk.files != first.files) {
        std::fprintf(stderr, "the run on disk differs from the run in memory\n");
        std::abort();
    }
    return 0;
}
