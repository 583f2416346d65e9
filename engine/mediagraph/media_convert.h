// The media-graph transcoder engine object ("ALL to DivX" / "ALL to AVI"):
// any decodable source written as an AVI through the GStreamer pipeline.
#pragma once
#include <memory>
#include <string>

#include "morvane.h"
#include "pipeline/conversion_thread.h"
#include "pipeline/run_loop.h"
#include "pipeline/source_probe.h"
#include "pipeline/file_checks.h"
#include "pipeline/temp_output.h"
#include "pipeline/transcode_pipeline.h"

namespace morvane {

class MediaConvertObject final : public MediaConvert {
public:
    MediaConvertObject() = default;
    ~MediaConvertObject() override;

    void Release() override {}
    bool Initialize() override { return true; }
    // True when GStreamer and every element of the compressor table are installed.
    bool SelfTest() override;
    bool SetSourceFile(const char* path) override;
    void SetTargetFile(const char* path) override;
    bool StartTranscode(unsigned long previewWindow, MorvaneProgressCallback callback,
                        int32_t userValue, const char* fourCC, int32_t audioFormatTag,
                        int32_t word1, int32_t word2, int32_t word3, int32_t word4,
                        int32_t word5) override;
    void StopTranscode() override;
    int32_t SetStartMark(int32_t mark) override { return startMark_ = mark; }
    int32_t SetStopMark(int32_t mark) override { return stopMark_ = mark; }

private:
    void transcodeWorker();
    bool reportProgress(double fraction);
    kavelo::pipeline::RunEnd commitOutput();
    void tearDown();

    std::string source_;
    std::string target_;
    int32_t startMark_ = 0;
    int32_t stopMark_ = -1;
    bool sourceReady_ = false;
    kavelo::pipeline::SourceFacts facts_;

    // One conversion; the worker owns these while it runs.
    MorvaneProgressCallback callback_ = nullptr;
    int32_t userValue_ = 0;
    int32_t lastPercent_ = 0;
    std::unique_ptr<kavelo::pipeline::TranscodePipeline> pipeline_;
    kavelo::pipeline::TempOutput output_;
    kavelo::pipeline::ConversionThread worker_;
};

}  // namespace morvane
