// Quoted operands: a text that starts with ' or " and, when the same quote
// ends it, its inside.
#pragma once

#include <string_view>

namespace vorn {

inline bool is_quote(char c) {
    return c == '"' || c == '\'';
}

inline bool starts_quoted(std::string_view text) {
    return !text.empty() && is_quote(text.front());
}

// The text without its opening quote and, when present, the matching closing
// one; an unquoted text is returned as it is.
inline std::string_view strip_quotes(std::string_view text) {
    if (!starts_quoted(text)) return text;
    char quote = text.front();
    text.remove_prefix(1);
    if (!text.empty() && text.back() == quote) text.remove_suffix(1);
    return text;
}

// The text after an opening quote up to the next same quote (or the end); an
// unquoted text is returned as it is.
inline std::string_view quoted_part(std::string_view text) {
    if (!starts_quoted(text)) return text;
    char quote = text.front();
    text.remove_prefix(1);
    return text.substr(0, text.find(quote));
}

} // namespace vorn
