// The ISO 9660 writer's byte layout against hand-computed values, and an
// image of it read back by isoinfo.
#include "disc/iso9660.h"

#include <gtest/gtest.h>

#include <cstring>

#include "run_command.h"
#include "temp_dir.h"

namespace {

using morvane::disc::IsoFile;
using morvane::disc::IsoVolume;
using morvane::disc::IsoWriter;
using morvane::disc::XaForm;
using Bytes = std::vector<uint8_t>;

// Lays out a small volume with IsoWriter, compares its sectors with offsets worked out by hand,
// then has isoinfo read a whole image. The order is fixed: add files and folders, call place()
// with the first free sector, then ask directoryExtent() or sectors() for the result. sectors()
// yields only descriptors, path tables and directories, keyed by sector number; file contents stay
// with the caller, at the extents given to addFile().
constexpr std::time_t k2024_03_05_06_07_08 = 1709618828;

IsoVolume testVolume(bool xa) {
    IsoVolume v;
    v.systemId = "SYS";
    v.volumeId = "VOL";
    v.applicationId = "APP";
    v.created = k2024_03_05_06_07_08;
    v.xa = xa;
    return v;
}

// root, A.TXT (sector 30, 5 bytes), DIR/SUB/B.DAT (sector 40, Form 2), EMPTY/
void addTestTree(IsoWriter& w) {
    // DIR and DIR/SUB are never added by themselves; they come from this path. The names are also
    // added out of order, so the expected layouts depend on the writer sorting them.
    w.addFile({"DIR/SUB/B.DAT", 40, 4096, XaForm::Form2, 1});
    w.addDirectory("EMPTY");
    w.addFile({"A.TXT", 30, 5, XaForm::Form1, 0});
}

// The top byte is widened before the shift, since as an int a value of 0x80 or more moved up 24
// bits would not fit. The caller keeps at + 3 inside the block.
uint32_t le32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
uint32_t be32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}
std::string text(const Bytes& b, size_t at, size_t n) {
    return std::string(b.begin() + long(at), b.begin() + long(at + n));
}

