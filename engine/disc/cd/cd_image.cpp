/*
 * Turns a request into a raw image and its cue sheet. CdImageWriter first plans the layout, builds
 * the control files and file system sectors from it, then streams track 1 and the MPEG tracks in
 * ascending sector order through one SectorSink. The addresses in the control files, the directory
 * and the cue sheet all come from the same CdLayout, so a change in what a track writes must be
 * matched in planLayout. The cue sheet reads the layout that write() leaves behind, so it can be
 * made only after the image.
 */
#include "disc/cd/cd_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "disc/cd/cd_layout.h"
#include "disc/cd/cd_sector.h"
#include "disc/cd/pack_clock.h"
#include "disc/cd/packet.h"
#include "disc/cd/program_scan.h"
#include "disc/cd/sector_sink.h"
#include "disc/iso9660.h"

namespace morvane::disc {
namespace {

constexpr uint8_t kMpegFile = 1;

// AVSEQ01 and on: the track's number among the MPEG tracks.
std::string sequenceName(const std::string& prefix, size_t i, const std::string& suffix) {
    // Index 0 gives "01" and index 97 gives "98". Only the last two digits are kept, and the limit
    // of 98 tracks in writeCdImage keeps the names distinct.
    const size_t n = i + 1;
    return prefix + char('0' + n / 10 % 10) + char('0' + n % 10) + suffix;
}

// Real time without a video, audio or data bit. Margins, lead packs and the closing pack use it,
// as does a pack that is neither picture nor sound.
constexpr Subheader kMargin{kMpegFile, 0, kRealTime, 0};

Subheader subheaderOf(PackKind kind) {
    if (kind == PackKind::Video) return {kMpegFile, 1, kRealTime | kVideo, 0x0F};
    if (kind == PackKind::Audio) return {kMpegFile, 1, kRealTime | kAudio, 0x7F};
    return kMargin;
}

// The directory takes the exact size of bytes in plan(); writeTrack1 later pads them with zeros to
// whole sectors.
struct Form1File {
    std::string path;
    uint32_t sector;
    FileBytes bytes;
};

// One disc being written: the plan, the control files and the file system.
class CdImageWriter {
public:
    explicit CdImageWriter(const CdImageRequest& r) : r_(r) {}

    bool write(int fd, std::string& error);
    std::string cueSheet(const std::string& binName) const;

private:
    void plan();
    void writeTrack1(SectorSink& out);
    bool writeTrack(SectorSink& out, size_t t, std::string& error);
    bool report(uint32_t sector) const {
        // Without a callback the writing goes on. The product is taken in 64 bits because sector *
        // 100 would overflow 32 bits on large values, and max keeps an empty layout from dividing
        // by zero. Sector 165000 of 330000 reports 50.
        return !r_.progress ||
               r_.progress(int(uint64_t(sector) * 100 / std::max(1u, layout_.total)));
    }

