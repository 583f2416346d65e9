// Frame size in slots and the padding decision.
#pragma once
#include <cstdint>

namespace morvane {

struct SlotClock {
    int32_t bitsPerSlot;  // 32 for Layer I, 8 for Layer II
    int32_t wholeSlots;   // average slots per frame, truncated
    double fraction;      // the rest of the average
    double slotLag;
};

SlotClock makeSlotClock(int32_t samplesPerFrame, double samplingKhz, int32_t bitRateKbps,
                        int32_t bitsPerSlot);

// Decides the next frame's padding bit; returns its budget in bits.
int32_t nextFrameBudget(SlotClock& clock, int32_t* padding);

}  // namespace morvane
