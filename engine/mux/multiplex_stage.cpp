/*
 * Runs the multiplex stage from the shared encoding run: it picks the streams, checks their files,
 * scans each one into a temporary units file, and passes the names, stream data and unit total to
 * the interleaving core. The scans must finish first, because the core gets their results through
 * MuxInputs. An empty stream set, a failed check or a failed scan returns false before the core
 * starts.
 */
#include "mux/multiplex_stage.h"

#include "base/progress.h"
#include "base/run_context.h"
#include "mux/interleaver.h"
#include "mux/mux_state.h"
#include "mux/stream_scan.h"
#include "mux/temp_file.h"

namespace morvane {

MuxState& muxState() {
    static MuxState state;
    return state;
}

namespace {

// A stream counts only when its flag is nonzero and its file name is not empty. muxType 1 drops
// the second audio stream, so both flags and three names then give video and first audio alone.
uint32_t streamSetOf(const EncodingRun& run, int32_t multiplexVideo, int32_t multiplexAudio) {
    uint32_t set = 0;
    if (multiplexVideo && run.videoStreamFileName[0]) set |= kVideoStream;
    if (multiplexAudio && run.audioStreamFileName[0]) set |= kAudioStream;
    if (multiplexAudio && run.secondAudioStreamFileName[0] && run.params.muxType != 1)
        set |= kSecondAudioStream;
    return set;
}

// The descriptor is closed straight after creation because the scanners are handed the path. The
// TempFile object still owns the file, so it must outlive every use of that path.
bool makeUnitsFile(TempFile& file, const char* program, const char* prefix) {
    if (file.create(program, prefix)) {
        file.closeFd();
        return true;
    }
    postMessage("Unable to create temporary units file %s for %s.", prefix, program);
    return false;
}

}  // namespace

bool multiplexStreams(int32_t multiplexVideo, int32_t multiplexAudio) {
    EncodingRun& run = encodingRun();
    MuxInputs in;
    in.streamSet = streamSetOf(run, multiplexVideo, multiplexAudio);
    in.programFile = run.programFileName;
    in.videoFile = run.videoStreamFileName;
    in.audioFile = run.audioStreamFileName;
    in.secondAudioFile = run.secondAudioStreamFileName;
    if (in.streamSet == 0 || in.programFile.empty()) {
        postMessage("Nothing to multiplex.");
        return false;
    }
    StreamFiles files{in.videoFile.c_str(), in.audioFile.c_str(), in.secondAudioFile.c_str()};
    StreamSizes sizes;
    if (!CheckStreamFiles(in.streamSet, files, sizes)) return false;

    // Units files live beside the output under unpredictable names and go
    // away on every path when these objects do.
    TempFile videoUnits, audioUnits, secondAudioUnits;
    const char* program = run.programFileName;
    double firstPts = 0;
    uint32_t count = 0;
    // One 0..99 for the whole stage: the scans, then the interleaving (and the
    // SuperVCD scan offsets, which finishing the program file computes).
    setProgressSpan(0, 20);
    if (in.streamSet & kVideoStream) {
        if (!makeUnitsFile(videoUnits, program, "tmp_v") ||
            !ScanVideoStream(files.video, videoUnits.path().c_str(), in.video, firstPts, count,
                             sizes.video))
            return false;
        // The scans share one count variable, so its value is added to the total before the next
        // scan runs.
        in.unitTotal += count;
        in.videoUnits = videoUnits.path();
        reportProgress(nullptr, 0);
    }
    setProgressSpan(20, 30);
    if (in.streamSet & kAudioStream) {
        if (!makeUnitsFile(audioUnits, program, "tmp_a") ||
            !ScanAudioStream(files.audio, audioUnits.path().c_str(), in.audio[0], firstPts, count,
                             sizes.audio))
            return false;
        in.unitTotal += count;
        in.audioUnits = audioUnits.path();
        reportProgress(nullptr, 0);
    }
    if (in.streamSet & kSecondAudioStream) {
        if (!makeUnitsFile(secondAudioUnits, program, "tmpa1") ||
            !ScanAudioStream(files.secondAudio, secondAudioUnits.path().c_str(), in.audio[1],
                             firstPts, count, sizes.secondAudio))
            return false;
        in.unitTotal += count;
        in.secondAudioUnits = secondAudioUnits.path();
        reportProgress(nullptr, 0);
    }
    // With scan offsets on, interleaving stops at 90 because finishProgramFile uses 90 to 100 for
    // them.
    setProgressSpan(30, run.params.svcdScanOffsets ? 90 : 100);
    return runMultiplexCore(in);
}

}  // namespace morvane