    // Held by reference, so the request must outlive the writer.
    const CdImageRequest& r_;
    CdLayout layout_;
    std::vector<Form1File> files_;
    // Owns the file system's sectors, keyed by disc sector; writeTrack1 points into these bytes
    // while it writes.
    std::map<uint32_t, FileBytes> iso_;
    std::vector<uint32_t> isoRecordEnds_;
};

// The layout comes first because the track list, entry points, scan points and file addresses
// below are all taken from it.
void CdImageWriter::plan() {
    const bool svcd = r_.format == CdFormat::SuperVcd;
    layout_ = planLayout(r_.format, r_.tracks);

    VcdDisc disc;
    disc.format = r_.format;
    disc.album = r_.album;
    disc.volumes = r_.volumes;
    disc.volume = r_.volume;
    for (size_t t = 0; t < r_.tracks.size(); ++t)
        disc.tracks.push_back(
            {layout_.start[t], layout_.firstData[t], r_.tracks[t].scan.seconds, r_.pal});
    disc.entries = entryPoints(r_.tracks, layout_, r_.chapterSeconds);
    // Built before the other files because makeInfo is given its size.
    const FileBytes psd = makePsd(disc);
    const std::string dir = svcd ? "SVCD/" : "VCD/";
    const std::string ext = svcd ? ".SVD" : ".VCD";
    files_ = {{dir + "INFO" + ext, kInfoSector, makeInfo(disc, uint32_t(psd.size()))},
              {dir + "ENTRIES" + ext, kEntriesSector, makeEntries(disc)},
              {dir + "LOT" + ext, kLotSector, makeLot()},
              {dir + "PSD" + ext, kPsdSector, psd}};
    if (!svcd) {
        files_.push_back({"EXT/LOT_X.VCD", kExtendedLotSector, makeLot()});
        files_.push_back({"EXT/PSD_X.VCD", kExtendedPsdSector, psd});
    }
    if (svcd) {
        // The scan points must be in disc before makeTracks and makeSearch are called with it.
        // planLayout reserved the room for SEARCH.DAT from the same count of points.
        disc.scanPoints = scanPoints(r_.tracks, layout_);
        files_.push_back({dir + "TRACKS.SVD", kTracksSector, makeTracks(disc)});
        files_.push_back({dir + "SEARCH.DAT", layout_.searchSector, makeSearch(disc)});
    }

    IsoVolume v;
    v.systemId = v.applicationId = "CD-RTOS CD-BRIDGE";
    v.volumeId = svcd ? "SUPERVCD" : "VIDEOCD";
    v.volumeSetId = r_.album;
    v.volumeSetSize = r_.volumes;
    v.volumeSequence = r_.volume;
    v.created = r_.created;
    v.xa = true;
    IsoWriter iso(v);
    for (const char* folder : {"CDI", "EXT", "SEGMENT"}) iso.addDirectory(folder);
    for (const Form1File& f : files_) iso.addFile({f.path, f.sector, uint32_t(f.bytes.size())});
    for (size_t t = 0; t < r_.tracks.size(); ++t) {
        const std::string name =
            svcd ? sequenceName("MPEG2/AVSEQ", t, ".MPG") : sequenceName("MPEGAV/AVSEQ", t, ".DAT");
        // The file covers both margins and the packs but not the pre-gap. Its size counts 2048
        // bytes a sector although a Form 2 sector carries 2324, so 1000 sectors are entered as
        // 2,048,000 bytes.
        const uint32_t sectors = layout_.end[t] - layout_.start[t];
        iso.addFile({name, layout_.start[t], sectors * kForm1DataSize, XaForm::Form2, kMpegFile});
    }
    // Follows the last addFile, since the sectors and record ends read next depend on everything
    // that was added.
    iso.place();
    iso_ = iso.sectors(layout_.total);
    isoRecordEnds_ = iso.recordEnds();
}

// File system sectors and control files; the last sector of each record
// (descriptor set, path table, directory, file) marks its end.
void CdImageWriter::writeTrack1(SectorSink& out) {
    // The map merges two sources and yields them in ascending order, which the sequential sink
    // needs. It holds pointers only, so iso_ and files_ must not change until the loop below is
    // done.
    std::map<uint32_t, std::pair<const uint8_t*, bool>> form1;  // sector: data, last of its record
    for (const auto& [sector, bytes] : iso_) form1[sector] = {bytes.data(), false};
    // Each end has to be a sector that iso_ holds, because indexing a missing key would add an
    // entry with a null data pointer.
    for (uint32_t end : isoRecordEnds_) form1[end].second = true;
    for (Form1File& f : files_) {
        // Done before pointers are taken, as resize may move the bytes. Even an empty file gets
        // one sector, and 2049 bytes become 4096: two sectors, of which the second is marked as
        // the end.
        f.bytes.resize(std::max<size_t>(sectorsOf(f.bytes.size()), 1) * kForm1DataSize, 0);
        const uint32_t n = sectorsOf(f.bytes.size());
        for (uint32_t i = 0; i < n; ++i)
            form1[f.sector + i] = {f.bytes.data() + i * kForm1DataSize, i + 1 == n};
    }
    for (const auto& [sector, content] : form1) {
        out.empty(sector);
        const uint8_t end = content.second ? kEndOfRecord | kEndOfFile : 0;
        // The submode is 0x08 within a record and 0x89 in its last sector.
        out.form1({0, 0, uint8_t(kData | end), 0}, content.first);
    }
    // Fills up to the planned length, where the first track's pre-gap starts.
    out.empty(layout_.track1Sectors);
}

// An audio pack of the title outside the part's packs that holds some of its sound.
bool writeOutsideSound(SectorSink& out, PackReader& file, const CdTrackSource& track,
                       const std::vector<uint32_t>& packs, uint8_t* pack) {
    // Packs are read by their number in the title. The kind that fitSoundToPart returns, not the
    // original one, picks the subheader.
    for (uint32_t p : packs) {
        if (!file.read(p, pack)) return false;
        out.form2(subheaderOf(fitSoundToPart(track, p, pack)), pack);
    }
    return true;
}

// Writes in the order the layout counts: pre-gap, front margin, lead packs, sound before the part,
// the part, sound after it, closing pack, rear margin. Returns false with a message on a read
// failure, and with an empty error when the progress callback stops it.
bool CdImageWriter::writeTrack(SectorSink& out, size_t t, std::string& error) {
    const CdTrackSource& track = r_.tracks[t];
    out.empty(layout_.start[t]);
    out.empty(layout_.firstData[t], kMargin);
    PackReader file(track.path);
    // Set in advance so that each early return below carries it; a stop and the successful end
    // clear it.
    error = "Unable to read back a title of " + r_.cuePath + ".";
    uint8_t pack[kForm2DataSize];
    PackClock clock;
    const uint32_t before = uint32_t(track.soundBefore.size());
    // The title's opening packs, clocked to end where the part begins.
    if (track.leadPacks > 0) {
        // The pack that will directly follow the lead packs supplies the clock they count back
        // from.
        const uint32_t first = before > 0 ? track.soundBefore.front() : track.firstPack;
        if (!file.read(first, pack) || !readPackClock(pack, clock)) return false;
        const uint64_t step = packTicks(clock, kForm2DataSize);
        for (uint32_t i = 0; i < track.leadPacks; ++i) {
            PackClock lead = clock;
            // With three lead packs they are clocked three, two and one steps before that pack.
            // The min stops the unsigned clock at zero instead of letting it wrap.
            lead.scr -= std::min(lead.scr, (track.leadPacks - i) * step);
            if (!file.read(i, pack)) return false;
            writePackClock(pack, lead);
            out.form2(kMargin, pack);
        }
    }
    if (!writeOutsideSound(out, file, track, track.soundBefore, pack) ||
        !file.seek(track.firstPack))
        return false;
    // SuperVCD scan information of a part of a title counts from the part's start.
    const bool cutScan = r_.format == CdFormat::SuperVcd && (track.firstPack > 0 || track.closing);
    const uint32_t scanEnd = track.firstPack + uint32_t(track.scan.packs.size());
    // The pack's number in the title, which fitSoundToPart needs; it must advance with every pack
    // read.
    uint32_t index = track.firstPack;
    for (PackKind kind : track.scan.packs) {
        if (!file.next(pack)) return false;
        // Sound that is no longer audio after fitting gets the subheader of its new kind.
        if (kind == PackKind::Audio) kind = fitSoundToPart(track, index, pack);
        // The lead and outside sound packs lie ahead of the part on the disc, so their number is
        // added to each moved offset.
        if (cutScan && kind == PackKind::Video)
            moveScanOffsets(pack, sizeof pack, track.firstPack, scanEnd, track.leadPacks + before);
        out.form2(subheaderOf(kind), pack);
        ++index;
        // Often enough that a stop is heard within a small image, too.
        if (out.next() % 512 == 0 && !report(out.next())) {
            // An empty error tells a requested stop from a failure.
            error.clear();
            return false;
        }
    }
    if (!writeOutsideSound(out, file, track, track.soundAfter, pack)) return false;
    // The title's program end, clocked after the part's last pack.
    if (track.closing) {
        // The buffer still holds the last pack read, from the sound after the part or else from
        // the part itself, so its clock must be taken before the next read overwrites it.
        if (!readPackClock(pack, clock)) return false;
        clock.scr += packTicks(clock, kForm2DataSize);
        if (!file.read(track.titlePacks - 1, pack)) return false;
        writePackClock(pack, clock);
        out.form2(kMargin, pack);
    }
    error.clear();
    // All but the last sector of the rear margin; the last one carries the end of record and end
    // of file bits.
    out.empty(layout_.end[t] - 1, kMargin);
    Subheader last = kMargin;
    last.submode |= kEndOfRecord | kEndOfFile;
    out.empty(layout_.end[t], last);
    return true;
}

// plan() has to come first, as both writing steps use the layout and files it fills in.
bool CdImageWriter::write(int fd, std::string& error) {
    plan();
    SectorSink out(fd);
    writeTrack1(out);
    for (size_t t = 0; t < r_.tracks.size(); ++t)
        if (!writeTrack(out, t, error)) return false;
    // The sink's other calls are not checked, so this is where a failed write shows up.
    if (!out.flush()) {
        error = "Unable to write the disc image " + binPathFor(r_.cuePath) + ": " +
                std::strerror(errno) + ".";
        return false;
    }
    return true;
}

// A position within the image file, without the 150 sectors that sector headers add. Sector 450
// gives 00:06:00, since 4500 sectors make a minute.
std::string msf(uint32_t sector) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", sector / 4500, sector / 75 % 60,
                  sector % 75);
    return text;
}

