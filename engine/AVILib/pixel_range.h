// libavcodec's full-range ("J") YUV formats are their plain twins with a
// range flag: libswscale wants the plain format and the flag apart.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace morvane {

// The plain twin of format; *fullRange is set when format is a "J" one.
AVPixelFormat withoutJpegRange(AVPixelFormat format, bool* fullRange);

}  // namespace morvane
