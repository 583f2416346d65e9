// Raw sectors against the independent check, and flipped bytes caught by it.
#include "disc/cd/cd_sector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "cd_sector_check.h"

namespace {

using namespace morvane::disc;

// Builds raw 2352-byte CD sectors and hands them to cdcheck::checkSector, which returns an empty
// string for a good sector and otherwise the name of what failed. Random payloads are seeded, so a
// failing run repeats exactly. A sector must first pass the check, and then copies with one
// changed byte must fail it.
std::vector<uint8_t> randomBytes(size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = uint8_t(g());
    return v;
}

TEST(CdSector, AddressesInBcdFromTheLeadIn) {
    EXPECT_EQ(bcdMsf(150), (std::array<uint8_t, 3>{0x00, 0x02, 0x00}));
    // 75 sectors a second make 4500 a minute, so this is 1:06:50, with the decimal digits 5 and 0
    // packed as 0x50.
    EXPECT_EQ(bcdMsf(4500 + 6 * 75 + 50), (std::array<uint8_t, 3>{0x01, 0x06, 0x50}));
    EXPECT_EQ(bcdMsf(79 * 4500 + 59 * 75 + 74), (std::array<uint8_t, 3>{0x79, 0x59, 0x74}));
}

TEST(CdSector, Form1SectorsPassEdcAndParityAndFlippedBytesFail) {
    for (uint32_t lba : {0u, 16u, 299u, 359999u}) {
        const auto data = randomBytes(kForm1DataSize, lba);
        RawSector s{};
        makeForm1Sector(s, lba, {1, 0, kData | kEndOfRecord, 0}, data.data());
        EXPECT_EQ(cdcheck::checkSector(s.data(), lba), "") << lba;
        EXPECT_EQ(s[18], kData | kEndOfRecord);
        EXPECT_EQ(0, std::memcmp(&s[24], data.data(), data.size()));
        // One byte from each region: subheader, first, middle and last data byte, EDC (2072 to
        // 2075), both ends of P parity (2076 to 2247) and of Q parity (2248 to 2351).
        for (int at : {16, 24, 1000, 2071, 2075, 2076, 2247, 2248, 2351}) {
            RawSector bad = s;
            bad[at] ^= 0x40;
            EXPECT_NE(cdcheck::checkSector(bad.data(), lba), "") << "byte " << at;
        }
    }
    RawSector zero{};
    const std::vector<uint8_t> zeros(kForm1DataSize, 0);
    makeForm1Sector(zero, 0, {}, zeros.data());
    EXPECT_EQ(cdcheck::checkSector(zero.data(), 0), "");
}

TEST(CdSector, Form2SectorsCarryTheSubheaderAndEdc) {
    const auto data = randomBytes(kForm2DataSize, 7);
    RawSector s{};
    makeForm2Sector(s, 1234, {1, 1, kRealTime | kVideo, 0x0F}, data.data());
    EXPECT_EQ(cdcheck::checkSector(s.data(), 1234), "");
    EXPECT_EQ(s[15], 2);
    // The four subheader bytes are stored twice. 0x62 is real time 0x40, video 0x02 and the Form 2
    // bit 0x20, which the caller did not pass.
    EXPECT_EQ((std::vector<uint8_t>(&s[16], &s[24])),
              (std::vector<uint8_t>{1, 1, 0x62, 0x0F, 1, 1, 0x62, 0x0F}));
    EXPECT_EQ(0, std::memcmp(&s[24], data.data(), data.size()));
    RawSector bad = s;
    bad[2000] ^= 1;
    EXPECT_EQ(cdcheck::checkSector(bad.data(), 1234), "Form 2 EDC");
    EXPECT_EQ(cdcheck::checkSector(s.data(), 1235), "address");
}

}  // namespace
