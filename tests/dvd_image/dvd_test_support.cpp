/*
 * Wraps the outside programs the DVD tests lean on: each function builds a command line, runs it
 * and hands back its result, or for lsdvd the titles parsed from its text. Nothing is kept between
 * calls; the files on disk are the only link from a clip to a disc to its listing.
 */
#include "dvd_test_support.h"

#include <regex>

#include "disc_support.h"

namespace kavelo::test {

bool makeClip(const std::string& path, double seconds, const std::string& size,
              const std::string& rate, int tone, const std::string& filter) {
    clips::Clip clip;
    clip.filter = filter;
    clip.size = size;
    clip.rate = rate;
    clip.seconds = std::to_string(seconds);
    clip.tone = tone;
    clip.codec = clips::mjpegPcm(4);
    const CommandResult made = makeClipFile(clip, path);
    if (made.exitCode != 0) std::fprintf(stderr, "ffmpeg failed: %s\n", made.output.c_str());
    return made.exitCode == 0;
}

CommandResult makeDisc(const std::vector<std::string>& options, const std::string& output,
                       const std::vector<std::string>& inputs) {
    std::vector<std::string> argv = {binDir() + "/kavelo-convert", "--quiet", "--disc", "dvd"};
    argv.insert(argv.end(), options.begin(), options.end());
    // Inputs go last, after the output, in the caller's order.
    argv.insert(argv.end(), {"-o", output});
    argv.insert(argv.end(), inputs.begin(), inputs.end());
    return runCommand(argv);
}

std::vector<Title> listTitles(const std::string& disc) {
    const CommandResult r = runCommand({"lsdvd", "-x", disc});
    std::vector<Title> titles;
    // One match spans two lines of the listing, the title's length and chapters and then its title
    // set. If lsdvd fails, nothing matches and the list comes back empty.
    const std::regex line(
        R"(Title: \d+, Length: (\d+):(\d+):(\d+)\.(\d+) Chapters: (\d+)[^\n]*\n\s*VTS: (\d+), TTN: (\d+))");
    for (std::sregex_iterator i(r.output.begin(), r.output.end(), line), end; i != end; ++i) {
        const std::smatch& m = *i;
        // The fraction is read as milliseconds: 00:01:02.500 gives 60 + 2 + 500 / 1000 = 62.5 s.
        titles.push_back({std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]) +
                              std::stoi(m[4]) / 1000.0,
                          std::stoi(m[5]), std::stoi(m[6]), std::stoi(m[7])});
    }
    return titles;
}

CommandResult playTitle(const std::string& disc, size_t n, int frames) {
    // mpv numbers the titles from 0.
    return runCommand({"mpv", "--no-config", "--vo=null", "--ao=null", "--msg-level=all=warn",
                       "--dvd-device=" + disc, "dvd://" + std::to_string(n - 1),
                       "--frames=" + std::to_string(frames)});
}

}  // namespace kavelo::test
