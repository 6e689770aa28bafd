/*
 * Handles an included binary in two steps that share the statement state. include_file finds the
 * file, measures it and records length, name and a pending mark; copy_binary_file later opens it
 * again by the recorded name and appends the bytes. The length fixed in the first step governs the
 * second, whatever the file holds by then.
 */
#include "statements/binary_include.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/asm_state.hpp"
#include "base/include_search.hpp"
#include "base/quoted_text.hpp"

namespace vorn {

namespace {

// The largest signed 32-bit value, so a size that passes the check fits the statement's length.
constexpr std::uint64_t max_binary_size = 0x7FFFFFFF;
constexpr std::size_t copy_block = 32768;

} // namespace

ErrorCode include_file(AsmState& state, std::string_view operand) {
    StatementState& statement = state.statement;
    // Cleared before anything can fail, so an empty operand or a missing file leaves a statement
    // of length zero with no name.
    statement.length = 0;
    statement.binary_file_name.clear();
    if (operand.empty()) return 0;

    ErrorCode status = 0;
    ShortText name(quoted_part(operand));
    bool quoted = starts_quoted(operand);
    // An unquoted name was upper-cased by the splitter: take the file of that
    // name ignoring case when the exact spelling does not exist.
    const SourceMapState& sources = state.sources;
    // The search is given the directory of the file that holds the statement. Without a recorded
    // position, or with a file index outside the list such as the 0xFFFF of an unknown position,
    // that directory is empty.
    const SourcePosition* position = sources.find(state.diagnostics.statement);
    std::string_view holder_dir = position != nullptr && position->file < sources.files.size()
                                      ? directory_of(sources.files[position->file])
                                      : std::string_view{};
    std::optional<FoundFile> found =
        find_input_file(state.files, name.view(), !quoted, holder_dir, state.options.include_dirs);
    int error_code = 0;
    std::unique_ptr<ByteFile> file =
        found ? state.files.open_read(found->path, error_code) : nullptr;
    if (!file) {
        diagnose(state, errors::invalid_binary_file, status);
        return status;
    }
    std::uint64_t size = file->size();
    if (size > max_binary_size) {
        diagnose(state, errors::invalid_binary_file, status);
        return status;
    }
    statement.length = static_cast<std::int32_t>(size);
    statement.binary_pending = true;
    // Keeps the path the search found, not the operand's spelling, so the copy step needs no
    // second search.
    statement.binary_file_name = found->path;
    return status;
}

void copy_binary_file(AsmState& state) {
    StatementState& statement = state.statement;
    std::string name = statement.binary_file_name.str();
    int error_code = 0;
    std::unique_ptr<ByteFile> file = state.files.open_read(name, error_code);
    if (!file) throw IoFailure(error_code, "cannot read " + name);
    // Exactly the length measured for the statement, so that the object and
    // the assembled addresses agree even if the file changed meanwhile.
    std::uint64_t remaining = static_cast<std::uint64_t>(statement.length);
    std::vector<std::uint8_t> buffer(copy_block);
    while (remaining > 0) {
        std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(remaining, copy_block));
        std::size_t got = file->read(buffer.data(), wanted);
        // A file that has become shorter ends the loop early. With a length of 40000 and 35000
        // bytes left in the file, the reads give 32768, 2232 and 0, and 5000 zeros follow.
        if (got == 0) break;
        state.object_file->append(buffer.data(), got);
        remaining -= got;
    }
    state.object_file->append_zeros(remaining);
}

} // namespace vorn
