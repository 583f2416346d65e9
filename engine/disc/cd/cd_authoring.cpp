// The disc job's CD seam: disc-mode settings for each title, then the images.
#include "disc/cd_authoring.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>

#include "base/progress.h"
#include "disc/cd/cd_image.h"
#include "disc/cd/cd_sector.h"
#include "disc/cd/cd_split.h"
#include "disc/disc_clock.h"
#include "disc/disc_progress.h"

namespace morvane {
namespace {

using namespace disc;

constexpr int64_t kRawSectorBytes = kRawSectorSize;

uint32_t discSectors(const DiscRequest& r) {
    return r.discBytes > 0 ? uint32_t(std::min<int64_t>(r.discBytes / kRawSectorBytes, UINT32_MAX))
                           : kCd80Sectors;
}

// NAME.cue alone, or NAME-1.cue, NAME-2.cue... when the film takes several discs.
std::string cuePath(const std::string& output, size_t disc, size_t discs) {
    if (discs == 1) return output;
    const std::string stem = withoutExtension(output);
    const std::string extension = stem.size() < output.size() ? output.substr(stem.size()) : ".cue";
    return stem + "-" + std::to_string(disc + 1) + extension;
}

// The album name: the output's name in upper-case letters, digits and '_'.
std::string albumOf(const std::string& output) {
    const std::string stem = withoutExtension(output);
    const std::string name = stem.substr(stem.rfind('/') + 1);
    std::string album;
    for (char c : name) {
        if (album.size() == 16) break;
        album += std::isalnum(static_cast<unsigned char>(c)) ? char(std::toupper(c)) : '_';
    }
    return album;
}

bool scanTitles(const std::vector<DiscTitle>& titles, std::vector<CdTrackSource>& sources) {
    for (const DiscTitle& t : titles) {
        ProgramScan scan;
        std::string error;
        if (!scanProgram(t.program, scan, error)) {
            postMessage("%s", error.c_str());
            return false;
        }
        sources.push_back(titleSource(t.program, std::move(scan)));
    }
    return true;
}

constexpr size_t kMostNamedDiscs = 99;

}  // namespace

std::vector<std::string> cdImageNames(const std::string& output) {
    std::vector<std::string> names{output, binPathFor(output)};
    for (size_t i = 0; i < kMostNamedDiscs; ++i) {
        names.push_back(cuePath(output, i, kMostNamedDiscs));
        names.push_back(binPathFor(names.back()));
    }
    return names;
}

std::string cueNameProblem(const std::string& output) {
    const std::string bin = binPathFor(output);
    for (const char c : bin.substr(bin.rfind('/') + 1))
        if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return "a cue sheet cannot name a file holding a quote mark or a control character";
    return {};
}

void prepareCdTitle(SettingsRecord& settings, const DiscRequest& request) {
    // Audio packs fill the whole 2324 bytes of a Form 2 sector. A long film
    // is cut between packs at a GOP: every GOP is closed and its I picture
    // starts a pack, so each disc's pictures decode on their own.
    if (request.kind == DiscKind::VideoCd) settings.muxOption3 = 1;
    settings.muxOption4 = 1;
    settings.closedGops = 1;
    settings.multiplexLoneStream = 1;  // a title without sound is still a program stream
}

bool authorCdImage(const DiscRequest& request, const std::vector<DiscTitle>& titles,
                   DiscFiles& files) {
    const CdFormat format =
        request.kind == DiscKind::SuperVcd ? CdFormat::SuperVcd : CdFormat::VideoCd;
    std::vector<CdTrackSource> sources;
    if (!scanTitles(titles, sources)) return false;
    std::vector<CdDiscTracks> discs;
    std::string error;
    if (!planCdDiscs(format, sources, discSectors(request), discs, error)) {
        postMessage("%s", error.c_str());
        return false;
    }
    const std::time_t created = discCreationTime(request.inputs);
    for (size_t i = 0; i < discs.size(); ++i) {
        CdImageRequest r;
        r.format = format;
        r.pal = request.tvStandard != 0;
        r.tracks = std::move(discs[i]);
        r.cuePath = cuePath(request.output, i, discs.size());
        // The .bin first: a .cue in place always finds its .bin.
        r.binFile = files.newFile(binPathFor(r.cuePath));
        r.cueFile = files.newFile(r.cuePath);
        if (r.binFile.empty() || r.cueFile.empty()) return false;
        files.announceWhenPlaced(r.cuePath);
        r.album = albumOf(request.output);
        r.volumes = uint16_t(discs.size());
        r.volume = uint16_t(i + 1);
        r.chapterSeconds =
            60.0 * (request.chapterMinutes > 0 ? request.chapterMinutes : kDefaultChapterMinutes);
        r.created = created;
        const int total = int(discs.size());
        r.progress = [i, total](int percent) {
            return reportDiscProgress(int32_t((int(i) * 100 + percent) / total));
        };
        if (!writeCdImage(r, error)) {
            if (!error.empty()) postMessage("%s", error.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace morvane