std::string CdImageWriter::cueSheet(const std::string& binName) const {
    std::string cue = "FILE \"" + binName + "\" BINARY\n";
    cue += "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
    for (size_t t = 0; t < r_.tracks.size(); ++t) {
        char track[40];
        // The number is t + 2 because track 1 holds the file system.
        std::snprintf(track, sizeof track, "  TRACK %02zu MODE2/2352\n", t + 2);
        cue += track;
        // The pre-gap's sectors are in the image itself, so it is given as INDEX 00 at its own
        // position.
        cue += "    INDEX 00 " + msf(layout_.pregap[t]) + "\n";
        cue += "    INDEX 01 " + msf(layout_.start[t]) + "\n";
    }
    return cue;
}

// The image's sectors into the file at path; shown names it.
bool writeImageFile(const std::string& path, const std::string& shown, CdImageWriter& writer,
                    std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // When the file cannot be opened, write() and with it plan() never run.
    bool ok = fd >= 0 && writer.write(fd, error);
    if (fd >= 0) ok = ::fsync(fd) == 0 && ::close(fd) == 0 && ok;
    if (!ok && error.empty() && fd < 0)
        error = "Unable to write the disc image " + shown + ": " + std::strerror(errno) + ".";
    return ok;
}

bool writeText(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Closing comes first in the test so that it happens after a short write too. Its result
    // counts because buffered bytes may reach the file only then.
    return std::fclose(f) == 0 && written;
}

}  // namespace

