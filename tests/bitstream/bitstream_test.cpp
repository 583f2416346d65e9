/*
 * Drives the bit writer through real files and compares the bytes that reach the disk with
 * hand-worked values, a bit-by-bit packer or a second writer. The tests follow one order: open,
 * put bits, close, and only then read the file, since bits may wait in the writer's buffer until
 * close. Several write more than kBitstreamBufferBytes on purpose, so that flushing in mid-stream
 * is covered too. Write errors also go into the state behind encodingRun(), which outlives a
 * single writer.
 */
#include "base/bitstream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/encoding_run.h"
#include "temp_dir.h"

using namespace morvane;
using kavelo::test::TempDir;

namespace {

std::string bytes(std::initializer_list<unsigned char> list) { return std::string(list.begin(), list.end()); }

}  // namespace

TEST(Bitstream, PacksBitsMostSignificantFirst) {
    TempDir dir;
    BitstreamWriter w;
    ASSERT_TRUE(bitstreamOpen(w, dir.file("a").c_str()));
    putbits(w, 0x1B3, 32);  // a start code
    putbits(w, 5, 3);       // 101
    putbit(w, 0);
    putbit(w, 1);           // 10101 so far
    // Padding is with zeros: 10101 becomes 10101000. The three added bits count as written, which
    // is why the total below has a full 8 for this byte.
    alignBits(w);           // -> 0xA8
    alignBits(w);           // already aligned: nothing
    putbits(w, 0xABCDE, 20);
    putbits(w, 0x3, 4);     // 1010 1011 1100 1101 1110 0011
    EXPECT_EQ(bitcount(w), 32 + 8 + 24);
    ASSERT_TRUE(bitstreamClose(w));
    EXPECT_EQ(kavelo::test::readFile(dir.file("a")),
              bytes({0x00, 0x00, 0x01, 0xB3, 0xA8, 0xAB, 0xCD, 0xE3}));
}

// Fields of every length over several buffer flushes, against a bit-by-bit
// packer; a last partial byte is not written.
TEST(Bitstream, FieldsOfAnyLengthMatchABitByBitPacker) {
    TempDir dir;
    BitstreamWriter w;
    ASSERT_TRUE(bitstreamOpen(w, dir.file("r").c_str()));
    std::string expected;
    int filled = 0;
    uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    while (expected.size() < 3u * kBitstreamBufferBytes) {
        // The top five bits give 0 to 31, so lengths run from 1 to 32. The value keeps its bits
        // above n, so putbits must ignore them.
        const int n = 1 + int(next() >> 27);  // 1..32
        const uint32_t value = next();
        putbits(w, value, n);
        for (int k = n - 1; k >= 0; --k) {
            // A new byte starts at each multiple of eight, and its first bit goes to bit 7. With
            // 10 bits filled, the next goes to bit 5 of the second byte.
            if (filled % 8 == 0) expected.push_back(0);
            expected.back() = char(expected.back() | (((value >> k) & 1) << (7 - filled % 8)));
            ++filled;
        }
    }
    putbits(w, 1, 1);  // a partial last byte
    EXPECT_EQ(bitcount(w), filled + 1);
    ASSERT_TRUE(bitstreamClose(w));
    // Integer division keeps whole bytes only: 17 bits would leave 2.
    expected.resize(size_t(filled + 1) / 8);
    EXPECT_TRUE(kavelo::test::readFile(dir.file("r")) == expected);
}

