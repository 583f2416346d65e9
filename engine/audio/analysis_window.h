// The analysis window of the polyphase filterbank.
#pragma once

namespace morvane {

constexpr int kAnalysisWindowSize = 512;
extern const double kAnalysisWindow[kAnalysisWindowSize];

}  // namespace morvane
