/*
 * Opens one file with a fresh engine and prints the report on standard output, or the reason there
 * is none on standard error. The same engine text serves both ways: when the file does not open,
 * it holds the reason. Printing waits until the engine is released, so the text is copied before
 * that.
 */
#include "info_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "conversion.h"
#include "errors.h"
#include "job_monitor.h"
#include "morvane.h"
#include "output_files.h"

namespace kavelo::cli {
namespace {

void printEngineMessages() {
    for (const JobEvent& e : jobMonitor().takeEvents()) {
        if (!e.message.empty()) std::fprintf(stderr, "%s\n", e.message.c_str());
    }
}

// Every line of text as an error line.
void printErrorLines(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) printError(line);
    }
}

bool printReport(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    if (!text.empty() && text.back() != '\n') std::fputc('\n', stdout);
    // Standard output is buffered, so a full disk may show only at the flush; ferror also catches
    // a write that failed earlier.
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

}  // namespace

int printMediaInfo(const CliOptions& options) {
    const std::string& file = options.input;
    if (std::string refusal = checkInput(file); !refusal.empty()) {
        printError(refusal);
        return kExitUsage;
    }
    MorvaneEngine* engine = startEngine(options);
    if (!engine) return kExitFailed;
    // Empties the queue, so the messages printed below are those that came after this point.
    jobMonitor().reset(false);
    const bool opened = engine->OpenInfo(file.c_str());
    const char* report = engine->GetInfoText();
    // The copy is made before CloseInfo and Release, so nothing below relies on the engine's
    // pointer.
    const std::string text = withLineFeeds(report ? report : "");
    engine->CloseInfo();
    engine->Release();
    printEngineMessages();
    if (!opened) {
        printErrorLines(text.empty() ? file + " is not a media file" : text);
        return kExitUsage;
    }
    if (!printReport(text)) {
        printError(std::string("cannot write the report: ") + std::strerror(errno));
        return kExitFailed;
    }
    return kExitSucceeded;
}

}  // namespace kavelo::cli
