// Memory the next statements will read, asked for before they are handled.
// On a large program pass 1 spends most of its time waiting for the hash
// slots, expression entries and symbol records that each statement reads
// for the first time, at places no hardware prefetcher can guess; a few
// statements ahead, those places can be worked out from the stored texts,
// and the loads overlap the work of the statements between. Only hints:
// nothing here changes what a pass does.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorn {

struct AsmState;

// For the operands of most instructions, the text the operand parser hands to
// the expression reader, and the name it starts with; empty where the operand
// is not one of the simple forms (a wrong guess only costs a useless hint).
// The "(" forms are built in buffer (at least 255 bytes), as "(" name ")".
struct OperandGuess {
    std::string_view expression;
    std::string_view name;
};
OperandGuess guess_operand(const AsmState& state, std::string_view operand, char* buffer);
// The same for the first items of a data directive's list, into guesses;
// how many were guessed (at most count).
int guess_data_items(const AsmState& state, std::string_view operand, OperandGuess* guesses,
                     int count);

// The later passes gained nothing from asking ahead for the symbol records
// and entries of their plans (measured): they wait far less, since every
// statement's texts are found through its plan or in reading order.
class Lookahead {
  public:
    // Whether pass 1 looks ahead, by the statements stored.
    static bool pays(const AsmState& state);
    // Pass 1, before the record at the line-store position is read: the
    // records after it, as the loader stored them.
    void before_record(AsmState& state);

  private:
    // A record ahead: where it is, and the slots its first reading will look at.
    struct Ahead {
        std::int32_t position = -1;
        std::int32_t after = -1; // the record that follows it
        // Of an instruction's operand, or of a data directive's first two items.
        std::uint32_t cache_slots[2] = {no_slot, no_slot};
        std::uint32_t symbol_slots[2] = {no_slot, no_slot};
        std::uint32_t label_slot = no_slot;
    };
    static constexpr std::uint32_t no_slot = 0xFFFFFFFF;

    static Ahead look_at(AsmState& state, std::int32_t position);
    static void follow_slots(AsmState& state, const Ahead& ahead);

    // The records after the one about to be read, the next first: the
    // slots of each are asked for as it joins at the far end, what they hold
    // as it comes within follow_distance.
    static constexpr int distance = 4;
    static constexpr int follow_distance = 2;
    Ahead ring_[distance];
    int first_ = 0; // ring_[first_] is the next record
};

} // namespace vorn
