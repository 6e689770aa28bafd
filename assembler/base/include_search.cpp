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

} // namespace

std::optional<FoundFile> find_input_file(FileSystem& files, std::string_view name, bool fold_case,
                                         const std::vector<std::string>& include_dirs) {
    std::string written(name);
    if (std::optional<std::string> path = find_here(files, written, fold_case))
        return FoundFile{*path, written};
    if (written.empty() || written.front() == '/') return std::nullopt;
    for (const std::string& directory : include_dirs) {
        std::string joined = directory;
        if (joined.back() != '/') joined += '/';
        joined += written;
        if (std::optional<std::string> path = find_here(files, joined, fold_case))
            return FoundFile{*path, joined};
    }
    return std::nullopt;
}

} // namespace vorn
