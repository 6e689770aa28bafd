// A whole run: the first bytes choose the mode, width and depth; the rest is split into the
// input files (and the replies of a font run). Each input runs on files in memory and again on
// real files in a temporary directory, and both runs must end alike.
#include "pelkor.hpp"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> take(const std::uint8_t*& data, std::size_t& size, std::size_t wanted) {
    const std::size_t count = std::min(size, wanted);
    std::vector<std::uint8_t> part(data, data + count);
    data += count;
    size -= count;
    return part;
}

struct Run {
    int status = -1;
    std::string console;
};

Run run(const std::vector<std::string>& arguments, const std::string& replies,
        pelkor::FileAccess& files) {
    std::istringstream in(replies);
    std::ostringstream out;
    std::ostream errors(nullptr);
    pelkor::HeadlessDisplay display(in, out);
    const int status = pelkor::run_pelkor(arguments, {out, display, files, errors});
    return {status, out.str()};
}

// The directory the real-file runs work in, made once and entered for the whole process.
const fs::path& work_directory() {
    static const fs::path path = [] {
        std::string pattern = (fs::temp_directory_path() / "pelkor-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        fs::current_path(pattern);
        return fs::path(pattern);
    }();
    return path;
}

void write_real(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        std::abort();
    std::fclose(file);
}

std::vector<std::uint8_t> read_real(const fs::path& path) {
    pelkor::DiskFiles files;
    return files.read_file(path.string());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    const int mode = data[0] % 5;
    const int width = data[1] | (data[2] & 0x01) << 8; // 0..511: around the canvas width
    const int bitplanes = data[3] % 10;
    const std::size_t first_part = data[4] * 4u;
    const std::size_t second_part = data[5] * 16u;
    data += 6;
    size -= 6;

    pelkor::MemoryFiles files;
    std::vector<std::string> arguments{"img", std::to_string(width), std::to_string(bitplanes)};
    std::string replies;
    switch (mode) {
    case 0: // normal
        files.files["img.pal"] = take(data, size, first_part);
        files.files["img.raw"] = take(data, size, size);
        break;
    case 1: { // font, 8 or 16 pixel cells
        arguments.insert(arguments.begin(), width % 2 ? "-f16" : "-f8");
        files.files["img.pal"] = take(data, size, first_part);
        files.files["img.raw"] = take(data, size, second_part);
        const std::vector<std::uint8_t> rest = take(data, size, size);
        replies.assign(rest.begin(), rest.end());
        break;
    }
    case 2: // redraw
        arguments.insert(arguments.begin(), "-r");
        files.files["img.rgb"] = take(data, size, first_part);
        files.files["img.chr"] = take(data, size, second_part);
        files.files["img.map"] = take(data, size, size);
        break;
    case 3: // palette only
        arguments.insert(arguments.begin(), "-p" + std::to_string(width));
        files.files["img.pal"] = take(data, size, size);
        break;
    default: { // PNG, with options picked by the width byte
        static const char* const depths[] = {"2", "4", "8", "7"};
        arguments = {"--preview=view.png", "img.png", depths[bitplanes % 4]};
        if (width & 1) arguments.insert(arguments.begin(), "--no-flip");
        if (width & 2) arguments.insert(arguments.begin(), "--sprite");
        if (width & 4)
            arguments.insert(arguments.begin(), "--palettes=" + std::to_string(width % 8 + 1));
        files.files["img.png"] = take(data, size, size);
        break;
    }
    }

    const fs::path& directory = work_directory();
    for (const auto& [name, bytes] : files.files)
        write_real(name, bytes);
    const Run in_memory = run(arguments, replies, files);
    const bool known = in_memory.status == 0 || in_memory.status == 1 || in_memory.status == 2 ||
                       in_memory.status == 100;
    if (!known) std::abort();

    pelkor::DiskFiles disk;
    const Run on_disk = run(arguments, replies, disk);
    if (on_disk.status != in_memory.status || on_disk.console != in_memory.console) std::abort();
    // Every file left on disk is the one the memory run holds, and no temporary remains.
    std::size_t on_disk_count = 0;
    for (const auto& entry : fs::directory_iterator(directory)) {
        ++on_disk_count;
        const auto found = files.files.find(entry.path().filename().string());
        if (found == files.files.end() || read_real(entry.path()) != found->second) std::abort();
    }
    if (on_disk_count != files.files.size()) std::abort();
    for (const auto& entry : fs::directory_iterator(directory))
        fs::remove(entry.path());
    return 0;
}
