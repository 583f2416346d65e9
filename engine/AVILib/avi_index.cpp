/*
 * Fills each stream's list of chunks, which the rest of the reader uses to find samples, from one
 * of three sources: the old index, an OpenDML index, or a walk over the movie data itself.
 * Whatever the source, an entry holds the file position of a chunk's 8-byte header, the data size
 * and a key-frame flag, and goes in through addEntry, which checks it against the file size.
 * Entries are appended in the order they are met, and that order becomes the sample numbering. The
 * scan begins by emptying the lists, while the two parsers add to what is there.
 */
#include "AVILib/avi_index.h"

#include <algorithm>

#include "AVILib/MyError.h"

namespace morvane {
namespace {

// Old index offsets have 32 bits, so they can be absolute file positions only if the movie data
// begins below this limit.
constexpr uint64_t k4GB = uint64_t(1) << 32;

// Sums over all streams because they share one file, and entryCap bounds what that file can hold.
int64_t totalEntries(const std::vector<std::unique_ptr<AVIReadStream>>& streams) {
    int64_t n = 0;
    for (const auto& s : streams) n += int64_t(s->index().size());
    return n;
}

// Every real chunk needs at least its 8-byte header in the file, so an index
// with more entries than that repeats itself and is refused.
int64_t entryCap(const File64& file) { return file.size() / 8 + 64; }

}  // namespace

// The position is that of the chunk header; the 8 bytes added are the header, so data ending
// exactly at the end of the file is still accepted.
void AVIIndexBuilder::addEntry(const AVIReadHandler& h, AVIReadStream& s, int64_t position,
                               uint32_t size, bool keyFrame) {
    if (position < 0 || position + 8 + int64_t(size) > h.file_.size()) return;
    s.index_.push_back({position, size, keyFrame});
}

// Entries are 16 bytes each, and a trailing partial one is ignored. The result turns true once an
// entry names a known stream, even if addEntry then drops it.
bool AVIIndexBuilder::parseOldIndex(AVIReadHandler& h, int64_t position, uint32_t size) {
    constexpr size_t kBatch = 32;
    uint8_t batch[kBatch * 16];
    uint32_t remaining = size / 16;
    bool absolute = uint64_t(h.moviPosition_) < k4GB;
    bool any = false;
    while (remaining > 0) {
        uint32_t n = std::min<uint32_t>(remaining, kBatch);
        if (h.file_.readAt(position, batch, n * 16) != n * 16) {
            for (auto& s : h.streams_) s->index_.clear();
            return false;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* e = batch + 16 * i;
            uint32_t fcc = readLe32(e), flags = readLe32(e + 4), offset = readLe32(e + 8);
            int stream = streamNumberOf(fcc);
            if (stream < 0 || stream >= h.streamCount() || isPaletteChange(fcc)) continue;
            // The index does not say whether offsets are absolute or relative to the 'movi' tag, 4
            // bytes before moviPosition_. An offset below moviPosition_ cannot be absolute, so
            // from there on they are relative: with moviPosition_ 2000, offset 4 gives 2000 + 4 -
            // 4 = 2000, the first chunk.
            if (absolute && int64_t(offset) < h.moviPosition_) absolute = false;
            int64_t chunk = absolute ? int64_t(offset) : h.moviPosition_ + int64_t(offset) - 4;
            addEntry(h, *h.streams_[size_t(stream)], chunk, readLe32(e + 12), (flags & 0x10) != 0);
            any = true;
        }
        position += n * 16;
        remaining -= n;
    }
    return any;
}

// The position is that of the index data, past any chunk header. A superindex only points to
// further index chunks, which are parsed by a recursive call; a standard index lists the data
// chunks.
void AVIIndexBuilder::parseOpenDmlIndex(AVIReadHandler& h, AVIReadStream& s, int64_t position,
                                        int64_t size, bool allowSuperIndex) {
    if (size < 24) throw MyError("Invalid OpenDML index block in stream");
    uint8_t head[24];
    h.file_.readExact(position, head, sizeof head);
    uint16_t longsPerEntry = readLe16(head);
    uint8_t type = head[3];
    uint32_t entries = readLe32(head + 4);
    uint64_t base = readLe64(head + 12);
    int64_t data = position + 24;

    if (type == 0 && allowSuperIndex) {
        if (longsPerEntry != 4) throw MyError("Invalid superindex block in stream");
        // The declared count is cut to what the block can hold: a size of 184 leaves room for (184
        // - 24) / 16 = 10 entries.
        entries = uint32_t(std::min<int64_t>(entries, (size - 24) / 16));
        uint8_t batch[64 * 16];
        for (uint32_t done = 0; done < entries;) {
            uint32_t n = std::min<uint32_t>(entries - done, 64);
            h.file_.readExact(data + int64_t(done) * 16, batch, n * 16);
            for (uint32_t i = 0; i < n; ++i) {
                uint64_t offset = readLe64(batch + 16 * i);
                // The unsigned comparison comes first so that the cast to a signed value cannot go
                // negative; the second makes sure an 8-byte chunk header fits.
                if (offset > uint64_t(h.file_.size()) || h.file_.size() - int64_t(offset) < 8)
                    throw MyError("Invalid superindex block in stream");
                int64_t chunk = int64_t(offset);
                uint8_t ch[8];
                h.file_.readExact(chunk, ch, 8);
                int64_t chunkSize = std::min<int64_t>(readLe32(ch + 4), h.file_.size() - chunk - 8);
                // Passing false makes a nested superindex fail as an unknown type, so recursion
                // stops at one level.
                parseOpenDmlIndex(h, s, chunk + 8, chunkSize, false);
            }
            done += n;
        }
        return;
    }
    if (type != 1) throw MyError("Unknown hyperindex type");
    if (longsPerEntry != 2 && longsPerEntry != 3 && longsPerEntry != 6)
        throw MyError("Invalid OpenDML index block in stream (wLongsPerEntry=%d)", longsPerEntry);

    int64_t entryBytes = 4 * longsPerEntry;
    entries = uint32_t(std::min<int64_t>(entries, (size - 24) / entryBytes));
    // Checked before any entry is added, so a huge or repeated index cannot exhaust memory.
    if (totalEntries(h.streams_) + int64_t(s.index_.size()) + entries > entryCap(h.file_))
        throw MyError("Invalid OpenDML index block in stream");
    // Whole entries only, so none straddles two batches: with 3 longs, 85 entries take 1020 of the
    // 1024 bytes in raw.
    const uint32_t perBatch = 256 / longsPerEntry;
    uint32_t words[256];
    for (uint32_t done = 0; done < entries;) {
        uint32_t n = std::min(entries - done, perBatch);
        uint8_t raw[1024];
        h.file_.readExact(data + int64_t(done) * entryBytes, raw, size_t(n * entryBytes));
        for (uint32_t i = 0; i < n * longsPerEntry; ++i) words[i] = readLe32(raw + 4 * i);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t* w = words + i * longsPerEntry;
            uint64_t offset = longsPerEntry == 6 ? (w[0] | uint64_t(w[1]) << 32) : w[0];
            // In the short forms the top bit of the size means "not a key frame": 0x80000400 is
            // 1024 bytes, not key. The six-long form has a 64-bit offset and is always taken as
            // key.
            uint32_t bytes = longsPerEntry == 6 ? w[2] : (w[1] & 0x7FFFFFFFu);
            bool key = longsPerEntry == 6 || (w[1] & 0x80000000u) == 0;
            uint64_t chunkData = base + offset;
            if (chunkData < 8 || chunkData > uint64_t(h.file_.size())) continue;
            // OpenDML offsets point at the data, while entries store the header position, hence
            // the 8 bytes taken off.
            addEntry(h, s, int64_t(chunkData) - 8, bytes, key);
        }
        done += n;
    }
}

