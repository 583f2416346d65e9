// The DVD's authoring: scan the titles' program streams, sort them into title
// sets by their attributes, write the IFOs, then the VOBs with their navigation packs filled, into
// a folder or an image.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/progress.h"
#include "disc/disc_clock.h"
#include "disc/disc_progress.h"
#include "disc/dvd/dvd_output.h"
#include "disc/dvd/ifo_writer.h"
#include "disc/dvd/menu_vobs.h"
#include "disc/dvd/nav_pack.h"
#include "disc/dvd/title_set.h"
#include "disc/dvd_authoring.h"

namespace morvane {
namespace {

constexpr int32_t kChunkSectors = 256;
// The program files give back their space as they are copied, this much at a time.
constexpr int64_t kReleaseBytes = 64 << 20;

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
            const int32_t cellId = cellOf(title, vobu);
            const CellPlan& cell = title.cells[size_t(cellId - 1)];
            const NavPlace place{&title.scan, vobu,           title.firstSector, title.vobId,
                                 cellId,      cell.firstVobu, cell.lastVobu};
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

// Scans the titles (reporting the first tenth of the authoring when asked).
bool scanTitles(std::vector<TitleScan>& scans, const std::vector<DiscTitle>& titles, bool report) {
    scans.resize(titles.size());
    for (size_t i = 0; i < titles.size(); ++i) {
        if (!scanTitle(titles[i].program, scans[i])) return false;
        if (report && !reportDiscProgress(static_cast<int32_t>(10 * (i + 1) / titles.size())))
            return false;
    }
    return true;
}

// Everything the disc holds, short of the VOBs' bytes: the plan, the IFOs and
// the files in their order.
struct DvdLayout {
    DiscPlan disc;
    std::vector<IfoBytes> vts;
    IfoBytes vmg;
    std::vector<DvdFile> files;
    int64_t vobSectors = 0;
};

// For the authoring (progress reported) or for a measurement of what the
// disc holds.
bool layOutDvd(DvdLayout& l, const DiscRequest& request, const std::vector<DiscTitle>& titles,
               bool authoring) {
    std::vector<TitleScan> scans;
    if (!scanTitles(scans, titles, authoring)) return false;
    std::vector<uint64_t> attributes;
    for (const TitleScan& scan : scans) attributes.push_back(titleSetAttributes(scan));
    planDisc(l.disc, scans, attributes, request.chapterMinutes);
    scans.clear();
    // The menus are made for a measurement too: the disc must hold them.
    if (request.menu) {
        planMenus(l.disc, menuNames(request), true);
        const std::string work = std::filesystem::path(titles.front().program).parent_path();
        if (!makeMenuPrograms(l.disc, request, titles, work)) return false;
        if (authoring) {  // the copy goes on under its own name
            announceStage(kStageAuthoring);
            announceDiscStage(0, "authoring");
        }
    }
    std::vector<TitleSetFiles> setFiles;
    for (const TitleSetPlan& set : l.disc.sets) {
        l.vts.push_back(makeTitleSetIfo(set));
        setFiles.push_back({l.vts.back().size(), set.vobSectors, set.menu.vobSectors});
        l.vobSectors += set.vobSectors;
    }
    l.vmg = makeManagerIfo(l.disc, l.vts);
    l.files = dvdFiles(l.vmg.size(), l.disc.menu.vobSectors, setFiles);
    return true;
}

}  // namespace

int64_t dvdImageBytes(const DiscRequest& request, const std::vector<DiscTitle>& titles) {
    DvdLayout l;
    const bool laidOut = layOutDvd(l, request, titles, false);
    removeMenuPrograms(l.disc);
    if (!laidOut) return -1;
    const ImageLayout image = layOutImage(l.files, 0);
    int64_t bytes = int64_t(image.head.size() + image.tail.size());
    for (const DvdFile& file : l.files) bytes += file.bytes;
    return bytes;
}

bool authorDvd(const DiscRequest& request, const std::vector<DiscTitle>& titles, DiscFiles& files) {
    DvdLayout l;
    if (!layOutDvd(l, request, titles, true)) return false;
    std::unique_ptr<DvdOutput> out =
        openDvdOutput(request.output, files, l.files, discCreationTime(request.inputs));
    if (!out) return false;
    Copy copy{*out, 0, std::max<int64_t>(1, l.vobSectors)};
    bool ok = out->write(l.vmg.data(), l.vmg.size()) && copyMenuVobs(*out, l.disc.menu) &&
              out->write(l.vmg.data(), l.vmg.size());
    for (size_t s = 0; ok && s < l.disc.sets.size(); ++s) {
        ok =
            out->write(l.vts[s].data(), l.vts[s].size()) && copyMenuVobs(*out, l.disc.sets[s].menu);
        for (const TitlePlan& title : l.disc.sets[s].titles)
            ok = ok && copyTitle(copy, title, titles[title.input].program);
        ok = ok && out->write(l.vts[s].data(), l.vts[s].size());
    }
    return ok && out->finish();
}

}  // namespace morvane