std::string withoutExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot in a folder name does not count: "a.b/film" stays whole, while "a.b/film.cue" loses
    // ".cue".
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return hasExt ? path.substr(0, dot) : path;
}

std::string binPathFor(const std::string& cuePath) { return withoutExtension(cuePath) + ".bin"; }

uint32_t cdImageSectors(CdFormat format, const std::vector<CdTrackSource>& tracks) {
    return planLayout(format, tracks).total;
}

bool writeCdImage(const CdImageRequest& request, std::string& error) {
    // A CD has at most 99 tracks and the file system takes the first.
    if (request.tracks.empty() || request.tracks.size() > kMaxMpegTracks) {
        error = "A VideoCD or SuperVCD holds 1 to 98 MPEG tracks.";
        return false;
    }
    CdImageWriter writer(request);
    const std::string binPath = binPathFor(request.cuePath);
    if (!writeImageFile(request.binFile, binPath, writer, error)) return false;
    // The cue sheet names the final .bin, not binFile where the bytes go now. Without a slash,
    // rfind gives npos and adding 1 wraps to 0, which keeps the whole name.
    const std::string binName = binPath.substr(binPath.rfind('/') + 1);
    if (!writeText(request.cueFile, writer.cueSheet(binName))) {
        error =
            "Unable to write the disc image " + request.cuePath + ": " + std::strerror(errno) + ".";
        return false;
    }
    return true;
}

}  // namespace morvane::disc
