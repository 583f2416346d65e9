/*
 * Opens an AVI file and builds its list of streams with their formats and indexes. parse() checks
 * the file head and starts walk(), which recurses through walkList() for nested lists, while
 * parseStreamList() adds the streams. The walk leaves its findings in members such as
 * moviPosition_, oldIndexUsable_ and damaged_, and parse() then decides from them whether to
 * rebuild the index by scanning. Broken structure is reported by throwing MyError.
 */
#include "AVILib/AVIReadHandler.h"

#include <algorithm>
#include <new>

#include "AVILib/MyError.h"
#include "AVILib/avi_index.h"

namespace morvane {
namespace {

// Bounds the recursion between walk() and walkList(); lists nested deeper are stepped over.
constexpr int kMaxListDepth = 8;
constexpr size_t kMaxStreams = 256;  // stream numbers are two hex digits

struct ChunkHeader {
    uint32_t fcc = 0, size = 0;
};

ChunkHeader readChunkHeader(const File64& file, int64_t position) {
    uint8_t b[8];
    file.readExact(position, b, 8);
    return {readLe32(b), readLe32(b + 4)};
}

uint32_t readFourcc(const File64& file, int64_t position) {
    uint8_t b[4];
    file.readExact(position, b, 4);
    return readLe32(b);
}

// The buffer is allocated before anything is read, so callers first hold size to the bounds of the
// enclosing data.
std::vector<uint8_t> readBlock(const File64& file, int64_t position, uint32_t size) {
    std::vector<uint8_t> data(size);
    file.readExact(position, data.data(), size);
    return data;
}

// RIFF chunks start at even offsets, so a chunk of 5 bytes takes 6. The 64-bit sum keeps the
// largest size from wrapping to 0.
int64_t padded(uint32_t size) { return int64_t(size) + (size & 1); }

// Video formats whose every frame stands alone.
bool hasKeyFrameOnlyFormat(const AVIReadStream& s) {
    static constexpr uint32_t kCodes[] = {
        makeFourcc("DIB "), makeFourcc("RAW "), makeFourcc("I420"), makeFourcc("bt20"),
        makeFourcc("dmb1"), makeFourcc("YV12"), makeFourcc("YUY2"), makeFourcc("MJPG"),
        makeFourcc("Y41P"), makeFourcc("HFYU"), makeFourcc("YVYU"), makeFourcc("VYUY"),
        makeFourcc("UYVY"), makeFourcc("mjpg"), makeFourcc("cyuv")};
    BitmapInfoHeader bih;
    if (!s.isVideo() || !BitmapInfoHeader::parse(s.format().data(), s.format().size(), &bih))
        return false;
    // Codes are compared exactly, which is why both MJPG and mjpg are listed.
    return std::find(std::begin(kCodes), std::end(kCodes), bih.biCompression) != std::end(kCodes);
}

}  // namespace

std::unique_ptr<AVIReadHandler> AVIReadHandler::create(const char* path) {
    try {
        std::unique_ptr<AVIReadHandler> handler(new AVIReadHandler(path));
        handler->parse();
        return handler;
    } catch (const std::bad_alloc&) {
        throw MyMemoryError();
    }
}

AVIReadStream* AVIReadHandler::getStream(uint32_t fccType, int index) const {
    for (const auto& s : streams_) {
        // index drops only on a stream of the right type, so ("auds", 1) finds the second audio
        // stream wherever it stands. The handler keeps ownership of the result.
        if (s->header().fccType == fccType && index-- == 0) return s.get();
    }
    return nullptr;
}

void AVIReadHandler::parse() {
    uint8_t head[12];
    size_t got = file_.readAt(0, head, sizeof head);
    if (got < 8) throw MyError("Invalid AVI file: File is less than 8 bytes");
    if (readLe32(head) != makeFourcc("RIFF")) throw MyError("Invalid AVI file: Not a RIFF file");
    if (got < 12 || readLe32(head + 8) != makeFourcc("AVI "))
        throw MyError("Invalid AVI file: RIFF type is not 'AVI'");

    // Starts behind the 12-byte RIFF head and runs to the end of the file, not to the size the
    // head states.
    walk(12, file_.size(), 0);
    if (moviPosition_ < 0) throw MyError("This AVI file doesn't have a movie data block (movi)!");
    // idx1 will do in place of OpenDML indexes, but damage met on the walk forces a scan even if
    // an index was read.
    if ((!oldIndexUsable_ && !allStreamsHaveOpenDmlIndex()) || damaged_)
        AVIIndexBuilder::rebuildByScanning(*this);
    // Comes last because a rebuild may still replace the index.
    for (auto& s : streams_) s->finish();
}

bool AVIReadHandler::walk(int64_t position, int64_t end, int depth) {
    while (position + 8 <= end) {
        ChunkHeader c = readChunkHeader(file_, position);
        // An unprintable code means the walk has lost its place in the file, so it stops here and
        // leaves the rest to the scan.
        if (!isPrintableFourcc(c.fcc)) {
            damaged_ = true;
            return false;
        }
        int64_t data = position + 8;
        if (c.fcc == makeFourcc("LIST")) {
            if (!walkList(data, c.size, depth)) return false;
        } else if (c.fcc == makeFourcc("idx1")) {
            // idx1 is ignored once a stream has an OpenDML index. Either way the walk ends here,
            // and the false return passes up through the enclosing lists.
            if (!anyOpenDmlIndex())
                oldIndexUsable_ = AVIIndexBuilder::parseOldIndex(*this, data, c.size);
            return false;
        } else if (c.fcc == makeFourcc("segm")) {
            segment_ = readBlock(file_, data, uint32_t(std::min<int64_t>(c.size, end - data)));
        } else if (c.fcc == makeFourcc("avih") && c.size >= 40) {
            uint8_t b[40];
            file_.readExact(data, b, sizeof b);
            // In the AVI main header these are the frame time in microseconds, the frame count,
            // the stream count, the width and the height.
            main_ = {readLe32(b), readLe32(b + 16), readLe32(b + 24), readLe32(b + 32),
                     readLe32(b + 36)};
        }
        position = data + padded(c.size);
    }
    return true;
}

bool AVIReadHandler::walkList(int64_t data, uint32_t size, int depth) {
    if (size < 4) throw MyError("Invalid AVI file: LIST chunk <4 bytes");
    uint32_t type = readFourcc(file_, data);
    // A list that claims more than the file holds, as in a truncated recording, ends at the end of
    // the file.
    int64_t listEnd = std::min<int64_t>(data + int64_t(size), file_.size());
    if (type == makeFourcc("movi")) {
        // Skips the list type. The contents of movi are not walked here; their position and size
        // are just noted.
        moviPosition_ = data + 4;
        moviSize_ = size < 8 ? 0 : listEnd - moviPosition_;
        // The walk goes on to 'idx1' only while some stream still needs an index.
        return std::any_of(streams_.begin(), streams_.end(),
                           [](const auto& s) { return !s->hasOpenDmlIndex_; });
    }
    if ((type == makeFourcc("hdrl") || type == makeFourcc("rec ")) && depth < kMaxListDepth)
        return walk(data + 4, listEnd, depth + 1);
    if (type == makeFourcc("strl")) parseStreamList(data + 4, listEnd);
    return true;
}

void AVIReadHandler::parseStreamList(int64_t position, int64_t end) {
    if (streams_.size() >= kMaxStreams) return;
    std::unique_ptr<AVIReadStream> stream;
    std::vector<uint8_t> format;
    while (end - position >= 8) {
        ChunkHeader c = readChunkHeader(file_, position);
        int64_t data = position + 8;
        // Stricter than walk(): a chunk overrunning its stream list rejects the file. It also
        // bounds the size of the blocks read below.
        if (int64_t(c.size) > end - data)
            throw MyError("Invalid AVI file: chunk size extends outside of parent");
        if (c.fcc == makeFourcc("strh")) {
            std::vector<uint8_t> bytes = readBlock(file_, data, std::min<uint32_t>(c.size, 56));
            stream = std::make_unique<AVIReadStream>(
                *this, AVIStreamHeader::parse(bytes.data(), bytes.size()));
        } else if (c.fcc == makeFourcc("strf")) {
            format = readBlock(file_, data, c.size);
        } else if (c.fcc == makeFourcc("indx") && stream) {
            try {
                AVIIndexBuilder::parseOpenDmlIndex(*this, *stream, data, c.size, true);
                stream->hasOpenDmlIndex_ = !stream->index_.empty();
            } catch (const MyMemoryError&) {
                throw;
            } catch (const MyError&) {
                // A broken index costs the stream its index, not the file: entries read so far are
                // dropped, and idx1 or a scan has to serve. Lack of memory is passed on instead.
                stream->index_.clear();
                stream->indexBroken_ = true;
            }
        }
        position = data + padded(c.size);
    }
    if (!stream) return;  // a stream list without a header names no stream
    // Set after the loop, since the format chunk may come before the header, and before
    // hasKeyFrameOnlyFormat(), which reads it.
    stream->format_ = std::move(format);
    stream->everyFrameKey_ = hasKeyFrameOnlyFormat(*stream);
    streams_.push_back(std::move(stream));
}

bool AVIReadHandler::anyOpenDmlIndex() const {
    return std::any_of(streams_.begin(), streams_.end(),
                       [](const auto& s) { return s->hasOpenDmlIndex_; });
}

bool AVIReadHandler::allStreamsHaveOpenDmlIndex() const {
    // all_of is true for an empty list, so without the first test a file with no streams would
    // pass as fully indexed.
    return !streams_.empty() && std::all_of(streams_.begin(), streams_.end(),
                                            [](const auto& s) { return s->hasOpenDmlIndex_; });
}

}  // namespace morvane
