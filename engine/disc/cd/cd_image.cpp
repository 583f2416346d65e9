#include "disc/cd/cd_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "disc/cd/cd_sector.h"
#include "disc/cd/pack_clock.h"
#include "disc/cd/packet.h"
#include "disc/cd/program_scan.h"
#include "disc/iso9660.h"

namespace morvane::disc {
namespace {

// After the space kept for the PSD: SuperVCD's TRACKS and SEARCH, or the
// VideoCD's extended play lists (the same lists: they hold no selections).
constexpr uint32_t kTracksSector = 225;
constexpr uint32_t kExtendedLotSector = 225, kExtendedPsdSector = kExtendedLotSector + kLotSectors;
constexpr uint8_t kMpegFile = 1;

uint32_t sectorsOf(size_t bytes) { return uint32_t((bytes + kForm1DataSize - 1) / kForm1DataSize); }

size_t searchPoints(double seconds) { return size_t(std::floor(seconds * 2)) + 1; }

// Where everything lies on the disc.
struct Layout {
    uint32_t searchSector = 0;
    uint32_t track1Sectors = 0;
    std::vector<uint32_t> pregap, start, firstData, end;  // per MPEG track
    uint32_t total = 0;
};

Layout planLayout(CdFormat format, const std::vector<CdTrackSource>& tracks) {
    double seconds = 0;
    for (const CdTrackSource& t : tracks) seconds += t.scan.seconds;
    Layout l;
    uint32_t used = kExtendedPsdSector + 1;
    if (format == CdFormat::SuperVcd) {
        l.searchSector = kTracksSector + 1;
        used = l.searchSector + sectorsOf(13 + 3 * searchPoints(seconds));
    }
    l.track1Sectors = std::max(used, kMinTrackSectors);
    uint32_t next = l.track1Sectors;
    for (const CdTrackSource& t : tracks) {
        const uint32_t n = trackPacks(t);
        l.pregap.push_back(next);
        l.start.push_back(next + kPregapSectors);
        l.firstData.push_back(l.start.back() + kFrontMarginSectors);
        next = l.firstData.back() + n + kRearMarginSectors;
        l.end.push_back(next);
    }
    l.total = next;
    return l;
}

// AVSEQ01 and on: the track's number among the MPEG tracks.
std::string sequenceName(const std::string& prefix, size_t i, const std::string& suffix) {
    const size_t n = i + 1;
    return prefix + char('0' + n / 10 % 10) + char('0' + n % 10) + suffix;
}

std::vector<CdEntry> entryPoints(const std::vector<CdTrackSource>& tracks, const Layout& l,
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
    if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);
    return entries;
}

std::vector<uint32_t> scanPoints(const std::vector<CdTrackSource>& tracks, const Layout& l,
                                 double seconds) {
    std::vector<uint32_t> points;
    size_t track = 0, gop = 0;
    double trackStart = 0;
    for (size_t i = 0; i < searchPoints(seconds); ++i) {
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

constexpr Subheader kMargin{kMpegFile, 0, kRealTime, 0};

Subheader subheaderOf(PackKind kind) {
    if (kind == PackKind::Video) return {kMpegFile, 1, kRealTime | kVideo, 0x0F};
    if (kind == PackKind::Audio) return {kMpegFile, 1, kRealTime | kAudio, 0x7F};
    return kMargin;
}

// A program file read pack by pack.
class PackReader {
public:
    explicit PackReader(const std::string& path) : f_(std::fopen(path.c_str(), "rb")) {}
    ~PackReader() {
        if (f_) std::fclose(f_);
    }
    PackReader(const PackReader&) = delete;
    PackReader& operator=(const PackReader&) = delete;

    bool seek(uint32_t index) {
        return f_ && fseeko(f_, off_t(index) * kForm2DataSize, SEEK_SET) == 0;
    }
    bool next(uint8_t* pack) {
        return f_ && std::fread(pack, 1, kForm2DataSize, f_) == kForm2DataSize;
    }
    bool read(uint32_t index, uint8_t* pack) { return seek(index) && next(pack); }

private:
    FILE* f_;
};

struct Form1File {
    std::string path;
    uint32_t sector;
    FileBytes bytes;
};

// Writes raw sectors in order to a file descriptor.
class SectorSink {
public:
    explicit SectorSink(int fd) : fd_(fd) { buffer_.reserve(kBatch * kRawSectorSize); }
    uint32_t next() const { return next_; }
    bool failed() const { return failed_; }

    void form1(Subheader sh, const uint8_t* data) {
        makeForm1Sector(sector_, next_, sh, data);
        push();
    }
    void form2(Subheader sh, const uint8_t* data) {
        makeForm2Sector(sector_, next_, sh, data);
        push();
    }
    void empty(uint32_t until, Subheader sh = {}) {
        static const uint8_t zeros[kForm2DataSize] = {};
        while (next_ < until) form2(sh, zeros);
    }
    bool flush() {
        size_t done = 0;
        while (!failed_ && done < buffer_.size()) {
            const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                failed_ = true;
            else
                done += size_t(n);
        }
        buffer_.clear();
        return !failed_;
    }

private:
    static constexpr size_t kBatch = 256;
    void push() {
        buffer_.insert(buffer_.end(), sector_.begin(), sector_.end());
        ++next_;
        if (buffer_.size() >= kBatch * kRawSectorSize) flush();
    }

    int fd_;
    uint32_t next_ = 0;
    bool failed_ = false;
    RawSector sector_{};
    std::vector<uint8_t> buffer_;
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
        return !r_.progress ||
               r_.progress(int(uint64_t(sector) * 100 / std::max(1u, layout_.total)));
    }

    const CdImageRequest& r_;
    Layout layout_;
    std::vector<Form1File> files_;
    std::map<uint32_t, FileBytes> iso_;
    std::vector<uint32_t> isoRecordEnds_;
};

void CdImageWriter::plan() {
    const bool svcd = r_.format == CdFormat::SuperVcd;
    double seconds = 0;
    for (const CdTrackSource& t : r_.tracks) seconds += t.scan.seconds;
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
        disc.scanPoints = scanPoints(r_.tracks, layout_, seconds);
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
        const uint32_t sectors = layout_.end[t] - layout_.start[t];
        iso.addFile({name, layout_.start[t], sectors * kForm1DataSize, XaForm::Form2, kMpegFile});
    }
    iso.place();
    iso_ = iso.sectors(layout_.total);
    isoRecordEnds_ = iso.recordEnds();
}

// File system sectors and control files; the last sector of each record
// (descriptor set, path table, directory, file) marks its end.
void CdImageWriter::writeTrack1(SectorSink& out) {
    std::map<uint32_t, std::pair<const uint8_t*, bool>> form1;  // sector: data, last of its record
    for (const auto& [sector, bytes] : iso_) form1[sector] = {bytes.data(), false};
    for (uint32_t end : isoRecordEnds_) form1[end].second = true;
    for (Form1File& f : files_) {
        f.bytes.resize(std::max<size_t>(sectorsOf(f.bytes.size()), 1) * kForm1DataSize, 0);
        const uint32_t n = sectorsOf(f.bytes.size());
        for (uint32_t i = 0; i < n; ++i)
            form1[f.sector + i] = {f.bytes.data() + i * kForm1DataSize, i + 1 == n};
    }
    for (const auto& [sector, content] : form1) {
        out.empty(sector);
        const uint8_t end = content.second ? kEndOfRecord | kEndOfFile : 0;
        out.form1({0, 0, uint8_t(kData | end), 0}, content.first);
    }
    out.empty(layout_.track1Sectors);
}

bool CdImageWriter::writeTrack(SectorSink& out, size_t t, std::string& error) {
    const CdTrackSource& track = r_.tracks[t];
    out.empty(layout_.start[t]);
    out.empty(layout_.firstData[t], kMargin);
    PackReader file(track.path);
    error = "Unable to read from program file " + track.path + ".";
    uint8_t pack[kForm2DataSize];
    PackClock clock;
    // The title's opening packs, clocked to end where the part begins.
    if (track.leadPacks > 0) {
        if (!file.read(track.firstPack, pack) || !readPackClock(pack, clock)) return false;
        const uint64_t step = packTicks(clock, kForm2DataSize);
        for (uint32_t i = 0; i < track.leadPacks; ++i) {
            PackClock lead = clock;
            lead.scr -= std::min(lead.scr, (track.leadPacks - i) * step);
            if (!file.read(i, pack)) return false;
            writePackClock(pack, lead);
            out.form2(kMargin, pack);
        }
    }
    if (!file.seek(track.firstPack)) return false;
    bool soundCut = track.leadPacks > 0;  // the part's first audio pack may begin inside a frame
    // SuperVCD scan information of a part of a title counts from the part's start.
    const bool cutScan = r_.format == CdFormat::SuperVcd && (track.firstPack > 0 || track.closing);
    const uint32_t scanEnd = track.firstPack + uint32_t(track.scan.packs.size());
    for (PackKind kind : track.scan.packs) {
        if (!file.next(pack)) return false;
        if (soundCut && kind == PackKind::Audio) {
            startAudioAtFrame(pack, sizeof pack);
            soundCut = false;
        }
        if (cutScan && kind == PackKind::Video)
            moveScanOffsets(pack, sizeof pack, track.firstPack, scanEnd, track.leadPacks);
        out.form2(subheaderOf(kind), pack);
        if (out.next() % 4096 == 0 && !report(out.next())) {
            error.clear();
            return false;
        }
    }
    // The title's program end, clocked after the part's last pack.
    if (track.closing) {
        if (!readPackClock(pack, clock)) return false;
        clock.scr += packTicks(clock, kForm2DataSize);
        if (!file.read(track.titlePacks - 1, pack)) return false;
        writePackClock(pack, clock);
        out.form2(kMargin, pack);
    }
    error.clear();
    out.empty(layout_.end[t] - 1, kMargin);
    Subheader last = kMargin;
    last.submode |= kEndOfRecord | kEndOfFile;
    out.empty(layout_.end[t], last);
    return true;
}

bool CdImageWriter::write(int fd, std::string& error) {
    plan();
    SectorSink out(fd);
    writeTrack1(out);
    for (size_t t = 0; t < r_.tracks.size(); ++t)
        if (!writeTrack(out, t, error)) return false;
    if (!out.flush()) {
        error = std::string("Unable to write the disc image: ") + std::strerror(errno) + ".";
        return false;
    }
    return true;
}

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
        std::snprintf(track, sizeof track, "  TRACK %02zu MODE2/2352\n", t + 2);
        cue += track;
        cue += "    INDEX 00 " + msf(layout_.pregap[t]) + "\n";
        cue += "    INDEX 01 " + msf(layout_.start[t]) + "\n";
    }
    return cue;
}

