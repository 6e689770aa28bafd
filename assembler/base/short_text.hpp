// A length-prefixed text of at most 255 bytes: every source line, field, name
// and message of the assembler. Anything longer is cut at 255, silently.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace vorn {

// Copies count bytes (at most 255) as memmove does. Short counts, the usual
// case, take a few fixed-size moves that the compiler inlines; every load
// comes before the stores, so overlapping ranges are safe.
inline void copy_short(char* to, const char* from, std::size_t count) {
    if (count <= 16) {
        if (count >= 8) {
            std::uint64_t head;
            std::uint64_t tail;
            std::memcpy(&head, from, 8);
            std::memcpy(&tail, from + count - 8, 8);
            std::memcpy(to, &head, 8);
            std::memcpy(to + count - 8, &tail, 8);
        } else if (count >= 4) {
            std::uint32_t head;
            std::uint32_t tail;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + count - 4, 4);
            std::memcpy(to, &head, 4);
            std::memcpy(to + count - 4, &tail, 4);
        } else if (count > 0) {
            char first = from[0];
            char middle = from[count / 2];
            char last = from[count - 1];
            to[0] = first;
            to[count / 2] = middle;
            to[count - 1] = last;
        }
    } else if (count <= 32) {
        char head[16];
        char tail[16];
        std::memcpy(head, from, 16);
        std::memcpy(tail, from + count - 16, 16);
        std::memcpy(to, head, 16);
        std::memcpy(to + count - 16, tail, 16);
    } else {
        std::memmove(to, from, count);
    }
}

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
    // As assign, with the copy inlined, and also from a part of this text.
    // For texts read at run time: inlined for a short constant, the moves of
    // the branches its length never takes would draw bounds warnings.
    void assign_inline(std::string_view text) {
        std::size_t count = std::min(text.size(), max_length);
        copy_short(text_, text.data(), count);
        length_ = static_cast<std::uint8_t>(count);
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
        std::less<const char*> before;
        bool own_text = !before(text.data(), text_) && before(text.data(), text_ + max_length);
        if (own_text || pos >= length_) {
            erase(pos, count);
            insert(pos, text);
            return;
        }
        // The tail moves once, to where the new text ends.
        count = std::min(count, length_ - pos);
        std::size_t tail = length_ - pos - count;
        std::size_t room = max_length - pos;
        std::size_t put = std::min(text.size(), room);
        std::size_t keep = std::min(tail, room - put);
        std::memmove(text_ + pos + put, text_ + pos + count, keep);
        if (put > 0) std::memcpy(text_ + pos, text.data(), put);
        length_ = static_cast<std::uint8_t>(pos + put + keep);
    }
    // Sets the length (at most 255) after the bytes were written through data().
    void set_size(std::size_t length) {
        length_ = static_cast<std::uint8_t>(std::min(length, max_length));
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

} // namespace vorn
