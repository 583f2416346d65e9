/*
 * Turns a bit rate into frame sizes of whole slots, with slotLag carrying the fractional remainder
 * from one frame to the next until a padding slot makes it up.
 */
#include "audio/frame_size.h"

namespace morvane {

SlotClock makeSlotClock(int32_t samplesPerFrame, double samplingKhz, int32_t bitRateKbps,
                        int32_t bitsPerSlot) {
    const double average = (samplesPerFrame / samplingKhz) * (bitRateKbps / double(bitsPerSlot));
    SlotClock c{};
    c.bitsPerSlot = bitsPerSlot;
    c.wholeSlots = static_cast<int32_t>(average);
    c.fraction = average - c.wholeSlots;
    c.slotLag = -c.fraction;
    return c;
}

int32_t nextFrameBudget(SlotClock& c, int32_t* padding) {
    *padding = 0;
    if (c.fraction != 0) {
        // With a fraction of 0.25 the lag goes from -0.25 to -0.5 and -0.75, then a padded frame
        // brings it to 0: one extra slot in four frames.
        if (c.slotLag > c.fraction - 1.0) {
            c.slotLag -= c.fraction;
        } else {
            *padding = 1;
            c.slotLag += 1.0 - c.fraction;
        }
    }
    return (c.wholeSlots + *padding) * c.bitsPerSlot;
}

}  // namespace morvane
