#include "video/motion_search.h"

#include <algorithm>
#include <cstdlib>

#include "video/kernels.h"
#include "video/motion_kernels.h"

namespace morvane {
namespace {

// Visits the 8j positions of ring j around (cx, cy) that lie in the window,
// clockwise from the top-left corner: right along the top edge, down the
// right edge, left along the bottom, up the left edge. visit(x, y) returns
// true to stop; visitRing then returns true as well.
template <typename Visit>
bool visitRing(int32_t cx, int32_t cy, int32_t j, const SearchWindow& w, Visit visit) {
    const int32_t left = cx - j, right = cx + j, top = cy - j, bottom = cy + j;
    if (top >= w.yMin && top <= w.yMax) {
        for (int32_t x = std::max(left, w.xMin), end = std::min(right - 1, w.xMax); x <= end; ++x)
            if (visit(x, top)) return true;
    }
    if (right >= w.xMin && right <= w.xMax) {
        for (int32_t y = std::max(top, w.yMin), end = std::min(bottom - 1, w.yMax); y <= end; ++y)
            if (visit(right, y)) return true;
    }
    if (bottom >= w.yMin && bottom <= w.yMax) {
        for (int32_t x = std::min(right, w.xMax), end = std::max(left + 1, w.xMin); x >= end; --x)
            if (visit(x, bottom)) return true;
    }
    if (left >= w.xMin && left <= w.xMax) {
        for (int32_t y = std::min(bottom, w.yMax), end = std::max(top + 1, w.yMin); y >= end; --y)
            if (visit(left, y)) return true;
    }
    return false;
}

// A SAD map: the value of position (x, y) is sads[(y - top) * stride + x - left].
struct SadMap {
    const uint16_t* sads;
    int32_t left, top, stride;
    int32_t at(int32_t x, int32_t y) const { return sads[(y - top) * stride + x - left]; }
};

struct Candidate {
    int32_t sad, x, y;
};

// The first minimum in spiral order around (cx, cy) of the map's positions
// within ring `reach` that lie in the window: where a spiral over rings 0 to
// reach ends when it improves on a start of SAD limit.
Candidate firstMinimumWithin(const SadMap& map, const SearchWindow& window, int32_t cx, int32_t cy,
                             int32_t reach, int32_t limit) {
    const int32_t xa = std::max(window.xMin, cx - reach), xb = std::min(window.xMax, cx + reach);
    const int32_t ya = std::max(window.yMin, cy - reach), yb = std::min(window.yMax, cy + reach);
    if (xa > xb || ya > yb) return {kNoSadLimit, cx, cy};
    const MapMinimum m = selectedMotionKernels().firstMinimum(
        map.sads + (ya - map.top) * map.stride + xa - map.left, map.stride, xb - xa + 1,
        yb - ya + 1, cx - xa, cy - ya, limit);
    return {m.sad, xa + m.x, ya + m.y};
}

// Rings after which the pre-search checks for progress (j = 1, 2, 4, 8).
bool isCheckpoint(int32_t j) { return j == 1 || j == 2 || j == 4 || j == 8; }

}  // namespace

int32_t subsamplePicture(const uint8_t* luma, int32_t width, int32_t height, uint8_t* out,
                         int64_t activityThreshold) {
    const int32_t w4 = width / 4, h4 = height / 4;
    const SampleSums s = selectedMotionKernels().subsampleQuarter(luma, width, w4, h4, out);
    const int64_t count = int64_t{w4} * h4;
    if (count == 0) return 1;
    // The squared deviation from the mean, sum of (mean - v)^2, expanded.
    const int64_t mean = s.sum / count;
    const int64_t deviation = s.squares - 2 * mean * s.sum + count * mean * mean;
    return deviation >= activityThreshold ? 2 : 1;
}

size_t preSearchMapSize(int32_t radius) {
    const size_t side = size_t(2 * radius + 1);
    return side * side;
}

// The SADs of every position the pre-search may visit are computed in bulk:
// first those within ring 4, where most searches end, then the rest. The
// spiral then reads exact values, so its choices equal those of calling
// sadSubsampled with the running best as the limit.
SubsampledPoint preSearch(const uint8_t* current, const uint8_t* anchor, int32_t w4, int32_t h4,
                          int32_t x0, int32_t y0, int32_t radius, int32_t activity, uint16_t* map) {
    const uint8_t* block = current + y0 * w4 + x0;
    // The upper bounds are exclusive: offsets run from -radius to radius - 2.
    const SearchWindow window = {std::max(0, x0 - radius), std::min(w4 - 4, x0 + radius - 1) - 1,
                                 std::max(0, y0 - radius), std::min(h4 - 4, y0 + radius - 1) - 1};
    // The map covers the window and the start, which is tried even when the
    // window excludes it (last column or row).
    const int32_t left = std::min(window.xMin, x0), top = std::min(window.yMin, y0);
    const int32_t right = std::max(window.xMax, x0), bottom = std::max(window.yMax, y0);
    const int32_t stride = right - left + 1;
    const SadSubsampledMapFn fillMap = selectedMotionKernels().sadSubsampledMap;
    auto fill = [&](int32_t reach) {
        const int32_t xa = std::max(left, x0 - reach), xb = std::min(right, x0 + reach);
        const int32_t ya = std::max(top, y0 - reach), yb = std::min(bottom, y0 + reach);
        fillMap(block, anchor + ya * w4 + xa, w4, xb - xa + 1, yb - ya + 1,
                map + (ya - top) * stride + (xa - left), stride);
    };
    // A perfect start ends the spiral before its first ring: no map is needed.
    if (selectedMotionKernels().sadSubsampled(block, anchor + y0 * w4 + x0, w4, 1) == 0)
        return {x0, y0};
    const SadMap sads = {map, left, top, stride};
    constexpr int32_t kFirstReach = 4;
    fill(kFirstReach);
    Candidate best = {sads.at(x0, y0), x0, y0};
    // Between checkpoints the rings need not be walked one by one: the spiral
    // stands on the first minimum of all rings so far, and it improved on
    // the checkpoint before exactly when that is below the best there.
    int32_t stale = 0, done = 0;
    for (const int32_t checkpoint : {1, 2, 4, 8, radius}) {
        const int32_t last = std::min(checkpoint, radius);
        if (last <= done) break;
        if (last > kFirstReach && done <= kFirstReach) fill(radius);
        const Candidate c = firstMinimumWithin(sads, window, x0, y0, last, best.sad);
        if (c.sad < best.sad) {
            best = c;
            stale = 0;
        }
        if (best.sad == 0 || (isCheckpoint(last) && ++stale > activity)) break;
        done = last;
    }
    return {best.x, best.y};
}

SearchWindow refineWindow(const ReferencePlane& reference, int32_t x0, int32_t y0, int32_t rangeX,
                          int32_t rangeY, int32_t rows) {
    return {std::max(0, x0 - rangeX), std::min(reference.width - 16, x0 + rangeX),
            std::max(0, y0 - rangeY), std::min(reference.height - rows, y0 + rangeY)};
}

namespace {

bool holds(const SearchWindow& w, int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax) {
    return w.xMin <= xMin && xMax <= w.xMax && w.yMin <= yMin && yMax <= w.yMax;
}

// The frame SADs of area as sums of field SADs: with the block at frame row y,
// its top-field rows meet reference field y & 1 at field row y >> 1 and its
// bottom-field rows field (y + 1) & 1 at row (y + 1) >> 1. False when the
// field maps do not hold every position needed.
bool addFieldHalves(const FieldSads (&h)[2][2], const SearchWindow& area, uint16_t* out) {
    const int32_t first = area.yMin >> 1, last = area.yMax >> 1;
    const int32_t firstBottom = (area.yMin + 1) >> 1, lastBottom = (area.yMax + 1) >> 1;
    for (int f = 0; f < 2; ++f) {
        if (!holds(h[0][f].area, area.xMin, area.xMax, first, last) ||
            !holds(h[1][f].area, area.xMin, area.xMax, firstBottom, lastBottom))
            return false;
    }
    for (int32_t y = area.yMin; y <= area.yMax; ++y) {
        const FieldSads& top = h[0][y & 1];
        const FieldSads& bottom = h[1][(y + 1) & 1];
        for (int32_t x = area.xMin; x <= area.xMax; ++x)
            *out++ = static_cast<uint16_t>(top.at(x, y >> 1) + bottom.at(x, (y + 1) >> 1));
    }
    return true;
}

// The spiral of full-pel positions around the start: the first smallest SAD
// in spiral order. The rings within kMapRings are read from a map of exact
// SADs, which gives the choices of the early-exit kernel with the running
// best as its limit.
Candidate fullPelSpiral(const ReferencePlane& reference, const RefineRequest& request,
                        const SearchWindow& window) {
    const int32_t stride = reference.stride;
    // The start always lies in the window; clamping keeps a stray start safe.
    const int32_t sx = std::clamp(request.startX, window.xMin, window.xMax);
    const int32_t sy = std::clamp(request.startY, window.yMin, window.yMax);
    const int32_t reach = std::min(request.rings, kMapRings);
    const SearchWindow area = {std::max(window.xMin, sx - reach), std::min(window.xMax, sx + reach),
                               std::max(window.yMin, sy - reach),
                               std::min(window.yMax, sy + reach)};
    const SadHalfPelFn sad = kernels().sadHalfPel;
    if (request.keep) request.keep->area = {0, -1, 0, -1};
    uint16_t local[kMapSide * kMapSide];
    uint16_t* sads = request.keep ? request.keep->sads : local;
    const SadMap map = {sads, area.xMin, area.yMin, area.xMax - area.xMin + 1};
    // Summed field SADs give the start's SAD as well: when it is 0 it is the
    // first minimum, as with the early end below.
    if (!request.halves || !addFieldHalves(*request.halves, area, sads)) {
        // A perfect start ends the spiral before its first ring: no map is needed.
        if (sad(reference.source + sy * stride + sx, request.block, stride, 0, 0, request.rows,
                1) == 0)
            return {0, sx, sy};
        selectedMotionKernels().sadFullPelMap(
            request.block, reference.source + area.yMin * stride + area.xMin, stride, request.rows,
            map.stride, area.yMax - area.yMin + 1, sads, map.stride);
        if (request.keep) request.keep->area = area;
    }
    Candidate best = firstMinimumWithin(map, area, sx, sy, reach, kNoSadLimit);
    for (int32_t j = reach + 1; j <= request.rings && best.sad != 0; ++j) {
        visitRing(sx, sy, j, window, [&](int32_t x, int32_t y) {
            const int32_t s = sad(reference.source + y * stride + x, request.block, stride, 0, 0,
                                  request.rows, best.sad);
            if (s < best.sad) best = {s, x, y};
            return s == 0;  // nothing can be strictly smaller
        });
    }
    return best;
}

// The 3x3 half-pel positions around a full-pel position on the
// reconstruction, row by row; the first smallest SAD wins. Away from the
// plane's edges one kernel call measures all nine; at an edge the positions
// outside are left out and the others measured one by one.
Match halfPelStep(const ReferencePlane& reference, const RefineRequest& request,
                  const Candidate& centre) {
    const int32_t stride = reference.stride, rows = request.rows;
    const int32_t cx = 2 * centre.x, cy = 2 * centre.y;
    const bool interior = centre.x > 0 && centre.y > 0 && centre.x < reference.width - 16 &&
                          centre.y < reference.height - rows;
    Match match = {kNoSadLimit, cx, cy};
    if (interior) {
        int32_t sads[9];
        selectedMotionKernels().sadHalfPelNeighbours(
            reference.reconstruction + centre.y * stride + centre.x, request.block, stride, rows,
            sads);
        for (int32_t k = 0; k < 9; ++k)
            if (sads[k] < match.sad) match = {sads[k], cx + k % 3 - 1, cy + k / 3 - 1};
        return match;
    }
    const SadHalfPelFn sad = kernels().sadHalfPel;
    const int32_t xLast = cx + (cx < 2 * (reference.width - 16));
    const int32_t yLast = cy + (cy < 2 * (reference.height - rows));
    for (int32_t y = cy - (cy > 0); y <= yLast; ++y) {
        for (int32_t x = cx - (cx > 0); x <= xLast; ++x) {
            const uint8_t* p = reference.reconstruction + (y >> 1) * stride + (x >> 1);
            const int32_t s = sad(p, request.block, stride, x & 1, y & 1, rows, match.sad);
            if (s < match.sad) match = {s, x, y};
        }
    }
    return match;
}

}  // namespace

Match refineSearch(const ReferencePlane& reference, const RefineRequest& request) {
    if (request.replay) {
        return halfPelStep(reference, request, {0, request.memo->x, request.memo->y});
    }
    const SearchWindow window = refineWindow(reference, request.x0, request.y0, request.rangeX,
                                             request.rangeY, request.rows);
    const Candidate centre = fullPelSpiral(reference, request, window);
    if (request.memo) *request.memo = {int16_t(centre.x), int16_t(centre.y)};
    return halfPelStep(reference, request, centre);
}

}  // namespace morvane
