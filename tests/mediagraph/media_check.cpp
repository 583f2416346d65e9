/*
 * Runs ffmpeg and ffprobe as child processes to build test clips and to measure finished media,
 * turning their text output into numbers the tests can compare. The clip makers assemble a command
 * line and report success by its exit code. The measuring functions ask for bare CSV or filter
 * statistics and parse that line by line, mostly with atof and atoi, which give 0 for text that is
 * no number. Several of them therefore return -1 or false for a missing result, which a caller has
 * to tell from a real value. No state is kept between calls; videoBitRate builds on videoRate, and
 * the flash and burst finders measure what makeFlashClip puts into a file.
 */
#include "media_check.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "run_command.h"
#include "temp_dir.h"

namespace kavelo::test {

bool makeClip(const std::string& path, const std::vector<std::string>& codecArgs, double seconds,
              const std::string& size, int rate, bool withAudio) {
    clips::Clip clip;
    // An empty size clears the picture source and a tone of 0 stands for no sound, which is how
    // makeClipFile is told to leave a stream out.
    if (size.empty()) clip.picture.clear();
    clip.size = size;
    clip.rate = std::to_string(rate);
    clip.seconds = std::to_string(seconds);
    if (!withAudio) clip.tone = 0;
    clip.codec = codecArgs;
    return makeClipFile(clip, path).exitCode == 0;
}

bool makeLongClip(const std::string& path) {
    // Sixty seconds at the default 25 frames per second are 1500 frames. The ultrafast preset
    // keeps the making of the clip short while the conversion under test still has them all to do.
    return makeClip(
        path, {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"},
        60.0, "320x240");
}

// Works in two passes: the first lists the streams, the second walks the packets and adds times
// and counts to the stream each belongs to. A stream without packets keeps its start and end of
// -1.
std::vector<StreamFacts> probeStreams(const std::string& file) {
    std::vector<StreamFacts> streams;
    std::istringstream lines(
        runCommand({"ffprobe", "-v", "error", "-show_entries",
                    "stream=codec_type,codec_name,codec_tag_string", "-of", "csv=p=0", file})
            .output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        StreamFacts s;
        // ffprobe prints the fields in its own order, codec name before codec type, whatever order
        // the request has. Reading them in the requested order would swap codec and type.
        std::getline(fields, s.codec, ',');
        std::getline(fields, s.type, ',');
        std::getline(fields, s.tag, ',');
        // Lines without a type, such as blank ones, are dropped. The position in the vector is
        // used below as ffprobe's stream index, so real streams must stay in the order printed.
        if (!s.type.empty()) streams.push_back(s);
    }
    std::istringstream packets(
        runCommand({"ffprobe", "-v", "error", "-show_entries",
                    "packet=stream_index,pts_time,duration_time", "-of", "csv=p=0", file})
            .output);
    while (std::getline(packets, line)) {
        std::istringstream fields(line);
        std::string index, pts, duration;
        std::getline(fields, index, ',');
        std::getline(fields, pts, ',');
        std::getline(fields, duration, ',');
        const size_t i = size_t(std::atoi(index.c_str()));
        // An index past the list is skipped; a negative one becomes a huge size_t and is caught by
        // the same test.
        if (i >= streams.size()) continue;
        StreamFacts& stream = streams[i];
        const double time = std::atof(pts.c_str());
        // Packets come in decoding order, so with B-frames the times do not rise steadily and both
        // ends need a minimum and a maximum. Times 0, 0.16, 0.08 with a duration of 0.04 give
        // start 0 and end 0.20. The first packet sets start outright, because the initial -1 would
        // win each minimum.
        stream.start = stream.packets++ == 0 ? time : std::min(stream.start, time);
        stream.end = std::max(stream.end, time + std::atof(duration.c_str()));
    }
    return streams;
}

double formatDuration(const std::string& file) {
    auto r = runCommand(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file});
    // ffprobe writes N/A for an unknown duration, which atof would turn into a believable 0; the
    // leading N is therefore mapped to -1.
    return r.exitCode == 0 && !r.output.empty() && r.output[0] != 'N' ? std::atof(r.output.c_str())
                                                                      : -1;
}

double videoRate(const std::string& file) {
    auto r = runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                         "stream=r_frame_rate", "-of", "csv=p=0", file});
    // The rate arrives as a fraction: atof stops at the slash, so 24000/1001 gives 24000 and then
    // 1001, or 23.976. Without a slash the divisor is 1, and 0/0 or empty output gives 0 instead
    // of a division by zero.
    const double num = std::atof(r.output.c_str());
    const size_t slash = r.output.find('/');
    const double den = slash == std::string::npos ? 1 : std::atof(r.output.c_str() + slash + 1);
    return den > 0 ? num / den : 0;
}