TEST(Iso9660Layout, PlacesTablesThenDirectoriesInPathTableOrder) {
    IsoWriter w(testVolume(false));
    addTestTree(w);
    // Path table: root 10, DIR 12, EMPTY 14, SUB 12 = 48 bytes, one sector each.
    EXPECT_EQ(w.place(18), 24u);
    // Sectors 18 and 19 hold the little-endian and big-endian path tables, so directories begin at
    // 20. Path table order goes level by level, which puts DIR/SUB after EMPTY.
    EXPECT_EQ(w.directoryExtent(""), 20u);
    EXPECT_EQ(w.directoryExtent("DIR"), 21u);
    EXPECT_EQ(w.directoryExtent("EMPTY"), 22u);
    EXPECT_EQ(w.directoryExtent("DIR/SUB"), 23u);
    // The argument is the volume size in sectors, which reappears at offset 80 of the descriptor.
    // The descriptors sit at 16 and 17 whatever place() was given.
    const auto s = w.sectors(100);
    ASSERT_EQ(s.size(), 8u);  // 16 to 23

    const Bytes& pvd = s.at(16);
    EXPECT_EQ(text(pvd, 0, 7), std::string("\1CD001\1"));
    EXPECT_EQ(text(pvd, 8, 32), "SYS" + std::string(29, ' '));
    EXPECT_EQ(text(pvd, 40, 32), "VOL" + std::string(29, ' '));
    EXPECT_EQ(le32(pvd, 80), 100u);
    EXPECT_EQ(be32(pvd, 84), 100u);
    EXPECT_EQ(pvd[128], 0x00);  // block size 2048, both orders
    EXPECT_EQ(pvd[129], 0x08);
    EXPECT_EQ(pvd[130], 0x08);
    // The table size counts bytes used, not the full sector.
    EXPECT_EQ(le32(pvd, 132), 48u);
    EXPECT_EQ(le32(pvd, 140), 18u);
    EXPECT_EQ(be32(pvd, 148), 19u);
    EXPECT_EQ(pvd[156], 34);  // root record
    // Offsets within the embedded root record count from 156: extent at +2, size at +10, date at
    // +18, flags at +25.
    EXPECT_EQ(le32(pvd, 158), 20u);
    EXPECT_EQ(le32(pvd, 166), 2048u);
    // Years count from 1900, so 2024 is 124; the last byte is the offset from UTC, here zero.
    EXPECT_EQ(Bytes(pvd.begin() + 174, pvd.begin() + 181), (Bytes{124, 3, 5, 6, 7, 8, 0}));
    EXPECT_EQ(pvd[181], 0x02);
    EXPECT_EQ(text(pvd, 574, 4), "APP ");
    EXPECT_EQ(text(pvd, 813, 16), "2024030506070800");
    // Sixteen '0' digits mean that no expiry date is set.
    EXPECT_EQ(text(pvd, 847, 16), std::string(16, '0'));
    EXPECT_EQ(pvd[881], 1);
    EXPECT_EQ(text(pvd, 1024, 8), std::string(8, '\0'));  // no XA label

    // The literal is split because a hex escape takes all hex digits that follow, and C, D, 0 and
    // 1 are hex digits too.
    EXPECT_EQ(text(s.at(17), 0, 7), std::string("\xff"
                                                "CD001\1"));

    const Bytes l = s.at(18);
    // A record is name length, extended attribute length, extent, parent number and name, with a
    // zero byte after a name of odd length. Parents are numbered from 1 in table order, so SUB's 2
    // means DIR. The zero that opens the last row is EMPTY's padding.
    const Bytes lExpected = {1, 0, 20, 0,  0, 0, 1, 0, 0,   0,            // root
                             3, 0, 21, 0,  0, 0, 1, 0, 'D', 'I', 'R', 0,  // DIR
                             5, 0, 22, 0,  0, 0, 1, 0, 'E', 'M', 'P', 'T', 'Y',
                             0, 3, 0,  23, 0, 0, 0, 2, 0,   'S', 'U', 'B', 0};
    EXPECT_EQ(Bytes(l.begin(), l.begin() + 48), lExpected);
    const Bytes m = s.at(19);
    // Record lengths do not depend on byte order, so SUB starts at 10 + 12 + 14 = 36 in this table
    // too; only its extent and parent number are turned round.
    EXPECT_EQ(Bytes(m.begin() + 36, m.begin() + 48),
              (Bytes{3, 0, 0, 0, 0, 23, 0, 2, 'S', 'U', 'B', 0}));

    // Root: ".", "..", "A.TXT;1" (33+7=40), "DIR" (33+3=36), "EMPTY" (38).
    const Bytes& root = s.at(20);
    EXPECT_EQ(root[0], 34);
    EXPECT_EQ(root[33], 0);
    EXPECT_EQ(root[34], 34);
    EXPECT_EQ(root[34 + 33], 1);
    // The "." and ".." records take 34 bytes each, their names being the single bytes 0 and 1.
    const size_t a = 68;
    EXPECT_EQ(root[a], 40);
    EXPECT_EQ(le32(root, a + 2), 30u);
    EXPECT_EQ(be32(root, a + 6), 30u);
    EXPECT_EQ(le32(root, a + 10), 5u);
    EXPECT_EQ(root[a + 25], 0);
    // Byte 32 of a record is the name length. Files carry the ";1" version, folders do not.
    EXPECT_EQ(text(root, a + 32, 8), "\7A.TXT;1");
    EXPECT_EQ(root[a + 40], 36);
    EXPECT_EQ(text(root, a + 40 + 32, 4), "\3DIR");
    EXPECT_EQ(root[a + 76], 38);
    EXPECT_EQ(root[a + 76 + 25], 2);
    EXPECT_EQ(root[a + 76 + 38], 0);  // end of records
}

TEST(Iso9660Layout, XaRecordsCarryTheSystemUseField) {
    IsoWriter w(testVolume(true));
    addTestTree(w);
    w.place(18);
    const auto s = w.sectors(100);
    EXPECT_EQ(text(s.at(16), 1024, 8), "CD-XA001");
    // It has to: the descriptor gives this record exactly 34 bytes, and the next field follows at
    // 190.
    EXPECT_EQ(s.at(16)[156], 34);  // the root record in the descriptor stays plain

    // SUB: "." 48, ".." 48, "B.DAT;1" 33+7+14 = 54.
    const Bytes& sub = s.at(23);
    EXPECT_EQ(sub[0], 48);
    // The 14 bytes are group and user ids, big-endian attributes, "XA", the file number and five
    // reserved zeros. 0x8D55 combines directory 0x8000, Form 1 0x0800 and the read and execute
    // permissions 0x0555.
    EXPECT_EQ(Bytes(sub.begin() + 34, sub.begin() + 48),
              (Bytes{0, 0, 0, 0, 0x8D, 0x55, 'X', 'A', 0, 0, 0, 0, 0, 0}));
    const size_t b = 96;
    EXPECT_EQ(sub[b], 54);
    EXPECT_EQ(le32(sub, b + 2), 40u);
    // 0x1555 has the Form 2 bit 0x1000 in place of Form 1, and the 1 after "XA" is the file number
    // given in addTestTree.
    EXPECT_EQ(Bytes(sub.begin() + b + 40, sub.begin() + b + 54),
              (Bytes{0, 0, 0, 0, 0x15, 0x55, 'X', 'A', 1, 0, 0, 0, 0, 0}));
    const Bytes& root = s.at(20);
    const size_t a = 96;  // after "." and ".."
    EXPECT_EQ(text(root, a + 33, 7), "A.TXT;1");
    EXPECT_EQ(root[a + 40 + 4], 0x0D);
    EXPECT_EQ(root[a + 40 + 5], 0x55);
}