// Pieces written into memory (one over several buffers, one within a byte)
// and appended after unaligned bits give the bytes of writing them directly.
TEST(Bitstream, MemoryPiecesAppendAsIfWrittenDirectly) {
    TempDir dir;
    std::vector<uint8_t> buffer(kBitstreamBufferBytes);
    // One number supplies both a field's value and, through its top five bits, its length. Equal
    // count and seed therefore give both writers the same fields.
    const auto fields = [](BitstreamWriter& w, int count, uint32_t seed) {
        for (int k = 0; k < count; ++k, seed = seed * 1664525u + 1013904223u)
            putbits(w, seed, 1 + int(seed >> 27));
    };
    BitstreamWriter direct, joined;
    ASSERT_TRUE(bitstreamOpen(direct, dir.file("direct").c_str()));
    ASSERT_TRUE(bitstreamOpen(joined, dir.file("joined").c_str()));
    // Three bits first put both writers off a byte boundary, so the pieces must be shifted into
    // place when appended.
    putbits(direct, 5, 3);
    putbits(joined, 5, 3);
    for (int count : {200000, 3, 0}) {
        fields(direct, count, uint32_t(count));
        BitstreamWriter memory;
        std::vector<uint8_t> bytes;
        openMemoryWriter(memory, buffer.data(), &bytes);
        fields(memory, count, uint32_t(count));
        // The bits that do not fill a byte come back separately, as whole bytes alone could not
        // carry them. With a count of 0 there is nothing to append, and the position must not
        // move.
        const PartialByte tail = closeMemoryWriter(memory);
        putBytes(joined, bytes, tail);
        EXPECT_EQ(bitcount(joined), bitcount(direct));
    }
    putbits(direct, 1, 5);
    putbits(joined, 1, 5);
    ASSERT_TRUE(bitstreamClose(direct));
    ASSERT_TRUE(bitstreamClose(joined));
    EXPECT_TRUE(kavelo::test::readFile(dir.file("joined")) ==
                kavelo::test::readFile(dir.file("direct")));
}

TEST(Bitstream, RestoreRewritesFromTheCheckpoint) {
    TempDir dir;
    BitstreamWriter w;
    ASSERT_TRUE(bitstreamOpen(w, dir.file("b").c_str()));
    putbits(w, 0xAA, 8);
    // Cross a buffer flush so the file position matters.
    for (int i = 0; i < kBitstreamBufferBytes; ++i) putbits(w, 0x11, 8);
    // Half a byte leaves the checkpoint in mid-byte, so restore has to bring back the pending bits
    // as well as the position.
    putbits(w, 0xF, 4);
    BitstreamCheckpoint save;
    checkpoint(w, save);
    const double bitsAtCheckpoint = bitcount(w);
    // Two buffers' worth forces flushes past the checkpoint, so restore must also undo what is
    // already in the file.
    for (int i = 0; i < 2 * kBitstreamBufferBytes; ++i) putbits(w, 0xEE, 8);  // a longer attempt
    restore(w, save);
    EXPECT_EQ(bitcount(w), bitsAtCheckpoint);
    putbits(w, 0x0, 4);
    putbits(w, 0x77, 8);
    ASSERT_TRUE(bitstreamClose(w));
    const std::string file = kavelo::test::readFile(dir.file("b"));
    ASSERT_EQ(file.size(), 1u + kBitstreamBufferBytes + 2u);  // nothing of the abandoned attempt
    EXPECT_EQ(static_cast<unsigned char>(file[0]), 0xAA);
    // The four ones from before the checkpoint and the four zeros written after restore share this
    // byte.
    EXPECT_EQ(static_cast<unsigned char>(file[kBitstreamBufferBytes + 1]), 0xF0);
    EXPECT_EQ(static_cast<unsigned char>(file.back()), 0x77);
}

TEST(Bitstream, AFailedWriteIsReportedNotSwallowed) {
    // The flag is shared by the whole process, so it is cleared before the test and again after
    // it.
    encodingRun().writeError = false;
    BitstreamWriter w;
    // On Linux this device opens normally but fails every write for lack of space. The loop
    // overfills the buffer so that the failure appears before close.
    ASSERT_TRUE(bitstreamOpen(w, "/dev/full"));
    for (int i = 0; i < kBitstreamBufferBytes + 10; ++i) putbits(w, 0x42, 8);
    EXPECT_TRUE(w.writeFailed);
    EXPECT_TRUE(encodingRun().writeError);
    EXPECT_FALSE(bitstreamClose(w));
    encodingRun().writeError = false;
}

TEST(Bitstream, OpenFailsCleanlyOnAnUnwritablePath) {
    BitstreamWriter w;
    EXPECT_FALSE(bitstreamOpen(w, "/nonexistent-dir/x.m1v"));
    EXPECT_EQ(w.buffer, nullptr);
    EXPECT_EQ(w.file, -1);
}
