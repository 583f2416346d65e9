// The converter object behind NEW_TESSALY: a QuickTime/MP4 file written as
// the AVI that "ALL to AVI" writes (MJPEG + 16-bit PCM), on its own thread,
// through the engine's pipeline library.
#pragma once
#include <string>

#include "pipeline/conversion_thread.h"
#include "tessaly.h"

namespace tessaly {

class TessalyObject final : public Tessaly {
public:
    ~TessalyObject() override;
    void Release() override;
    bool Initialize() override;
    bool SelfTest() override { return Initialize(); }
    void SetFiles(const char* input, const char* output) override;
    void SetNotify(unsigned long window, MovNotify notify) override;
    void StartConvert() override;
    void StopConvert() override;
    bool CheckFile(const char* input) override;

private:
    int32_t convert();  // the outcome of MOV_NOTICE_END
    void notify(int32_t code, int32_t value) const;

    std::string input_;
    std::string output_;
    MovNotify notify_ = nullptr;
    unsigned long window_ = 0;  // where the video is drawn while converting
    kavelo::pipeline::ConversionThread worker_;
};

}  // namespace tessaly
