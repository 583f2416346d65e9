// Index construction of the AVI reader: the old 'idx1' index, OpenDML
// super/standard indexes and the rebuild by scanning the movie data.
#pragma once
#include <cstdint>

#include "AVILib/AVIReadHandler.h"

namespace morvane {

struct AVIIndexBuilder {
    // False when the chunk could not be read whole (all indexes are then discarded).
    static bool parseOldIndex(AVIReadHandler& h, int64_t position, uint32_t size);
    // Throws MyError for a malformed index; the caller marks the stream's index broken.
    static void parseOpenDmlIndex(AVIReadHandler& h, AVIReadStream& s, int64_t position,
                                  int64_t size, bool allowSuperIndex);
    static void rebuildByScanning(AVIReadHandler& h);

    // Adds an entry whose data lies inside the file; others are dropped.
    static void addEntry(const AVIReadHandler& h, AVIReadStream& s, int64_t position, uint32_t size,
                         bool keyFrame);
};

}  // namespace morvane
