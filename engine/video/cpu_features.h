// Processor identification: the raw identification registers and the bit
// logic that turns them into the CPU feature word.
#pragma once
#include <cstdint>

namespace morvane {

struct CpuIdentity {
    bool available = false;  // the identification instruction works
    char vendor[13] = "UnknownVendr";
    uint32_t maxStandard = 0;  // function 0, eax
    uint32_t signature = 0;    // function 1, eax
    uint32_t standardEdx = 0;  // function 1, edx
    uint32_t maxExtended = 0;  // function 0x80000000, eax
    uint32_t extendedEdx = 0;  // function 0x80000001, edx
    bool sseExecutes = true;   // an SSE instruction runs without faulting
};

// Reads the identification registers of this processor.
CpuIdentity readCpuIdentity();
// The feature word of detectProcessor for the given registers.
uint32_t cpuFeaturesFrom(const CpuIdentity& id);

}  // namespace morvane
