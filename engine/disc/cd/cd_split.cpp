/*
 * Fills discs in title order, measuring each trial with cdImageSectors so that margins and track 1
 * count too. A title that does not fit is cut by gopsThatFit, and its rest goes through the same
 * loop on the next disc.
 */
#include "disc/cd/cd_split.h"

#include "disc/cd/cd_image.h"

namespace morvane::disc {
namespace {

// The disc is taken by value, so the trial track never reaches the caller's list.
bool fits(CdFormat format, CdDiscTracks disc, const CdTrackSource& more, uint32_t discSectors) {
    disc.push_back(more);
    return disc.size() <= kMaxMpegTracks && cdImageSectors(format, disc) <= discSectors;
}

// GOPs of the track's start that fit beside the disc's tracks; 0 when none.
size_t gopsThatFit(CdFormat format, const CdDiscTracks& disc, const CdTrackSource& track,
                   uint32_t discSectors) {
    size_t low = 0, high = track.scan.gops.size();  // low fits (or is 0), high does not
    // Halves the range: with 8 GOPs of which 5 fit, it tries 4, 6 and 5. The caller has already
    // found that the whole track does not fit.
    while (high - low > 1) {
        const size_t mid = (low + high) / 2;
        if (fits(format, disc, sliceAtGops(track, 0, mid), discSectors))
            low = mid;
        else
            high = mid;
    }
    return low;
}

}  // namespace

bool planCdDiscs(CdFormat format, const std::vector<CdTrackSource>& titles, uint32_t discSectors,
                 std::vector<CdDiscTracks>& discs, std::string& error) {
    discs.clear();
    CdDiscTracks disc;
    for (const CdTrackSource& title : titles) {
        CdTrackSource rest = title;
        while (!fits(format, disc, rest, discSectors)) {
            const size_t gops = gopsThatFit(format, disc, rest, discSectors);
            // On a disc that holds tracks, no fitting GOP just closes it and the rest is tried on
            // an empty one. On an empty disc another round would change nothing, so this ends the
            // loop.
            if (gops == 0 && disc.empty()) {
                error = "The disc size of " + std::to_string(discSectors) +
                        " sectors cannot hold the start of " + title.path + ".";
                return false;
            }
            if (gops > 0) {
                disc.push_back(sliceAtGops(rest, 0, gops));
                rest = sliceAtGops(rest, gops, rest.scan.gops.size());
            }
            discs.push_back(std::move(disc));
            disc.clear();
        }
        disc.push_back(rest);
    }
    discs.push_back(std::move(disc));
    return true;
}

}  // namespace morvane::disc
