/*
 * Turns a conversion mode into its fixed display title; the results point to string literals, so
 * callers may keep them and must not free them.
 */
#include "conversion_mode.h"

namespace plovex {

const char* ModeTitle(ConversionMode mode) {
    switch (mode) {
        case ConversionMode::AviToMpg1:
            return "AVI to MPG1";
        case ConversionMode::AviToMpg2:
            return "AVI to MPG2";
        case ConversionMode::AviToVcd:
            return "AVI to VCD";
        case ConversionMode::AviToDvd:
            return "AVI to DVD";
        case ConversionMode::AviToSvcd:
            return "AVI to SVCD";
        case ConversionMode::AllToDivx:
            return "ALL to DivX";
        case ConversionMode::AllToAvi:
            return "ALL to AVI";
        case ConversionMode::MovToAvi:
            return "MOV to AVI";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "";
}

}  // namespace plovex
