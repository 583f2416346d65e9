// The DVD navigation commands the disc uses, as their 8 command bytes.
#pragma once
#include <cstdint>

namespace morvane {

// Exit: ends the playback.
constexpr uint64_t exitCommand() { return 0x3001000000000000ULL; }
// JumpTT: a title of the disc by its number (from the manager's domains).
constexpr uint64_t jumpTitle(uint64_t title) { return 0x3002000000000000ULL | (title << 16); }
// JumpVTS_TT: a title of the same title set by its number in the set.
constexpr uint64_t jumpSetTitle(uint64_t title) { return 0x3003000000000000ULL | (title << 16); }
// CallSS VMGM pgcn: the manager's menu program chain `chain` (resume cell 1),
// the way out of a title set's title domain.
constexpr uint64_t callManagerChain(uint64_t chain) {
    return 0x3008000001C00000ULL | (chain << 32);
}

}  // namespace morvane
