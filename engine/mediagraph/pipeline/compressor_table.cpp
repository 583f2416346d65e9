/*
 * Maps the codes a caller asks for to codecs, and codecs to the element factories that the chain
 * builders create. Unknown codes give an empty optional rather than a default codec.
 */
#include "pipeline/compressor_table.h"

#include <strings.h>

#include "pipeline/mpeg4_encoder.h"

namespace kavelo::pipeline {
namespace {

struct VideoEntry {
    const char* fourCC;
    VideoCodec codec;
};

constexpr VideoEntry kVideo[] = {{"DIVX", VideoCodec::Mpeg4},
                                 {"DX50", VideoCodec::Mpeg4},
                                 {"XVID", VideoCodec::Mpeg4},
                                 {"IV50", VideoCodec::Mjpeg},
                                 {"MJPG", VideoCodec::Mjpeg}};

}  // namespace

std::optional<VideoCodec> FindVideoCompressor(const char* fourCC) {
    // strcasecmp must not be given null, so a missing code counts as unknown.
    if (!fourCC) return std::nullopt;
    for (const VideoEntry& entry : kVideo)
        if (strcasecmp(entry.fourCC, fourCC) == 0) return entry.codec;
    return std::nullopt;
}

std::optional<AudioCodec> FindAudioCompressor(int32_t formatTag) {
    if (formatTag == 85) return AudioCodec::Mp3;
    if (formatTag == 1) return AudioCodec::Pcm;
    return std::nullopt;
}

const char* compressorElement(VideoCodec codec) {
    // The MPEG-4 factory can be created only after registerMpeg4Encoder() has succeeded.
    return codec == VideoCodec::Mpeg4 ? kMpeg4EncoderFactory : "jpegenc";
}

CompressorSettings& compressorSettings() {
    static CompressorSettings settings;
    return settings;
}

const char* compressorElement(AudioCodec codec) {
    // PCM needs no coding: the audio chain's capsfilter has already fixed the samples, so a
    // converter just fills the place.
    return codec == AudioCodec::Mp3 ? "lamemp3enc" : "audioconvert";
}

}  // namespace kavelo::pipeline
