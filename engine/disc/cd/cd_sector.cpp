#include "disc/cd/cd_sector.h"

#include <cstring>

#include "disc/byte_fields.h"

namespace morvane::disc {
namespace {

// GF(2^8) with the field polynomial x^8 + x^4 + x^3 + x^2 + 1; alpha = x.
struct GaloisField {
    uint8_t exp[512];
    uint8_t log[256];
    GaloisField() {
        int v = 1;
        for (int i = 0; i < 255; ++i) {
            exp[i] = exp[i + 255] = uint8_t(v);
            log[v] = uint8_t(i);
            v <<= 1;
            if (v & 0x100) v ^= 0x11D;
        }
        exp[510] = exp[511] = 0;
        log[0] = 0;
    }
    uint8_t mul(uint8_t a, uint8_t b) const { return a && b ? exp[log[a] + log[b]] : 0; }
    uint8_t div(uint8_t a, uint8_t b) const { return a ? exp[log[a] + 255 - log[b]] : 0; }
    uint8_t power(int n) const { return exp[n % 255]; }
};

const GaloisField& field() {
    static const GaloisField f;
    return f;
}

struct EdcTable {
    uint32_t t[256];
    EdcTable() {
        // x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1, least significant bit first.
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i;
            for (int k = 0; k < 8; ++k) r = (r >> 1) ^ (r & 1 ? 0xD8018001u : 0);
            t[i] = r;
        }
    }
};

// The ECC area: 1170 words of two bytes from the header on; each byte of a
// word belongs to its own plane and the two planes are coded alike.
constexpr int kEccStart = 12;
constexpr int kPWords = 1032;  // 43 columns x 24 rows, then 2 rows of P parity
constexpr int kQWords = 1118;  // with the P parity; 26 diagonals, then 2 x 26 Q parity

// A word vector v[0..n-3] and two parity words after it, such that the sum
// of all words and the sum of alpha^(n-1-i) v[i] are zero.
template <typename WordAt>
void parityPair(int n, WordAt at, uint8_t* sector, int plane) {
    const GaloisField& f = field();
    uint8_t s0 = 0, s1 = 0;
    for (int i = 0; i < n - 2; ++i) {
        const uint8_t v = sector[kEccStart + 2 * at(i) + plane];
        s0 ^= v;
        s1 ^= f.mul(f.power(n - 1 - i), v);
    }
    const uint8_t p0 = f.div(s0 ^ s1, f.power(1) ^ 1);
    sector[kEccStart + 2 * at(n - 2) + plane] = p0;
    sector[kEccStart + 2 * at(n - 1) + plane] = s0 ^ p0;
}

void writeEcc(uint8_t* sector) {
    for (int plane = 0; plane < 2; ++plane) {
        for (int column = 0; column < 43; ++column)
            parityPair(
                26, [column](int row) { return 43 * row + column; }, sector, plane);
        for (int diagonal = 0; diagonal < 26; ++diagonal)
            parityPair(
                45,
                [diagonal](int k) {
                    return k < 43 ? (44 * k + 43 * diagonal) % kQWords
                                  : kQWords + 26 * (k - 43) + diagonal;
                },
                sector, plane);
    }
}

void putSyncAndHeader(RawSector& s, uint32_t lba, Subheader sh) {
    static const uint8_t sync[12] = {0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    std::memcpy(s.data(), sync, 12);
    const auto msf = bcdMsf(lba + kLeadInSectors);
    std::memcpy(&s[12], msf.data(), 3);
    s[15] = 2;
    const uint8_t sub[4] = {sh.file, sh.channel, sh.submode, sh.coding};
    std::memcpy(&s[16], sub, 4);
    std::memcpy(&s[20], sub, 4);
}

}  // namespace

uint8_t bcd(uint32_t value) { return uint8_t((value / 10) << 4 | value % 10); }

std::array<uint8_t, 3> bcdMsf(uint32_t absoluteSector) {
    return {bcd(absoluteSector / (60 * kSectorsPerSecond)),
            bcd(absoluteSector / kSectorsPerSecond % 60), bcd(absoluteSector % kSectorsPerSecond)};
}

uint32_t cdEdc(const uint8_t* bytes, int len) {
    static const EdcTable table;
    uint32_t r = 0;
    for (int i = 0; i < len; ++i) r = (r >> 8) ^ table.t[(r ^ bytes[i]) & 0xFF];
    return r;
}

void makeForm1Sector(RawSector& s, uint32_t lba, Subheader sh, const uint8_t* data) {
    sh.submode &= uint8_t(~kForm2);
    putSyncAndHeader(s, lba, sh);
    std::memcpy(&s[24], data, kForm1DataSize);
    putLe32(&s[2072], cdEdc(&s[16], 8 + kForm1DataSize));
    // The parity of a Mode 2 sector is computed with a zero header, so that
    // the sector's data can move without recomputing it.
    uint8_t header[4];
    std::memcpy(header, &s[12], 4);
    std::memset(&s[12], 0, 4);
    writeEcc(s.data());
    std::memcpy(&s[12], header, 4);
}

void makeForm2Sector(RawSector& s, uint32_t lba, Subheader sh, const uint8_t* data) {
    sh.submode |= kForm2;
    putSyncAndHeader(s, lba, sh);
    std::memcpy(&s[24], data, kForm2DataSize);
    putLe32(&s[2348], cdEdc(&s[16], 8 + kForm2DataSize));
}

}  // namespace morvane::disc
