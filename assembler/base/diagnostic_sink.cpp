/*
 * Formats errors, warnings and notes as single lines and writes them to the stream in
 * state.errors; a null pointer there means that nothing is written. report_error and warn_at put a
 * bracketed code or tag after the text and hand it to report_statement, which finds the
 * statement's file, line and column and can add a note for each open macro call. report_plain
 * skips that lookup. Warnings must first pass warnings_wanted.
 */
#include "base/diagnostic_sink.hpp"

#include <array>

#include "base/asm_state.hpp"
#include "base/text_format.hpp"

namespace vorn {

namespace {

// Indexed by the value of Severity, so the order must follow the enum.
constexpr std::array<std::string_view, 3> severity_words{"error", "warning", "note"};

// Indexed by the value of Warning: a new kind needs its tag at the same position, or warning_tag
// returns the wrong one or reads past the end.
constexpr std::array<std::string_view, 10> warning_tags{
    "open-block", "macro-parameter", "truncated-operand", "long-jump", "width", "overwritten-bytes",
    "hirom",      "label",           "start-address",     "checksum",
};

// Null when the statement has no stored position or its file index lies outside the file list;
// write_line then falls back to the "vorn:" form.
const SourcePosition* position_of(const AsmState& state, std::int32_t statement) {
    const SourcePosition* position = state.sources.find(statement);
    if (position == nullptr || position->file >= state.sources.files.size()) return nullptr;
    return position;
}

void write_line(AsmState& state, std::int32_t statement, Severity severity, std::string_view text) {
    const SourcePosition* position = position_of(state, statement);
    // The stored column also carries the indented_label_mark bit, which is masked off to leave the
    // plain column number.
    std::string line =
        position == nullptr
            ? diagnostic_line({}, 0, 0, severity, text)
            : diagnostic_line(state.sources.files[position->file], position->line,
                              position->column & ~indented_label_mark, severity, text);
    line += '\n';
    state.errors->write(line.data(), static_cast<std::streamsize>(line.size()));
}

void write_call_notes(AsmState& state) {
    const MacroState& macros = state.macros;
    constexpr std::string_view call_note = "in the call of macro ";
    std::string text(call_note);
    // A pending call has no frame in the loop below, so it gets its own note, first because it is
    // the innermost.
    if (macros.pending_call != 0) {
        text += macros.pending_name.view();
        write_line(state, macros.pending_call, Severity::note, text);
    }
    // Counts down from the innermost frame: a depth of 2 visits frames[1], then frames[0], and a
    // depth of 0 visits none.
    for (std::int16_t depth = macros.depth; depth-- > 0;) {
        const MacroFrame& frame = macros.frames[static_cast<std::size_t>(depth)];
        // Cuts the text back to the fixed words, dropping the previous macro's name.
        text.resize(call_note.size());
        text += frame.name.view();
        write_line(state, frame.call_statement, Severity::note, text);
    }
}

} // namespace

std::string_view warning_tag(Warning kind) {
    return warning_tags[static_cast<std::size_t>(kind)];
}

std::string diagnostic_line(std::string_view file, std::int32_t line, unsigned column,
                            Severity severity, std::string_view text) {
    std::string out;
    if (file.empty()) {
        out = "vorn";
    } else {
        out = file;
        out += ':';
        out += int_text(line).view();
        out += ':';
        out += int_text(static_cast<std::int32_t>(column)).view();
    }
    out += ": ";
    out += severity_words[static_cast<std::size_t>(severity)];
    out += ": ";
    out += text;
    return out;
}

void report_statement(AsmState& state, std::int32_t statement, Severity severity,
                      std::string_view text, bool with_calls) {
    if (state.errors == nullptr) return;
    write_line(state, statement, severity, text);
    if (with_calls) write_call_notes(state);
}

void report_call_notes(AsmState& state) {
    if (state.errors != nullptr) write_call_notes(state);
}

void report_error(AsmState& state, ErrorCode code, std::string_view message) {
    if (state.errors == nullptr) return;
    std::string text(message);
    text += " [";
    text += int_text(code).view();
    text += ']';
    report_statement(state, state.diagnostics.statement, Severity::error, text, true);
}

bool warnings_wanted(const AsmState& state) {
    return state.pass == 3 && !state.options.no_warnings;
}

void warn_at(AsmState& state, std::int32_t statement, Warning kind, std::string_view text,
             bool with_calls) {
    if (!warnings_wanted(state)) return;
    // Counted before the stream is tested, so the count is the same with or without error output.
    ++state.diagnostics.warning_count;
    if (state.errors == nullptr) return;
    std::string line(text);
    line += " [";
    line += warning_tag(kind);
    line += ']';
    // With werror only the severity word changes; the tag still names the kind of warning.
    report_statement(state, statement, state.options.werror ? Severity::error : Severity::warning,
                     line, with_calls);
}

void warn(AsmState& state, Warning kind, std::string_view text) {
    warn_at(state, state.diagnostics.statement, kind, text, true);
}

void report_plain(AsmState& state, Severity severity, std::string_view text) {
    if (state.errors == nullptr) return;
    std::string line = diagnostic_line({}, 0, 0, severity, text);
    line += '\n';
    state.errors->write(line.data(), static_cast<std::streamsize>(line.size()));
}

} // namespace vorn
