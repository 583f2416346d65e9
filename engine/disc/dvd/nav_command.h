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
// JumpVTS_PTT: a chapter of a title of the same title set (from its menus).
constexpr uint64_t jumpSetChapter(uint64_t title, uint64_t chapter) {
    return 0x3005000000000000ULL | (chapter << 32) | (title << 16);
}
// CallSS VMGM pgcn: the manager's menu program chain `chain` (resume cell 1),
// the way out of a title set's title domain.
constexpr uint64_t callManagerChain(uint64_t chain) {
    return 0x3008000001C00000ULL | (chain << 32);
}
// JumpSS VMGM pgcn: the manager's program chain `chain`, from a title set's menus.
constexpr uint64_t jumpManagerChain(uint64_t chain) {
    return 0x3006000000C00000ULL | (chain << 32);
}
// JumpSS VMGM menu: the title menu (from first play and the menus).
constexpr uint64_t jumpTitleMenu() { return 0x3006000000420000ULL; }
// JumpSS VTSM: the root menu of title `title` (of the disc's numbering) of set `set`.
constexpr uint64_t jumpRootMenu(uint64_t set, uint64_t title) {
    return 0x3006000000830000ULL | (set << 24) | (title << 32);
}
// LinkPGCN: a program chain of the same domain.
constexpr uint64_t linkChain(uint64_t chain) { return 0x2004000000000000ULL | chain; }
// Set GPRM `reg` = value.
constexpr uint64_t setRegister(uint64_t reg, uint64_t value) {
    return 0x7100000000000000ULL | (reg << 32) | (value << 16);
}
// SetHL_BTN: the highlighted button from GPRM `reg` (button number x 1024).
constexpr uint64_t highlightFromRegister(uint64_t reg) {
    return 0x4600000000000000ULL | (reg << 16);
}
// SetHL_BTN: highlight button `button` (from 1).
constexpr uint64_t highlightButton(uint64_t button) {
    return 0x5600000000000000ULL | (button << 26);
}
// Goto `line` (from 1) of the same command table when GPRM `reg` equals value.
constexpr uint64_t gotoWhenEqual(uint64_t reg, uint64_t value, uint64_t line) {
    return 0x00A1000000000000ULL | (reg << 32) | (value << 16) | line;
}
// Goto `line` when GPRM `reg` differs from value.
constexpr uint64_t gotoUnlessEqual(uint64_t reg, uint64_t value, uint64_t line) {
    return 0x00B1000000000000ULL | (reg << 32) | (value << 16) | line;
}

// The registers the menus keep their state in.
constexpr uint64_t kButtonRegister = 0;   // the button to highlight in the title menu, x 1024
constexpr uint64_t kPlayAllRegister = 1;  // 1 while "Play all" plays the titles in order
constexpr uint64_t kTitleRegister = 2;    // the title playing, by its number in its set

}  // namespace morvane
