// The code tables must be prefix-free (a decoder could not tell codes apart
// otherwise) and the layer writers must produce the standards' bit patterns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bit_capture.h"
#include "video/picture_coding.h"
#include "video/vlc_tables.h"

namespace morvane {
namespace {

using kavelo::test::bits;
using kavelo::test::captureBits;

// Writes the code's low length bits, highest first, as they would appear in the stream: code 3
// with length 3 gives "011". The leading zeros matter, and a length of 0 gives an empty string.
std::string codeString(VlcCode c) {
    std::string s;
    for (int b = c.length - 1; b >= 0; --b) s.push_back((c.code >> b) & 1 ? '1' : '0');
    return s;
}

// True when no code is a prefix of another and the Kraft sum is at most 1.
void expectPrefixFree(const std::vector<std::string>& codes, const char* name) {
    // A code of n bits uses up 1/2^n of the code space, so codes that can be told apart never add
    // up to more than 1.
    double kraft = 0;
    for (size_t a = 0; a < codes.size(); ++a) {
        kraft += 1.0 / (1u << codes[a].size());
        // Visits both orders of each pair, since only the shorter code can be a prefix of the
        // longer. Entries are skipped by index and not by value, so a duplicate code fails as
        // well, and so does an empty one.
        for (size_t b = 0; b < codes.size(); ++b) {
            if (a == b) continue;
            // rfind with position 0 can only match at the very start, so a result of 0 means
            // "begins with".
            EXPECT_NE(codes[b].rfind(codes[a], 0), 0u)
                << name << ": " << codes[a] << " is a prefix of " << codes[b];
        }
    }
    EXPECT_LE(kraft, 1.0) << name;
}

TEST(VlcTables, EveryTableIsPrefixFree) {
    // The escape for increments above 33 is read from the same position as the 33 ordinary codes,
    // so it has to share their code space. It is written with spaces for legibility, which bits()
    // takes out below.
    std::vector<std::string> increments{"0000 0001 000"};
    for (int i = 1; i <= 33; ++i) increments.push_back(codeString(kAddressIncrement[i]));
    increments[0] = bits(increments[0]);
    expectPrefixFree(increments, "address increment");

    std::vector<std::string> cbp;
    for (int i = 0; i < 64; ++i) cbp.push_back(codeString(kCodedBlockPattern[i]));
    expectPrefixFree(cbp, "coded block pattern");

    // Code 0 carries no sign bit. The others are entered once with each sign, because the decoder
    // sees the sign as part of what follows.
    std::vector<std::string> motion{codeString(kMotionCode[0])};
    for (int i = 1; i <= 16; ++i) {
        motion.push_back(codeString(kMotionCode[i]) + "0");
        motion.push_back(codeString(kMotionCode[i]) + "1");
    }
    expectPrefixFree(motion, "motion code");

    std::vector<std::string> luma, chroma;
    for (int i = 0; i < 12; ++i) {
        luma.push_back(codeString(kDcSizeLuminance[i]));
        chroma.push_back(codeString(kDcSizeChrominance[i]));
    }
    expectPrefixFree(luma, "dc size luminance");
    expectPrefixFree(chroma, "dc size chrominance");

    for (int table = 0; table < 2; ++table) {
        // Each list starts with the table's end-of-block code and the common escape, which compete
        // with the coefficient codes at the same position.
        std::vector<std::string> coefficients{table ? "0110" : "10", "000001"};
        int count = 0;
        for (int run = 0; run < 32; ++run) {
            for (int level = 1; level <= 40; ++level) {
                const VlcCode c = coefficientCode(table, run, level);
                // A length of 0 means the pair has no code of its own and must be sent as an
                // escape.
                if (!c.length) continue;
                ++count;
                coefficients.push_back(codeString(c) + "0");
                coefficients.push_back(codeString(c) + "1");
            }
        }
        // A table with entries missing would still be prefix-free, so the number of run and level
        // pairs, counted before the signs are added, is checked separately.
        EXPECT_EQ(count, 111) << "table " << table;
        expectPrefixFree(coefficients, table ? "coefficients one" : "coefficients zero");
    }

    for (int type = 1; type <= 3; ++type) {
        std::vector<std::string> types;
        // Tries all combinations of five flags; those not allowed in this picture type come back
        // with length 0.
        for (int flags = 0; flags < 32; ++flags) {
            const VlcCode c = macroblockTypeCode(type, flags);
            if (c.length) types.push_back(codeString(c));
        }
        EXPECT_EQ(types.size(), std::vector<size_t>({2, 7, 11})[type - 1]);
        expectPrefixFree(types, "macroblock type");
    }
}

TEST(VlcTables, ScansArePermutations) {
    for (const uint8_t* scan : {kZigzagScan, kAlternateScan}) {
        std::vector<int> seen(64, 0);
        // Counting the visits catches both a position left out and one used twice.
        for (int i = 0; i < 64; ++i) ++seen[scan[i]];
        EXPECT_EQ(seen, std::vector<int>(64, 1));
    }
    // A transposed table would also be a permutation, so some entries are pinned. They are raster
    // indices, row times 8 plus column: 8 is the first coefficient of the second row. The
    // alternate scan goes down the first column before it reaches index 1.
    EXPECT_EQ(kZigzagScan[2], 8);
    EXPECT_EQ(kAlternateScan[1], 8);
    EXPECT_EQ(kAlternateScan[4], 1);
}

TEST(LayerWriters, AddressIncrementUsesEscapes) {
    EXPECT_EQ(captureBits([](BitstreamWriter& w) { putAddressIncrement(w, 1); }), "1");
    // 33 is the largest increment with a code of its own, so no escape may appear yet.
    EXPECT_EQ(captureBits([](BitstreamWriter& w) { putAddressIncrement(w, 33); }),
              bits("0000 0011 000"));
    // 40 = one escape and the code for 7.
    EXPECT_EQ(captureBits([](BitstreamWriter& w) { putAddressIncrement(w, 40); }),
              bits("0000 0001 000  0001 0"));
    // 67 is 33 + 33 + 1: two escapes, then the code for 1.
    EXPECT_EQ(captureBits([](BitstreamWriter& w) { putAddressIncrement(w, 67); }),
              bits("0000 0001 000  0000 0001 000  1"));
}

TEST(LayerWriters, RunLevelCodesAndEscapes) {
    struct Case {
        int run, level, table;
        bool mpeg1;
        const char* expected;
    };
    // Ordinary codes end in the sign bit. An escape is 000001, six bits of run and then the level.
    // In MPEG-1 form -200 becomes 0x80 and 256 - 200 = 56, or 0x38; -128 needs the long form too,
    // because its single byte would be the 0x80 marker. In 12 bits -200 is 4096 - 200 = 3896, or
    // 0xF38.
    const Case cases[] = {
        {0, 1, 0, false, "11 0"},
        {0, -1, 0, false, "11 1"},
        {1, 1, 0, false, "011 0"},
        {0, 1, 1, false, "10 0"},
        {0, 15, 1, false, "1111 1111 0"},
        {31, 1, 0, false, "0000 0000 0001 1011 0"},
        // MPEG-1 escape: 8-bit level, with 0x00 / 0x80 in front beyond +-127.
        {2, 60, 0, true, "000001 000010 00111100"},
        {2, 200, 0, true, "000001 000010 00000000 11001000"},
        {2, -200, 0, true, "000001 000010 10000000 00111000"},
        {2, -128, 0, true, "000001 000010 10000000 10000000"},
        // MPEG-2 escape: 12-bit two's complement level.
        {2, -200, 0, false, "000001 000010 111100111000"},
        {40, 1, 0, false, "000001 101000 000000000001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(captureBits([&](BitstreamWriter& w) {
                      EXPECT_TRUE(putRunLevel(w, c.run, c.level, c.table, c.mpeg1));
                  }),
                  bits(c.expected))
            << c.run << "/" << c.level;
    }
    // The first values outside the ranges must be refused: levels stop at 255 for MPEG-1 and 2047
    // for MPEG-2, and the run has six bits, so at most 63. The captured bits are not looked at.
    captureBits([](BitstreamWriter& w) {
        EXPECT_FALSE(putRunLevel(w, 0, 256, 0, true));
        EXPECT_FALSE(putRunLevel(w, 0, 2048, 0, false));
        EXPECT_FALSE(putRunLevel(w, 64, 1, 0, false));
    });
}

