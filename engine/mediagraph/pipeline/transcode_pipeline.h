// The one pipeline builder of the transcoder: a decoded source written as an
// AVI by the compressors of the table, the video also drawn into the preview.
//
//   Decoder -> Video: "Rotate" -> "Infinite Pin Tee" -> "Video Renderer"
//                                 -> "Color Space Convert" -> "Time Correct"
//                                    -> "Video Compress" -----------------------+
//           -> Audio: "Infinite Pin Tee" -> "Null Renderer"                     |
//                                       -> "ACMWrapper" -> "Time Correct"       v
//                                          -> "Audio Compress" ---------> "AVI Mux" -> "File
//                                          Writer"
//
// "Rotate" (videoflip) turns the picture upright as the source's orientation tag says.
// Each compressor reaches the mux through a "Mux Queue" (see makeMuxQueue).
// "Time Correct" (videorate / audiorate) sits before the compressor: only raw
// frames and samples can be repeated or dropped to keep the AVI constant-rate.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "pipeline/compressor_table.h"
#include "pipeline/preview_sink.h"
#include "pipeline/source_probe.h"

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstBus GstBus;

namespace kavelo::pipeline {

struct TranscodeSettings {
    std::string source;
    std::string output;  // the file the "File Writer" writes
    SourceFacts facts;   // from probeSource; must have video
    VideoCodec video = VideoCodec::Mjpeg;
    AudioCodec audio = AudioCodec::Pcm;
    PreviewTarget preview;
};

class TranscodePipeline {
public:
    // Activity: a message other than the end came (the pipeline is alive).
    enum class Event { None, Activity, Complete, Error };
    enum class Stream { Video, Audio };

    // Null when an element is missing or cannot be linked.
    static std::unique_ptr<TranscodePipeline> build(const TranscodeSettings& settings);
    ~TranscodePipeline();
    TranscodePipeline(const TranscodePipeline&) = delete;
    TranscodePipeline& operator=(const TranscodePipeline&) = delete;

    bool start();
    // Waits up to timeoutMs for a message of the pipeline. A source that ends
    // well before its duration was cut off: that is an error too.
    Event waitEvent(int timeoutMs);
    // Why the last Error came, for the user (no closing full stop).
    const std::string& failure() const { return failure_; }
    // Share of the source converted so far, 0..1 (0 while the duration is unknown).
    double fractionDone() const;
    // Grows whenever decoded data moves on in either stream.
    int64_t progressMark() const { return positionNs_.load() + audioPositionNs_.load(); }
    int64_t durationNs() const { return durationNs_; }
    // Stops the pipeline and closes the output file.
    void stop();

    // Used by the pipeline's own callbacks.
    void linkDecodedPad(GstPad* pad);
    void notePosition(Stream stream, int64_t streamTimeNs);

private:
    TranscodePipeline() = default;
    bool assemble(const TranscodeSettings& settings);

    GstElement* pipeline_ = nullptr;
    GstElement* videoChain_ = nullptr;
    GstElement* audioChain_ = nullptr;  // null when the AVI gets no sound
    GstBus* bus_ = nullptr;
    std::atomic<int64_t> positionNs_{0};  // of the video
    std::atomic<int64_t> audioPositionNs_{0};
    int64_t durationNs_ = -1;
    std::string failure_;
    std::atomic<bool> videoLinked_{false};
    std::atomic<bool> audioLinked_{false};
};

}  // namespace kavelo::pipeline
