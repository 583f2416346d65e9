/*
 * Computes sector addresses by adding up track lengths, then derives entry and scan points from
 * them. planLayout runs first; the other two need its result for the same tracks in the same
 * order. Lengths come from trackPacks and positions within a track from gopPack, so both must
 * agree with what is written.
 */
#include "disc/cd/cd_layout.h"

#include <algorithm>
#include <cmath>

#include "disc/cd/cd_sector.h"

namespace morvane::disc {
namespace {

// One point per half second, counting time 0: 10.3 seconds give 21.
size_t searchPoints(double seconds) { return size_t(std::floor(seconds * 2)) + 1; }

}  // namespace

uint32_t sectorsOf(size_t bytes) { return uint32_t((bytes + kForm1DataSize - 1) / kForm1DataSize); }

double playingSeconds(const std::vector<CdTrackSource>& tracks) {
    double seconds = 0;
    for (const CdTrackSource& t : tracks) seconds += t.scan.seconds;
    return seconds;
}

CdLayout planLayout(CdFormat format, const std::vector<CdTrackSource>& tracks) {
    CdLayout l;
    uint32_t used = kExtendedPsdSector + 1;
    if (format == CdFormat::SuperVcd) {
        l.searchSector = kTracksSector + 1;
        used = l.searchSector + sectorsOf(13 + 3 * searchPoints(playingSeconds(tracks)));
    }
    l.track1Sectors = std::max(used, kMinTrackSectors);
    uint32_t next = l.track1Sectors;
    for (const CdTrackSource& t : tracks) {
        l.pregap.push_back(next);
        l.start.push_back(next + kPregapSectors);
        l.firstData.push_back(l.start.back() + kFrontMarginSectors);
        // With track 1 at 300 sectors, the first pre-gap starts at 300, the track at 450 and its
        // data at 480; 1000 packs then end it at 1525, where the next pre-gap begins.
        next = l.firstData.back() + trackPacks(t) + kRearMarginSectors;
        l.end.push_back(next);
    }
    l.total = next;
    return l;
}

std::vector<CdEntry> entryPoints(const std::vector<CdTrackSource>& tracks, const CdLayout& l,
                                 double chapterSeconds) {
    std::vector<CdEntry> entries;
    for (size_t t = 0; t < tracks.size(); ++t) {
        const uint8_t track = uint8_t(t + 2);
        entries.push_back({track, l.firstData[t]});
        if (chapterSeconds <= 0) continue;
        double due = chapterSeconds;
        const auto& gops = tracks[t].scan.gops;
        for (size_t g = 0; g < gops.size(); ++g) {
            if (gops[g].seconds < due) continue;
            entries.push_back({track, l.firstData[t] + gopPack(tracks[t], g)});
            while (due <= gops[g].seconds) due += chapterSeconds;
        }
    }
    // Entries past the limit are dropped from the end of the disc.
    if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);
    return entries;
}

std::vector<uint32_t> scanPoints(const std::vector<CdTrackSource>& tracks, const CdLayout& l) {
    std::vector<uint32_t> points;
    // Time only rises, so track and GOP move forward and never restart; rounding past the end
    // stays on the last track.
    size_t track = 0, gop = 0;
    double trackStart = 0;
    const size_t count = searchPoints(playingSeconds(tracks));
    for (size_t i = 0; i < count; ++i) {
        const double t = 0.5 * double(i);
        while (track + 1 < tracks.size() && t >= trackStart + tracks[track].scan.seconds) {
            trackStart += tracks[track++].scan.seconds;
            gop = 0;
        }
        const auto& gops = tracks[track].scan.gops;
        while (gop + 1 < gops.size() && gops[gop + 1].seconds <= t - trackStart) ++gop;
        points.push_back(l.firstData[track] + gopPack(tracks[track], gop));
    }
    return points;
}

}  // namespace morvane::disc
