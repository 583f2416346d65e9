/*
 * Works out how a stream's pictures are meant to be shown, from the stream's own data plus one
 * decoded frame. readPictureFacts opens the file once to choose the video stream and again through
 * a StreamDecoder to get that frame. pictureFactsOf then merges the two, turning the display
 * matrix into ShapeSteps and letting the frame's flags outrank the stream's.
 */
#include "container_source/picture_facts.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cmath>
#include <cstring>
#include <string>

#include "container_source/stream_decoder.h"

namespace morvane {
namespace {

// The display matrix as a turn of the stored picture: clockwise degrees and a mirror.
ShapeSteps displayTurn(const AVStream& s) {
    ShapeSteps steps;
    const auto* m = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(&s, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!m) return steps;
    // Copied because the flip below works in place, and the stream's side data must stay as it is.
    int32_t matrix[9];
    std::memcpy(matrix, m, sizeof matrix);
    // A negative determinant mirrors: undo the mirror, then read the angle.
    steps.mirror = int64_t(matrix[0]) * matrix[4] - int64_t(matrix[1]) * matrix[3] < 0;
    if (steps.mirror) av_display_matrix_flip(matrix, 1, 0);
    const double angle = av_display_rotation_get(matrix);  // counter-clockwise
    // A singular matrix has no angle; the result is then no turn and no mirror either.
    if (std::isnan(angle)) return ShapeSteps{};
    // Rounded to the nearest quarter turn, then brought into 0 to 270: an angle of 90 gives -90,
    // which ends as 270.
    const int32_t turn = int32_t(std::lround(-angle / 90.0)) * 90;
    steps.rotation = ((turn % 360) + 360) % 360;
    return steps;
}

}  // namespace

int videoStreamOf(const AVFormatContext& f) {
    for (unsigned i = 0; i < f.nb_streams; ++i) {
        const AVStream* s = f.streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return int(i);
    }
    return -1;
}

PictureFacts pictureFactsOf(const AVStream& stream, const AVFrame& first) {
    PictureFacts facts;
    facts.turn = displayTurn(stream);
    const AVFieldOrder order = stream.codecpar->field_order;
    if (first.interlaced_frame) {
        facts.interlaced = true;
        facts.topFieldFirst = first.top_field_first != 0;
    } else if (order == AV_FIELD_TT || order == AV_FIELD_BB || order == AV_FIELD_TB ||
               order == AV_FIELD_BT) {
        facts.interlaced = true;  // TB: top coded first, bottom shown first
        facts.topFieldFirst = order == AV_FIELD_TT || order == AV_FIELD_BT;
    }
    facts.matrix = first.colorspace != AVCOL_SPC_UNSPECIFIED ? first.colorspace
                                                             : stream.codecpar->color_space;
    return facts;
}

// *facts is written only on success, and before the decoder that owns the frame goes out of scope.
bool readPictureFacts(const char* path, PictureFacts* facts) {
    std::string why;
    AVFormatContext* f = openContainer(path, &why);
    const int index = f ? videoStreamOf(*f) : -1;
    if (f) avformat_close_input(&f);
    StreamDecoder decoder;
    if (index < 0 || !decoder.open(path, index, &why)) return false;
    const AVFrame* first = decoder.next();
    if (first) *facts = pictureFactsOf(*decoder.stream(), *first);
    return first != nullptr;
}

}  // namespace morvane
