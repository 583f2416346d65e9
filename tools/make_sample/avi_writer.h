// The project's small AVI writer: one RIFF 'AVI ' file with an 'idx1' index
// (absolute, movi-relative or none), or an OpenDML file whose further data go
// into "AVIX" segments with standard indexes under a super-index per stream.
// Chunks given without data are left as holes, so large files stay sparse.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kavelo {

struct AviVideoFormat {
    int32_t width = 0, height = 0;  // height > 0: bottom-up rows
    uint16_t bitCount = 24;
    uint32_t compression = 0;      // FourCC, 0 = uncompressed
    std::vector<uint8_t> palette;  // blue, green, red, 0 per entry
    uint32_t rate = 25, scale = 1;
};

struct AviAudioFormat {
    uint16_t formatTag = 1;
    uint16_t channels = 2;
    uint32_t sampleRate = 44100;
    uint16_t bitsPerSample = 16;
};

enum class AviIndexMode { kAbsolute, kMoviRelative, kNone };

struct AviWriterOptions {
    AviIndexMode index = AviIndexMode::kMoviRelative;
    uint32_t strhBytes = 56;  // a shorter 'strh' leaves out the trailing fields
    bool openDml = false;
    int64_t riffLimit = int64_t(1) << 30;  // OpenDML: bytes of movie data per RIFF
};

class AviWriter {
public:
    AviWriter() = default;
    ~AviWriter();
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    bool open(const std::string& path, const AviWriterOptions& options = {});
    // Streams are added before the first chunk; each returns its stream number.
    int addVideoStream(const AviVideoFormat& format);
    int addAudioStream(const AviAudioFormat& format);
    // data == nullptr writes a hole of size zero bytes.
    bool writeChunk(int stream, const void* data, uint32_t size, bool keyFrame = true);
    bool close();  // writes the indexes and the final headers

private:
    struct Chunk {
        int64_t position;  // of the chunk header
        uint32_t size;
        bool keyFrame;
    };
    struct IndexChunk {
        int64_t position;
        uint32_t size, duration;
    };
    struct Stream {
        bool video;
        AviVideoFormat videoFormat;
        AviAudioFormat audioFormat;
        uint32_t fcc;
        std::vector<Chunk> segmentChunks;  // chunks of the current RIFF
        std::vector<IndexChunk> superIndex;
        int64_t totalChunks = 0, totalBytes = 0, firstRiffChunks = 0;
        int64_t indxPosition = 0;
    };

    bool put(int64_t position, const std::vector<uint8_t>& bytes);
    bool writeHeaders();
    std::vector<uint8_t> headerList() const;
    std::vector<uint8_t> streamList(const Stream& s) const;
    bool startSegment();
    bool endSegment();
    bool writeOldIndex();
    bool writeStandardIndexes();

    int fd_ = -1;
    AviWriterOptions options_;
    std::vector<Stream> streams_;
    std::vector<Chunk> oldIndex_;
    std::vector<int> oldIndexStream_;
    int64_t end_ = 0;           // next write position
    int64_t riffPosition_ = 0;  // header of the current RIFF
    int64_t moviPosition_ = 0;  // header of the current 'movi' LIST
    int64_t headerBytes_ = 0;
    int segments_ = 0;
    bool started_ = false;
    bool failed_ = false;
};

}  // namespace kavelo
