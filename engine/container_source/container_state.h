// The container source's process-wide state: the analysed facts of the file,
// the video reader of the video stage and the sound reader of the audio stage
// (each with its own demuxer, as the two stages run on their own threads).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "container_source/picture_placer.h"
#include "container_source/picture_shaper.h"
#include "container_source/stream_decoder.h"

struct AVFrame;
struct SwrContext;

namespace morvane {

struct ContainerFacts {
    int videoIndex = -1, audioIndex = -1;
    int64_t startUs = 0;  // the first picture's time: the job's time zero
    int64_t videoDurationUs = 0, audioDurationUs = 0;
    ShapeSteps turn;      // rotation and mirror of the display matrix
    bool interlaced = false, topFieldFirst = true;
    AVRational frameRate{0, 1};
};

struct ContainerVideo {
    StreamDecoder decoder;
    PictureShaper shaper;
    PicturePlacer placer;
    AVFrame* shown = nullptr;    // the frame of the current picture
    AVFrame* pending = nullptr;  // the next frame, not yet on screen
    bool placed = false;         // the placer holds the shown frame
    bool ended = false, flushed = false;
    int64_t lastTimeUs = 0;
};

struct ContainerAudio {
    StreamDecoder decoder;
    SwrContext* resampler = nullptr;
    int32_t rate = 0, channels = 2;
    std::vector<int16_t> queue;  // resampled sample frames not yet handed out
    std::vector<int16_t> chunk;  // the chunk last handed out
    int64_t delivered = 0;       // sample frames handed out
    int64_t calls = 0;           // output pictures covered so far
    int64_t skip = 0;            // sample frames before the first picture, still to drop
    bool started = false, ended = false;
};

struct ContainerSource {
    ContainerFacts facts;
    ContainerVideo video;
    ContainerAudio audio;
    int32_t audioTrack = 0;
    unsigned long previewWindow = 0;
};

ContainerSource& containerSource();

}  // namespace morvane
