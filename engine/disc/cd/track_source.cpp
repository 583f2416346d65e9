#include "disc/cd/track_source.h"

namespace morvane::disc {

CdTrackSource titleSource(const std::string& path, ProgramScan scan) {
    CdTrackSource t;
    t.path = path;
    // The opening packs carry the system headers and no sound or picture.
    while (t.titleOpening < scan.packs.size() && scan.packs[t.titleOpening] == PackKind::Empty)
        ++t.titleOpening;
    t.titlePacks = uint32_t(scan.packs.size());
    t.titleEnd = scan.programEnd;
    t.scan = std::move(scan);
    return t;
}

CdTrackSource sliceAtGops(const CdTrackSource& track, size_t begin, size_t end) {
    const ProgramScan& whole = track.scan;
    // A track's start keeps the packs before its first GOP (the system headers).
    const uint32_t first = begin == 0 ? 0 : whole.gops[begin].pack;
    const uint32_t last =
        end < whole.gops.size() ? whole.gops[end].pack : uint32_t(whole.packs.size());
    const double start = whole.gops[begin].seconds;
    CdTrackSource part = track;
    part.firstPack = track.firstPack + first;
    part.scan.packs.assign(whole.packs.begin() + first, whole.packs.begin() + last);
    part.scan.gops.clear();
    for (size_t g = begin; g < end; ++g)
        part.scan.gops.push_back({whole.gops[g].pack - first, whole.gops[g].seconds - start});
    part.scan.seconds = (end < whole.gops.size() ? whole.gops[end].seconds : whole.seconds) - start;
    part.leadPacks = part.firstPack > 0 ? track.titleOpening : 0;
    part.closing = track.titleEnd && part.firstPack + (last - first) < track.titlePacks;
    part.scan.programEnd = !part.closing && track.titleEnd;
    return part;
}

uint32_t trackPacks(const CdTrackSource& t) {
    return t.leadPacks + uint32_t(t.scan.packs.size()) + (t.closing ? 1 : 0);
}

uint32_t gopPack(const CdTrackSource& t, size_t g) { return t.leadPacks + t.scan.gops[g].pack; }

}  // namespace morvane::disc
