// Block-matching searches of motion estimation: the subsampled pictures and
// their spiral pre-search, and the full-pel/half-pel refinement.
#pragma once
#include <cstddef>
#include <cstdint>

namespace morvane {

// Inclusive bounds of the top-left corners a search may try.
struct SearchWindow {
    int32_t xMin, xMax, yMin, yMax;
    bool contains(int32_t x, int32_t y) const {
        return x >= xMin && x <= xMax && y >= yMin && y <= yMax;
    }
};

// One luminance reference plane (a frame, or one field with a doubled
// stride): the source for the full-pel stage, the reconstruction for half-pels.
struct ReferencePlane {
    const uint8_t* source;
    const uint8_t* reconstruction;
    int32_t stride;
    int32_t width, height;
};

// A refined match: its SAD and the absolute half-pel position of its corner.
struct Match {
    int32_t sad;
    int32_t x, y;
};

// Rings of the full-pel refinement whose SADs are computed in bulk (the
// automatic search uses 4); the rings of a wider fixed search range beyond
// them are measured position by position.
constexpr int32_t kMapRings = 4;
constexpr int32_t kMapSide = 2 * kMapRings + 1;

// The bulk full-pel SADs of a field refinement, kept so that the frame
// refinement of the same macroblock adds up its two field halves instead of
// measuring them again.
struct FieldSads {
    uint16_t sads[kMapSide * kMapSide];
    SearchWindow area;  // in field rows; empty (xMin > xMax) when nothing was measured
    int32_t at(int32_t x, int32_t y) const {
        return sads[(y - area.yMin) * (area.xMax - area.xMin + 1) + x - area.xMin];
    }
};

// The full-pel match of a refinement, kept so that a picture coded again
// from the same source skips the full-pel stage.
struct FullPelPoint {
    int16_t x, y;
};

struct RefineRequest {
    const uint8_t* block;  // current block, same stride as the reference
    int32_t x0, y0;        // the block's own position in the plane
    int32_t startX, startY;
    int32_t rangeX, rangeY;  // half window size around (x0, y0)
    int32_t rings;
    int32_t rows;                    // 16 for frames, 8 for fields
    FullPelPoint* memo = nullptr;    // when set, receives the full-pel match...
    bool replay = false;             // ...or, when replaying, gives it
    FieldSads* keep = nullptr;       // a field search keeps its SADs here
    // A frame search may take its SADs from the four field searches of the
    // block: [current field][reference field].
    const FieldSads (*halves)[2][2] = nullptr;
};

// Subsampled picture: (sum of each 4x4 block + 8) >> 4; returns the activity
// flag, 2 when the squared deviation from the mean reaches the threshold.
int32_t subsamplePicture(const uint8_t* luma, int32_t width, int32_t height, uint8_t* out,
                         int64_t activityThreshold);

// Spiral pre-search of one macroblock on subsampled pictures of width w4 and
// height h4; returns the best top-left corner in subsampled pixels. map is
// scratch for preSearchMapSize(radius) SADs; the anchor must be readable
// kSubsampledOverread bytes past its end.
struct SubsampledPoint {
    int32_t x, y;
};
SubsampledPoint preSearch(const uint8_t* current, const uint8_t* anchor, int32_t w4, int32_t h4,
                          int32_t x0, int32_t y0, int32_t radius, int32_t activity, uint16_t* map);
size_t preSearchMapSize(int32_t radius);

// Full-pel spiral on the source, then the 3x3 half-pel step on the reconstruction.
// The full-pel match depends on the source only.
Match refineSearch(const ReferencePlane& reference, const RefineRequest& request);

// Window of a refinement: [x0 - rangeX, x0 + rangeX] and likewise vertically,
// clipped so that a 16 x rows block stays inside the plane.
SearchWindow refineWindow(const ReferencePlane& reference, int32_t x0, int32_t y0, int32_t rangeX,
                          int32_t rangeY, int32_t rows);

}  // namespace morvane
