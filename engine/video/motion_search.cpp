#include "video/motion_search.h"

#include <algorithm>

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

// Rings after which the pre-search checks for progress (j = 1, 2, 4, 8).
bool isCheckpoint(int32_t j) { return j == 1 || j == 2 || j == 4 || j == 8; }

// Rings of the full-pel refinement whose SADs are computed in bulk (the
// automatic search uses 4); the rings of a wider fixed search range beyond
// them are measured position by position with the early-exit kernel.
constexpr int32_t kMapRings = 4;

struct FullPelPoint {
    int32_t x, y;
};

// Exact full-pel SADs of the positions within `reach` rings of the start,
// clipped to the window. Exact values give the spiral the same choices as the
// early-exit kernel with the running best as its limit.
class FullPelMap {
public:
    FullPelMap(const uint8_t* source, const uint8_t* block, int32_t stride, int32_t rows,
               const SearchWindow& window, int32_t sx, int32_t sy, int32_t reach)
        : area_{std::max(window.xMin, sx - reach), std::min(window.xMax, sx + reach),
                std::max(window.yMin, sy - reach), std::min(window.yMax, sy + reach)},
          columns_(area_.xMax - area_.xMin + 1) {
        selectedMotionKernels().sadFullPelMap(block, source + area_.yMin * stride + area_.xMin,
                                              stride, rows, columns_, area_.yMax - area_.yMin + 1,
                                              sads_, columns_);
    }

    bool covers(int32_t x, int32_t y) const { return area_.contains(x, y); }
    int32_t sad(int32_t x, int32_t y) const {
        return sads_[(y - area_.yMin) * columns_ + x - area_.xMin];
    }

private:
    SearchWindow area_;
    int32_t columns_;
    uint16_t sads_[(2 * kMapRings + 1) * (2 * kMapRings + 1)];
};

}  // namespace

int32_t subsamplePicture(const uint8_t* luma, int32_t width, int32_t height, uint8_t* out,
                         int64_t activityThreshold) {
    const int32_t w4 = width / 4, h4 = height / 4;
    int64_t total = 0;
    for (int32_t y = 0; y < h4; ++y) {
        const uint8_t* rows = luma + 4 * y * width;
        for (int32_t x = 0; x < w4; ++x) {
            int32_t sum = 8;
            for (int32_t k = 0; k < 4; ++k) {
                const uint8_t* p = rows + k * width + 4 * x;
                sum += p[0] + p[1] + p[2] + p[3];
            }
            out[y * w4 + x] = static_cast<uint8_t>(sum >> 4);
            total += sum >> 4;
        }
    }
    const int64_t count = int64_t{w4} * h4;
    if (count == 0) return 1;
    const int64_t mean = total / count;
    int64_t deviation = 0;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t d = mean - out[i];
        deviation += d * d;
    }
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
    auto sad = [&](int32_t x, int32_t y) { return int32_t(map[(y - top) * stride + x - left]); };
    constexpr int32_t kFirstReach = 4;
    fill(kFirstReach);
    SubsampledPoint best = {x0, y0};
    int32_t bestSad = sad(x0, y0);
    int32_t stale = 0;
    for (int32_t j = 1; j <= radius && bestSad != 0; ++j) {
        if (j == kFirstReach + 1) fill(radius);
        visitRing(x0, y0, j, window, [&](int32_t x, int32_t y) {
            const int32_t s = sad(x, y);
            if (s < bestSad) {
                bestSad = s;
                best = {x, y};
                stale = 0;
            }
            return s == 0;
        });
        if (bestSad != 0 && isCheckpoint(j) && ++stale > activity) break;
    }
    return best;
}

SearchWindow refineWindow(const ReferencePlane& reference, int32_t x0, int32_t y0, int32_t rangeX,
                          int32_t rangeY, int32_t rows) {
    return {std::max(0, x0 - rangeX), std::min(reference.width - 16, x0 + rangeX),
            std::max(0, y0 - rangeY), std::min(reference.height - rows, y0 + rangeY)};
}

namespace {

// The spiral of full-pel positions around the start; returns the first
// position with the smallest SAD in ring order.
FullPelPoint fullPelSpiral(const ReferencePlane& reference, const RefineRequest& request,
                           const SearchWindow& window) {
    const SadHalfPelFn sad = kernels().sadHalfPel;
    const int32_t stride = reference.stride;
    // The start always lies in the window; clamping keeps a stray start safe.
    const int32_t sx = std::clamp(request.startX, window.xMin, window.xMax);
    const int32_t sy = std::clamp(request.startY, window.yMin, window.yMax);
    const FullPelMap map(reference.source, request.block, stride, request.rows, window, sx, sy,
                         std::min(request.rings, kMapRings));
    auto fullPelSad = [&](int32_t x, int32_t y, int32_t limit) {
        return map.covers(x, y) ? map.sad(x, y)
                                : sad(reference.source + y * stride + x, request.block, stride, 0,
                                      0, request.rows, limit);
    };
    FullPelPoint best = {sx, sy};
    int32_t bestSad = fullPelSad(sx, sy, kNoSadLimit);
    for (int32_t j = 1; j <= request.rings && bestSad != 0; ++j) {
        visitRing(sx, sy, j, window, [&](int32_t x, int32_t y) {
            const int32_t s = fullPelSad(x, y, bestSad);
            if (s < bestSad) {
                bestSad = s;
                best = {x, y};
            }
            return s == 0;  // nothing can be strictly smaller
        });
    }
    return best;
}

// The 3x3 half-pel positions around a full-pel position on the
// reconstruction, row by row; the first smallest SAD wins.
Match halfPelStep(const ReferencePlane& reference, const RefineRequest& request,
                  FullPelPoint centre) {
    const SadHalfPelFn sad = kernels().sadHalfPel;
    const int32_t stride = reference.stride, rows = request.rows;
    const int32_t cx = 2 * centre.x, cy = 2 * centre.y;
    const int32_t xLast = cx + (cx < 2 * (reference.width - 16));
    const int32_t yLast = cy + (cy < 2 * (reference.height - rows));
    Match match = {kNoSadLimit, cx, cy};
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
    const SearchWindow window = refineWindow(reference, request.x0, request.y0, request.rangeX,
                                             request.rangeY, request.rows);
    return halfPelStep(reference, request, fullPelSpiral(reference, request, window));
}

}  // namespace morvane
