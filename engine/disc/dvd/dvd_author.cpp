// The DVD's authoring: scan the titles' program streams, plan the title set,
// write the IFOs, then the VOBs with their navigation packs filled, into a
// folder or an image.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "disc/disc_progress.h"
#include "disc/dvd/dvd_output.h"
#include "disc/dvd/ifo_writer.h"
#include "disc/dvd/nav_pack.h"
#include "disc/dvd/title_set.h"
#include "disc/dvd_authoring.h"
#include "job/progress.h"

namespace morvane {
namespace {

constexpr int32_t kChunkSectors = 256;
// The program files give back their space as they are copied, this much at a time.
constexpr int64_t kReleaseBytes = 64 << 20;

bool endsWithIso(const std::string& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".iso";
}

struct Copy {
    DvdOutput& out;
    int64_t doneSectors = 0, totalSectors = 1;
};

bool reportCopy(const Copy& c) {
    return reportDiscProgress(static_cast<int32_t>(10 + 89 * c.doneSectors / c.totalSectors));
}

// Copies a title's program into the VOBs, filling each navigation pack.
bool copyTitle(Copy& c, const TitlePlan& title, const std::string& program) {
    const int fd = ::open(program.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        postMessage("Could not open file %s: %s", program.c_str(), systemReason(errno).c_str());
        return false;
    }
    std::vector<uint8_t> chunk(size_t(kChunkSectors) * kDvdSector);
    size_t vobu = 0;
    int64_t sector = 0, released = 0;
    bool ok = true;
    while (ok && sector < title.scan.sectors) {
        const int64_t count = std::min<int64_t>(kChunkSectors, title.scan.sectors - sector);
        const ssize_t want = static_cast<ssize_t>(count * kDvdSector);
        if (::pread(fd, chunk.data(), size_t(want), sector * kDvdSector) != want) {
            postMessage("Could not read the title %s.", program.c_str());
            ok = false;
            break;
        }
        for (; vobu < title.scan.vobus.size() && title.scan.vobus[vobu].start < sector + count;
             ++vobu) {
            NavPlace place{&title.scan, vobu, title.firstSector, title.vobId, cellOf(title, vobu),
                           title.cells[size_t(cellOf(title, vobu) - 1)].startPts};
            fillNavigationPack(chunk.data() + (title.scan.vobus[vobu].start - sector) * kDvdSector,
                               place);
        }
        ok = c.out.write(chunk.data(), size_t(want));
        sector += count;
        c.doneSectors += count;
        if (sector * kDvdSector - released >= kReleaseBytes) {
            ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, sector * kDvdSector);
            released = sector * kDvdSector;
        }
        if (ok && !reportCopy(c)) ok = false;
    }
    ::close(fd);
    std::remove(program.c_str());
    return ok;
}

bool scanTitles(TitleSetPlan& set, const std::vector<DiscTitle>& titles) {
    set.titles.resize(titles.size());
    for (size_t i = 0; i < titles.size(); ++i) {
        if (!scanTitle(titles[i].program, set.titles[i].scan)) return false;
        if (!reportDiscProgress(static_cast<int32_t>(10 * (i + 1) / titles.size()))) return false;
    }
    return true;
}

}  // namespace

bool authorDvd(const DiscRequest& request, const std::vector<DiscTitle>& titles) {
    TitleSetPlan set;
    if (!scanTitles(set, titles)) return false;
    planTitleSet(set, request.chapterMinutes);
    const IfoBytes vts = makeTitleSetIfo(set);
    const IfoBytes vmg = makeManagerIfo(set);
    const std::vector<DvdFile> files = dvdFiles(vmg.size(), vts.size(), set.vobSectors);
    std::unique_ptr<DvdOutput> out = endsWithIso(request.output)
                                         ? openImageOutput(request.output, files)
                                         : openFolderOutput(request.output, files);
    if (!out) return false;
    Copy copy{*out, 0, std::max<int64_t>(1, set.vobSectors)};
    bool ok = out->write(vmg.data(), vmg.size()) && out->write(vmg.data(), vmg.size()) &&
              out->write(vts.data(), vts.size());
    for (size_t i = 0; ok && i < titles.size(); ++i)
        ok = copyTitle(copy, set.titles[i], titles[i].program);
    return ok && out->write(vts.data(), vts.size()) && out->finish();
}

}  // namespace morvane
