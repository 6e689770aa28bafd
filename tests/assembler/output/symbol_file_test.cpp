/*
 * Checks the text listing of the symbol table, first the formatting of a single line and then the
 * whole file. The fixture inserts symbols into a shared AsmState and the writer turns them into
 * lines in memory. Modules must be defined before symbols refer to them by number, as the listing
 * shows the module's name.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/asm_state.hpp"
#include "output/rom_output.hpp"
#include "support/test_support.hpp"
#include "symbols/module_table.hpp"
#include "symbols/symbol_table.hpp"

namespace vorn {

namespace {

TEST(SymbolFileLine, PadsTheNameAndShowsHexAndDecimal) {
    struct Case {
        std::string_view name;
        std::int32_t value;
        std::string_view module;
        std::int32_t statement;
        std::string_view line;
    };
    // The name is padded to 32 characters. The hex column keeps the low 24 bits while the decimal
    // column shows the full signed value, so $1C08000 appears as $C08000 beside 29392896, and -1
    // as $FFFFFF.
    const Case cases[] = {
        {"START", 0x8000, "", 12,
         "START                            = $008000   ; <> 32768, statement #12"},
        {"MINUS", -1, "", 3, "MINUS                            = $FFFFFF   ; <> -1, statement #3"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 0x123456, "", 1,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345 = $123456   ; <> 1193046, statement #1"},
        {"@LOOP", 0x1C08000, "SOUND", 40,
         "@LOOP                            = $C08000   ; <SOUND> 29392896, statement #40"},
        {"", 0, "", 0, "                                 = $000000   ; <> 0, statement #0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(symbol_file_line(c.name, c.value, c.module, c.statement), c.line);
    }
}

class SymbolFileTest : public ::testing::Test {
  protected:
    SymbolFileTest() { state.options.symbol_name = "T.SYM"; }

    void add(std::string_view name, std::int32_t value, std::uint16_t module,
             std::int32_t statement) {
        SymbolRecord record;
        record.name = name;
        record.value = value;
        record.module = module;
        record.statement = statement;
        record.pass = 3;
        // Statement number and current module are set in the state as well as in the record, so
        // the two agree when the symbol is inserted.
        state.lines.statement_number = statement;
        state.modules.current = module;
        ASSERT_GE(insert_symbol(state, record), 0);
    }

    TestAssembler assembler;
    AsmState& state = assembler.state;
};

TEST_F(SymbolFileTest, ListsEverySymbolInIndexOrderWithItsModule) {
    state.lines.statement_number = 5;
    // The first module defined gets number 1; number 0 stands for no module and is listed as an
    // empty <>.
    ASSERT_EQ(define_module(state, "SOUND"), 0);
    // Added out of order on purpose: the listing sorts by name, with @ before the letters, and
    // equal names by module number, so @LOCAL of module 0 comes before that of module 1.
    add("ZETA", 2, 0, 9);
    add("@LOCAL", 0x8010, 1, 7);
    add("ALPHA", 0x8000, 0, 2);
    add("@LOCAL", 0x8004, 0, 4);
    write_symbol_file(state);

    EXPECT_EQ(assembler.files.text("T.SYM"),
              "@LOCAL                           = $008004   ; <> 32772, statement #4\n"
              "@LOCAL                           = $008010   ; <SOUND> 32784, statement #7\n"
              "ALPHA                            = $008000   ; <> 32768, statement #2\n"
              "ZETA                             = $000002   ; <> 2, statement #9\n");
    EXPECT_EQ(assembler.console.str(), "saving symbol table\n");
}

TEST_F(SymbolFileTest, EmptyTableGivesAnEmptyFile) {
    write_symbol_file(state);
    const auto* content = assembler.files.get("T.SYM");
    // The file must exist even without symbols, so null and empty are checked separately.
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->empty());
}

TEST_F(SymbolFileTest, WriteFailureIsReported) {
    add("A", 1, 0, 1);
    assembler.files.fail_writes_to("T.SYM");
    EXPECT_THROW(write_symbol_file(state), IoFailure);
}

} // namespace

} // namespace vorn
