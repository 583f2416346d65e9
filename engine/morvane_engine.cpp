/*
 * Creates and destroys the three worker objects behind the facade and runs its three conversions.
 * Each conversion sets the input, then the output, then starts the job, and returns false at once
 * when the input is refused. MPEG output goes through avi_, while the Divx and IV50 outputs share
 * convert_ and differ just in the codec string and the number after it.
 */
#include "morvane_engine.h"

namespace morvane {

MorvaneEngineObject::MorvaneEngineObject()
    : avi_(NEW_AVICONVERTDLL()), convert_(NEW_MEDIACONVERTDLL()), play_(NEW_MEDIAPLAYDLL()) {}

MorvaneEngineObject::~MorvaneEngineObject() {
    delete avi_;
    delete convert_;
    delete play_;
    avi_ = nullptr;
    convert_ = nullptr;
    play_ = nullptr;
}

bool MorvaneEngineObject::ConvertToMpeg(const char* input, const char* output,
                                        unsigned long previewWindow,
                                        MorvaneProgressCallback callback, int32_t userValue) {
    if (!avi_->SetInputFile(input)) return false;
    // A null output skips the call, so avi_ keeps whatever target it already had.
    if (output) avi_->SetOutputFile(output);
    return avi_->StartConversion(previewWindow, callback, userValue);
}

bool MorvaneEngineObject::ConvertToDivx(const char* input, const char* output,
                                        unsigned long previewWindow,
                                        MorvaneProgressCallback callback, int32_t userValue) {
    if (!convert_->SetSourceFile(input)) return false;
    convert_->SetTargetFile(output);
    return convert_->StartTranscode(previewWindow, callback, userValue, "Divx", 85, 0, 0, 1, 0, 0);
}

bool MorvaneEngineObject::ConvertToAvi(const char* input, const char* output,
                                       unsigned long previewWindow,
                                       MorvaneProgressCallback callback, int32_t userValue) {
    if (!convert_->SetSourceFile(input)) return false;
    convert_->SetTargetFile(output);
    return convert_->StartTranscode(previewWindow, callback, userValue, "IV50", 1, 0, 0, 1, 0, 0);
}

}  // namespace morvane
