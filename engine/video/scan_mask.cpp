/*
 * Marks the nonzero coefficients of a block in a 64-bit mask and rearranges the bits into scan
 * order. The scan form starts from the natural one and merges eight table lookups, one per mask
 * byte; the tables are built once, on first use.
 */
#include "video/scan_mask.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "video/vlc_tables.h"

namespace morvane {
namespace {

// For each byte of a natural-order mask, its bits moved to their scan positions.
struct ScanMaskTables {
    uint64_t part[2][8][256];

    ScanMaskTables() {
        const uint8_t* scans[2] = {kZigzagScan, kAlternateScan};
        for (int s = 0; s < 2; ++s) {
            uint8_t position[64];
            // Inverts the scan: if scan position 2 holds coefficient 8, position[8] becomes 2.
            // Each scan must list all 64 indices, or entries stay unset.
            for (int n = 0; n < 64; ++n) position[scans[s][n]] = static_cast<uint8_t>(n);
            for (int b = 0; b < 8; ++b) {
                for (int v = 0; v < 256; ++v) {
                    uint64_t m = 0;
                    for (int bit = 0; bit < 8; ++bit)
                        if (v & (1 << bit)) m |= uint64_t{1} << position[8 * b + bit];
                    part[s][b][v] = m;
                }
            }
        }
    }
};

const ScanMaskTables& scanMaskTables() {
    static const ScanMaskTables tables;
    return tables;
}

}  // namespace

uint64_t nonzeroInNaturalOrder(const int16_t* block) {
#if defined(__x86_64__)
    const __m128i zero = _mm_setzero_si128();
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k + 8));
        // Saturation keeps -1 as -1 and 0 as 0, leaving one byte per coefficient, with a in the
        // low half.
        const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        // The mask drops the upper bits that the inversion sets, which would spill into later
        // groups.
        mask |= uint64_t(~_mm_movemask_epi8(zeros) & 0xFFFF) << (16 * k);
    }
    return mask;
#else
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k)
        if (block[k] != 0) mask |= uint64_t{1} << k;
    return mask;
#endif
}

uint64_t nonzeroInScanOrder(const int16_t* block, bool alternate) {
    const uint64_t natural = nonzeroInNaturalOrder(block);
    const auto& part = scanMaskTables().part[alternate ? 1 : 0];
    uint64_t mask = 0;
    for (int b = 0; b < 8; ++b) mask |= part[b][(natural >> (8 * b)) & 0xFF];
    return mask;
}

}  // namespace morvane
