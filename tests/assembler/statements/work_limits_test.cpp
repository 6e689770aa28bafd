// The bounds of one pass: statements executed, bytes assembled, errors
// reported, and the end of the address space.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>

#include "driver/assembler.hpp"
#include "support/test_support.hpp"

namespace vorn {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr double slowdown = 40;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr double slowdown = 40;
#else
constexpr double slowdown = 1;
#endif
#else
constexpr double slowdown = 1;
#endif

// A macro whose body calls it k times: k^15 expansions without the limit.
std::string fan_out(int k) {
    std::string source = "F .MACRO\n nop\n";
    for (int i = 0; i < k; ++i)
        source += " .F\n";
    return source + " .ENDM\n";
}

// The codes reported in a transcript, in order (read in one walk: a flood of
// reports is large).
std::vector<int> codes_in(const std::string& text) {
    std::vector<int> codes;
    for (std::size_t at = text.find(", error #"); at != std::string::npos;
         at = text.find(", error #", at + 1))
        codes.push_back(std::atoi(text.c_str() + at + 9));
    return codes;
}

struct LimitRun {
    int exit_status;
    std::string console;
    std::string listing;
    std::string errors; // standard error
    std::size_t object_size;
    double seconds;
};

LimitRun run_source(const std::string& source) {
    MemoryFileSystem files;
    files.put("t.asm", source);
    std::ostringstream console, errors;
    RunOptions options;
    options.clock = [] { return 0; };
    options.errors = &errors;
    auto started = std::chrono::steady_clock::now();
    int status = run_assembler({"-dl", "t.asm"}, console, files, options);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    const auto* object = files.get("t.bin");
    return {
        status,      console.str(), files.text("t.lst"), errors.str(), object ? object->size() : 0,
        took.count()};
}

} // namespace

TEST(WorkLimits, MacroFanOutStopsWithinASecond) {
    // The first pass stops; the later ones report where and execute nothing.
    LimitRun run = run_source(fan_out(4) + " .F\n");
    EXPECT_LT(run.seconds, 1.0 * slowdown);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.console.find(", error #220 - too many statements in one pass\n"),
              std::string::npos)
        << run.console;
    EXPECT_EQ(codes_in(run.console), std::vector<int>{220});
    EXPECT_NE(run.console.find("errors=1\n"), std::string::npos);
    EXPECT_EQ(codes_in(run.listing), std::vector<int>{220});
    EXPECT_LT(run.listing.size(), 1000u);
    EXPECT_EQ(run.object_size, 0u);
    // Standard error holds the one report, in its own form.
    EXPECT_EQ(run.errors, "t.asm:6:2: error: too many statements in one pass [220]\n");

    // Called before its definition, the macro is first expanded by the second
    // pass, whose errors reach their limit first: each pass reports its own.
    run = run_source(" .F\n" + fan_out(4));
    // It writes 32 768 reports to the console and the listing first.
    EXPECT_LT(run.seconds, 3.0 * slowdown);
    EXPECT_EQ(run.exit_status, 1);
    std::vector<int> codes = codes_in(run.console);
    ASSERT_EQ(codes.size(), 32768u);
    EXPECT_EQ(codes.back(), 222);
    EXPECT_LT(run.listing.size(), 10000000u);
}

TEST(WorkLimits, EndOfTheAddressSpaceAndTheByteLimit) {
    struct Case {
        const char* source;
        std::vector<int> codes;
        std::size_t object_size;
    };
    const Case cases[] = {
        // The last byte at $FFFFFF is the last there is.
        {" .org $fff000\n .dsb $1000\n", {}, 0x1000},
        {" .hirom on\n .org $ff0000\n .dsb $10000\n", {}, 0x10000},
        {" .org $fffff0\n .dsb $10\n nop\n lda #1\n", {146}, 0x14},
        {" .org $fffff0\n lda $123456\n .dsb $20\n", {146}, 0x24},
        {" .hirom on\n .org $fffffe\n lda #1\n", {146}, 3},
        // LoROM banks hold 32 KB: this passes the end although $8001 < $10000.
        {" .org $ff8000\n .dsb $8001\n", {146}, 0x8001},
        // Too many bytes: the statement is not written and the pass stops.
        {" nop\n .dsb $7fffffff\n nop\n", {221}, 0},
        {" .org $c00000\n .hirom on\n .base 0\n .dsb $2000000\n .dsb $2000000\n .dsb 1\n",
         {221},
         0},
    };
    for (const Case& c : cases) {
        LimitRun run = run_source(c.source);
        EXPECT_EQ(codes_in(run.console), c.codes) << c.source << run.console;
        EXPECT_EQ(run.object_size, c.object_size) << c.source;
        EXPECT_EQ(run.exit_status, c.codes.empty() ? 0 : 1) << c.source;
    }
}

TEST(WorkLimits, ErrorsStopThePassWhenTheirCountIsFull) {
    // 2^15 calls reach the depth limit, one error each.
    LimitRun run = run_source(fan_out(2) + " .F\n");
    std::vector<int> codes = codes_in(run.console);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), 222);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 156), 32767);
    EXPECT_NE(run.console.find("error #222 - too many errors, max=32767\n"), std::string::npos);
    EXPECT_EQ(run.exit_status, 1);
}

} // namespace vorn
