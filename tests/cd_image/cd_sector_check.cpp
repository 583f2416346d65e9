/*
 * Checks one raw 2352-byte sector from the outside in: sync, address, mode and subheader first,
 * then the checksum, then parity. The submode bit for Form 2 decides the rest, as such sectors
 * have no parity and end after their checksum. The first fault found is the one returned, so later
 * checks can rely on the earlier ones.
 */
#include "cd_sector_check.h"

#include <cstring>

namespace cdcheck {
namespace {

uint8_t gfMul(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if (b & 1) r ^= a;
        b >>= 1;
        // Doubles a in the field of 256 elements. A bit shifted out is folded back, so 0x80
        // becomes 0x1D.
        a = uint8_t((a << 1) ^ (a & 0x80 ? 0x1D : 0));
    }
    return r;
}

uint8_t alphaPower(int n) {
    uint8_t r = 1;
    for (int i = 0; i < n; ++i) r = gfMul(r, 2);
    return r;
}

// Remainder of the message (bits taken least significant first, then x^32)
// divided by x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1.
uint32_t slowEdc(const uint8_t* p, int len) {
    uint64_t r = 0;
    for (int i = 0; i < len; ++i)
        for (int b = 0; b < 8; ++b) {
            const bool bit = (p[i] >> b) & 1;
            const bool top = r & 1;
            r >>= 1;
            // Bits arrive lowest first, so the register shifts right and the polynomial is written
            // with its bits reversed.
            if (top != bit) r ^= 0xD8018001u;
        }
    return uint32_t(r);
}

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

uint8_t bcd(uint32_t v) { return uint8_t((v / 10) << 4 | v % 10); }

// Both syndromes of one vector of n words of a plane are zero.
template <typename Index>
bool syndromesZero(const uint8_t* area, int plane, int n, Index index) {
    uint8_t s0 = 0, s1 = 0;
    for (int i = 0; i < n; ++i) {
        // Words are two bytes, and each byte plane is coded separately.
        const uint8_t v = area[2 * index(i) + plane];
        s0 ^= v;
        s1 ^= gfMul(alphaPower(n - 1 - i), v);
    }
    return s0 == 0 && s1 == 0;
}

}  // namespace

std::string checkSector(const uint8_t* s, uint32_t lba) {
    static const uint8_t sync[12] = {0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    if (std::memcmp(s, sync, 12) != 0) return "sync";
    // Addresses start two seconds in, so sector 0 is 00:02:00.
    const uint32_t a = lba + 150;
    if (s[12] != bcd(a / 4500) || s[13] != bcd(a / 75 % 60) || s[14] != bcd(a % 75))
        return "address";
    if (s[15] != 2) return "mode";
    if (std::memcmp(s + 16, s + 20, 4) != 0) return "subheader copies differ";
    if (s[18] & 0x20) {
        const uint32_t edc = le32(s + 2348);
        // The checksum is optional in Form 2, and zero means it was left out.
        if (edc != 0 && edc != slowEdc(s + 16, 2332)) return "Form 2 EDC";
        return "";
    }
    if (le32(s + 2072) != slowEdc(s + 16, 2056)) return "Form 1 EDC";
    uint8_t area[2340];
    // Bytes 12 to 2351 make 1170 words: 1118 of data and P parity, then 52 of Q parity.
    std::memcpy(area, s + 12, sizeof area);
    std::memset(area, 0, 4);  // Mode 2 parity leaves the header out
    for (int plane = 0; plane < 2; ++plane) {
        for (int c = 0; c < 43; ++c)
            if (!syndromesZero(area, plane, 26, [c](int r) { return 43 * r + c; }))
                return "P parity";
        for (int d = 0; d < 26; ++d)
            if (!syndromesZero(area, plane, 45, [d](int k) {
                    // Q vectors run diagonally and wrap after 26 rows: d = 25, k = 1 is word 1.
                    // The last two words are the vector's own parity.
                    return k < 43 ? 43 * ((d + k) % 26) + k : 1118 + 26 * (k - 43) + d;
                }))
                return "Q parity";
    }
    return "";
}

}  // namespace cdcheck
