// Every setting of one MPEG conversion. The presets write it; the encoding run
// copies it into the encoders' working parameters (same layout) and back.
#pragma once
#include <cstdint>

namespace morvane {

constexpr int kPathBytes = 260;

// The videoType codes, which are also the preset types and the multiplexer's format types.
enum PresetType : int32_t { kMpeg1 = 0, kVideoCd = 1, kMpeg2 = 2, kSuperVcd = 3, kDvd = 4 };

struct SettingsRecord {
    int32_t referenceRoutines;
    int32_t verbose;
    int32_t multiplexVideo;
    int32_t multiplexAudio;
    int32_t encodeVideo;
    int32_t encodeAudio;
    int32_t doVideo;
    int32_t doAudio;
    int32_t keepVideoStream;
    int32_t keepAudioStream;
    int32_t monochrome;
    char description[kPathBytes];
    char intraMatrixFile[kPathBytes];
    char nonIntraMatrixFile[kPathBytes];
    char spareName[kPathBytes];
    int32_t videoType;  // 0 MPEG-1, 1 VideoCD, 2 MPEG-2, 3 SuperVCD, 4 DVD
    int32_t pulldown;
    int32_t constrainedParameters;
    int32_t N;
    int32_t M;
    int32_t rateBankBits;  // the GOP correction's starting credit; 0: 40 Mbit
    int32_t timeCodeOffset;
    int32_t closedGops;  // 1: every GOP closed, so that a disc can begin at any GOP
    int32_t multiplexLoneStream;  // a lone video or audio stream still becomes a program
    int32_t lpcmAudio;  // the audio stream is 48 kHz 16-bit big-endian PCM (DVD LPCM)
    int32_t spare5;
    int32_t fieldPictures;
    int32_t writeSequenceEnd;
    int32_t scanOffsetUserData;
    int32_t aspectRatioCode;
    int32_t frameRateCode;
    double frameRate;
    double bitRate;
    double maxBitRate;
    double avgBitRate;
    double minBitRate;
    int32_t autoBitRate;
    int32_t vbvBufferSize;
    int32_t constantBitRate;
    int32_t fixedQuantiser;
    int32_t spare6, spare7;
    int32_t profile;
    int32_t level;
    int32_t progressiveSequence;
    int32_t chromaFormat;
    int32_t noVbvCheck;
    // Per picture distance: fwd h f_code, fwd v f_code, fwd h range, fwd v range,
    // bwd h f_code, bwd v f_code, bwd h range, bwd v range.
    int32_t motionTable[16][8];
    int32_t baseSearchRangeX, baseSearchRangeY;
    int32_t spare8;
    int32_t autoSearchRange;
    int32_t writeDisplayExtension;
    int32_t videoFormat;
    int32_t colourPrimaries;
    int32_t transferCharacteristics;
    int32_t matrixCoefficients;
    int32_t displayHorizontalSize;
    int32_t displayVerticalSize;
    int32_t intraDcPrecision;
    int32_t topFieldFirst;
    int32_t writePictureDisplayExtension;
    int32_t frameCentreHorizontalOffset, frameCentreVerticalOffset;
    int32_t framePredFrameDct[3];  // per picture type I, P, B
    int32_t concealmentVectors[3];
    int32_t qScaleType[3];
    int32_t intraVlcFormat[3];
    int32_t alternateScan[3];
    int32_t repeatFirstField;
    int32_t progressiveFrame;
    int32_t sliceEveryRow;
    int32_t initialXi, initialXp, initialXb;
    int32_t reactionParameter;
    int32_t initialD0i, initialD0p, initialD0b;
    int32_t resetBuffersPerGop;
    int32_t initialAvgAct;
    int32_t vbvDelayUnknown;
    int32_t minPictureBitsPercent;
    int32_t maxPictureBitsPercent;
    int32_t audioMode;  // 0 stereo, 3 single channel
    int32_t audioLayer;
    int32_t psychoacousticModel;
    int32_t audioBitRateIndex;
    int32_t audioEmphasis;
    int32_t audioPrivateBit;
    int32_t audioErrorProtection;
    int32_t audioCopyright;
    int32_t audioOriginal;
    int32_t muxTiming1, muxTiming2, muxTiming3, muxTiming4;
    int32_t sectorSize;
    int32_t packetsPerPack;
    int32_t audioBufferKb;
    int32_t audio2BufferKb;
    int32_t videoBufferKb;
    int32_t muxOption1;
    int32_t muxOption2;
    int32_t muxType;  // same codes as videoType
    int32_t pulldownMode;
    int32_t muxOption3;
    int32_t muxOption4;
    int32_t muxRate;  // units of 50 bytes/s; 0: computed
    int32_t muxOption5, muxOption6, muxOption7, muxOption8;
    int32_t svcdScanOffsets;
    int32_t muxOption10, muxOption11, muxOption12, muxOption13, muxOption14, muxOption15;
};

inline bool isMpeg2(const SettingsRecord& s) { return s.videoType >= 2; }

}  // namespace morvane
