/*
 * Appends printf-style text to a fixed buffer that stays zero-terminated, cutting at a whole UTF-8
 * character when the buffer fills.
 */
#include "play/info_text.h"

#include <cstdarg>
#include <cstdio>

namespace morvane {
namespace {

// A cut inside a UTF-8 sequence leaves no partial character behind.
size_t withoutPartialCharacter(const char* text, size_t length) {
    size_t start = length;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    if (start == 0) return length;
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // With E2 82 as the last two bytes, the lead byte needs 3 but only 2 are there, so the cut
    // moves back by 2.
    return need > length - start + 1 ? start - 1 : length;
}

}  // namespace

void InfoText::clear() {
    text_[0] = '\0';
    used_ = 0;
}

void InfoText::append(const char* format, ...) {
    const size_t room = kSize - used_;
    if (room <= 1) return;
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(text_ + used_, room, format, args);
    va_end(args);
    if (written < 0) {
        text_[used_] = '\0';
        return;
    }
    // vsnprintf returns the length it wanted without the terminator, so a result equal to room was
    // already cut.
    if (size_t(written) < room) {
        used_ += size_t(written);
        return;
    }
    used_ = withoutPartialCharacter(text_, kSize - 1);
    text_[used_] = '\0';
}

}  // namespace morvane
