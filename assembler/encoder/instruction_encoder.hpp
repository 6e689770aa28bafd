// The 22 instruction-group encoders: fill the statement's bytes and length.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/diagnostics.hpp"

struct AsmState;

ErrorCode encode_instruction(AsmState& state, int group, std::string_view opcode,
                             std::string_view operand, std::uint8_t base_opcode);
