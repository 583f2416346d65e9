/*
 * Builds the contents of the VideoCD and SuperVCD control files in memory from a VcdDisc: play
 * lists, their offset table, disc information, entry points, track table and scan points. The
 * functions return zero-filled buffers with fields set at fixed offsets, so bytes not written stay
 * 0. The play list size ties two of them together: makeInfo takes it as psdSize, so makePsd has to
 * run first when there is one.
 */
#include "disc/cd/vcd_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "disc/byte_fields.h"
#include "disc/cd/cd_sector.h"

namespace morvane::disc {
namespace {

// Disc addresses count the lead-in, so it is added here; putDuration below converts a length and
// leaves it out.
void putMsf(uint8_t* p, uint32_t discSector) {
    const auto msf = bcdMsf(discSector + kLeadInSectors);
    std::memcpy(p, msf.data(), 3);
}
// A playing time as minutes, seconds and frames in BCD.
void putDuration(uint8_t* p, double seconds) {
    const auto msf = bcdMsf(uint32_t(std::lround(seconds * kSectorsPerSecond)));
    std::memcpy(p, msf.data(), 3);
}

bool superVcd(const VcdDisc& d) { return d.format == CdFormat::SuperVcd; }
// Format version and system profile tag.
uint8_t version(const VcdDisc& d) { return superVcd(d) ? 1 : 2; }

FileBytes sized(uint32_t sectors) { return FileBytes(sectors * kForm1DataSize, 0); }

constexpr uint16_t kNoOffset = 0xFFFF;
constexpr size_t kPlayListHeader = 14;

size_t paddedToMultiplier(size_t n) {
    // Rounds up, since lists are addressed in units of the multiplier. If that were 8, three
    // tracks would need 14 + 6 = 20 bytes and take 24.
    return (n + kPsdOffsetMultiplier - 1) / kPsdOffsetMultiplier * kPsdOffsetMultiplier;
}

}  // namespace

// List 1 at offset 0: a play list of every track, then the end list.
FileBytes makePsd(const VcdDisc& disc) {
    const size_t tracks = disc.tracks.size();
    const size_t listSize = paddedToMultiplier(kPlayListHeader + 2 * tracks);
    FileBytes psd(listSize + kPsdOffsetMultiplier, 0);
    uint8_t* list = psd.data();
    list[0] = 0x10;
    list[1] = uint8_t(tracks);
    putBe16(list + 2, 1);
    putBe16(list + 4, kNoOffset);
    // The next list is the end list, which starts right after this one's padding.
    putBe16(list + 6, uint16_t(listSize / kPsdOffsetMultiplier));
    putBe16(list + 8, kNoOffset);
    double seconds = 0;
    for (const CdTrack& t : disc.tracks) seconds += t.seconds;
    // In fifteenths of a second, capped to fit 16 bits: beyond 4369 seconds the field stays at
    // 65535.
    putBe16(list + 10, uint16_t(std::min(65535.0, std::floor(seconds * 15))));
    // Track 1 of a VideoCD holds the file system, so the first title track is number 2.
    for (size_t i = 0; i < tracks; ++i) putBe16(list + kPlayListHeader + 2 * i, uint16_t(i + 2));
    psd[listSize] = 0x1F;
    return psd;
}

FileBytes makeLot() {
    FileBytes lot = sized(kLotSectors);
    std::memset(lot.data() + 2, 0xFF, lot.size() - 2);
    putBe16(lot.data() + 2, 0);  // list 1 at offset 0
    return lot;
}

FileBytes makeInfo(const VcdDisc& disc, uint32_t psdSize) {
    FileBytes info = sized(1);
    uint8_t* p = info.data();
    std::memcpy(p, superVcd(disc) ? "SUPERVCD" : "VIDEO_CD", 8);
    p[8] = version(disc);
    p[9] = 0;
    std::memset(p + 10, ' ', 16);
    std::memcpy(p + 10, disc.album.data(), std::min<size_t>(16, disc.album.size()));
    putBe16(p + 26, disc.volumes);
    putBe16(p + 28, disc.volume);
    // One bit a track, lowest bit first: index 9 sets bit 1 of p[31]. The 98 bits end in p[42],
    // just before the next field.
    for (size_t i = 0; i < disc.tracks.size() && i < 98; ++i)
        if (disc.tracks[i].pal) p[30 + i / 8] |= uint8_t(1 << (i % 8));
    p[43] = 0;  // no restriction, no special play
    putBe32(p + 44, psdSize);
    // No segment play items: the first segment address stays 00:00:00.
    p[51] = kPsdOffsetMultiplier;
    putBe16(p + 52, psdSize ? 1 : 0);  // lists in the LOT
    putBe16(p + 54, 0);
    return info;
}

FileBytes makeEntries(const VcdDisc& disc) {
    FileBytes entries = sized(1);
    uint8_t* p = entries.data();
    std::memcpy(p, "ENTRYVCD", 8);  // SuperVCD 1.0 keeps the VideoCD signature
    p[8] = version(disc);
    p[9] = 0;
    const size_t n = std::min(disc.entries.size(), kMaxEntries);
    putBe16(p + 10, uint16_t(n));
    for (size_t i = 0; i < n; ++i) {
        p[12 + 4 * i] = bcd(disc.entries[i].track);
        putMsf(p + 13 + 4 * i, disc.entries[i].sector);
    }
    return entries;
}

FileBytes makeTracks(const VcdDisc& disc) {
    FileBytes tracks = sized(1);
    uint8_t* p = tracks.data();
    std::memcpy(p, "TRACKSVD", 8);
    p[8] = 1;
    const size_t n = disc.tracks.size();
    p[10] = uint8_t(n);
    // All durations come first, then one content byte a track: with two tracks the durations fill
    // bytes 11 to 16 and the content bytes are 17 and 18.
    for (size_t i = 0; i < n; ++i) {
        putDuration(p + 11 + 3 * i, disc.tracks[i].seconds);
        // One audio stream; motion video, PAL (7) or NTSC (3).
        p[11 + 3 * n + i] = uint8_t((disc.tracks[i].pal ? 7 : 3) << 2 | 1);
    }
    return tracks;
}

FileBytes makeSearch(const VcdDisc& disc) {
    // The count is stored in 16 bits, so further points are left out. The file is sized to its
    // contents, not to whole sectors.
    const size_t n = std::min<size_t>(disc.scanPoints.size(), 65535);
    FileBytes search(13 + 3 * n, 0);
    uint8_t* p = search.data();
    std::memcpy(p, "SEARCHSV", 8);
    p[8] = 1;
    putBe16(p + 10, uint16_t(n));
    p[12] = 1;  // half-second steps
    for (size_t i = 0; i < n; ++i) putMsf(p + 13 + 3 * i, disc.scanPoints[i]);
    return search;
}

}  // namespace morvane::disc
