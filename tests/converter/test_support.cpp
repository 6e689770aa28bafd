/*
 * Gives the converter tests palette text, whole program runs and real files. MemoryRun::run drives
 * run_pelkor with string streams, while TempDir provides a directory on disk that lasts as long as
 * the object.
 */
#include "test_support.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pelkor::test {

std::string pal_text(const std::vector<std::array<int, 3>>& colours) {
    std::string text = "JASC-PAL\n0100\n" + std::to_string(colours.size()) + "\n";
    for (const auto& [red, green, blue] : colours)
        text +=
            std::to_string(red) + " " + std::to_string(green) + " " + std::to_string(blue) + "\n";
    return text;
}

// Replaces console, errors and status but does not reset `files`.
void MemoryRun::run(const std::vector<std::string>& arguments, const std::string& replies) {
    std::istringstream in(replies);
    std::ostringstream out;
    std::ostringstream error_out;
    // The display gets the same `out` that run_pelkor writes to, so `console` collects both.
    HeadlessDisplay display(in, out);
    status = run_pelkor(arguments, {out, display, files, error_out});
    console = out.str();
    errors = error_out.str();
}

std::string banner() {
    return "\nConvert RAW image to SNES tile format.\n"
           "pelkor 1.0 - tiles, maps, palettes and fonts for the SNES\n\n";
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelkor-test-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so it needs a writable buffer, and `pattern` holds
    // the real name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code, remove_all reports a failed removal there instead of throwing from the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes TempDir::read(const std::string& name) const {
    return read_file(path_ / name);
}

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    // Stream buffer iterators keep whitespace bytes, which formatted reading would skip.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace pelkor::test
