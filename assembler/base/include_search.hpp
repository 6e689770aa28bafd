// Where a file named by .INCLUDE or .BIN is found: under its name as written
// (relative to the working directory), else in the directory of the file that
// holds the statement, else in each -I directory in order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_system.hpp"

namespace vorn {

struct FoundFile {
    std::string path;  // the file to open
    std::string shown; // the name as written, with the -I directory it was found in
};

// An unquoted name was upper-cased by the line splitter: fold_case then also
// takes the one file whose name equals it ignoring case.
std::optional<FoundFile> find_input_file(FileSystem& files, std::string_view name, bool fold_case,
                                         std::string_view holder_dir,
                                         const std::vector<std::string>& include_dirs);

// The directory part of a path, up to and including its last '/'; empty for a
// name in the working directory.
std::string_view directory_of(std::string_view path);

} // namespace vorn
