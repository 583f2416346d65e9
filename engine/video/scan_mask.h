// Which coefficients of a block are not zero, as a 64-bit mask in scan order,
// so that the block coder visits only the levels it writes.
#pragma once
#include <cstdint>

namespace morvane {

// Bit n is set when the coefficient at scan position n is not zero.
// alternate: the alternate scan, else the zigzag scan.
uint64_t nonzeroInScanOrder(const int16_t* block, bool alternate);

// The same in natural (raster) order: bit k for block[k].
uint64_t nonzeroInNaturalOrder(const int16_t* block);

}  // namespace morvane
