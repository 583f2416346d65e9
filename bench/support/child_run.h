// Runs a program as a child process and measures it: the benchmarks time each
// side (ours and the peer) this way, so both pay the same process costs.
#pragma once
#include <string>
#include <vector>

namespace kavelo::bench {

struct Measure {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;  // user + system time of the child
    double peakMb = 0;
};

// Runs argv with its output discarded; wall time, CPU time and peak RSS of the child.
Measure run(const std::vector<std::string>& argv);

}  // namespace kavelo::bench
