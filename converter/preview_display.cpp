/*
 * Gathers text in pending_ until its line ends, the cursor moves, a reply is read or text mode
 * returns, then writes it out as one line; replies are read with a bounded length.
 */
#include "preview_display.hpp"

#include <istream>
#include <ostream>

namespace pelkor {

void HeadlessDisplay::write_text(std::string_view text, bool line_end) {
    pending_ += text;
    if (line_end) {
        out_ << pending_ << '\n';
        pending_.clear();
    }
}

std::string HeadlessDisplay::read_line() {
    flush_line();
    // Makes the prompt visible before the read, which may wait for input.
    out_.flush();
    return read_reply(in_);
}

void HeadlessDisplay::flush_line() {
    if (pending_.empty()) return;
    out_ << pending_ << '\n';
    pending_.clear();
}

std::string read_reply(std::istream& in) {
    std::string line;
    std::size_t skipped = 0;
    for (int character; (character = in.get()) != std::char_traits<char>::eof();) {
        if (character == '\n') break;
        if (line.size() < max_reply_length)
            line.push_back(static_cast<char>(character));
        else if (++skipped == max_reply_skip)
            break; // an endless line (from /dev/zero, say) ends the reply here
    }
    if (line.ends_with('\r')) line.pop_back();
    return line;
}

} // namespace pelkor
