// The MPEG conversion engine object. Every instance works on the single
// process-wide job state.
#pragma once
#include "morvane.h"

namespace morvane {

// Constructing it runs engine initialisation; destroying it, engine shutdown.
struct JobStateMember {
    JobStateMember();
    ~JobStateMember();
};

class AviConvertObject final : public AviConvert {
public:
    void Release() override {}
    bool Initialize() override { return true; }
    bool SelfTest() override;
    bool SetInputFile(const char* path) override;
    void SetOutputFile(const char* path) override;
    void SelectPreset(int32_t type, int32_t tvStandard) override;
    void SetReservedValue(int32_t value) override { reservedValue_ = value; }
    bool StartConversion(unsigned long previewWindow, MorvaneProgressCallback callback,
                         int32_t userValue) override;

private:
    JobStateMember member_;
    int32_t reservedValue_ = 0;  // kept for callers; nothing reads it
};

}  // namespace morvane
