/*
 * Runs ffmpeg, ffprobe and kavelo-convert as commands and turns what they print or write into
 * values a test can compare. Sound and pictures take one path: makeWithFfmpeg decodes into a raw
 * file in a TempDir of the call's own, and readFile loads it before that folder goes out of scope.
 * When ffmpeg fails there, the caller gets an empty vector, so tests check sizes before indexing.
 * misplacedPictures builds on this, decoding both files with lumaPictures and scoring the pairs
 * with psnr.
 */
#include "disc_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "temp_dir.h"

namespace kavelo::test {

bool makeWithFfmpeg(const std::vector<std::string>& args) {
    // With -nostdin ffmpeg doesn't read the test's input, and -y overwrites an existing file
    // without asking.
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    CommandResult r = runCommand(argv);
    if (r.exitCode != 0) std::fprintf(stderr, "ffmpeg failed: %s\n", r.output.c_str());
    return r.exitCode == 0;
}

CommandResult convert(const std::string& preset, const std::string& tv, const std::string& in,
                      const std::string& out) {
    return runCommand(
        {binDir() + "/kavelo-convert", "--verbose", "-y", "--preset", preset, "--tv", tv, in, out});
}

std::vector<std::string> probeLines(const std::string& file, const std::string& streams,
                                    const std::string& entries) {
    CommandResult r = runCommand({"ffprobe", "-v", "error", "-select_streams", streams,
                                  "-show_entries", entries, "-of", "csv=p=0", file});
    std::vector<std::string> lines;
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && line.back() == ',') line.pop_back();
        // Trailing commas and blank lines go, so each element is one entry: "720,576," becomes
        // "720,576".
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

std::string probeValue(const std::string& file, const std::string& streams,
                       const std::string& entry) {
    // "v" becomes "v:0". The entry may be a list such as "width,height", which comes back as one
    // comma-separated string.
    std::vector<std::string> lines = probeLines(file, streams + ":0", "stream=" + entry);
    return lines.empty() ? "" : lines.front();
}

std::vector<int64_t> videoPts(const std::string& file) {
    std::vector<int64_t> pts;
    // Packets without a time stamp are left out, so an index here need not be a packet's number.
    for (const std::string& line : probeLines(file, "v", "packet=pts"))
        if (line != "N/A") pts.push_back(std::atoll(line.c_str()));
    return pts;
}

PlaySpan playSpan(const std::string& file, const std::string& stream) {
    PlaySpan span;
    for (const std::string& line : probeLines(file, stream, "packet=pts_time,duration_time")) {
        double pts = 0, duration = 0;
        // A packet with "N/A" for either number parses to fewer than two values and is not
        // counted.
        if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) != 2) continue;
        // Packets come in decoding order, so with B-frames time stamps can step back, as in 0,
        // 0.12, 0.04. Hence the minimum and maximum, with the first packet setting both.
        span.start = span.packets == 0 ? pts : std::min(span.start, pts);
        span.end = span.packets == 0 ? pts + duration : std::max(span.end, pts + duration);
        ++span.packets;
    }
    return span;
}

int countFrames(const std::string& file) {
    // -count_frames makes ffprobe decode the stream, so this isn't a number taken from the file's
    // header.
    CommandResult r =
        runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                    "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file});
    return std::atoi(r.output.c_str());
}

std::vector<int16_t> decodeSound(const std::string& file, int channels, int rate) {
    TempDir dir;
    const std::string raw = dir.file("sound.s16");
    std::vector<int16_t> pcm;
    if (!makeWithFfmpeg({"-i", file, "-map", "0:a:0", "-ac", std::to_string(channels), "-ar",
                         std::to_string(rate), "-f", "s16le", raw}))
        return pcm;
    const std::string bytes = readFile(raw);
    // Two bytes a sample, channels interleaved: one second of stereo at 44100 Hz gives 88200
    // elements.
    pcm.resize(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

std::vector<uint8_t> lumaFrame(const std::string& file, int n, int w, int h,
                               const std::string& filter) {
    TempDir dir;
    const std::string raw = dir.file("frame.y");
    // The comma inside eq() is escaped because a bare one would end the filter. The extra filter
    // then sees only picture n, still at its decoded size.
    std::string chain = "select=eq(n\\," + std::to_string(n) + ")";
    if (!filter.empty()) chain += "," + filter;
    chain += ",scale=" + std::to_string(w) + ":" + std::to_string(h) + ":flags=bicubic,format=gray";
    std::vector<uint8_t> luma;
    if (!makeWithFfmpeg({"-i", file, "-vf", chain, "-frames:v", "1", "-f", "rawvideo", raw}))
        return luma;
    const std::string bytes = readFile(raw);
    luma.assign(bytes.begin(), bytes.end());
    return luma;
}

std::vector<std::vector<uint8_t>> lumaPictures(const std::string& file, int w, int h,
                                               const std::string& displayRate) {
    TempDir dir;
    const std::string raw = dir.file("pictures.y");
    const std::string scale = (displayRate.empty() ? "" : "fps=" + displayRate + ",") + "scale=" +
                              std::to_string(w) + ":" + std::to_string(h) +
                              ":flags=bicubic,format=gray";
    std::vector<std::vector<uint8_t>> pictures;
    // Passthrough keeps ffmpeg from repeating or dropping pictures to even out the timing, which
    // would shift every later index.
    if (!makeWithFfmpeg(
            {"-i", file, "-an", "-vf", scale, "-fps_mode", "passthrough", "-f", "rawvideo", raw}))
        return pictures;
    const std::string bytes = readFile(raw);
    const size_t size = size_t(w) * size_t(h);
    // An incomplete picture at the end is ignored, and a zero size would otherwise loop forever.
    for (size_t at = 0; size > 0 && at + size <= bytes.size(); at += size)
        pictures.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + size));
    return pictures;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Pictures that can't be compared score 0, the same as no likeness.
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / double(a.size());
    // Equal pictures would divide by zero, so they score 99. A mean squared error of about 26
    // gives about 34 dB, the kSamePicture limit.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::string misplacedPictures(const std::string& output, const std::string& source) {
    const auto ours = lumaPictures(output, 160, 120), theirs = lumaPictures(source, 160, 120);
    if (theirs.empty() || ours.size() < theirs.size())
        return std::to_string(ours.size()) + " pictures of the source's " +
               std::to_string(theirs.size());
    std::ostringstream first;
    size_t misplaced = 0;
    for (size_t n = 0; n < theirs.size(); ++n) {
        const double own = psnr(ours[n], theirs[n]);
        // The first and last pictures lack a neighbour; 0 stands in, which any score reaching
        // kSamePicture beats.
        const double before = n > 0 ? psnr(ours[n], theirs[n - 1]) : 0;
        const double after = n + 1 < theirs.size() ? psnr(ours[n], theirs[n + 1]) : 0;
        // The comparison is strict, so the source must change with every picture: two equal
        // neighbours would tie and count as misplaced.
        if (own >= kSamePicture && own > before && own > after) continue;
        if (misplaced++ == 0)
            first << "picture " << n << ": " << own << " dB against source picture " << n << ", "
                  << before << " against " << n << "-1, " << after << " against " << n << "+1";
    }
    if (misplaced == 0) return "";
    return first.str() + " (" + std::to_string(misplaced) + " of " + std::to_string(theirs.size()) +
           " misplaced)";
}

}  // namespace kavelo::test
