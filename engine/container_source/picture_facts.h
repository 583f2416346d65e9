// What a video stream says about showing its pictures: the display matrix's
// turn, the field order and the colour matrix, from the stream and the
// decoder's report on its first picture.
#pragma once
#include <cstdint>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "container_source/picture_shaper.h"

struct AVFormatContext;
struct AVFrame;
struct AVStream;

namespace morvane {

struct PictureFacts {
    ShapeSteps turn;  // rotation and mirror only
    bool interlaced = false, topFieldFirst = true;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;  // as flagged
};

// The picture's own field flags as the decoder reports them come first, then
// the container's (libavformat's stream-wide value for an MPEG-2 stream can
// contradict its pictures).
PictureFacts pictureFactsOf(const AVStream& stream, const AVFrame& first);

// The file's video: its first video stream that is not a cover picture; -1 if none.
int videoStreamOf(const AVFormatContext& f);

// Opens path and decodes the first picture of its video; false when it has none.
bool readPictureFacts(const char* path, PictureFacts* facts);

}  // namespace morvane
