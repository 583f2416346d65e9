/*
 * Patches the scan information blocks of a finished program file in place, giving each I-frame the
 * disc addresses of its direct neighbours and of I-frames about seven seconds away.
 * ComputeScanOffsets loads the sector list from the scan file, derives the jump distance from the
 * average GOP length, then walks the program file block by block. The n-th block found is paired
 * with the n-th list entry, so both must be in the same order. Cancelling or failing midway leaves
 * the blocks patched so far in the file.
 */
#include "mux/scan_offsets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "base/progress.h"
#include "base/run_context.h"
#include "mux/bit_reader.h"
#include "mux/mux_state.h"

namespace morvane {
namespace {

// Two decimal digits in one byte, for values up to 99: 37 becomes 0x37.
uint8_t bcd(uint32_t v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }

bool readSectorList(const TempFile& scan, std::vector<uint32_t>& sectors) {
    struct stat st;
    if (fstat(scan.fd(), &st) != 0) {
        postMessage("Unable to get the size of the SVCD temporary file %s.", scan.path().c_str());
        return false;
    }
    // Entries are 4-byte little-endian sector numbers; a trailing partial entry is ignored. An
    // empty file gives an empty list, not an error.
    const size_t count = static_cast<size_t>(st.st_size) / 4;
    std::vector<uint8_t> bytes(count * 4);
    if (pread(scan.fd(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        postMessage("Unable to read from SVCD temporary file %s, offset = %u, size = %u",
                    scan.path().c_str(), 0u, static_cast<unsigned>(bytes.size()));
        return false;
    }
    sectors.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* b = &bytes[4 * i];
        // The top byte is widened first, as shifting an int by 24 could reach its sign bit.
        sectors[i] = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
    return true;
}

// Moves the reader just past the next 00 00 01 B2 10 0E; false at the end.
bool findScanBlock(BitReader& r) {
    uint32_t tag;
    while (r.seekSync(0x000001B2, 32)) {
        // Other user data is passed over. On success the reader stands on the first of the 12
        // address bytes.
        if (r.readBits(16, tag) && tag == 0x100E) return true;
    }
    return false;
}

void reportAddresses(int i, const uint8_t a[12]) {
    const char* names[4] = {
        "    Prev I Offset: %02X:%02X:%02X", "    Next I Offset: %02X:%02X:%02X",
        "    Back I Offset: %02X:%02X:%02X", "    Forw I Offset: %02X:%02X:%02X"};
    postDiagnostic("  i frame: %d", i);
    for (int k = 0; k < 4; ++k)
        postDiagnostic(names[k], a[3 * k], a[3 * k + 1] & 0x7F, a[3 * k + 2] & 0x7F);
}

// Needs a non-empty list, as count - 1 would wrap. With 10 entries and step 4, entry 2 gets 1, 3,
// 0 and 6, and entry 7 gets 6, 8, 3 and 9: far jumps clamp to the ends, while a missing direct
// neighbour becomes FF FF FF.
void fillAddresses(const std::vector<uint32_t>& sectors, size_t i, size_t step, uint8_t a[12]) {
    const size_t count = sectors.size();
    const size_t last = count - 1;
    auto put = [&](int slot, bool present, size_t index) {
        if (present)
            sectorAddress(sectors[index], a + 3 * slot);
        else
            a[3 * slot] = a[3 * slot + 1] = a[3 * slot + 2] = 0xFF;
    };
    put(0, i > 0, i > 0 ? i - 1 : 0);
    put(1, i < last, i + 1);
    put(2, true, i >= step ? i - step : 0);
    put(3, true, i + step + 1 < count ? i + step : last);
}

}  // namespace

// Sector 10000 is minute 2, second 13, sector 25, stored as 02 93 A5. The set top bits keep the
// last two bytes from being zero, so an address cannot contain a 00 00 01 start code prefix.
void sectorAddress(uint32_t sector, uint8_t out[3]) {
    out[0] = bcd(sector / 4500);
    sector %= 4500;
    out[1] = static_cast<uint8_t>(0x80 | bcd(sector / 75));
    out[2] = static_cast<uint8_t>(0x80 | bcd(sector % 75));
}

bool ComputeScanOffsets(const VideoStreamInfo& video) {
    MuxState& m = muxState();
    const char* name = m.programName.c_str();
    const double rate = videoFrameRate(video.frameRateCode);
    if (rate <= 0) {
        postDiagnostic("  SVCD scan offsets aborted, invalid frame rate");
        return true;
    }
    if (video.gops == 0) {
        postDiagnostic("  SVCD scan offsets aborted, no GOP headers found");
        return true;
    }
    std::vector<uint32_t> sectors;
    if (!readSectorList(*m.scanFile, sectors)) return false;
    const int count = static_cast<int>(sectors.size());
    postDiagnostic("  Calculating %d SVCD user data scan offsets for file %s", count, name);
    if (count == 0) return true;
    BitReader r;
    if (!r.open(name)) return false;
    // Pictures in seven seconds over the rounded GOP length, rounded up: 25 frames a second and
    // GOPs of 15 give 175 / 15, so step 12. With pulldown 24 coded pictures a second are assumed,
    // hence 168.
    const double gop = std::floor(static_cast<double>(video.pictures) / video.gops + 0.5);
    const double window = video.detectedPulldown ? 168 : 7 * rate;
    const size_t step = static_cast<size_t>(std::ceil(window / std::max(1.0, gop)));
    int lastPercent = -1;
    for (int i = 0; i < count; ++i) {
        if (cancelRequested()) return false;
        const int percent = 100 * i / count;
        if (percent != lastPercent) {
            lastPercent = percent;
            char status[96];
            std::snprintf(status, sizeof status, "SVCD Scan Offsets: %d%% - %d of %d  I-Frames.",
                          percent, i, count);
            reportProgress(status, percent);
        }
        if (!findScanBlock(r)) {
            postMessage("Could not find User Data at I-frame %d in file %s.", i, name);
            return false;
        }
        uint8_t a[12];
        fillAddresses(sectors, static_cast<size_t>(i), step, a);
        if (pwrite(m.programFile, a, sizeof a, static_cast<off_t>(r.bytePosition())) !=
            static_cast<ssize_t>(sizeof a)) {
            encodingRun().writeError = true;
            postMessage("Unable to write to program file %s.", name);
            return false;
        }
        if (encodingRun().params.verbose) reportAddresses(i, a);
    }
    postDiagnostic("SVCD Scan Offsets: 100%% - %d of %d  I-Frames.", count, count);
    postDiagnostic("  Finished calculating SVCD scan offsets for file %s", name);
    return true;
}

}  // namespace morvane
