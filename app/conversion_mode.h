// The eight conversion modes the main window offers; the conversion dialog
// opens in one of them.
#pragma once

namespace plovex {

enum class ConversionMode {
    AviToMpg1,
    AviToMpg2,
    AviToVcd,
    AviToDvd,
    AviToSvcd,
    AllToDivx,
    AllToAvi,
    MovToAvi
};

inline constexpr ConversionMode kAllModes[] = {ConversionMode::AviToMpg1, ConversionMode::AviToMpg2,
                                               ConversionMode::AviToVcd,  ConversionMode::AviToDvd,
                                               ConversionMode::AviToSvcd, ConversionMode::AllToDivx,
                                               ConversionMode::AllToAvi,  ConversionMode::MovToAvi};

}  // namespace plovex