void AVIIndexBuilder::rebuildByScanning(AVIReadHandler& h) {
    for (auto& s : h.streams_) s->index_.clear();
    h.damaged_ = true;
    BufferedScan scan(h.file_);
    const int64_t end = h.file_.size();
    int64_t position = h.moviPosition_;
    std::vector<bool> seenData(h.streams_.size(), false);
    uint8_t b[12];
    while (position + 8 <= end && scan.read(position, b, 8)) {
        uint32_t fcc = readLe32(b), size = readLe32(b + 4);
        if (!isPrintableFourcc(fcc) || position + 8 + int64_t(size) > end) {
            ++position;  // resynchronise one byte further on
            continue;
        }
        if (fcc == makeFourcc("RIFF") || fcc == makeFourcc("LIST")) {
            uint32_t type = size >= 4 && scan.read(position + 8, b + 8, 4) ? readLe32(b + 8) : 0;
            bool enter = type == makeFourcc("AVIX") || type == makeFourcc("movi") ||
                         type == makeFourcc("rec ");
            // Entering a list skips just its 12-byte header, so its chunks are visited next. Other
            // lists are jumped over whole, with the pad byte that follows an odd size.
            position += enter ? 12 : 8 + int64_t(size) + (size & 1);
            continue;
        }
        int stream = streamNumberOf(fcc);
        if (stream >= 0 && stream < h.streamCount() && !isPaletteChange(fcc)) {
            AVIReadStream& s = *h.streams_[size_t(stream)];
            // Chunk headers carry no key flag, so only a stream's first non-empty chunk counts as
            // key, unless every frame is. Empty chunks are still added, which keeps later frame
            // numbers in place.
            bool key = size > 0 && (!seenData[size_t(stream)] || s.everyFrameKey_);
            if (size > 0) seenData[size_t(stream)] = true;
            addEntry(h, s, position, size, key);
        }
        position += 8 + int64_t(size) + (size & 1);
    }
}

}  // namespace morvane
