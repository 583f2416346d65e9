// kavelo-convert: converts any video file to MPEG or to AVI,
// through the engine's facade, or reports on a media file.
#include <cstdio>
#include <string>
#include <vector>

#include "batch.h"
#include "conversion.h"
#include "disc_command.h"
#include "errors.h"
#include "info_command.h"
#include "options.h"

namespace {

// Returns the status as well, so that main can end with this call.
int usageError(const std::string& text) {
    kavelo::cli::printError(text);
    std::fprintf(stderr, "Try 'kavelo-convert --help' for more information.\n");
    return kavelo::cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kavelo::cli;
    // argv + 1 leaves out the program's name.
    ParseResult parsed = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) return usageError(parsed.error);
    // Help and version come before the modes, so they need no engine and win over any mode also
    // asked for.
    if (parsed.options.help) {
        std::fputs(usageText().c_str(), stdout);
        return kExitSucceeded;
    }
    if (parsed.options.version) {
        std::printf("kavelo-convert %s\n", KAVELO_VERSION);
        return kExitSucceeded;
    }
    if (parsed.options.info) return printMediaInfo(parsed.options);
    // Tested before the number of inputs, because a disc takes several too: two titles would
    // otherwise go to runBatch and become two separate conversions.
    if (parsed.options.discKind >= 0) return runDiscCommand(parsed.options);
    if (parsed.options.inputs.size() > 1) return runBatch(parsed.options);
    return runConversion(parsed.options);
}
