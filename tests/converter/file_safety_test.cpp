// Runs on real files: outputs replaced only when complete, bounded reads, inputs that are not
// regular files, endless replies, and every write or close failing in turn.
#include "png_support.hpp"

#include <gtest/gtest.h>

#include "run_error.hpp"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <streambuf>
#include <sys/stat.h>
#include <unistd.h>

namespace pelkor {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::TempDir;

const fs::path golden = GOLDEN_DIR;

// The .raw names are short relative names, so these runs work inside the directory.
class InDirectory {
  public:
    // The member initialiser runs before the body, so previous_ holds the old directory by the
    // time the process moves to the new one.
    explicit InDirectory(const fs::path& path) : previous_(fs::current_path()) {
        fs::current_path(path);
    }
    // Goes back even when a run ends early by an exception. Without it the next test would start
    // inside a directory that its TempDir owner may have removed.
    ~InDirectory() { fs::current_path(previous_); }

  private:
    fs::path previous_;
};

// Real calls, except that the write or close call numbered `fail_at` (counted together,
// from 1) fails; also counts the bytes read.
class FailingCalls final : public SystemCalls {
  public:
    // Zero means no failure: calls is raised before it is compared, so the first counted call is
    // already number 1. An object left at 0 serves as a plain counter.
    int fail_at = 0;
    int calls = 0;
    std::size_t bytes_read = 0;

