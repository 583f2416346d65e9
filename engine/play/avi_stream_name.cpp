/*
 * Walks the chunk tree of an AVI file down to its stream lists and picks out the name of the first
 * stream of the wanted type. One walker, forEachChunk, serves each level: the file, the header
 * list and a single stream list. A visitor returns true to end its own level, so the search stops
 * at the first header list whether or not a stream matched.
 */
#include "play/avi_stream_name.h"

#include <algorithm>

#include "AVILib/MyError.h"
#include "AVILib/riff_types.h"

namespace morvane {
namespace {

constexpr size_t kNameBytes = 63;
constexpr int kMaxChunks = 4096;

struct Chunk {
    uint32_t fcc = 0, size = 0;
    int64_t data = 0;
    bool isList(const File64& file, uint32_t type) const {
        uint8_t b[4];
        return fcc == makeFourcc("LIST") && size >= 4 && file.readAt(data, b, 4) == 4 &&
               readLe32(b) == type;
    }
};

// Calls visit for each chunk of [position, end) until it returns true; false
// when none did.
template <typename Visit>
bool forEachChunk(const File64& file, int64_t position, int64_t end, Visit visit) {
    // The count keeps a damaged file from holding the walk for long, and a chunk header must fit
    // whole before end.
    for (int n = 0; n < kMaxChunks && position + 8 <= end; ++n) {
        uint8_t b[8];
        if (file.readAt(position, b, 8) != 8) return false;
        Chunk c{readLe32(b), readLe32(b + 4), position + 8};
        if (visit(c)) return true;
        // Chunks are padded to an even length: one at 12 with size 5 has its data at 20, and the
        // next starts at 26, not 25.
        position = c.data + int64_t(c.size) + (c.size & 1);
    }
    return false;
}

std::string readName(const File64& file, const Chunk& c) {
    std::string name(std::min<size_t>(c.size, kNameBytes), '\0');
    name.resize(file.readAt(c.data, name.data(), name.size()));
    // The stored size may include a terminator or padding, so the name ends at the first zero
    // byte.
    return name.substr(0, name.find('\0'));
}

// The type and name of one stream list; false when it has no header.
bool readStreamList(const File64& file, const Chunk& list, uint32_t* type, std::string* name) {
    bool hasHeader = false;
    const int64_t end = list.data + list.size;
    forEachChunk(file, list.data + 4, end, [&](const Chunk& c) {
        uint8_t b[4];
        if (c.fcc == makeFourcc("strh") && c.size >= 4 && file.readAt(c.data, b, 4) == 4) {
            hasHeader = true;
            *type = readLe32(b);
        } else if (c.fcc == makeFourcc("strn")) {
            *name = readName(file, c);
        }
        // Never ends the walk early, as the name is a separate chunk from the header that gives
        // the type.
        return false;
    });
    return hasHeader;
}

}  // namespace

std::string aviStreamName(const File64& file, uint32_t fccType) {
    std::string found;
    try {
        // The first 12 bytes are the RIFF tag, its size and the form type.
        forEachChunk(file, 12, file.size(), [&](const Chunk& hdrl) {
            if (!hdrl.isList(file, makeFourcc("hdrl"))) return false;
            forEachChunk(file, hdrl.data + 4, hdrl.data + hdrl.size, [&](const Chunk& strl) {
                uint32_t type = 0;
                std::string name;
                if (!strl.isList(file, makeFourcc("strl")) ||
                    !readStreamList(file, strl, &type, &name) || type != fccType)
                    return false;
                // The first stream of the type settles the search even when its name is empty.
                found = name;
                return true;
            });
            return true;
        });
    } catch (const MyError&) {
        return {};
    }
    return found;
}

}  // namespace morvane
