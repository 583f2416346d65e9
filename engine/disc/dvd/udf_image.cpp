// The file systems of a DVD image: UDF 1.02 (what DVD players read) with an
// ISO 9660 bridge over the same file extents. Layout: ISO 9660 descriptors
// at 16, the UDF volume recognition sequence after them, the ISO path tables
// and directories, the UDF volume descriptor sequences at 32 and 48, the
// integrity sequence at 64, an anchor at 256, then the partition (file set,
// directories, file entries, the files in their order) and a closing anchor.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "disc/dvd/dvd_output.h"
#include "disc/dvd/vob_scan.h"
#include "disc/iso9660.h"

namespace morvane {
namespace {

using Bytes = std::vector<uint8_t>;

// Sector numbers in the image. The anchors and the logical volume descriptor name the first three,
// so the sequences must be written exactly there.
constexpr uint32_t kMainSequence = 32, kReserveSequence = 48, kIntegrity = 64, kAnchor = 256;
// Blocks count from here: block 2, the root's entry, is sector 259. Entries and extents inside the
// partition use blocks, while the volume descriptors use sectors.
constexpr uint32_t kPartitionStart = 257;
// Blocks within the partition.
constexpr uint32_t kFileSet = 0, kRootEntry = 2, kRootData = 3, kVideoEntry = 4, kVideoData = 5,
                   kAudioEntry = 6, kAudioData = 7, kFirstFileEntry = 8;
constexpr uint16_t kDescriptorVersion = 2;
constexpr char kVolumeName[] = "DVD_VIDEO";

void le16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
// Written byte by byte, so the result does not depend on the host's byte order.
void le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void le64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

// CRC with polynomial 0x1021, high bit first, starting from 0 and with no final inversion.
uint16_t crcItu(const uint8_t* p, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint16_t(p[i] << 8);
        for (int b = 0; b < 8; ++b) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// The 16-byte descriptor tag over a descriptor of `size` bytes at `location`.
void tag(uint8_t* d, uint16_t id, uint32_t location, size_t size) {
    le16(d, id);
    le16(d + 2, kDescriptorVersion);
    le16(d + 6, 1);  // serial number
    // The CRC covers the body after the tag, so a descriptor must be complete before tag is
    // called; a later change to its body would break the CRC.
    le16(d + 8, crcItu(d + 16, size - 16));
    le16(d + 10, uint32_t(size - 16));
    le32(d + 12, location);
    // The checksum comes last, as it sums the other 15 tag bytes, the CRC among them, and skips
    // its own place.
    uint8_t sum = 0;
    for (int i = 0; i < 16; ++i)
        if (i != 4) sum = uint8_t(sum + d[i]);
    d[4] = sum;
}

void charspec(uint8_t* p) {
    p[0] = 0;  // CS0
    std::memcpy(p + 1, "OSTA Compressed Unicode", 23);
}

// Fills a fixed field of width bytes: the 8 for 8-bit characters, the text and, in the last byte,
// the count of bytes used. "DVD_VIDEO" gives a count of 10. Longer text is cut to width - 2. The
// gap between them is not written, so the field must already be zero.
void dstring(uint8_t* p, size_t width, const char* text) {
    const size_t n = std::min(std::strlen(text), width - 2);
    p[0] = 8;
    std::memcpy(p + 1, text, n);
    p[width - 1] = uint8_t(n + 1);
}

// Writes the identifier after the flags byte, which stays as it was, and on request the UDF
// revision 1.02. The id is not bounded here, so it must fit its 23 bytes.
void regid(uint8_t* p, const char* id, bool udfSuffix) {
    std::memcpy(p + 1, id, std::strlen(id));
    if (udfSuffix) le16(p + 24, 0x0102);
}

void timestamp(uint8_t* p, std::time_t t) {
    // The fields are in UTC, which agrees with the zero offset below.
    std::tm tm{};
    gmtime_r(&t, &tm);
    le16(p, 1 << 12);  // local time, offset 0
    le16(p + 2, uint32_t(tm.tm_year + 1900));
    p[4] = uint8_t(tm.tm_mon + 1);
    p[5] = uint8_t(tm.tm_mday);
    p[6] = uint8_t(tm.tm_hour);
    p[7] = uint8_t(tm.tm_min);
    p[8] = uint8_t(tm.tm_sec);
}

void implementation(uint8_t* p) { regid(p, "*Kavelo Video Convert", false); }

// The head of the image as it grows. sector gives access to a sector in any order and extends the
// image with zeros up to it, which is why the writers set just the fields that are not zero. A
// pointer it returned is no longer valid once a later call makes the image grow.
struct Image {
    Bytes bytes;
    std::time_t now;
    uint8_t* sector(uint32_t n) {
        if (bytes.size() < size_t(n + 1) * kDvdSector) bytes.resize(size_t(n + 1) * kDvdSector, 0);
        return bytes.data() + size_t(n) * kDvdSector;
    }
};

// Writes the six descriptors of a volume sequence from sector `at`. The main and the reserve
// sequence come from two calls with the same values, so they differ just in the locations in their
// tags and the checksums over them.
void volumeSequence(Image& im, uint32_t at, uint32_t partitionBlocks) {
    uint8_t* d = im.sector(at);  // primary volume descriptor
    le32(d + 16, 0);
    dstring(d + 24, 32, kVolumeName);
    le16(d + 56, 1);
    le16(d + 58, 1);
    le16(d + 60, 2);
    le16(d + 62, 2);
    le32(d + 64, 1);
    le32(d + 68, 1);
    // The volume set identifier starts with 16 hexadecimal digits unique to the volume.
    char volumeSet[40];
    // The creation time supplies the digits, so two images made in the same second share them. The
    // text has 27 characters and fits the buffer.
    std::snprintf(volumeSet, sizeof volumeSet, "%016llX Kavelo DVD",
                  static_cast<unsigned long long>(im.now));
    dstring(d + 72, 128, volumeSet);
    charspec(d + 200);
    charspec(d + 264);
    implementation(d + 344);
    timestamp(d + 376, im.now);
    implementation(d + 388);
    tag(d, 1, at, 512);

    d = im.sector(at + 1);  // implementation use volume descriptor
    le32(d + 16, 1);
    regid(d + 20, "*UDF LV Info", true);
    charspec(d + 52);
    dstring(d + 116, 128, kVolumeName);
    implementation(d + 352);
    tag(d, 4, at + 1, 512);

    d = im.sector(at + 2);  // partition descriptor
    le32(d + 16, 2);
    le16(d + 20, 1);  // allocated
    regid(d + 24, "+NSR02", false);
    le32(d + 184, 1);  // read only
    le32(d + 188, kPartitionStart);
    le32(d + 192, partitionBlocks);
    implementation(d + 196);
    tag(d, 5, at + 2, 512);

    d = im.sector(at + 3);  // logical volume descriptor
    le32(d + 16, 3);
    charspec(d + 20);
    dstring(d + 84, 128, kVolumeName);
    le32(d + 212, kDvdSector);
    regid(d + 216, "*OSTA UDF Compliant", true);
    le32(d + 248, kDvdSector);  // the file set descriptor: long_ad
    le32(d + 252, kFileSet);
    le32(d + 264, 6);
    le32(d + 268, 1);
    implementation(d + 272);
    // The extent of the integrity sequence: the two sectors that integrity() fills, the descriptor
    // and its terminator.
    le32(d + 432, 2 * kDvdSector);
    le32(d + 436, kIntegrity);
    d[440] = 1;  // type 1 partition map
    d[441] = 6;
    le16(d + 442, 1);
    le16(d + 444, 0);
    // The 440 fixed bytes and the 6 of the one partition map.
    tag(d, 6, at + 3, 446);

    d = im.sector(at + 4);  // unallocated space: none
    le32(d + 16, 4);
    tag(d, 7, at + 4, 24);

    tag(im.sector(at + 5), 8, at + 5, 512);  // terminator
}

// Closes the volume with its final counts. nextId must lie above each unique id given to a file or
// folder.
void integrity(Image& im, uint32_t partitionBlocks, uint32_t files, uint32_t folders,
               uint64_t nextId) {
    uint8_t* d = im.sector(kIntegrity);
    timestamp(d + 16, im.now);
    le32(d + 28, 1);  // closed
    le64(d + 40, nextId);
    le32(d + 72, 1);
    // The length of the implementation use from byte 88 on: 88 + 46 makes the 134 bytes the tag
    // covers.
    le32(d + 76, 46);
    le32(d + 80, 0);  // free space
    le32(d + 84, partitionBlocks);
    implementation(d + 88);
    le32(d + 120, files);
    le32(d + 124, folders);
    le16(d + 128, 0x0102);
    le16(d + 130, 0x0102);
    le16(d + 132, 0x0102);
    tag(d, 9, kIntegrity, 134);
    tag(im.sector(kIntegrity + 1), 8, kIntegrity + 1, 512);
}

// Points to both volume sequences, 16 sectors each: 32 to 47 and 48 to 63. It takes a plain buffer
// because the closing anchor lies in the layout's tail, outside the Image.
void anchor(uint8_t* d, uint32_t at) {
    le32(d + 16, 16 * kDvdSector);
    le32(d + 20, kMainSequence);
    le32(d + 24, 16 * kDvdSector);
    le32(d + 28, kReserveSequence);
    tag(d, 2, at, 512);
}

void fileSet(Image& im) {
    uint8_t* d = im.sector(kPartitionStart + kFileSet);
    timestamp(d + 16, im.now);
    le16(d + 28, 3);
    le16(d + 30, 3);
    le32(d + 32, 1);
    le32(d + 36, 1);
    charspec(d + 48);
    dstring(d + 112, 128, kVolumeName);
    charspec(d + 240);
    dstring(d + 304, 32, kVolumeName);
    le32(d + 400, kDvdSector);
    le32(d + 404, kRootEntry);
    regid(d + 416, "*OSTA UDF Compliant", true);
    // Tags inside the partition carry the block, not the sector: here 0, though the descriptor
    // lies in sector 257.
    tag(d, 256, kFileSet, 512);
    tag(im.sector(kPartitionStart + kFileSet + 1), 8, kFileSet + 1, 512);
}

// A file entry with one extent (short_ad), or none for an empty file.
void fileEntry(Image& im, uint32_t block, bool folder, uint64_t bytes, uint32_t dataBlock,
               uint16_t links, uint64_t uniqueId) {
    uint8_t* d = im.sector(kPartitionStart + block);
    le16(d + 16 + 4, 4);  // strategy 4
    le16(d + 16 + 8, 1);  // entries
    d[16 + 11] = folder ? 4 : 5;
    le16(d + 16 + 18, 0);  // short allocation descriptors
    le32(d + 36, 0xFFFFFFFF);
    le32(d + 40, 0xFFFFFFFF);
    le32(d + 44, folder ? 0x14A5 : 0x1084);  // read (and search) for all
    le16(d + 48, links);
    le64(d + 56, bytes);
    // Blocks recorded, rounded up: a folder of 136 bytes takes one.
    le64(d + 64, (bytes + kDvdSector - 1) / kDvdSector);
    timestamp(d + 72, im.now);
    timestamp(d + 84, im.now);
    timestamp(d + 96, im.now);
    le32(d + 108, 1);
    implementation(d + 128);
    le64(d + 160, uniqueId);
    const bool extent = bytes > 0;
    // The length of the allocation descriptors. An empty file has none, and the tag below then
    // covers 176 bytes in place of 184.
    le32(d + 172, extent ? 8 : 0);
    if (extent) {
        le32(d + 176, uint32_t(bytes));
        le32(d + 180, dataBlock);
    }
    tag(d, 261, block, 176 + (extent ? 8 : 0));
}

// Appends a file identifier descriptor to a folder's data block.
void identifier(Bytes& out, uint32_t dataBlock, const char* name, bool folder, bool parent,
                uint32_t entryBlock, uint32_t uniqueId) {
    // One more than the name for its leading character-size byte; a parent entry has no name at
    // all.
    const size_t nameBytes = parent ? 0 : std::strlen(name) + 1;
    // Rounded up to a multiple of four: "VIDEO_TS" needs 38 + 9 = 47 bytes and takes 48, a parent
    // entry 40.
    const size_t size = (38 + nameBytes + 3) & ~size_t(3);
    Bytes d(size, 0);
    le16(&d[16], 1);
    d[18] = uint8_t((folder ? 0x02 : 0) | (parent ? 0x08 : 0));
    d[19] = uint8_t(nameBytes);
    le32(&d[20], kDvdSector);
    le32(&d[24], entryBlock);
    le32(&d[32], uniqueId);  // the entry's unique id, in the long_ad's implementation use
    if (!parent) {
        d[38] = 8;
        std::memcpy(&d[39], name, nameBytes - 1);
    }
    tag(d.data(), 257, dataBlock, size);
    out.insert(out.end(), d.begin(), d.end());
}

// Stores a folder's identifiers in its data block and then its entry, whose size is that of the
// identifiers.
void writeFolder(Image& im, uint32_t entry, uint32_t data, const Bytes& ids, uint16_t links,
                 uint64_t uniqueId) {
    std::memcpy(im.sector(kPartitionStart + data), ids.data(), ids.size());
    fileEntry(im, entry, true, ids.size(), data, links, uniqueId);
}

void isoBridge(Image& im, const std::vector<DvdFile>& files, uint32_t firstData,
               uint32_t volumeSectors) {
    disc::IsoVolume volume;
    volume.volumeId = kVolumeName;
    volume.applicationId = "KAVELO VIDEO CONVERT";
    volume.created = im.now;
    disc::IsoWriter iso(volume);
    iso.addDirectory("VIDEO_TS");
    iso.addDirectory("AUDIO_TS");
    // Walks the files in the same order and steps as layOutImage does, so that both file systems
    // name the same sectors. The division drops a remainder, so the files must be whole sectors
    // long.
    uint32_t extent = firstData;
    for (const DvdFile& f : files) {
        iso.addFile({"VIDEO_TS/" + f.name, extent, uint32_t(f.bytes)});
        extent += uint32_t(f.bytes / kDvdSector);
    }
    iso.place(21);  // after the UDF volume recognition sequence at 18..20
    for (const auto& [at, bytes] : iso.sectors(volumeSectors))
        std::memcpy(im.sector(at), bytes.data(), bytes.size());
    const char* vrs[3] = {"BEA01", "NSR02", "TEA01"};
    for (int i = 0; i < 3; ++i) {
        // The structure type in byte 0 stays zero.
        uint8_t* d = im.sector(18 + uint32_t(i));
        std::memcpy(d + 1, vrs[i], 5);
        d[6] = 1;
    }
}

}  // namespace

// Builds what surrounds the files: the head up to the first file's data and the one-sector tail
// after the last. The files' contents are not read; their names, sizes and order fix the layout,
// so they must be written in this order.
ImageLayout layOutImage(const std::vector<DvdFile>& files, std::time_t created) {
    Image im;
    im.now = created;
    const uint32_t count = uint32_t(files.size());
    // One entry block per file, then the data. With 10 files the data starts at block 18, sector
    // 275.
    const uint32_t firstFileBlock = kFirstFileEntry + count;
    uint32_t block = firstFileBlock;
    Bytes video;
    // A folder's first identifier leads to its parent; the root is its own.
    identifier(video, kVideoData, "", true, true, kRootEntry, 0);
    for (uint32_t i = 0; i < count; ++i) {
        // Files get unique ids from 19 on, after the folders' 0, 16 and 17. The identifier and the
        // file entry must carry the same id.
        identifier(video, kVideoData, files[i].name.c_str(), false, false, kFirstFileEntry + i,
                   16 + 3 + i);
        fileEntry(im, kFirstFileEntry + i, false, uint64_t(files[i].bytes), block, 1, 16 + 3 + i);
        block += uint32_t(files[i].bytes / kDvdSector);
    }
    const uint32_t partitionBlocks = block;
    // One sector more than the partition's end, for the closing anchor.
    const uint32_t volumeSectors = kPartitionStart + partitionBlocks + 1;
    Bytes root, audio;
    identifier(root, kRootData, "", true, true, kRootEntry, 0);
    identifier(root, kRootData, "VIDEO_TS", true, false, kVideoEntry, 16);
    identifier(root, kRootData, "AUDIO_TS", true, false, kAudioEntry, 17);
    identifier(audio, kAudioData, "", true, true, kRootEntry, 0);
    // The link count is the number of identifiers that lead to the entry: three name the root (its
    // own parent entry and those of the two folders), one names each of the others.
    writeFolder(im, kRootEntry, kRootData, root, 3, 0);
    writeFolder(im, kVideoEntry, kVideoData, video, 1, 16);
    writeFolder(im, kAudioEntry, kAudioData, audio, 1, 17);
    fileSet(im);
    volumeSequence(im, kMainSequence, partitionBlocks);
    volumeSequence(im, kReserveSequence, partitionBlocks);
    // Three folders, the root included; 19 + count is the first id not in use.
    integrity(im, partitionBlocks, count, 3, 16 + 3 + count);
    anchor(im.sector(kAnchor), kAnchor);
    isoBridge(im, files, kPartitionStart + firstFileBlock, volumeSectors);
    im.sector(kPartitionStart + firstFileBlock - 1);  // the head ends where the files begin
    ImageLayout layout;
    layout.head = std::move(im.bytes);
    layout.tail.assign(kDvdSector, 0);
    // The tag holds the anchor's own sector, the last of the volume.
    anchor(layout.tail.data(), volumeSectors - 1);
    return layout;
}

}  // namespace morvane
