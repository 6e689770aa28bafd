// A file name of any length: names from the command line and the outputs
// derived from them are kept whole (the 255-byte cut of ShortText is for
// statement text only).
#pragma once

#include <cerrno>
#include <climits>
#include <string>
#include <string_view>

#include "base/short_text.hpp"

namespace vorn {

class FileName {
  public:
    FileName() = default;
    FileName(std::string_view text) : text_(text) {}
    FileName(const char* text) : text_(text) {}
    FileName(std::string text) : text_(std::move(text)) {}
    FileName(const ShortText& text) : text_(text.view()) {}

    void assign(std::string_view text) { text_.assign(text); }
    void clear() { text_.clear(); }

    std::string_view view() const { return text_; }
    operator std::string_view() const { return text_; }
    const std::string& str() const { return text_; }
    std::size_t size() const { return text_.size(); }
    bool empty() const { return text_.empty(); }

    friend bool operator==(const FileName& a, const FileName& b) = default;
    friend bool operator==(const FileName& a, std::string_view b) { return a.text_ == b; }
    friend bool operator==(const FileName& a, const char* b) { return a.text_ == b; }

  private:
    std::string text_;
};

// 0 when the system can take the name as it is, else the system error it
// would meet (ENAMETOOLONG: a part longer than NAME_MAX bytes, or the whole
// longer than PATH_MAX - 1). Both file systems keep the same limits, so a
// name is refused before any file is written instead of failing half-way.
inline int file_name_error(std::string_view name) {
    if (name.size() >= PATH_MAX) return ENAMETOOLONG;
    std::size_t part = 0;
    for (char c : name) {
        if (c == '\0') return EINVAL;
        part = c == '/' ? 0 : part + 1;
        if (part > NAME_MAX) return ENAMETOOLONG;
    }
    return 0;
}

} // namespace vorn
