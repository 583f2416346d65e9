// The AVI source's process-wide state: the open file and its streams, the
// frame getter or fallback reader, the frame buffer and the audio reading state.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "AVILib/AVIAudioSource.h"
#include "AVILib/AVIReadHandler.h"
#include "AVILib/Mp3Decoder.h"
#include "AVILib/PcmQueue.h"
#include "AVILib/StreamFallbackReader.h"
#include "AVILib/audio_track_decoder.h"
#include "AVILib/frame_getter.h"
#include "AVILib/frame_scaler.h"
#include "AVILib/pcm_resampler.h"
#include "container_source/picture_shaper.h"

namespace morvane {

// Deinterlacing state: pictures read ahead into bwdif and the last one out.
struct AviDeinterlace {
    bool on = false;
    PictureShaper shaper;
    int64_t nextPush = 0;  // source frame read next
    int64_t ready = -1;    // source frame now in the frame buffer
    bool flushed = false;
    std::vector<uint8_t> raw;  // the source picture pushed last
};

struct AviSource {
    std::unique_ptr<AVIReadHandler> file;
    const AVIReadStream* videoStream = nullptr;
    const AVIReadStream* audioStream = nullptr;
    std::unique_ptr<VideoFrameGetter> frameGetter;
    std::unique_ptr<StreamFallbackReader> fallbackReader;  // set when video comes through it
    std::unique_ptr<AVIAudioSource> audioSource;
    enum class Fallback { kWhenNoDecoder, kAlways, kNever };
    Fallback fallbackUse = Fallback::kWhenNoDecoder;  // tests force or forbid the streaming reader

    std::vector<uint8_t> frameBuffer;  // width x 4 bytes per row, height rows, bottom-up
    FrameScaler scaler;                // open when the job's picture is scaled
    int32_t scaledFrame = -1;          // source frame held by the scaler; -1: none
    int32_t frameWidth = 0, frameHeight = 0;  // of the frames fetched for the scaler
    bool haveFrame = false;            // frameBuffer holds a decoded picture

    int64_t audioPosition = 0;     // stream sample of the next read
    size_t audioChunk = 0;         // next chunk of sound for the libavcodec decoder
    int64_t samplesDelivered = 0;  // source-rate sample frames handed out since the start
    bool firstChunk = true;
    bool compressedInputEnded = false;  // MP3: no more data in the file
    Mp3Decoder mp3;
    AudioTrackDecoder track;  // sound other than PCM and MP3
    PcmResampler resampler;   // to a disc's rate, when the job asks for it
    bool resamplerDrained = false;
    PcmQueue pcmQueue;
    std::vector<uint8_t> compressedPiece;

    AviDeinterlace deinterlace;

    unsigned long previewWindow = 0;
};

AviSource& aviSource();

void startDeinterlacing(AviSource& s, bool on);
// Source frame `frame` deinterlaced into the frame buffer (width x height);
// false when no picture could be had.
bool fetchDeinterlacedFrame(AviSource& s, int32_t frame, int32_t width, int32_t height);

}  // namespace morvane
