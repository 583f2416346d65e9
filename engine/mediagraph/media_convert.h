// The media-graph transcoder engine object (ALL to DivX / ALL to AVI).
#pragma once
#include "morvane.h"

namespace morvane {

// Transcoding is not built yet: every operation refuses.
class MediaConvertObject final : public MediaConvert {
public:
    void Release() override {}
    bool Initialize() override { return true; }
    bool SelfTest() override { return false; }
    bool SetSourceFile(const char*) override { return false; }
    void SetTargetFile(const char*) override {}
    bool StartTranscode(unsigned long, MorvaneProgressCallback, int32_t, const char*, int32_t,
                        int32_t, int32_t, int32_t, int32_t, int32_t) override {
        return false;
    }
    void StopTranscode() override {}
    int32_t SetStartMark(int32_t mark) override { return mark; }
    int32_t SetStopMark(int32_t mark) override { return mark; }
};

}  // namespace morvane
