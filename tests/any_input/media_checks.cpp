/*
 * Runs external media tools through runCommand and turns their exit codes or printed text into
 * values a test can compare. Functions that make files come first in a test: a clip is built with
 * ffmpeg, then passed by path to the converter, and the result goes to the measuring functions.
 * Those ask a tool to decode or inspect the file and pick numbers out of its output. Nothing is
 * kept in memory between calls; the link is the files on disk.
 */
#include "media_checks.h"

#include <cstdlib>
#include <map>
#include <sstream>

#include "temp_dir.h"

namespace kavelo::test {
namespace {

// The value after `key` on each line that has it.
std::vector<double> valuesAfter(const std::string& text, const std::string& key) {
    // atof skips leading blanks and stops at the first character that is no part of a number, so
    // "TFF:   12 BFF: 3" gives 12 for "TFF:". Text that is no number gives 0. The search resumes
    // one character on, so repeats within one line count too.
    std::vector<double> values;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
        values.push_back(std::atof(text.c_str() + at + key.size()));
    return values;
}

}  // namespace

bool makeClip(const std::vector<std::string>& args, std::string* why) {
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    const CommandResult r = runCommand(argv);
    // Filled on success as well, so a caller can pass null if it does not want the tool's words.
    if (why) *why = r.output;
    return r.exitCode == 0;
}

CommandResult convertFile(const std::string& input, const std::string& output,
                          const std::string& preset, const std::string& tv,
                          const std::vector<std::string>& extra) {
    std::vector<std::string> argv{binDir() + "/kavelo-convert", "--quiet", "-y", "--preset",
                                  preset, "--tv", tv};
    // Extra options go in before the two paths, which stay last with the input ahead of the
    // output.
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(input);
    argv.push_back(output);
    return runCommand(argv);
}

std::string probeEntry(const std::string& file, const char* stream, const char* entry) {
    const std::string out = runCommand({"ffprobe", "-v", "error", "-select_streams", stream,
                                        "-show_entries", entry, "-of", "csv=p=0", file})
                                .output;
    // Without a newline, find gives npos and substr takes the whole text. Trailing commas from the
    // csv writer are then dropped, and empty output gives an empty string.
    std::string line = out.substr(0, out.find('\n'));
    while (!line.empty() && line.back() == ',') line.pop_back();
    return line;
}

int countVideoFrames(const std::string& file) {
    // -count_frames makes ffprobe decode the stream, so this is the number of pictures actually
    // read, not a figure from a header. Output that does not start with a number gives 0.
    return std::atoi(runCommand({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v",
                                 "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file})
                         .output.c_str());
}

std::string idetVerdict(const std::string& file) {
    const std::string out =
        runCommand({"ffmpeg", "-hide_banner", "-i", file, "-vf", "idet", "-f", "null", "-"}).output;
    const size_t at = out.find("Multi frame detection:");
    // A fourth result besides the three field orders: the filter printed no summary.
    if (at == std::string::npos) return "none";
    const std::string line = out.substr(at, out.find('\n', at) - at);
    // Undetermined pictures are left out of the vote. at(0) throws if a label is absent from the
    // line.
    const std::map<std::string, double> counts{
        {"tt", valuesAfter(line, "TFF:").at(0)},
        {"bb", valuesAfter(line, "BFF:").at(0)},
        {"progressive", valuesAfter(line, "Progressive:").at(0)}};
    // The strict comparison lets progressive win a tie it is part of. If tt and bb tie above it,
    // bb wins because the map visits it first: tt 30, bb 30, progressive 5 gives "bb".
    std::string best = "progressive";
    for (const auto& [name, count] : counts)
        if (count > counts.at(best)) best = name;
    return best;
}

bool discToolAccepts(const std::string& preset, const std::string& file,
                     const std::string& folder, std::string* why) {
    CommandResult r;
    if (preset == "dvd") {
        r = runCommand({"dvdauthor", "-o", folder + "/dvd", "-t", file});
        if (why) *why = r.output;
        // A zero exit code is not enough: a message about skipped sectors also counts as refusal.
        return r.exitCode == 0 && r.output.find("Skipping sector") == std::string::npos;
    }
    // Any preset other than dvd and vcd is built as an svcd image.
    r = runCommand({"vcdimager", "-t", preset == "vcd" ? "vcd2" : "svcd", "-c",
                    folder + "/image.cue", "-b", folder + "/image.bin", file});
    if (why) *why = r.output;
    return r.exitCode == 0 && r.output.find("error") == std::string::npos;
}

double flashTime(const std::string& file) {
    // signalstats measures the mean luma of a picture and metadata=print logs it after that
    // picture's pts_time, so the two lists below pair up by index.
    const std::string out =
        runCommand({"ffmpeg", "-hide_banner", "-i", file, "-an", "-vf",
                    "signalstats,metadata=print:key=lavfi.signalstats.YAVG", "-f", "null", "-"})
            .output;
    const std::vector<double> times = valuesAfter(out, "pts_time:");
    const std::vector<double> levels = valuesAfter(out, "lavfi.signalstats.YAVG=");
    // Equal levels keep the earliest picture: 16, 235, 235 at 0, 0.04 and 0.08 s gives 0.04. With
    // no measurements the result is -1.
    double best = -1, at = -1;
    for (size_t i = 0; i < times.size() && i < levels.size(); ++i)
        if (levels[i] > best) best = levels[i], at = times[i];
    return at;
}

double burstTime(const std::string& file) {
    // Silence here means below -40 dB for at least 0.1 s. Its logged end is the moment sound
    // returns, and -1 means no such end was logged.
    const std::string out = runCommand({"ffmpeg", "-hide_banner", "-i", file, "-vn", "-af",
                                        "silencedetect=n=-40dB:d=0.1", "-f", "null", "-"})
                                .output;
    const std::vector<double> ends = valuesAfter(out, "silence_end: ");
    return ends.empty() ? -1 : ends.front();
}

std::vector<unsigned char> decodePicture(const std::string& file, int n, int width, int height,
                                         const std::string& folder) {
    const std::string raw = folder + "/picture.rgb";
    // select counts pictures from 0, and its comma is escaped because a bare one would start the
    // next filter. The raw output has no header, so a 720x576 picture is 720 * 576 * 3 = 1244160
    // bytes. The file name is fixed, so calls sharing a folder overwrite each other's picture.
    runCommand({"ffmpeg", "-v", "error", "-y", "-i", file, "-vf",
                "select=eq(n\\," + std::to_string(n) + "),scale=" + std::to_string(width) + ":" +
                    std::to_string(height) + ":in_color_matrix=bt601:flags=neighbor,format=rgb24",
                "-frames:v", "1", "-f", "rawvideo", raw});
    const std::string bytes = readFile(raw);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

}  // namespace kavelo::test
