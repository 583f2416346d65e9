// A subpicture unit carried in a program stream: private stream 1 packets
// of sub-stream 0x20 (the first subpicture stream), one a pack.
#pragma once
#include <cstdint>
#include <vector>

namespace morvane {

// The packs of `unit`, shown from `pts` (90 kHz); each pack starts with
// `packHeader` (the 14 bytes of a pack header of the stream they join).
std::vector<uint8_t> subpicturePacks(const std::vector<uint8_t>& unit, uint32_t pts,
                                     const uint8_t* packHeader);

}  // namespace morvane
