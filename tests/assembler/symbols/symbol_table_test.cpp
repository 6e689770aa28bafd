// Order of keys, runs of relative labels and the redefinition protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "symbols/module_table.hpp"
#include "symbols/symbol_table.hpp"

namespace vorn {

namespace {

class SymbolTable : public ::testing::Test {
  protected:
    // insert_symbol takes module and statement from the assembler state, not from the record, so
    // both are set first. They stay set afterwards, and a find_symbol that follows looks in the
    // module of the last insert. Returns the position in key order, or a negative number when an
    // equal key is already there.
    std::int32_t insert(const char* name, std::int32_t value = 0, std::uint32_t module = 0,
                        std::int32_t statement = 1) {
        state.modules.current = module;
        state.lines.statement_number = statement;
        SymbolRecord record;
        record.name = name;
        record.value = value;
        return insert_symbol(state, record);
    }
    // Leaves pass, module and statement as the test set them; define_symbol decides from the pass
    // whether a repeated name is an update or a duplicate.
    void define(const char* name, std::int32_t value) {
        SymbolRecord record;
        record.name = name;
        record.value = value;
        define_symbol(state, record);
    }
    std::vector<std::string> names_in_order() {
        std::vector<std::string> names;
        for (std::uint32_t p = 0; p < state.symbols.count; ++p) {
            SymbolRecord record = read_symbol_at(state, p);
            names.push_back(record.name.str() + "/" + std::to_string(record.module));
        }
        return names;
    }
    std::string console() { return assembler.console.str(); }