TEST(LayerWriters, DcDifferencesAndMotionCodes) {
    EXPECT_EQ(captureBits([](BitstreamWriter& w) { putDcDifference(w, 0, 0, false); }), "100");
    // -3 needs 2 bits, so the luminance code for size 2, "01", comes first. Negative differences
    // are sent with 2^size - 1 added: -3 + 3 = 0, or "00".
    EXPECT_EQ(captureBits([](BitstreamWriter& w) { putDcDifference(w, -3, 0, false); }),
              bits("01 00"));
    // 5 needs 3 bits: the chrominance code "110", then the value itself.
    EXPECT_EQ(captureBits([](BitstreamWriter& w) { putDcDifference(w, 5, 1, false); }),
              bits("110 101"));
    captureBits([](BitstreamWriter& w) {
        // With the last argument true the size stops at 8 bits, so 255 is the largest difference
        // accepted. Without it the size reaches 11 bits, and -2048 would need 12.
        EXPECT_FALSE(putDcDifference(w, 256, 0, true));
        EXPECT_TRUE(putDcDifference(w, 255, 0, true));
        EXPECT_FALSE(putDcDifference(w, -2048, 0, false));
    });
    // f_code 1: delta 0 -> "1", -1 -> "011".
    EXPECT_EQ(captureBits([](BitstreamWriter& w) { putMotionComponent(w, 0, 1); }), "1");
    // Magnitude 1 is "01" and the sign bit 1 follows. With f_code 1 there are no residual bits.
    EXPECT_EQ(captureBits([](BitstreamWriter& w) { putMotionComponent(w, -1, 1); }), "011");
    // f_code 2, delta 5: motion_code 3, residual 0 -> "0001" "0" "0".
    EXPECT_EQ(captureBits([](BitstreamWriter& w) { putMotionComponent(w, 5, 2); }),
              bits("0001 0 0"));
    // Deltas outside the range wrap: f_code 1 range is -16..15, so 20 codes as -12.
    EXPECT_EQ(captureBits([](BitstreamWriter& w) { putMotionComponent(w, 20, 1); }),
              captureBits([](BitstreamWriter& w) { putMotionComponent(w, -12, 1); }));
}

}  // namespace
}  // namespace morvane
