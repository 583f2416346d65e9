// The nonzero mask the block coder walks: against a plain walk of the scan on
// random sparse blocks and on the extremes, for both scans.
#include "video/scan_mask.h"

#include <gtest/gtest.h>

#include <random>

#include "video/vlc_tables.h"

namespace morvane {
namespace {

uint64_t walkScan(const int16_t* block, const uint8_t* scan) {
    uint64_t mask = 0;
    for (int n = 0; n < 64; ++n)
        if (block[scan[n]] != 0) mask |= uint64_t{1} << n;
    return mask;
}

TEST(ScanMask, EqualsAWalkOfTheScanForBothScans) {
    std::mt19937 random(7);
    int16_t block[64];
    for (int trial = 0; trial < 20000; ++trial) {
        const int density = trial % 9;  // from empty to full blocks
        for (int16_t& c : block) {
            const bool set = int(random() % 8) < density;
            c = set ? static_cast<int16_t>(int(random() % 4095) - 2047) : 0;
        }
        if (trial == 1)
            for (int16_t& c : block) c = -32768;
        if (trial == 2)
            for (int16_t& c : block) c = 1;
        for (bool alternate : {false, true}) {
            const uint8_t* scan = alternate ? kAlternateScan : kZigzagScan;
            ASSERT_EQ(walkScan(block, scan), nonzeroInScanOrder(block, alternate))
                << "trial " << trial << " alternate " << alternate;
        }
        uint64_t natural = 0;
        for (int k = 0; k < 64; ++k)
            if (block[k] != 0) natural |= uint64_t{1} << k;
        ASSERT_EQ(natural, nonzeroInNaturalOrder(block)) << "trial " << trial;
    }
}

}  // namespace
}  // namespace morvane