    // Must stay declared before state, whose initializer binds to a member of it; members are
    // initialized in the order of declaration.
    TestAssembler assembler{2};
    AsmState& state = assembler.state;
};

TEST_F(SymbolTable, EmptyTableAndFirstInsertion) {
    EXPECT_EQ(find_symbol(state, "A"), -1);
    EXPECT_EQ(insert("A"), 0);
    EXPECT_EQ(record_number_at(state, 0), 0u);
    EXPECT_EQ(record_number_at(state, 1), 40960u); // unused positions
}

// Byte order decides: '@' (0x40) comes before 'A' (0x41), "A" before the longer "A1", and '1'
// before 'B'.
TEST_F(SymbolTable, KeysSortByNameThenModule) {
    insert("AB");
    insert("@X", 0, 3);
    insert("A1");
    insert("@X", 0, 0);
    insert("A");
    insert("B");
    EXPECT_EQ(names_in_order(),
              (std::vector<std::string>{"@X/0", "@X/3", "A/0", "A1/0", "AB/0", "B/0"}));
    // record numbers follow the order of first definition
    EXPECT_EQ(record_number_at(state, 0), 3u);
    // B was the sixth insertion, number 5, and also sorts last. The first position holds number 3,
    // the fourth insertion, @X of module 0: later insertions shift positions but not record
    // numbers.
    EXPECT_EQ(record_number_at(state, 5), 5u);
    // The module fills five columns, padded with blanks on the left. A blank sorts below the
    // digits, so comparing keys as text also orders modules by number, 3 before 10000.
    EXPECT_EQ(symbol_key(read_symbol_at(state, 1), true), "@X    3");
}

TEST_F(SymbolTable, LocalNamesAreFoundInTheCurrentModule) {
    insert("@LOOP", 10, 1);
    insert("@LOOP", 20, 2);
    SymbolRecord found;
    // Two records share the spelling and the current module selects one: module 2 gets 20, and
    // module 3 gets nothing, without falling back to another module.
    state.modules.current = 2;
    ASSERT_GE(find_symbol(state, "@LOOP", &found), 0);
    EXPECT_EQ(found.value, 20);
    state.modules.current = 3;
    EXPECT_EQ(find_symbol(state, "@LOOP"), -1);
    // a global name ignores the module
    insert("MAIN", 5, 0);
    EXPECT_GE(find_symbol(state, "MAIN"), 0);
}

TEST_F(SymbolTable, RelativeLabelsFormOneRunInStatementOrder) {
    insert("-", 30, 0, 30);
    insert("-", 10, 0, 10);
    insert("-", 20, 0, 20);
    // The run is 10, 20, 30, so statement 20 sits at position 1 and ~1 is -2. The complement keeps
    // a clash at position 0 (-1) apart from a success there.
    EXPECT_EQ(insert("-", 99, 0, 20), -2); // equal full key: one's complement of its position
    SymbolRecord found;
    // The state still stands at statement 20, yet the answer is the entry of statement 10:
    // find_symbol gives the start of the run, whatever the current statement is.
    EXPECT_EQ(find_symbol(state, "-", &found), 0);
    EXPECT_EQ(found.statement, 10);
    // The statement fills seven columns after the five of the module; with this padding 9 sorts
    // before 10 when keys are compared as text.
    EXPECT_EQ(symbol_key(found, true), "-    0     10");
}

TEST_F(SymbolTable, FirstAndLastEntriesAreFound) {
    insert("MIDDLE");
    insert("AAA", 1);
    insert("ZZZ", 2);
    SymbolRecord found;
    EXPECT_EQ(find_symbol(state, "AAA", &found), 0);
    EXPECT_EQ(found.value, 1);
    EXPECT_EQ(find_symbol(state, "ZZZ", &found), 2);
    EXPECT_EQ(found.value, 2);
    // Not found is a plain -1 wherever the name would belong: ZZZZ would go to position 3, whose
    // complement is -4. "A" finds nothing although it is a prefix of AAA.
    EXPECT_EQ(find_symbol(state, "ZZZZ"), -1);
    EXPECT_EQ(find_symbol(state, "A"), -1);
}

TEST_F(SymbolTable, RedefinitionFollowsThePass) {
    state.options.display_on = true;
    state.pass = 1;
    define("L", 1);
    state.pass = 2;
    define("L", 2); // once per pass: silent
    SymbolRecord found;
    find_symbol(state, "L", &found);
    EXPECT_EQ(found.value, 2);
    EXPECT_EQ(found.pass, 2);
    // The new value is taken and nothing is printed, although pass 2 counts such a duplicate as an
    // error (LaterPassesFindTheirOwnRecord checks the count). The text appears only in pass 3.
    define("L", 3); // twice in pass 2
    find_symbol(state, "L", &found);
    EXPECT_EQ(found.value, 3);
    state.pass = 3;
    state.diagnostics.line_number = 7;
    define("L", 3);
    define("L", 4);
    EXPECT_EQ(console(), "line #7 sub #0, error #151 - duplicate symbol\n");
    EXPECT_EQ(state.symbols.count, 1u);
}

// The hash tells names apart by their length, module and every byte, also
// where they share their first eight bytes or differ only past them.
TEST_F(SymbolTable, NamedReadsFindEachNameOfALikeFamily) {
    struct Name {
        const char* text;
        std::uint32_t module;
        std::int32_t value;
    };
    // Covers a name of exactly eight bytes and its extensions, long names that differ in the last
    // byte only, and one local name in two modules, where the module alone tells the records
    // apart.
    const Name names[] = {
        {"LONGNAME", 0, 1},         {"LONGNAM", 0, 2},
        {"LONGNAME_A", 0, 3},       {"LONGNAME_B", 0, 4},
        {"LONGNAME_AB", 0, 5},      {"LONGNAME_LONGNAME_LONGNAME_X", 0, 6},
        {"LONGNAME_LONGNAME_LONGNAME_Y", 0, 7},
        {"@LONGNAME_A", 1, 8},      {"@LONGNAME_A", 2, 9},
        {"@L", 1, 10},
    };
    std::int32_t statement = 1;
    for (const Name& name : names) {
        state.modules.current = name.module;
        state.lines.statement_number = statement++;
        define_symbol(state, name.text, name.value, 0);
    }
    for (const Name& name : names) {
        SCOPED_TRACE(name.text);
        state.modules.current = name.module;
        std::int32_t value = 0;
        ASSERT_GE(read_named_symbol(state, name.text, value), 0);
        EXPECT_EQ(value, name.value);
    }
    std::int32_t value = 0;
    state.modules.current = 3;
    EXPECT_EQ(read_named_symbol(state, "@LONGNAME_A", value), -1);
    state.modules.current = 0;
    for (const char* text : {"LONGNAME_C", "LONGNAMEX", "LONGNAME_LONGNAME_LONGNAME_Z", "LONGNA"})
        EXPECT_EQ(read_named_symbol(state, text, value), -1) << text;
    // Many names of one length and one start, so that probes pass each other.
    auto family = [](int i) { return "LONGNAME_" + std::to_string(10000 + i); };
    // Numbers 10000 to 12999 keep five digits, so all 3000 names are 14 bytes long and share at
    // least their first nine.
    for (int i = 0; i < 3000; ++i) {
        state.lines.statement_number = statement++;
        define_symbol(state, family(i), 100 + i, 0);
    }
    int wrong = 0;
    // Failures are counted so that a broken probe gives one message instead of thousands. The
    // value is compared only when the read succeeded.
    for (int i = 0; i < 3000; ++i)
        wrong += read_named_symbol(state, family(i), value) < 0 || value != 100 + i;
    EXPECT_EQ(wrong, 0);
}

// The cut happens when a name is stored, not when it is looked up: a reference of 40 letters is
// compared in full and matches nothing, while one of exactly 32 finds the record.
TEST_F(SymbolTable, NamesAreCutAtThirtyTwo) {
    std::string name(40, 'N');
    insert(name.c_str(), 5);
    EXPECT_EQ(read_symbol_at(state, 0).name.size(), 32u);
    EXPECT_EQ(find_symbol(state, name), -1); // a long reference finds nothing
    EXPECT_EQ(find_symbol(state, std::string(32, 'N')), 0);
}

TEST_F(SymbolTable, PhaseErrorWhenPassThreeReadAnotherValue) {
    state.options.display_on = true;
    define("LATER", 10); // pass 2
    state.pass = 3;
    SymbolRecord found;
    std::int32_t position = find_symbol(state, "LATER", &found);
    // The note goes by record number, not by position, so the position is converted first. It
    // records that pass 3 has used 10; the definition with 12 that follows then contradicts a
    // value already used.
    note_symbol_read(state, record_number_at(state, static_cast<std::uint32_t>(position)), found);
    define("LATER", 12);
    EXPECT_NE(console().find("error #152 - phase error"), std::string::npos);
}

TEST_F(SymbolTable, IndexOrderIsTheOrderOfTheKeys) {
    // Names that are prefixes of each other, modules of five digits, relative
    // labels at many statements and a control character, in a scrambled order.
    const char* names[] = {"A", "A1", "AB", "@A", "@A1", "-", "--", "+", "B\x01", "B", "_"};
    std::uint32_t seed = 3;
    for (int i = 0; i < 600; ++i) {
        seed = seed * 1103515245u + 12345u;
        const char* name = names[(seed >> 16) % 11];
        std::uint32_t module = (seed >> 8) % 4 == 0 ? 10000 + (seed >> 20) % 3 : (seed >> 4) % 12;
        // The result is not checked: 600 draws from eleven names bring equal keys, which
        // insert_symbol refuses.
        insert(name, 0, module, 1 + static_cast<std::int32_t>((seed >> 12) % 2000000));
    }
    std::vector<std::string> keys;
    for (std::uint32_t p = 0; p < state.symbols.count; ++p)
        keys.push_back(symbol_key(read_symbol_at(state, p), true).str());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << "index out of key order";
    // In a sorted list equal keys are neighbours, so this one check covers the whole index.
    EXPECT_TRUE(std::adjacent_find(keys.begin(), keys.end()) == keys.end()) << "equal keys";
    // every entry is found again by its name in its module
    for (std::uint32_t p = 0; p < state.symbols.count; ++p) {
        SymbolRecord record = read_symbol_at(state, p);
        // Looking up a relative label gives the start of its run, not necessarily this record, so
        // these entries cannot be checked by name.
        if (record.name.view()[0] == '+' || record.name.view()[0] == '-') continue;
        state.modules.current = record.module;
        SymbolRecord found;
        ASSERT_GE(find_symbol(state, record.name.view(), &found), 0);
        EXPECT_EQ(found.module, record.module);
        EXPECT_GE(find_symbol_record(state, record.name.view(), &found), 0);
    }
}

// A later pass tries first the record after the one it last defined again;
// that record must never stand for another symbol, and definitions out of
// the first pass's order still find their own.
TEST(SymbolDefinitions, LaterPassesFindTheirOwnRecord) {
    struct Step {
        int pass;
        std::int32_t statement;
        std::uint32_t module;
        const char* name;
        std::int32_t value;
    };
    struct Case {
        const char* title;
        std::vector<Step> steps;
        std::vector<std::string> records; // name/module/statement=value, in index order
        int errors;
    };
    const std::int32_t far = 1 << 23;
    // A redefinition replaces the value but keeps the statement of the first definition: A defined
    // at 5 and again at 7 ends as A/0/5=3. In the last case "+" takes a new record at statement 5,
    // so the "-" there keeps 1, while the "-" of statement 6 is still found and becomes 4.
    const Case cases[] = {
        {"relative label again in a later pass",
         {{1, 5, 0, "-", 1}, {2, 5, 0, "-", 2}},
         {"-/0/5=2"},
         0},
        {"relative label twice in one pass",
         {{1, 5, 0, "-", 1}, {2, 5, 0, "-", 2}, {2, 5, 0, "-", 3}},
         {"-/0/5=3"},
         1},
        {"same statement, another module",
         {{1, 5, 1, "-", 1}, {2, 5, 2, "-", 2}, {2, 5, 1, "-", 3}},
         {"-/1/5=3", "-/2/5=2"},
         0},
        {"same statement, another relative name",
         {{1, 5, 0, "+", 1}, {2, 5, 0, "-", 2}, {2, 5, 0, "+", 3}},
         {"+/0/5=3", "-/0/5=2"},
         0},
        {"another name at the statement, the first one elsewhere",
         {{1, 5, 0, "A", 1}, {2, 5, 0, "B", 2}, {2, 7, 0, "A", 3}},
         {"A/0/5=3", "B/0/5=2"},
         0},
        {"a name again at another statement of the same pass",
         {{1, 5, 0, "A", 1}, {2, 5, 0, "A", 2}, {2, 6, 0, "A", 3}},
         {"A/0/5=3"},
         1},
        {"local names of two modules at one statement",
         {{1, 5, 1, "@L", 1}, {2, 5, 2, "@L", 2}, {2, 5, 1, "@L", 3}},
         {"@L/1/5=3", "@L/2/5=2"},
         0},
        {"a statement far on",
         {{1, far, 0, "-", 1}, {2, far, 0, "-", 2}, {2, far, 0, "-", 3}, {2, far, 0, "A", 4}},
         {"-/0/8388608=3", "A/0/8388608=4"},
         1},
        {"a later pass in another order",
         {{1, 5, 0, "-", 1}, {1, 6, 0, "-", 2}, {1, 7, 0, "A", 3},
          {2, 7, 0, "A", 4}, {2, 6, 0, "-", 5}, {2, 5, 0, "-", 6}},
         {"-/0/5=6", "-/0/6=5", "A/0/7=4"},
         0},
        {"a record new in a later pass between the others",
         {{1, 5, 0, "-", 1}, {1, 7, 0, "-", 2}, {2, 5, 0, "-", 3}, {2, 6, 0, "B", 4},
          {2, 7, 0, "-", 5}, {3, 5, 0, "-", 6}, {3, 6, 0, "B", 7}, {3, 7, 0, "-", 8}},
         {"-/0/5=6", "-/0/7=8", "B/0/6=7"},
         0},
        {"the expected record at the statement, but another name",
         {{1, 5, 0, "-", 1}, {1, 6, 0, "-", 2}, {2, 5, 0, "+", 3}, {2, 6, 0, "-", 4}},
         {"+/0/5=3", "-/0/5=1", "-/0/6=4"},
         0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        // New for each case, so the table, the remembered record and the error count start from
        // scratch.
        TestAssembler assembler{1};
        AsmState& state = assembler.state;
        for (const Step& step : test.steps) {
            state.pass = step.pass;
            state.lines.statement_number = step.statement;
            state.modules.current = step.module;
            define_symbol(state, step.name, step.value, 0);
        }
        std::vector<std::string> records;
        for (std::uint32_t p = 0; p < state.symbols.count; ++p) {
            SymbolRecord record = read_symbol_at(state, p);
            records.push_back(record.name.str() + "/" + std::to_string(record.module) + "/" +
                              std::to_string(record.statement) + "=" +
                              std::to_string(record.value));
        }
        EXPECT_EQ(records, test.records);
        EXPECT_EQ(state.diagnostics.error_count, test.errors);
    }
}

// Definitions of names that are not relative labels join the index only when
// a position is asked for. A table built by definitions must answer every
// reader as one whose records were all placed in the index at once: the
// positions of relative labels (which count the waiting records before them),
// their record numbers, and the whole order, also when more records wait
// after a reader has joined the earlier ones.
TEST(SymbolPending, ReadersSeeTheTableAsIfEveryRecordWereIndexed) {
    struct Step {
        std::int32_t statement;
        std::uint32_t module;
        const char* name;
        bool read_order = false; // then every position is read (the waiting records join)
    };
    struct Case {
        const char* title;
        std::vector<Step> steps;
        int errors;
    };
    // '!', '*' and the empty name sort before '+'; ',' between '+' and '-'.
    const Case cases[] = {
        {"labels among names that sort before, between and after them",
         {{1, 0, "A"},
          {2, 0, "-"},
          {3, 0, "!X"},
          {4, 0, "+"},
          {5, 0, "*"},
          {6, 0, ","},
          {7, 0, ""},
          {8, 0, "--"},
          {9, 0, "B"},
          {10, 0, "-"},
          {11, 0, "+"},
          {12, 0, "!"}},
         0},
        {"more records wait after a reader joined the first ones",
         {{1, 0, "!A"},
          {2, 0, "-"},
          {3, 0, ",A", true},
          {4, 0, "*B"},
          {5, 0, "+"},
          {6, 0, "!C", true},
          {7, 0, "-"},
          {8, 0, ",D"},
          {9, 0, "-"}},
         0},
        {"local names and labels of several modules, some of five digits",
         {{1, 1, "-"},
          {2, 1, "@L"},
          {3, 10000, "-"},
          {4, 10000, "@L"},
          {5, 2, "+"},
          {6, 2, "@L"},
          {7, 1, "-"},
          {8, 10001, "!Y"},
          {9, 10000, "+"},
          {10, 2, "@M", true},
          {11, 1, "@M"},
          {12, 1, "-"}},
         0},
        {"an empty name defined twice is a duplicate", {{1, 0, ""}, {2, 0, "-"}, {3, 0, ""}}, 1},
    };
    // "++" is defined in no case, so both tables must also agree on a label that does not exist.
    const char* references[] = {"+", "-", "--", "++"};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        TestAssembler by_definition{2}; // a pass that counts errors
        TestAssembler at_once{2};
        AsmState& defined = by_definition.state;
        AsmState& indexed = at_once.state;
        // Reading every position makes the waiting records join, so calling this changes the table
        // built by definitions. During a case it therefore runs only where read_order asks for it.
        // Each entry pairs the record number with the key, so numbering is compared as well as
        // order.
        auto order_of = [](AsmState& state) {
            std::vector<std::string> order;
            for (std::uint32_t p = 0; p < state.symbols.count; ++p) {
                SymbolRecord record = read_symbol_at(state, p);
                order.push_back(std::to_string(record_number_at(state, p)) + ":" +
                                symbol_key(record, true).str());
            }
            return order;
        };
        // Carried from one step to the next, so that a position found before a definition is read
        // again after it.
        std::uint32_t last_found = 0;
        for (const Step& step : test.steps) {
            for (AsmState* state : {&defined, &indexed}) {
                state->lines.statement_number = step.statement;
                state->modules.current = step.module;
            }
            // One table takes the definition path, where a plain name may wait; the other gets the
            // record straight into its index. For the second empty name insert_symbol refuses the
            // equal key, while define_symbol counts the error.
            define_symbol(defined, step.name, step.statement, 0);
            SymbolRecord record;
            record.name = step.name;
            insert_symbol(indexed, record);
            // The position the last lookup gave, read again after the definition.
            if (step.read_order) {
                EXPECT_EQ(record_number_at(defined, last_found),
                          record_number_at(indexed, last_found));
            }
            // Statement 0 lies before all definitions of the cases and step.statement at the
            // newest one, so the searches start from both ends of the runs.
            for (std::int32_t statement : {0, step.statement}) {
                defined.lines.statement_number = indexed.lines.statement_number = statement;
                for (const char* name : references) {
                    SCOPED_TRACE(std::string(name) + " at " + std::to_string(statement));
                    SymbolRecord found;
                    std::int32_t position = find_relative_label(defined, name, &found);
                    ASSERT_EQ(position, find_relative_label(indexed, name));
                    if (position < 0) continue;
                    auto at = static_cast<std::uint32_t>(position);
                    EXPECT_EQ(record_number_at(defined, at), record_number_at(indexed, at));
                    EXPECT_EQ(found.name.view(), name);
                    last_found = at;
                }
            }
            if (step.read_order) {
                EXPECT_EQ(order_of(defined), order_of(indexed));
            }
        }
        EXPECT_EQ(order_of(defined), order_of(indexed));
        EXPECT_EQ(defined.diagnostics.error_count, test.errors);
    }
}

TEST(SymbolStore, FullTableIsAFatalStoreFailure) {
    // 13 KB beside the line store: 267 records sized, a block of 11 KB that holds 244.
    TestAssembler assembler(1, 2048 + 13);
    AsmState& state = assembler.state;
    ASSERT_EQ(state.symbols.capacity, 267u);
    SymbolRecord record;
    // The capacity of 267 is not the limit that is met first: the block ends after 244 records, so
    // these all fit and the next one must fail.
    for (int i = 0; i < 244; ++i) {
        std::string name = "S";
        name.append(std::to_string(i));
        record.name = ShortText(name);
        ASSERT_GE(insert_symbol(state, record), 0);
    }
    record.name = "ONE_TOO_MANY";
    EXPECT_THROW(insert_symbol(state, record), StoreFailure);
    EXPECT_NE(assembler.console.str().find("fatal xms error, unable to continue.\n"),
              std::string::npos);
    EXPECT_EQ(state.modules.capacity, 0u); // nothing left for modules
}

// The stored forms keep their fixed layouts: the records a definition writes
// into the store, read back byte by byte.
TEST_F(SymbolTable, StoredRecordsHaveTheirFixedLayouts) {
    // The bytes within each number differ, so a swapped order would show: module 0x0102 must be
    // stored low byte first, as 02 01.
    state.modules.current = 0x0102;
    state.lines.statement_number = 0x0A0B0C0D;
    define_symbol(state, "@NAME", -2, 3); // local: carries the module
    const std::uint8_t* symbol = state.store.view(symbol_record_size, state.symbols.handle, 0);
    ASSERT_NE(symbol, nullptr);
    const std::vector<std::uint8_t> head(symbol, symbol + 8);
    EXPECT_EQ(head, (std::vector<std::uint8_t>{0x02, 0x01, 5, '@', 'N', 'A', 'M', 'E'}));
    // The name field takes 32 bytes, offsets 3 to 34, so the rest starts at 35: value -2 as FE FF
    // FF FF, the 3 given to define_symbol, pass 2, and the statement with its low byte first.
    // These ten bytes end at 45.
    const std::vector<std::uint8_t> tail(symbol + 35, symbol + 45);
    EXPECT_EQ(tail,
              (std::vector<std::uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 3, 2, 0x0D, 0x0C, 0x0B, 0x0A}));
    SymbolRecord record;
    ASSERT_EQ(find_symbol(state, "@NAME", &record), 0);
    const auto encoded = record.encode();
    EXPECT_EQ(SymbolRecord::decode(encoded.data()).statement, 0x0A0B0C0D);
    // Also compares bytes 8 to 34, the rest of the name field, which head and tail leave out.
    EXPECT_TRUE(std::equal(encoded.begin(), encoded.begin() + 45, symbol));

    state.lines.statement_number = 0x01020304;
    ASSERT_EQ(define_module(state, "SOUND"), 0);
    // The new module is record 1, one record size into the block; record 0 belongs to the module
    // that exists without any directive.
    const std::uint8_t* module =
        state.store.view(module_record_size, state.modules.handle, module_record_size);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module[0], 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(module + 1), 5), "SOUND");
    // The length byte and 32 name bytes fill offsets 0 to 32; pass 2 and the statement, low byte
    // first, follow from 33.
    const std::vector<std::uint8_t> fields(module + 33, module + 38);
    EXPECT_EQ(fields, (std::vector<std::uint8_t>{2, 0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(read_module(state, 1).statement, 0x01020304);
}

} // namespace

} // namespace vorn
