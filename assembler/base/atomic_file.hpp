// Output files that replace their old version only once they are complete.
#pragma once

#include <memory>
#include <string>

#include "base/file_system.hpp"

namespace vorn {

// Creates name anew. The bytes go to a temporary file in the same directory;
// close() closes it and renames it over name. When close() fails, or the file
// is destroyed without it, the temporary is removed and name stays as it was.
// Failures throw IoFailure naming name, the operation and the system's error.
std::unique_ptr<ByteFile> create_replacing(FileSystem& files, const std::string& name);

// Removes the temporaries of the real file system that are still open when
// the process ends by SIGINT, SIGTERM, SIGHUP or SIGPIPE, and lets an
// exceeded file-size limit fail the write instead of ending the process.
void install_output_cleanup();

} // namespace vorn
