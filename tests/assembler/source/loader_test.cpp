/*
 * Loads one text through load_source with reads of different sizes and requires the same line
 * store, line count and console output each time. ChunkedFiles supplies files that return a few
 * bytes per read, and load_in_chunks builds a fresh state, loads the text and copies the results
 * out. The load with large reads is the reference for the small ones.
 */
#include "source/loader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/asm_state.hpp"

namespace vorn {

namespace {

// Files whose reads return at most chunk bytes at a time, so that line ends
// fall at every place relative to the reader's buffer.
class ChunkedFiles : public MemoryFileSystem {
  public:
    explicit ChunkedFiles(std::size_t chunk) : chunk_(chunk) {}

    std::unique_ptr<ByteFile> open_read(const std::string& name, int& error_code) override {
        const std::vector<std::uint8_t>* bytes = get(name);
        if (bytes == nullptr) {
            error_code = io_code::file_not_found;
            return nullptr;
        }
        // The file receives its own copy of the bytes and its own position, so each open starts at
        // the front.
        return std::make_unique<ChunkedFile>(*bytes, chunk_);
    }

  private:
    class ChunkedFile : public ByteFile {
      public:
        ChunkedFile(std::vector<std::uint8_t> bytes, std::size_t chunk)
            : bytes_(std::move(bytes)), chunk_(chunk) {}
        std::size_t read(void* buffer, std::size_t count) override {
            // The smallest of the three limits wins. Ten bytes with chunk 3 arrive as 3, 3, 3 and
            // 1, and the next read returns 0 for the end of the file.
            std::size_t n = std::min({count, chunk_, bytes_.size() - position_});
            // An empty vector may have a null data pointer, so memcpy is skipped when there is
            // nothing to copy.
            if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
            position_ += n;
            return n;
        }
        void write(const void*, std::size_t) override {}
        void seek(std::uint64_t) override {}
        std::uint64_t size() override { return bytes_.size(); }
        void close() override {}

      private:
        std::vector<std::uint8_t> bytes_;
        std::size_t chunk_;
        std::size_t position_ = 0;
    };

    std::size_t chunk_;
};

// Owns its text, because the state and the console stream end with load_in_chunks.
struct Loaded {
    std::string store; // the line store up to the loading position
    std::int32_t lines = 0;
    std::string console;
};

Loaded load_in_chunks(const std::string& text, std::size_t chunk) {
    ChunkedFiles files(chunk);
    files.put("main.s", text);
    std::ostringstream console;
    AsmState state(console, files);
    state.store.detect();
    state.lines.capacity = 1 << 16;
    // The store block must exist before load_source, which writes the lines into it.
    EXPECT_TRUE(state.store.alloc(64, state.lines.handle));
    EXPECT_EQ(load_source(state, "main.s"), 0);
    const std::uint8_t* block = state.store.block_data(state.lines.handle);
    return {std::string(reinterpret_cast<const char*>(block),
                        static_cast<std::size_t>(state.lines.position)),
            state.diagnostics.line_number, console.str()};
}

} // namespace

TEST(Loader, LinesDoNotDependOnHowTheFileReadsAreCut) {
    // The number is the expected line count. "\r\n" is one line end, while a lone '\r' or '\n' is
    // one by itself, so "\r\n\n\r" makes 3 lines. A last line without an end still counts, and an
    // empty text has none.
    const std::pair<std::string, int> cases[] = {
        {"lda #1\r\nsta $10\r\n", 2},
        {"nop\rnop\r\rnop", 4},
        {"\r\n\n\r", 3},
        {"\tlda\t#1 ; c\t\n  .db 'a\tb'", 2},
        {std::string(300, 'a') + "\tb\r\nc", 2},       // cut at 255 before the tab
        {std::string(250, ' ') + "\t\tnop\nlabel", 2}, // the tabs reach past 255
        {"x \\ y : z\r\n.comment\r\nlda\r\n.end\r\n", 4},
        {"no line end", 1},
        {"", 0},
    };
    for (const auto& [text, lines] : cases) {
        // The chunk of 1 MB exceeds all the texts, so it does not shorten a read.
        Loaded whole = load_in_chunks(text, 1 << 20);
        EXPECT_EQ(whole.lines, lines) << text;
        // Chunk 1 separates every '\r' from its '\n'; the others move the cuts to different
        // places.
        for (std::size_t chunk : {1u, 2u, 3u, 5u, 64u}) {
            Loaded cut = load_in_chunks(text, chunk);
            EXPECT_EQ(cut.store, whole.store) << text << " / " << chunk;
            EXPECT_EQ(cut.lines, whole.lines) << text << " / " << chunk;
            EXPECT_EQ(cut.console, whole.console) << text << " / " << chunk;
        }
    }
}

} // namespace vorn
