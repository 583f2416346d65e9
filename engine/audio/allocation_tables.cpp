/*
 * Builds the four allocation tables at start-up from short rows of level counts, then picks one by
 * bit rate per channel and sampling frequency. Each row lists the levels for allocation values 1
 * upwards, and a span applies one row to a range of subbands.
 */
#include "audio/allocation_tables.h"

#include <initializer_list>

namespace morvane {
namespace {

using Levels = std::initializer_list<int32_t>;

constexpr Levels kRowA = {3,    7,    15,   31,   63,    127,   255,  511,
                          1023, 2047, 4095, 8191, 16383, 32767, 65535};
constexpr Levels kRowB = {3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 65535};
constexpr Levels kRowC = {3, 5, 7, 9, 15, 31, 65535};
constexpr Levels kRowD = {3, 5, 65535};
constexpr Levels kRowE = {3, 5, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767};
constexpr Levels kRowF = {3, 5, 9, 15, 31, 63, 127};

AllocationEntry entryFor(int32_t levels) {
    // The search stops only on a match, so every level count in the rows must occur in
    // kQuantClasses.
    int32_t quantClass = 0;
    while (kQuantClasses[quantClass].levels != levels) ++quantClass;
    // 3, 5 and 9 levels pack three samples into one codeword.
    if (levels == 3) return {levels, 5, 1, quantClass};
    if (levels == 5) return {levels, 7, 1, quantClass};
    if (levels == 9) return {levels, 10, 1, quantClass};
    // Finds the smallest width whose range exceeds levels: 7 gives 3 bits, as 8 > 7, and 65535
    // gives 16.
    int32_t bits = 0;
    while ((1 << bits) <= levels) ++bits;
    return {levels, bits, 3, quantClass};
}

struct Span {
    int32_t first, last;
    int32_t nbal;
    Levels levels;
};

AllocationTable makeTable(int32_t limit, std::initializer_list<Span> spans) {
    // Zeroed, so allocation value 0 costs no bits and subbands above the limit have no field.
    AllocationTable t{};
    t.subbandLimit = limit;
    for (const Span& s : spans) {
        for (int32_t sb = s.first; sb <= s.last; ++sb) {
            t.nbal[sb] = s.nbal;
            int32_t a = 1;
            for (int32_t levels : s.levels) t.entry[sb][a++] = entryFor(levels);
        }
    }
    return t;
}

}  // namespace

// Spans read first, last, field width, row. A row must hold 2^width - 1 entries: 15 for 4 bits, 7
// for 3 and 3 for 2.
const AllocationTable kAllocationTables[4] = {
    makeTable(27, {{0, 2, 4, kRowA}, {3, 10, 4, kRowB}, {11, 22, 3, kRowC}, {23, 26, 2, kRowD}}),
    makeTable(30, {{0, 2, 4, kRowA}, {3, 10, 4, kRowB}, {11, 22, 3, kRowC}, {23, 29, 2, kRowD}}),
    makeTable(8, {{0, 1, 4, kRowE}, {2, 7, 3, kRowF}}),
    makeTable(12, {{0, 1, 4, kRowE}, {2, 11, 3, kRowF}}),
};

const AllocationTable& chooseAllocationTable(int32_t bitRateKbps, int32_t channels,
                                             int32_t samplingIndex) {
    // Channels must not be 0. The tests below depend on their order: 192 kbit/s stereo gives 96,
    // which takes the first table at 48 kHz but the second at 44.1 kHz.
    const int32_t r = bitRateKbps / channels;
    const int32_t f = samplingIndex == 0 ? 44 : samplingIndex == 1 ? 48 : 32;
    if ((f == 48 && r >= 56) || (r >= 56 && r <= 80)) return kAllocationTables[0];
    if (f != 48 && r >= 96) return kAllocationTables[1];
    if (f != 32 && r <= 48) return kAllocationTables[2];
    return kAllocationTables[3];
}

}  // namespace morvane
