// A length-prefixed text of at most 255 bytes: every source line, field, name
// and message of the assembler. Anything longer is cut at 255, silently.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class ShortText {
  public:
    static constexpr std::size_t max_length = 255;

    ShortText() = default;
    ShortText(std::string_view text) { assign(text); }
    ShortText(const char* text) { assign(text); }

    void assign(std::string_view text) {
        length_ = static_cast<std::uint8_t>(std::min(text.size(), max_length));
        if (length_ > 0) std::memcpy(text_, text.data(), length_);
    }
    void append(std::string_view text) {
        std::size_t room = max_length - length_;
        std::size_t count = std::min(text.size(), room);
        if (count > 0) std::memcpy(text_ + length_, text.data(), count);
        length_ = static_cast<std::uint8_t>(length_ + count);
    }
    void push_back(char c) {
        if (length_ < max_length) text_[length_++] = c;
    }
    // Inserts at pos (0-based, at most size()); the result is cut at 255.
    void insert(std::size_t pos, std::string_view text) {
        if (pos > length_) pos = length_;
        char buffer[max_length];
        std::size_t tail = length_ - pos;
        std::memcpy(buffer, text_ + pos, tail);
        length_ = static_cast<std::uint8_t>(pos);
        append(text);
        append(std::string_view(buffer, tail));
    }
    // Removes count bytes from pos (clamped to the text).
    void erase(std::size_t pos, std::size_t count = max_length) {
        if (pos >= length_) return;
        count = std::min(count, length_ - pos);
        std::memmove(text_ + pos, text_ + pos + count, length_ - pos - count);
        length_ = static_cast<std::uint8_t>(length_ - count);
    }
    // Replaces count bytes at pos with text; the result is cut at 255.
    void replace(std::size_t pos, std::size_t count, std::string_view text) {
        erase(pos, count);
        insert(pos, text);
    }
    void truncate(std::size_t length) {
        if (length < length_) length_ = static_cast<std::uint8_t>(length);
    }
    void clear() { length_ = 0; }

    std::string_view view() const { return std::string_view(text_, length_); }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    const char* data() const { return text_; }
    char* data() { return text_; }
    char operator[](std::size_t i) const { return text_[i]; }
    char& operator[](std::size_t i) { return text_[i]; }
    char front() const { return text_[0]; }
    char back() const { return text_[length_ - 1]; }

    friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }
    friend bool operator==(const ShortText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const ShortText& a, const char* b) { return a.view() == b; }

  private:
    std::uint8_t length_ = 0;
    char text_[max_length];
};