long decodedFrames(const std::string& file) {
    // With -count_frames ffprobe decodes the whole stream, so the result counts pictures that
    // really decode and not what the container's header claims.
    auto r = runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                         "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file});
    return r.exitCode == 0 ? std::atol(r.output.c_str()) : -1;
}

double minPsnrY(const std::string& output, const std::string& source) {
    // Both inputs get a time base of 1 ms and frame n the time n, so psnr pairs frames by index
    // even when the files differ in rate or start time. The common yuv420p format lets sources of
    // different pixel formats be compared, and shortest=1 ends at the shorter file.
    const std::string graph =
        "[0:v]settb=1/1000,setpts=N,format=yuv420p[a];[1:v]settb=1/1000,setpts=N,"
        "format=yuv420p[b];[a][b]psnr=stats_file=-:shortest=1";
    auto r = runCommand(
        {"ffmpeg", "-v", "error", "-i", output, "-i", source, "-lavfi", graph, "-f", "null", "-"});
    std::istringstream lines(r.output);
    std::string line;
    double lowest = 1e9;
    bool any = false;
    while (std::getline(lines, line)) {
        const size_t at = line.find("psnr_y:");
        if (at == std::string::npos) continue;
        const std::string value = line.substr(at + 7);
        // Identical frames are reported as inf and count as 1e9, so they cannot lower the minimum.
        // A return of 1e9 thus means that all compared frames match in Y, while -1 means that none
        // were compared.
        lowest = std::min(lowest, value.rfind("inf", 0) == 0 ? 1e9 : std::atof(value.c_str()));
        any = true;
    }
    return any ? lowest : -1;
}

}  // namespace kavelo::test

