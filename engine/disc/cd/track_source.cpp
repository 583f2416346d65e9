/*
 * Cuts a title into tracks at GOP boundaries and fits the sound to the cut. titleSource makes the
 * whole title a track, and sliceAtGops derives a part from it, or from another part, by copying it
 * and moving its bounds. The slice also fixes the range of audio frames the part owns and lists
 * the packs outside it that hold some of them. fitSoundToPart later trims a pack to that range,
 * while trackPacks and gopPack give positions in the finished track.
 */
#include "disc/cd/track_source.h"

#include <algorithm>
#include <cmath>

#include "disc/cd/cd_sector.h"
#include "disc/cd/packet.h"

namespace morvane::disc {
namespace {

// The first audio frame that plays at or after time pts (90 kHz): a frame
// goes with the pictures its middle plays beside.
uint32_t frameAt(const SoundScan& s, double pts) {
    if (s.frameTicks <= 0) return 0;
    // Frame n has its middle at n + 0.5 frame lengths, so this finds the first middle at or after
    // pts. With 2160 ticks a frame, firstPts 0 and pts 5000, it gives 2: the middle of frame 1 is
    // at 3240, that of frame 2 at 5400.
    const double frames = std::ceil((pts - s.firstPts) / s.frameTicks - 0.5);
    return uint32_t(std::clamp(frames, 0.0, double(UINT32_MAX)));
}

bool holdsPartSound(const AudioPack& a, const CdTrackSource& t) {
    return a.lastFrame >= t.soundFrom && a.firstFrame < t.soundTo;
}

// The title's audio packs outside the part's packs [first, end) that hold its frames.
void findSoundOutside(CdTrackSource& t, uint32_t first, uint32_t end) {
    t.soundBefore.clear();
    t.soundAfter.clear();
    if (!t.sound) return;
    const std::vector<AudioPack>& packs = t.sound->packs;
    const auto byPack = [](const AudioPack& a, uint32_t pack) { return a.pack < pack; };
    const auto at = std::lower_bound(packs.begin(), packs.end(), first, byPack);
    // Walks back from the part's first pack and stops at the first one that ends before soundFrom,
    // as frame numbers do not fall along the file. Inserting at the front keeps the list in file
    // order.
    for (auto i = at; i != packs.begin() && std::prev(i)->lastFrame >= t.soundFrom; --i)
        if (holdsPartSound(*std::prev(i), t))
            t.soundBefore.insert(t.soundBefore.begin(), std::prev(i)->pack);
    for (auto i = std::lower_bound(at, packs.end(), end, byPack);
         i != packs.end() && i->firstFrame < t.soundTo; ++i)
        if (holdsPartSound(*i, t)) t.soundAfter.push_back(i->pack);
}

}  // namespace

CdTrackSource titleSource(const std::string& path, ProgramScan scan) {
    CdTrackSource t;
    t.path = path;
    // The opening packs carry the system headers and no sound or picture.
    while (t.titleOpening < scan.packs.size() && scan.packs[t.titleOpening] == PackKind::Empty)
        ++t.titleOpening;
    t.titlePacks = uint32_t(scan.packs.size());
    t.titleEnd = scan.programEnd;
    t.firstPts = scan.firstVideoPts;
    t.sound = std::make_shared<const SoundScan>(std::move(scan.sound));
    scan.sound = SoundScan{};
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
    // GOP and pack numbers in a track's scan count from its own first pack, so slicing a slice
    // adds up to the right place in the file.
    part.firstPack = track.firstPack + first;
    part.scan.packs.assign(whole.packs.begin() + first, whole.packs.begin() + last);
    part.scan.gops.clear();
    for (size_t g = begin; g < end; ++g)
        part.scan.gops.push_back({whole.gops[g].pack - first, whole.gops[g].seconds - start});
    part.scan.seconds = (end < whole.gops.size() ? whole.gops[end].seconds : whole.seconds) - start;
    part.leadPacks = part.firstPack > 0 ? track.titleOpening : 0;
    part.closing = track.titleEnd && part.firstPack + (last - first) < track.titlePacks;
    part.scan.programEnd = !part.closing && track.titleEnd;
    part.firstPts = track.firstPts + start * 90000;
    // Neighbouring parts cut from one track compute their shared boundary from the same GOP time,
    // so a frame falls to one of them and none is lost. At the track's own ends the copied limits
    // stay.
    if (track.sound) {
        if (begin > 0) part.soundFrom = frameAt(*track.sound, part.firstPts);
        if (end < whole.gops.size())
            part.soundTo = frameAt(*track.sound, track.firstPts + whole.gops[end].seconds * 90000);
    }
    findSoundOutside(part, part.firstPack, part.firstPack + (last - first));
    return part;
}

PackKind fitSoundToPart(const CdTrackSource& t, uint32_t filePack, uint8_t* pack) {
    Packet k;
    if (!t.sound || !firstPacket(pack, kForm2DataSize, k)) return PackKind::Audio;
    const std::vector<AudioPack>& packs = t.sound->packs;
    const auto a = std::lower_bound(packs.begin(), packs.end(), filePack,
                                    [](const AudioPack& p, uint32_t n) { return p.pack < n; });
    if (a == packs.end() || a->pack != filePack) return PackKind::Audio;
    if (a->firstFrame >= t.soundFrom && a->lastFrame < t.soundTo) return PackKind::Audio;
    // Bytes before the first frame start belong to firstFrame, begun before.
    const uint8_t* payload = pack + k.start + k.header;
    const size_t n = k.length - k.header;
    const bool continues = a->lead > 0;
    // The value n means no boundary found yet. Take a 2000-byte payload with lead 400, firstFrame
    // 2 and 800-byte frames, and a part that owns frame 3 alone: frame 3 sets from to 400, frame 4
    // sets to to 1200, and bytes [400, 1200) are kept.
    size_t from = continues && a->firstFrame >= t.soundFrom ? 0 : n;
    size_t to = continues && a->firstFrame >= t.soundTo ? 0 : n;
    int64_t pts = kNoPts;  // of the first frame kept that starts here
    uint32_t frame = continues ? a->firstFrame + 1 : a->firstFrame;
    for (size_t at = a->lead; at < n; ++frame) {
        if (frame >= t.soundFrom && from == n) from = at;
        if (frame >= t.soundTo && to == n) to = at;
        // A packet's stamp belongs to the first frame that starts in it, so it stays valid if that
        // frame is kept; for a later one the time is computed from the frame number.
        if (at >= from && at < to && pts == kNoPts)
            pts = at == a->lead ? kKeepPts
                                : std::llround(t.sound->firstPts + frame * t.sound->frameTicks);
        const size_t bytes = at + 3 <= n ? audioFrameOf(payload + at).bytes : 0;
        // Fewer than 3 header bytes left means this frame runs on into the next packet, so no
        // other frame starts here.
        if (bytes == 0) break;
        at += bytes;
    }
    keepPayload(pack, kForm2DataSize, from, to, pts);
    return from < to ? PackKind::Audio : PackKind::Empty;
}

uint32_t trackPacks(const CdTrackSource& t) {
    return t.leadPacks +
           uint32_t(t.soundBefore.size() + t.scan.packs.size() + t.soundAfter.size()) +
           (t.closing ? 1 : 0);
}

// Must match the order trackPacks counts in: what comes before the part's own packs shifts its
// GOPs, while soundAfter and the closing pack do not.
uint32_t gopPack(const CdTrackSource& t, size_t g) {
    return t.leadPacks + uint32_t(t.soundBefore.size()) + t.scan.gops[g].pack;
}

}  // namespace morvane::disc