// A file written under a private name beside its final one, then renamed.
class PendingFile {
public:
    explicit PendingFile(const std::string& path) : path_(path), temp_(path + ".XXXXXX") {
        fd_ = mkstemp(temp_.data());
    }
    ~PendingFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!kept_) ::unlink(temp_.c_str());
    }
    int fd() const { return fd_; }
    bool keep() {
        const bool closed = ::fsync(fd_) == 0 && ::close(fd_) == 0;
        fd_ = -1;
        kept_ = closed && std::rename(temp_.c_str(), path_.c_str()) == 0;
        return kept_;
    }

private:
    std::string path_, temp_;
    int fd_ = -1;
    bool kept_ = false;
};

bool writeAll(int fd, const std::string& text) {
    return ::write(fd, text.data(), text.size()) == ssize_t(text.size());
}

}  // namespace

std::string withoutExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return hasExt ? path.substr(0, dot) : path;
}

std::string binPathFor(const std::string& cuePath) { return withoutExtension(cuePath) + ".bin"; }

uint32_t cdImageSectors(CdFormat format, const std::vector<CdTrackSource>& tracks) {
    return planLayout(format, tracks).total;
}

bool writeCdImage(const CdImageRequest& request, std::string& error) {
    if (request.tracks.empty() || request.tracks.size() > kMaxMpegTracks) {
        error = "A VideoCD or SuperVCD holds 1 to 98 MPEG tracks.";
        return false;
    }
    CdImageWriter writer(request);
    const std::string binPath = binPathFor(request.cuePath);
    PendingFile bin(binPath), cue(request.cuePath);
    if (bin.fd() < 0 || cue.fd() < 0) {
        error = "Unable to create the disc image " + binPath + ": " + std::strerror(errno) + ".";
        return false;
    }
    if (!writer.write(bin.fd(), error)) return false;
    const std::string binName = binPath.substr(binPath.rfind('/') + 1);
    if (!writeAll(cue.fd(), writer.cueSheet(binName)) || !bin.keep()) {
        error =
            "Unable to write the disc image " + request.cuePath + ": " + std::strerror(errno) + ".";
        return false;
    }
    if (!cue.keep()) {
        error =
            "Unable to write the disc image " + request.cuePath + ": " + std::strerror(errno) + ".";
        ::unlink(binPath.c_str());
        return false;
    }
    return true;
}

}  // namespace morvane::disc
