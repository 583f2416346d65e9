// make-sample: writes a raw BGR24 AVI with moving, detailed pictures and a
// stereo tone, through the project's own AVI writer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "avi_writer.h"
#include "sample_content.h"

namespace {

// The defaults describe a complete sample, so only the output path has to be given on the command
// line.
struct Options {
    std::string output;
    int frames = 100, width = 352, height = 288;
    uint32_t rate = 25, scale = 1;
    int audioRate = 44100, channels = 2;
    bool audio = true;
    kavelo::AviIndexMode index = kavelo::AviIndexMode::kMoviRelative;
};

void usage() {
    std::fprintf(stderr,
                 "usage: make-sample OUTPUT.avi [--frames N] [--width W] [--height H]\n"
                 "       [--fps RATE[/SCALE]] [--audio-rate HZ] [--mono] [--no-audio]\n"
                 "       [--index relative|absolute|none]\n");
}

// Accepts only a whole decimal number within [low, high] and leaves *out alone otherwise. The test
// on *end rejects trailing text such as "25x", and *text rejects an empty string. A number too big
// for long comes back from strtol as a limit value, which the ranges used here exclude.
bool parseInt(const char* text, long low, long high, int* out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < low || v > high) return false;
    *out = int(v);
    return true;
}

// Takes "25" as 25/1 or "30000/1001" as a fraction. Both parts are parsed into locals first, so a
// bad second part does not leave a changed rate behind.
bool parseFps(const char* text, uint32_t* rate, uint32_t* scale) {
    int r = 0, s = 1;
    std::string t(text);
    size_t slash = t.find('/');
    if (slash == std::string::npos)
        return parseInt(text, 1, 1000000, &r) && (*rate = uint32_t(r), *scale = 1, true);
    // A missing part, as in "25/", is an empty string and fails; a second slash stays in the scale
    // part and fails there.
    if (!parseInt(t.substr(0, slash).c_str(), 1, 1000000, &r) ||
        !parseInt(t.substr(slash + 1).c_str(), 1, 1000000, &s))
        return false;
    *rate = uint32_t(r), *scale = uint32_t(s);
    return true;
}

bool parseArgs(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option that lacks its value matches none of the branches that need one and ends in
        // the final else as an error.
        bool hasValue = i + 1 < argc;
        if (a == "--mono") {
            o->channels = 1;
        } else if (a == "--no-audio") {
            o->audio = false;
        } else if (a == "--frames" && hasValue) {
            if (!parseInt(argv[++i], 1, 1000000, &o->frames)) return false;
        } else if (a == "--width" && hasValue) {
            if (!parseInt(argv[++i], 16, 4096, &o->width)) return false;
        } else if (a == "--height" && hasValue) {
            if (!parseInt(argv[++i], 16, 4096, &o->height)) return false;
        } else if (a == "--fps" && hasValue) {
            if (!parseFps(argv[++i], &o->rate, &o->scale)) return false;
        } else if (a == "--audio-rate" && hasValue) {
            if (!parseInt(argv[++i], 1000, 192000, &o->audioRate)) return false;
        } else if (a == "--index" && hasValue) {
            std::string m = argv[++i];
            if (m == "relative")
                o->index = kavelo::AviIndexMode::kMoviRelative;
            else if (m == "absolute")
                o->index = kavelo::AviIndexMode::kAbsolute;
            else if (m == "none")
                o->index = kavelo::AviIndexMode::kNone;
            else
                return false;
        } else if (a[0] != '-' && o->output.empty()) {
            // Only the first plain argument is taken; with output already set, a second one is
            // rejected.
            o->output = a;
        } else {
            return false;
        }
    }
    return !o->output.empty();
}

// Audio samples that belong before video frame i.
int64_t samplesBefore(const Options& o, int64_t i) {
    // Rounds down from the start of the stream each time. At 44100 Hz and 30000/1001 fps, frames
    // 1, 2 and 3 start at samples 1471, 2942 and 4414. The 64-bit product holds the largest values
    // the parser admits.
    return i * int64_t(o.audioRate) * o.scale / o.rate;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parseArgs(argc, argv, &o)) {
        usage();
        return 2;
    }
    kavelo::AviWriterOptions wo;
    wo.index = o.index;
    kavelo::AviWriter writer;
    if (!writer.open(o.output, wo)) {
        std::fprintf(stderr, "make-sample: cannot create %s\n", o.output.c_str());
        return 1;
    }
    kavelo::AviVideoFormat vf;
    vf.width = o.width, vf.height = o.height, vf.rate = o.rate, vf.scale = o.scale;
    int video = writer.addVideoStream(vf);
    // -1 means no audio stream, and the loop below tests for it.
    int audio =
        o.audio ? writer.addAudioStream({1, uint16_t(o.channels), uint32_t(o.audioRate), 16}) : -1;
    bool ok = true;
    for (int i = 0; i < o.frames && ok; ++i) {
        std::vector<uint8_t> picture = kavelo::samplePicture(o.width, o.height, i);
        ok = writer.writeChunk(video, picture.data(), uint32_t(picture.size()));
        if (ok && audio >= 0) {
            int64_t first = samplesBefore(o, i);
            // Taking the difference of two absolute positions keeps rounding from adding up: in
            // the example above the counts are 1471, 1471 and 1472.
            int count = int(samplesBefore(o, i + 1) - first);
            std::vector<int16_t> pcm = kavelo::sampleTone(first, count, o.audioRate, o.channels);
            // The size is in bytes, two for each 16-bit value.
            ok = writer.writeChunk(audio, pcm.data(), uint32_t(pcm.size() * 2));
        }
    }
    // close() comes first so that it runs even after a failed write.
    ok = writer.close() && ok;
    if (!ok) {
        std::fprintf(stderr, "make-sample: writing %s failed\n", o.output.c_str());
        return 1;
    }
    return 0;
}