namespace kavelo::test {

bool makeFlashClip(const std::string& path, const FlashClip& clip) {
    const std::string flash = std::to_string(clip.flashAt);
    // The drawbox fills the whole picture for the single frame whose number is flashFrame. It
    // stands after videoFilter, so the number counts the frames which that filter lets through.
    // The quotes keep the comma inside eq() from ending the filter.
    const std::string picture = "color=c=black:s=320x240:r=" + clip.rate + ":d=3" +
                                (clip.videoFilter.empty() ? "" : "," + clip.videoFilter) +
                                ",drawbox=c=white:t=fill:enable='eq(n," +
                                std::to_string(clip.flashFrame) + ")'";
    // The sound input is shifted by -itsoffset, so the burst is generated that much earlier in its
    // own time. With flashAt 1.0 and soundDelay 0.25 it is made at 0.75 and lands at 1.0 in the
    // file. The sound is shortened by the same amount, so it still ends at 3 seconds.
    const std::string burstAt = std::to_string(clip.flashAt - clip.soundDelay);
    const std::string sound =
        "aevalsrc='if(between(t," + burstAt + "," + burstAt +
        "+0.1),0.8*sin(2*PI*1000*t),0)':s=48000:d=" + std::to_string(3.0 - clip.soundDelay);
    // The option -itsoffset acts on the input that follows it, so it must stand after the picture
    // and before the sound.
    std::vector<std::string> argv = {
        "ffmpeg", "-v",    "error", "-y",         "-f",
        "lavfi",  "-i",    picture, "-itsoffset", std::to_string(clip.soundDelay),
        "-f",     "lavfi", "-i",    sound};
    argv.insert(argv.end(), clip.codecArgs.begin(), clip.codecArgs.end());
    argv.push_back(path);
    return runCommand(argv).exitCode == 0;
}

FlashClip editListMov() {
    FlashClip clip;
    clip.rate = "24000/1001";
    clip.flashFrame = 24;
    // Frame 24 at 24000/1001 frames per second starts at 24 * 1001 / 24000 = 1.001 seconds, not at
    // exactly 1.
    clip.flashAt = 24 * 1001 / 24000.0;
    clip.codecArgs = {"-c:v", "libx264", "-bf", "2", "-pix_fmt", "yuv420p", "-c:a", "aac"};
    return clip;
}

// The metadata filter prints a line with frame number and time, then a line with the mean
// brightness. Number and time are remembered from the first until the second decides. When no
// frame is bright enough, the caller's time is left untouched.
long flashFrame(const std::string& file, double* time) {
    auto r = runCommand({"ffmpeg", "-v", "error", "-i", file, "-an", "-vf",
                         "signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-", "-f",
                         "null", "-"});
    std::istringstream lines(r.output);
    std::string line;
    long frame = -1;
    double at = -1;
    while (std::getline(lines, line)) {
        if (line.rfind("frame:", 0) == 0) {
            frame = std::atol(line.c_str() + 6);
            const size_t t = line.find("pts_time:");
            at = t == std::string::npos ? -1 : std::atof(line.c_str() + t + 9);
        } else if (line.find("YAVG=") != std::string::npos &&
                   std::atof(line.c_str() + line.find('=') + 1) > 128) {
            if (time) *time = at;
            return frame;
        }
    }
    return -1;
}

double burstTime(const std::string& file) {
    // silencedetect reports through ffmpeg's log at its normal level, so this call must not have
    // the "-v error" of the others. Silence has to last 0.05 s below -30 dB to count, and its
    // first end is the start of the burst.
    auto r = runCommand(
        {"ffmpeg", "-i", file, "-vn", "-af", "silencedetect=n=-30dB:d=0.05", "-f", "null", "-"});
    const size_t at = r.output.find("silence_end: ");
    return at == std::string::npos ? -1 : std::atof(r.output.c_str() + at + 13);
}

bool firstPictureGrey(const std::string& file, std::vector<uint8_t>& pixels, int& width,
                      int& height) {
    auto size =
        runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                    "stream=width,height:stream_side_data=rotation", "-of", "default=nw=1", file});
    // ffprobe gives the coded size; a quarter turn swaps it for display.
    auto field = [&](const char* key) {
        const size_t at = size.output.find(key);
        return at == std::string::npos ? 0 : std::atoi(size.output.c_str() + at + strlen(key));
    };
    width = field("width=");
    height = field("height=");
    // The remainder catches 90, -90, 270 and -270 alike, while 0 and 180 leave the sides as they
    // are. ffmpeg turns the picture when it decodes, so the raw file has the display size.
    if (std::abs(field("rotation=")) % 180 == 90) std::swap(width, height);
    TempDir dir;
    const std::string raw = dir.file("picture.grey");
    if (width <= 0 || height <= 0 ||
        runCommand({"ffmpeg", "-v", "error", "-i", file, "-frames:v", "1", "-f", "rawvideo",
                    "-pix_fmt", "gray", raw})
                .exitCode != 0)
        return false;
    const std::string bytes = readFile(raw);
    // Raw grey has one byte per pixel and no row padding, so a 320x240 picture must be exactly
    // 76800 bytes. On failure pixels is left alone, although width and height may have been set.
    if (bytes.size() != size_t(width) * size_t(height)) return false;
    pixels.assign(bytes.begin(), bytes.end());
    return true;
}

double videoBitRate(const std::string& file) {
    auto r = runCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                         "packet=size", "-of", "csv=p=0", file});
    std::istringstream lines(r.output);
    std::string line;
    double bits = 0;
    long packets = 0;
    while (std::getline(lines, line)) {
        bits += 8.0 * std::atof(line.c_str());
        ++packets;
    }
    const double rate = videoRate(file);
    // The duration is taken as packets / rate, one packet per frame: 50 packets at 25 frames per
    // second last 2 seconds, so 1,000,000 bits give 500,000 per second. No packets or no rate
    // gives -1.
    return packets > 0 && rate > 0 ? bits * rate / double(packets) : -1;
}

}  // namespace kavelo::test