    ssize_t write(int descriptor, const void* buffer, std::size_t count) override {
        // The failing write returns before anything reaches the file, as on a full disk, and
        // leaves errno for the code under test to report.
        if (++calls == fail_at) {
            errno = ENOSPC;
            return -1;
        }
        return SystemCalls::write(descriptor, buffer, count);
    }
    int close(int descriptor) override {
        // Closes of files opened for reading are not counted: they cannot lose data.
        const int flags = fcntl(descriptor, F_GETFL);
        // The access mode comes first in the condition, so a read-only descriptor does not raise
        // calls. The flags have to be fetched before the close, because afterwards the descriptor
        // is no longer valid.
        if ((flags & O_ACCMODE) != O_RDONLY && ++calls == fail_at) {
            // The descriptor is really closed although failure is reported, so the loops over
            // fail_at do not pile up open files. errno is set afterwards because the real close
            // could change it.
            SystemCalls::close(descriptor);
            errno = EIO;
            return -1;
        }
        return SystemCalls::close(descriptor);
    }
    ssize_t read(int descriptor, void* buffer, std::size_t count) override {
        const ssize_t got = SystemCalls::read(descriptor, buffer, count);
        // A result of -1 is an error; cast to size_t it would wrap to a huge count.
        if (got > 0) bytes_read += static_cast<std::size_t>(got);
        return got;
    }
};

struct DiskRun {
    int status = -1;
    std::string console;
    std::string errors;
};

// Runs the converter inside dir with real files and scripted replies. The InDirectory object is
// declared first and so destroyed last, after the files and streams that work in that directory.
// Passing a FailingCalls object as calls lets a test count or break the system calls.
DiskRun run_on_disk(const fs::path& dir, const std::vector<std::string>& arguments,
                    SystemCalls& calls = SystemCalls::real(), const std::string& replies = "") {
    const InDirectory inside(dir);
    DiskFiles files(calls);
    std::istringstream in(replies);
    std::ostringstream out;
    std::ostringstream errors;
    HeadlessDisplay display(in, out);
    const int status = run_pelkor(arguments, {out, display, files, errors});
    return {status, out.str(), errors.str()};
}

// A set makes the comparison independent of the order in which the directory lists its entries.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// The order matters: the first test walks this list as the order in which the files are replaced,
// and expects new contents before the failing file and old contents from it on.
const std::vector<std::string> outputs{"img.rgb", "img.chr", "img.map"};

// A clean run first counts the write and close calls and records the good outputs; then the same
// conversion is repeated once for each counted call, with that call failing.
TEST(FileSafety, EveryFailingWriteOrCloseLeavesEachOutputOldOrWhole) {
    TempDir dir;
    dir.write("img.raw", test::read_file(golden / "small.raw"));
    dir.write("img.pal", test::read_file(golden / "small.pal"));
    FailingCalls counting;
    ASSERT_EQ(run_on_disk(dir.path(), {"img", "20", "4"}, counting).status, 0);
    std::map<std::string, Bytes> fresh;
    for (const std::string& name : outputs)
        fresh[name] = dir.read(name);
    EXPECT_EQ(fresh["img.chr"], test::read_file(golden / "small_4.chr"));
    // Taken after a good run, so it holds the two inputs and the three outputs. A name beyond
    // these in a later listing is a leftover.
    const std::set<std::string> expected_names = names_in(dir.path());
    // Three outputs with at least one write and one close each give 6. A lower count would mean
    // that some calls bypass the counter, and the loop below would test too little.
    ASSERT_GE(counting.calls, 6);
    for (int fail_at = 1; fail_at <= counting.calls; ++fail_at) {
        // Old contents are put back before each round, otherwise a new file from the round before
        // could pass for one written in this round.
        for (const std::string& name : outputs)
            dir.write(name, test::bytes_of("old " + name));
        FailingCalls failing;
        failing.fail_at = fail_at;
        const DiskRun run = run_on_disk(dir.path(), {"img", "20", "4"}, failing);
        EXPECT_EQ(run.status, write_failed) << fail_at;
        EXPECT_EQ(run.console, test::banner() + "Runtime error 101\n");
        EXPECT_NE(run.errors.find("pelkor: cannot "), std::string::npos) << run.errors;
        // Files before the failing one are new, the failing one and those after are old.
        bool failed_yet = false;
        // failed_yet stays true once set. If img.chr fails, img.rgb must equal the fresh copy,
        // while img.chr and img.map must hold their old text. A half-written file matches neither
        // and fails the comparison.
        for (const std::string& name : outputs) {
            const Bytes now = dir.read(name);
            if (now != fresh[name]) failed_yet = true;
            EXPECT_EQ(now, failed_yet ? test::bytes_of("old " + name) : fresh[name])
                << name << " at call " << fail_at;
        }
        // Catches a run that reports failure although all three files were replaced.
        EXPECT_TRUE(failed_yet);
        EXPECT_EQ(names_in(dir.path()), expected_names) << "a temporary file was left";
    }
}

// Differs from the .raw run above, where files before the failing one are already new: here one
// failure at any call must leave all three outputs and the preview old.
TEST(FileSafety, APngConversionReplacesNoFileUnlessAllAreWrittenPreviewIncluded) {
    TempDir dir;
    std::vector<test::Colour> pixels(16 * 8, test::Colour{0, 0, 0, 0});
    pixels[3] = {255, 0, 0, 255};
    // Index 28 is row 1, column 12 of the 16-pixel rows, so the second 8x8 tile has an opaque
    // pixel as well as the first.
    pixels[8 + 20] = {0, 255, 0, 255};
    dir.write("img.png", test::rgba_png(16, 8, pixels));
    FailingCalls counting;
    ASSERT_EQ(run_on_disk(dir.path(), {"--preview=view.png", "img.png"}, counting).status, 0);
    const std::set<std::string> expected_names = names_in(dir.path());
    for (int fail_at = 1; fail_at <= counting.calls; ++fail_at) {
        for (const std::string& name : outputs)
            dir.write(name, test::bytes_of("old " + name));
        dir.write("view.png", test::bytes_of("old view"));
        FailingCalls failing;
        failing.fail_at = fail_at;
        const DiskRun run = run_on_disk(dir.path(), {"--preview=view.png", "img.png"}, failing);
        EXPECT_EQ(run.status, write_failed) << fail_at;
        EXPECT_EQ(names_in(dir.path()), expected_names) << "a temporary file was left";
        for (const std::string& name : outputs)
            EXPECT_EQ(dir.read(name), test::bytes_of("old " + name)) << name;
        EXPECT_EQ(dir.read("view.png"), test::bytes_of("old view"));
    }
}

// No pixels at width 8 make one tile column and no rows. The run still succeeds, and the map
// consists of its two size bytes alone.
TEST(FileSafety, AnEmptyImageWritesAnEmptyTileFile) {
    TempDir dir;
    dir.write("img.raw", {});
    dir.write("img.pal", test::bytes_of("a\nb\nc\n0 0 0\n"));
    const DiskRun run = run_on_disk(dir.path(), {"img", "8", "2"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(dir.read("img.chr"), Bytes{});
    EXPECT_EQ(dir.read("img.map"), (Bytes{1, 0})); // 1 x 0 tiles
}

TEST(FileSafety, AnOutputThatIsALinkReplacesTheFileItPointsTo) {
    TempDir dir;
    dir.write("img.raw", test::read_file(golden / "small.raw"));
    dir.write("img.pal", test::read_file(golden / "small.pal"));
    fs::create_directory(dir.path() / "keep");
    dir.write("keep/tiles.chr", test::bytes_of("old"));
    // The link target is relative, so it is resolved from the directory that holds the link.
    fs::create_symlink("keep/tiles.chr", dir.path() / "img.chr");
    ASSERT_EQ(run_on_disk(dir.path(), {"img", "20", "4"}).status, 0);
    // Renaming a finished file over img.chr itself would turn the link into a regular file and
    // leave keep/tiles.chr old; these two checks exclude that.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "img.chr"));
    EXPECT_EQ(dir.read("keep/tiles.chr"), test::read_file(golden / "small_4.chr"));
}

TEST(FileSafety, InputsThatAreNotRegularFilesAreRefusedWithoutWaiting) {
    TempDir dir;
    dir.write("img.pal", test::bytes_of("a\nb\nc\n0 0 0\n"));
    // A plain open of a FIFO for reading blocks until a writer appears, and none does here, so a
    // missing check would show as a hang. The status and the console both carry the value of
    // EINVAL.
    ASSERT_EQ(mkfifo((dir.path() / "img.raw").c_str(), 0600), 0);
    const DiskRun run = run_on_disk(dir.path(), {"img", "8", "2"});
    EXPECT_EQ(run.status, EINVAL);
    EXPECT_EQ(run.console, test::banner() + "Runtime error " + std::to_string(EINVAL) + "\n");
    EXPECT_EQ(run.errors, "pelkor: cannot read img.raw: not a regular file\n");
}

TEST(FileSafety, AHugeRawImageIsRefusedAfterReadingOnlyWhatTheCanvasHolds) {
    TempDir dir;
    dir.write("img.pal", test::bytes_of("a\nb\nc\n0 0 0\n"));
    dir.write("img.rgb", test::bytes_of("old"));
    // A sparse file of 1 GiB.
    { std::ofstream(dir.path() / "img.raw"); }
    // Extending the file adds zero bytes without storing them, so the test needs little disk
    // space.
    fs::resize_file(dir.path() / "img.raw", std::uintmax_t{1} << 30);
    FailingCalls counting;
    const DiskRun run = run_on_disk(dir.path(), {"img", "320", "4"}, counting);
    EXPECT_EQ(run.status, refusal_status);
    // 2^30 bytes at 320 a row are 3355443.2 rows, and the unfinished row counts as a whole one.
    EXPECT_EQ(run.console, test::banner() +
                               "pelkor: image of 3355444 rows at x-width 320 does not fit the "
                               "canvas (at most 200 rows)\n");
    // A full canvas is 320 x 200 = 64000 bytes. The count covers the palette file too, so 4096
    // bytes are allowed on top.
    EXPECT_LE(counting.bytes_read, 320u * 200 + 4096);
    EXPECT_EQ(dir.read("img.rgb"), test::bytes_of("old"));

    // A redraw refuses a tile file of more tiles than its slots without reading it whole.
    dir.write("img.rgb", Bytes(32, 0));
    // One tile across, one down, then a single two-byte entry for tile 0.
    dir.write("img.map", Bytes{1, 1, 0, 0});
    { std::ofstream(dir.path() / "img.chr"); }
    fs::resize_file(dir.path() / "img.chr", std::uintmax_t{1} << 30);
    FailingCalls redraw_counting;
    const DiskRun redraw = run_on_disk(dir.path(), {"-r", "img", "0", "4"}, redraw_counting);
    EXPECT_EQ(redraw.status, refusal_status);
    // At 4 bitplanes a tile takes 32 bytes, so 2^30 bytes hold 33554432 tiles.
    EXPECT_EQ(redraw.console, test::banner() + "pelkor: tile file holds 33554432 tiles, more "
                                               "than the 1024 tile slots\n");
    EXPECT_LE(redraw_counting.bytes_read, 1024u * 32 + 4096);
}

// An endless stream of zero bytes, like /dev/zero.
class Zeros final : public std::streambuf {
  protected:
    // Called when the buffer is used up. It offers the same zeroed buffer again and returns its
    // first character, 0, which differs from end of file, so a reader has to stop by its own
    // limit.
    int_type underflow() override {
        setg(buffer_, buffer_, buffer_ + sizeof buffer_);
        return 0;
    }

  private:
    char buffer_[4096]{};
};

TEST(FileSafety, RepliesFromAnEndlessInputAreCut) {
    Zeros zeros;
    std::istream endless(&zeros);
    EXPECT_EQ(read_reply(endless).size(), max_reply_length);

    // A font run answered by endless zeros ends.
    test::MemoryRun font;
    // The image is 16 pixels wide and 8 high. Pixels 0 and 48 both lie in column 0, which gives
    // one glyph a single column wide, with blank columns after it.
    Bytes raw(8 * 16, 0);
    raw[0] = raw[16 * 3] = 1;
    font.files.files["fnt.raw"] = raw;
    font.files.files["fnt.pal"] = test::bytes_of("a\nb\nc\n0 0 0\n255 255 255\n");
    std::ostringstream out;
    std::ostringstream errors;
    HeadlessDisplay display(endless, out);
    EXPECT_EQ(run_pelkor({"-f8", "fnt", "16", "2"}, {out, display, font.files, errors}), 0);
    EXPECT_EQ(font.files.files.at("fnt.fnt").size(), 384u);
}

} // namespace
} // namespace pelkor
