// An independent check of raw CD-ROM XA sectors: the EDC by bitwise
// polynomial division and the P and Q parity by their syndromes, computed
// with a bit-serial field multiplication rather than tables.
#pragma once
#include <cstdint>
#include <string>

namespace cdcheck {

// "" when the sector at lba is sound, else what is wrong with it.
std::string checkSector(const uint8_t* sector, uint32_t lba);

}  // namespace cdcheck
