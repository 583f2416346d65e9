/*
 * Drives ffmpeg, ffprobe and convert as child processes to give tests their input clips and an
 * independent result to compare with. makeClip() turns a recipe into a command line and keeps the
 * clip in the caller's directory, where later calls find it by name. referenceFrame() supplies the
 * packed RGB bytes that psnr() and greenSpread() measure and saveArtifact() stores.
 */
#include "play_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "run_command.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

// lavfi generates the picture and the tone itself, so no media files are needed as a source.
const std::vector<std::string> kPicture = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25"};
const std::vector<std::string> kSound = {"-f", "lavfi", "-i",
                                         "sine=frequency=440:sample_rate=44100"};
const std::vector<std::string> kH264 = {"-c:v",      "libx264",  "-preset",
                                        "ultrafast", "-pix_fmt", "yuv420p"};

struct ClipRecipe {
    const char* name;
    std::vector<std::vector<std::string>> parts;
    const char* seconds;
};

ClipRecipe recipe(Clip clip) {
    switch (clip) {
        case Clip::Mp4:
            return {"clip.mp4", {kPicture, kSound, kH264, {"-c:a", "aac"}}, "6"};
        case Clip::Avi:
            return {"clip.avi", {kPicture, kSound, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}}, "6"};
        case Clip::Mp3:
            return {"clip.mp3", {kSound, {"-c:a", "libmp3lame"}}, "3"};
        case Clip::SilentMp4:
            return {"silent.mp4", {kPicture, kH264, {"-an"}}, "3"};
        case Clip::ShortAvi:
            return {"short.avi", {kPicture, kSound, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}}, "2"};
        case Clip::Short:
            return {"short.mp4", {kPicture, kSound, kH264, {"-c:a", "aac"}}, "2"};
        case Clip::Truncated:
            // +faststart puts the MP4 index ahead of the media data, so the first half of the file
            // still contains it. With the index at the end, the cut would remove it and the clip
            // could not be opened at all.
            return {"whole.mp4",
                    {kPicture, kSound, kH264, {"-c:a", "aac", "-movflags", "+faststart"}},
                    "4"};
    }
    return {};
}

bool runFfmpeg(const ClipRecipe& r, const std::string& out) {
    std::vector<std::string> argv = {"ffmpeg", "-loglevel", "error", "-y"};
    for (const auto& part : r.parts) argv.insert(argv.end(), part.begin(), part.end());
    // Both generated sources are endless, so without -t ffmpeg would not finish. It comes after
    // the inputs because it limits the output.
    argv.insert(argv.end(), {"-t", r.seconds, out});
    return runCommand(argv).exitCode == 0;
}

}  // namespace

std::string makeClip(const std::string& dir, Clip clip) {
    const ClipRecipe r = recipe(clip);
    const std::string whole = dir + "/" + r.name;
    if (!fileExists(whole) && !runFfmpeg(r, whole)) return "";
    if (clip != Clip::Truncated) return whole;
    const std::string cut = dir + "/truncated.mp4";
    if (!fileExists(cut)) {
        const std::string bytes = readFile(whole);
        writeFile(cut, bytes.substr(0, bytes.size() / 2));
    }
    return cut;
}

int64_t probeDurationMs(const std::string& path) {
    const CommandResult r = runCommand(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    if (r.exitCode != 0) return -1;
    return std::llround(std::atof(r.output.c_str()) * 1000.0);
}

std::vector<uint8_t> referenceFrame(const std::string& path, int64_t ms, int width, int height) {
    TempDir dir;
    const std::string out = dir.file("frame.rgb");
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const CommandResult r = runCommand(
        {"ffmpeg", "-loglevel", "error", "-y", "-ss", std::to_string(double(ms) / 1000.0), "-i",
         path, "-frames:v", "1", "-s", size, "-f", "rawvideo", "-pix_fmt", "rgb24", out});
    const std::string bytes = r.exitCode == 0 ? readFile(out) : "";
    // ffmpeg can exit with 0 without writing a picture, for instance when ms is past the end, so
    // the size decides. A 320x240 picture needs 230400 bytes.
    if (bytes.size() != size_t(width) * size_t(height) * 3) return {};
    return {bytes.begin(), bytes.end()};
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Pictures that cannot be compared score 0, so a minimum PSNR check fails on them. For scale,
    // a difference of 10 in every byte gives an error of 100 and about 28.1 dB.
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::pow(double(a[i]) - double(b[i]), 2);
    const double mse = sum / double(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

int greenSpread(const std::vector<uint8_t>& rgb) {
    // Starting at the opposite extremes lets the first green value set both. With no pixels they
    // would give -255, hence the empty check at the end.
    int low = 255, high = 0;
    for (size_t i = 1; i < rgb.size(); i += 3) {
        low = std::min<int>(low, rgb[i]);
        high = std::max<int>(high, rgb[i]);
    }
    return rgb.empty() ? 0 : high - low;
}

void saveArtifact(const std::string& name, const std::vector<uint8_t>& rgb, int width, int height) {
    const std::string folder = binDir() + "/../test-artifacts";
    std::filesystem::create_directories(folder);
    const std::string ppm = folder + "/" + name + ".ppm";
    {
        // The inner block closes the stream, so the whole picture is on disk before convert reads
        // it. If convert fails, the PPM stays as the artifact.
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    }
    if (runCommand({"convert", ppm, folder + "/" + name + ".png"}).exitCode == 0)
        std::filesystem::remove(ppm);
}

}  // namespace kavelo::test
