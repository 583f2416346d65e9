/*
 * Runs ffmpeg and ffprobe as outside commands to make test media and to obtain reference values
 * that the engine's results can be compared with. Failures come back as empty strings, empty
 * vectors or missing values, not as exceptions, so a test has to check for them. The probed facts
 * are read once, in the constructor, and later lookups only search the stored map.
 */
#include "media_fixture.h"

#include <cstdlib>
#include <sstream>

#include "avi_test_util.h"
#include "run_command.h"

namespace kavelo::test {

std::string makeMedia(const TempDir& dir, const std::string& name,
                      const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    all.push_back(dir.file(name));
    return ffmpeg(all) ? dir.file(name) : "";
}

ProbedFacts::ProbedFacts(const std::string& path) {
    CommandResult r = runCommand(
        {"ffprobe", "-v", "error", "-show_entries",
         "stream=codec_type,codec_tag_string,width,height,r_frame_rate,nb_frames,duration,"
         "sample_rate,channels,bit_rate:format=duration",
         "-of", "flat", path});
    // Lines such as streams.stream.0.width=160 and format.duration="2.000000".
    std::istringstream lines(r.exitCode == 0 ? r.output : "");
    // kind lives outside the loop because a line does not name its stream's type. The codec_type
    // line sets it for the lines that follow, so that line has to come before the stream's other
    // fields.
    std::string line, kind;
    while (std::getline(lines, line)) {
        // Searching for the dot backwards from the equals sign skips dots in the value.
        // "streams.stream.0.width=160" splits into owner "streams.stream.0", key "width" and value
        // "160".
        const size_t equals = line.find('='), dot = line.rfind('.', equals);
        if (equals == std::string::npos || dot == std::string::npos) continue;
        std::string key = line.substr(dot + 1, equals - dot - 1), value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        const std::string owner = line.substr(0, dot);
        if (key == "codec_type") kind = value;
        const std::string name = (owner == "format" ? "format" : kind) + "." + key;
        // The first value stored under a name wins, so a second audio stream does not replace the
        // facts of the first. "N/A" is not stored, which leaves the name open for a later stream
        // of the same kind.
        if (value != "N/A" && !values_.count(name)) values_[name] = value;
    }
}

std::string ProbedFacts::value(const std::string& kind, const std::string& key) const {
    auto it = values_.find(kind + "." + key);
    return it == values_.end() ? "" : it->second;
}

double ratio(const std::string& text) {
    const size_t slash = text.find('/');
    // atof stops at the slash, so "30000/1001" gives 30000 here and 1001 below, about 29.97.
    const double num = std::atof(text.c_str());
    if (slash == std::string::npos) return num;
    const double den = std::atof(text.c_str() + slash + 1);
    return den == 0 ? 0 : num / den;
}

std::string spelled(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n\n";
        else
            out += c;
    }
    return out;
}

std::vector<uint8_t> ffmpegScaledFrame(const TempDir& dir, const std::string& path, int n,
                                       int width, int height) {
    const std::string raw = dir.file("reference-" + std::to_string(n) + ".bgr0");
    // The comma inside eq() is escaped because a bare comma separates filters. For frame 9 at
    // 320x240 the text is "select=eq(n\,9),scale=320:240".
    const std::string filter = "select=eq(n\\," + std::to_string(n) +
                               "),scale=" + std::to_string(width) + ":" + std::to_string(height);
    if (!ffmpeg({"-i", path, "-vf", filter, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgr0",
                 raw}))
        return {};
    const std::string bytes = readFile(raw);
    return {bytes.begin(), bytes.end()};
}

}  // namespace kavelo::test
