// Files that replace their old version only when complete, in memory and on disk.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "base/atomic_file.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names directly inside the directory, without descending; a set, because directory iteration has
// no fixed order.
std::set<std::string> entries(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

// A fresh directory for one test, removed with all its contents when the test leaves scope, also
// after a failed assertion.
struct TemporaryDirectory {
    TemporaryDirectory() {
        std::string pattern = (fs::temp_directory_path() / "vorn_atomic_XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
        // buffer.
        path = ::mkdtemp(pattern.data());
    }
    ~TemporaryDirectory() { fs::remove_all(path); }
    fs::path path;
};

void write_all(ByteFile& file, std::string_view text) {
    file.write(text.data(), text.size());
}

} // namespace

// Three attempts on one path: closed, abandoned without close, and failing on write. Only the
// first may change what a reader sees.
TEST(AtomicFile, InMemoryTheOldFileStaysUntilClose) {
    MemoryFileSystem files;
    files.put("out/a.bin", "old");
    {
        auto file = create_replacing(files, "out/a.bin");
        write_all(*file, "new bytes");
        EXPECT_EQ(files.text("out/a.bin"), "old");
        file->close();
    }
    EXPECT_EQ(files.text("out/a.bin"), "new bytes");
    {
        // Leaving the block without close destroys the file object, which must discard the bytes
        // written.
        auto file = create_replacing(files, "out/a.bin");
        write_all(*file, "dropped");
    }
    EXPECT_EQ(files.text("out/a.bin"), "new bytes");
    files.fail_writes_to("out/a.bin");
    {
        // The refused write throws inside the block, so the file object is already gone when the
        // files are counted below.
        auto file = create_replacing(files, "out/a.bin");
        EXPECT_THROW(write_all(*file, "x"), IoFailure);
    }
    EXPECT_EQ(files.files().size(), 1u) << "a temporary was left";
    EXPECT_EQ(files.text("out/a.bin"), "new bytes");
}

TEST(AtomicFile, InMemoryADirectoryIsRefused) {
    MemoryFileSystem files;
    // Storing a file below a.bin is what makes a.bin a directory in the memory file system.
    files.put("a.bin/inner", "");
    try {
        create_replacing(files, "a.bin");
        FAIL() << "created over a directory";
    } catch (const IoFailure& failure) {
        EXPECT_EQ(failure.code(), EISDIR);
        EXPECT_EQ(std::string(failure.what()), "cannot create a.bin: Is a directory");
    }
    EXPECT_EQ(files.files().size(), 1u);
}

TEST(AtomicFile, OnDiskReplacesOnlyWhenClosed) {
    TemporaryDirectory directory;
    RealFileSystem files;
    const fs::path target = directory.path / "a.bin";
    // The unnamed stream is destroyed at the end of this statement, so the text is on disk before
    // the mode is changed and the file replaced.
    std::ofstream(target) << "old";
    ::chmod(target.c_str(), 0640);
    {
        auto file = create_replacing(files, target.string());
        write_all(*file, "new");
        EXPECT_EQ(read_text(target), "old");
        // Two entries while writing: the untouched target and the temporary that will take its
        // place on close.
        EXPECT_EQ(entries(directory.path).size(), 2u) << "the temporary sits beside the file";
        file->close();
    }
    EXPECT_EQ(read_text(target), "new");
    EXPECT_EQ(entries(directory.path), std::set<std::string>{"a.bin"});
    struct stat info {};
    ::stat(target.c_str(), &info);
    // The mask drops the file type bits that st_mode also carries, leaving the permission bits to
    // compare with 0640.
    EXPECT_EQ(info.st_mode & 07777, 0640u) << "the permissions of the old file are kept";
    // Every file the program creates is replaced so, also one created directly.
    for (bool directly : {false, true}) {
        // Neither variant is closed, so both must leave the target as it was and remove their
        // temporary at the end of each round.
        auto file =
            directly ? files.create(target.string()) : create_replacing(files, target.string());
        write_all(*file, "dropped");
    }
    EXPECT_EQ(read_text(target), "new");
    EXPECT_EQ(entries(directory.path), std::set<std::string>{"a.bin"});
}

// Replacing by name would turn a link into a plain file, so the test checks that links stay links
// and the new bytes land in the file they point to.
TEST(AtomicFile, OnDiskLinksDevicesAndDirectories) {
    TemporaryDirectory directory;
    RealFileSystem files;
    fs::create_directory(directory.path / "real");
    std::ofstream(directory.path / "real" / "a.bin") << "old";
    // The link text is relative and so resolves against the directory that holds the link, not the
    // working directory of the test.
    fs::create_symlink("real/a.bin", directory.path / "link.bin");
    auto file = create_replacing(files, (directory.path / "link.bin").string());
    write_all(*file, "through the link");
    file->close();
    EXPECT_TRUE(fs::is_symlink(directory.path / "link.bin"));
    EXPECT_EQ(read_text(directory.path / "real" / "a.bin"), "through the link");
    // A link to a file not there yet creates the file.
    fs::create_symlink("real/new.bin", directory.path / "ahead.bin");
    // The target does not exist at this point, so the link dangles until the file is closed.
    auto ahead = create_replacing(files, (directory.path / "ahead.bin").string());
    write_all(*ahead, "made");
    ahead->close();
    EXPECT_TRUE(fs::is_symlink(directory.path / "ahead.bin"));
    EXPECT_EQ(read_text(directory.path / "real" / "new.bin"), "made");

    // A device is written in place: nothing is created beside it.
    auto device = create_replacing(files, "/dev/null");
    write_all(*device, "gone");
    device->close();

    fs::create_directory(directory.path / "d.bin");
    try {
        // FAIL returns from the test without throwing, so the handler below sees only what
        // create_replacing throws.
        create_replacing(files, (directory.path / "d.bin").string());
        FAIL() << "created over a directory";
    } catch (const IoFailure& failure) {
        EXPECT_EQ(failure.code(), EISDIR);
        EXPECT_NE(std::string(failure.what()).find("d.bin: Is a directory"), std::string::npos);
    }
    // Both listings must match exactly, so a temporary left beside a link or beside its target
    // would show up here.
    EXPECT_EQ(entries(directory.path),
              (std::set<std::string>{"ahead.bin", "d.bin", "link.bin", "real"}));
    EXPECT_EQ(entries(directory.path / "real"), (std::set<std::string>{"a.bin", "new.bin"}));
}

// Replacing a file by renaming needs write permission on the directory, not on the file, so a
// read-only target has to be refused explicitly. The refusal must come from create_replacing
// itself, before anything is written.
TEST(AtomicFile, OnDiskAFileThatMayNotBeWrittenStaysRefused) {
    // Root passes the permission check whatever the mode, so the expected EACCES would not come.
    if (::geteuid() == 0) GTEST_SKIP() << "every file is writable for root";
    TemporaryDirectory directory;
    RealFileSystem files;
    const fs::path target = directory.path / "a.bin";
    std::ofstream(target) << "old";
    ::chmod(target.c_str(), 0444);
    try {
        create_replacing(files, target.string());
        FAIL() << "replaced a read-only file";
    } catch (const IoFailure& failure) {
        EXPECT_EQ(failure.code(), EACCES);
    }
    EXPECT_EQ(read_text(target), "old");
}

} // namespace vorn