TEST(Iso9660Layout, ManyEntriesSpillIntoMoreSectorsWithoutSplittingARecord) {
    IsoWriter w(testVolume(true));
    for (int i = 0; i < 60; ++i) {
        char name[16];
        // Two digits keep name order equal to the order of adding, so record n is file n.
        std::snprintf(name, sizeof name, "F%02d.DAT", i);
        w.addFile({name, uint32_t(100 + i), 2048});
    }
    // "." and ".." 48 bytes each, "Fnn.DAT;1" 33 + 9 + 14 = 56: 34 fit the first sector.
    EXPECT_EQ(w.place(18), 22u);
    const auto s = w.sectors(200);
    const Bytes& first = s.at(20);
    EXPECT_EQ(text(first, 96 + 33 * 56 + 33, 9), "F33.DAT;1");
    // 96 + 34 x 56 = 2000, and another 56 bytes would end at 2056, past 2048. The zero length byte
    // tells a reader to go on at the next sector.
    EXPECT_EQ(first[96 + 34 * 56], 0);  // the next would cross the sector
    EXPECT_EQ(text(s.at(21), 33, 9), "F34.DAT;1");
    // The "." record gives the directory's size in whole sectors, 2 x 2048, not the 3456 bytes its
    // records use.
    EXPECT_EQ(le32(first, 10), 4096u);
}

TEST(Iso9660Layout, RefusesAFileWhereAFolderGoesAndNamesTwice) {
    IsoWriter w(testVolume(false));
    w.addFile({"A.TXT", 30, 5});
    // The different extent does not matter; the path alone decides that this is a duplicate.
    EXPECT_THROW(w.addFile({"A.TXT", 31, 5}), std::invalid_argument);
    EXPECT_THROW(w.addFile({"A.TXT/B.TXT", 31, 5}), std::invalid_argument);
}

TEST(Iso9660Image, IsoinfoListsAndExtractsTheFiles) {
    if (!kavelo::test::haveProgram("isoinfo")) GTEST_SKIP() << "isoinfo missing";
    for (bool xa : {false, true}) {
        SCOPED_TRACE(xa ? "XA" : "plain");
        IsoWriter w(testVolume(xa));
        addTestTree(w);
        w.place(18);
        Bytes image(50 * 2048, 0);
        for (const auto& [at, bytes] : w.sectors(50))
            std::memcpy(&image[at * 2048], bytes.data(), 2048);
        // The contents go where addTestTree said they are: A.TXT at sector 30, B.DAT over sectors
        // 40 and 41.
        std::memcpy(&image[30 * 2048], "hello", 5);
        std::memset(&image[40 * 2048], 'b', 4096);
        kavelo::test::TempDir dir;
        kavelo::test::writeFile(dir.file("t.iso"), std::string(image.begin(), image.end()));

        const auto list = kavelo::test::runCommand({"isoinfo", "-l", "-i", dir.file("t.iso")});
        ASSERT_EQ(list.exitCode, 0) << list.output;
        EXPECT_NE(list.output.find("Directory listing of /DIR/SUB/"), std::string::npos)
            << list.output;
        EXPECT_NE(list.output.find("Directory listing of /EMPTY/"), std::string::npos);
        EXPECT_NE(list.output.find("[     40 00]  B.DAT;1"), std::string::npos) << list.output;

        const auto a =
            kavelo::test::runCommand({"isoinfo", "-i", dir.file("t.iso"), "-x", "/A.TXT;1"});
        // Exactly five bytes come back although the file occupies a whole sector, so the recorded
        // size is what isoinfo followed.
        EXPECT_EQ(a.output, "hello");
        const auto b = kavelo::test::runCommand(
            {"isoinfo", "-i", dir.file("t.iso"), "-x", "/DIR/SUB/B.DAT;1"});
        EXPECT_EQ(b.output, std::string(4096, 'b'));
    }
}

}  // namespace
