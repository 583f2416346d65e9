/*
 * Converts the inputs one after another, each through its own runConversion call, going on after a
 * failed file but stopping at a cancellation, and returns the status of the first failure.
 */
#include "batch.h"

#include <cstdio>
#include <string>
#include <vector>

#include "conversion.h"
#include "errors.h"
#include "interrupt.h"

namespace kavelo::cli {

int runBatch(const CliOptions& options) {
    const size_t count = options.inputs.size();
    std::vector<std::string> failed;
    int status = kExitSucceeded;
    size_t done = 0;
    for (const std::string& input : options.inputs) {
        if (!options.quiet)
            std::fprintf(stderr, "[%zu/%zu] %s\n", done + failed.size() + 1, count, input.c_str());
        CliOptions one = options;
        // The copy describes a single conversion, so the list and the shared output name are
        // cleared.
        one.inputs.clear();
        one.input = input;
        one.output.clear();
        const int result = runConversion(one);
        if (result == kExitSucceeded) {
            ++done;
            continue;
        }
        failed.push_back(input);
        // Later failures do not replace the first status, not even a cancellation.
        if (status == kExitSucceeded) status = result;
        if (result == kExitCancelled) break;
    }
    std::fprintf(stderr, "Converted %zu of %zu files", done, count);
    for (size_t i = 0; i < failed.size(); ++i)
        std::fprintf(stderr, "%s%s", i == 0 ? "; not converted: " : ", ", failed[i].c_str());
    std::fprintf(stderr, "\n");
    return status;
}

}  // namespace kavelo::cli
