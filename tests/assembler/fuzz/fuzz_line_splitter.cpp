// Cuts arbitrary lines into statements and fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "source/line_record.hpp"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ShortText text(std::string_view(reinterpret_cast<const char*>(data), size));
    std::string_view line = text.view();
    int statements = 0;
    while (!line.empty()) {
        // cut_statement shortens line in place, so the old size must be taken before the call.
        std::size_t before = line.size();
        std::string_view statement = cut_statement(line);
        if (line.size() >= before) std::abort(); // every cut must consume text
        LineFields fields = split_fields(statement);
        // The four fields together may hold at most one character more than the line had before
        // the cut: 10 characters allow a total of 11, and 12 aborts.
        if (fields.label.size() + fields.opcode.size() + fields.operand.size() +
                fields.comment.size() >
            before + 1)
            std::abort();
        ++statements;
    }
    // The count starts at 0 and only grows, so the result is 0.
    return statements >= 0 ? 0 : 1;
}
