/*
 * Tries a name in a fixed order of places and stops at the first regular file. Each try passes the
 * same name check, so an unusable name counts as not found. A hit carries both the path to open
 * and the name as tried, which differ when case folding matched another spelling.
 */
#include "base/include_search.hpp"

#include "base/file_name.hpp"

namespace vorn {

namespace {

std::optional<std::string> find_here(FileSystem& files, const std::string& name, bool fold_case) {
    if (file_name_error(name) != 0) return std::nullopt;
    if (fold_case) return resolve_case(files, name);
    if (files.is_regular_file(name)) return name;
    return std::nullopt;
}

// directory must not be empty, since back() reads its last character; both calls are guarded for
// this.
std::optional<FoundFile> find_in(FileSystem& files, std::string_view directory,
                                 const std::string& written, bool fold_case) {
    std::string joined(directory);
    if (joined.back() != '/') joined += '/';
    joined += written;
    if (std::optional<std::string> path = find_here(files, joined, fold_case))
        return FoundFile{*path, joined};
    return std::nullopt;
}

} // namespace

// "src/a.asm" gives "src/". The result views the characters of path, which must outlive it.
std::string_view directory_of(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

std::optional<FoundFile> find_input_file(FileSystem& files, std::string_view name, bool fold_case,
                                         std::string_view holder_dir,
                                         const std::vector<std::string>& include_dirs) {
    std::string written(name);
    if (std::optional<std::string> path = find_here(files, written, fold_case))
        return FoundFile{*path, written};
    // Joined to a directory, an empty name would give the directory itself, and "/a.inc" would be
    // looked up below it.
    if (written.empty() || written.front() == '/') return std::nullopt;
    if (!holder_dir.empty()) {
        if (std::optional<FoundFile> found = find_in(files, holder_dir, written, fold_case))
            return found;
    }
    for (const std::string& directory : include_dirs) {
        if (directory.empty()) continue;
        if (std::optional<FoundFile> found = find_in(files, directory, written, fold_case))
            return found;
    }
    return std::nullopt;
}

} // namespace vorn
