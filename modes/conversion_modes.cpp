/*
 * Looks modes up by number or preset name and hands a conversion to the engine; both look-ups
 * return pointers into the constant kEngineModes, or null.
 */
#include "conversion_modes.h"

namespace kavelo::modes {

const EngineMode* modeOf(int32_t number) {
    for (const EngineMode& m : kEngineModes)
        if (m.number == number) return &m;
    return nullptr;
}

const EngineMode* presetNamed(std::string_view name) {
    for (const EngineMode& m : kEngineModes)
        if (name == m.presetName) return &m;
    return nullptr;
}

bool startConversion(MorvaneEngine& engine, int32_t mode, const ConversionStart& s,
                     const std::function<void()>& afterPreset) {
    if (mode == kAllToDivx)
        return engine.ConvertToDivx(s.input, s.output, s.previewWindow, s.progress, s.userValue);
    if (mode == kAllToAvi)
        return engine.ConvertToAvi(s.input, s.output, s.previewWindow, s.progress, s.userValue);
    // Any number other than the two transcodes gets here, as modeOf isn't consulted; callers must
    // pass a valid one.
    engine.SelectMpegPreset(mode, s.tvStandard);
    if (afterPreset) afterPreset();
    return engine.ConvertToMpeg(s.input, s.output, s.previewWindow, s.progress, s.userValue);
}

}  // namespace kavelo::modes
