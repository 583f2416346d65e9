// Where the DVD's files go: a folder holding VIDEO_TS and AUDIO_TS, or one
// image file with the file systems in front of the same files. Either way the
// files are written in their disc order, one after the other.
#pragma once
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "disc/disc_files.h"

namespace morvane {

struct DvdFile {
    std::string name;  // within VIDEO_TS
    int64_t bytes = 0;
};

// At most 1 073 709 056 bytes in one VOB file.
constexpr int64_t kVobFileSectors = 524272;

struct TitleSetFiles {
    size_t ifoBytes = 0;
    int64_t vobSectors = 0;
    int64_t menuSectors = 0;  // VTS_nn_0.VOB; 0: none
};

// The files of a disc in their order: the manager's IFO, its menu VOB (when
// it has menus) and BUP, then per title set VTS_nn: its IFO, its menu VOB,
// its title VOBs split at kVobFileSectors, its BUP.
std::vector<DvdFile> dvdFiles(size_t vmgBytes, int64_t vmgMenuSectors,
                              const std::vector<TitleSetFiles>& sets);

class DvdOutput {
public:
    virtual ~DvdOutput() = default;
    // Next bytes of the files, in order; a file ends once its size is written.
    virtual bool write(const uint8_t* data, size_t size) = 0;
    // After the last file: flushes and closes; false on a failure.
    virtual bool finish() = 0;
};

// Opens the output for these files: an image for an output ending in ".iso"
// (created: its volume and file times), else a folder holding VIDEO_TS and
// AUDIO_TS. Either is written into the job's work folder and staged to be
// moved into place with the whole disc (a folder that exists keeps all but
// its VIDEO_TS). Null, with a message naming the output, on failure.
std::unique_ptr<DvdOutput> openDvdOutput(const std::string& output, DiscFiles& staging,
                                         const std::vector<DvdFile>& files, std::time_t created);

// Sectors of the file systems in front of and after the files of an image.
struct ImageLayout {
    std::vector<uint8_t> head;  // from sector 0 to the first file
    std::vector<uint8_t> tail;  // after the last file
};
ImageLayout layOutImage(const std::vector<DvdFile>& files, std::time_t created);

}  // namespace morvane
