/*
 * Examines a media file with GStreamer's discoverer and turns the result into a text report and a
 * set of facts about its streams. Opening resets the earlier facts, runs discovery with a time
 * limit, then reads video, duration and audio in an order where later steps use earlier results.
 * The discoverer is released at once; only the facts, the text and the file's URI remain. Showing
 * a frame uses that URI to build the still-frame pipeline on demand and turns the frame number
 * into a time through the stored frame period.
 */
#include "play/stream_info_reader.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "AVILib/preview_x11.h"
#include "pipeline/gst_runtime.h"
#include "play/file_type.h"
#include "play/mpeg_peek.h"
#include "play/picture_info.h"

namespace morvane {
namespace {

constexpr GstClockTime kDiscoverTimeout = 5 * GST_SECOND;  // a cut file may never end discovery
constexpr int64_t kHundredNs = 100;

bool gstreamerReady() {
    if (!kavelo::pipeline::ensureGstreamer()) return false;
    gst_pb_utils_init();  // codec descriptions
    return true;
}

// The outermost stream that names the file's type: tag wrappers are skipped.
GstCaps* outermostCaps(GstDiscovererInfo* info) {
    // Both getters return references, so each round releases the stream and caps it leaves behind.
    // A wrapper with nothing inside it is returned itself. The caller owns the returned caps,
    // which may be null.
    GstDiscovererStreamInfo* stream = gst_discoverer_info_get_stream_info(info);
    while (stream) {
        GstCaps* caps = gst_discoverer_stream_info_get_caps(stream);
        GstDiscovererStreamInfo* next = gst_discoverer_stream_info_get_next(stream);
        if (!isTagWrapper(caps) || !next) {
            if (next) gst_discoverer_stream_info_unref(next);
            gst_discoverer_stream_info_unref(stream);
            return caps;
        }
        if (caps) gst_caps_unref(caps);
        gst_discoverer_stream_info_unref(stream);
        stream = next;
    }
    return nullptr;
}

// Compares only the first structure's name; the size check keeps empty caps from being indexed.
bool hasMedia(const GstCaps* caps, const char* media) {
    return caps && gst_caps_get_size(caps) > 0 &&
           std::strcmp(gst_structure_get_name(gst_caps_get_structure(caps, 0)), media) == 0;
}

// Elementary MPEG video has the same media type, so the systemstream field must tell the two
// apart.
bool isMpegSystemStream(const GstCaps* caps) {
    gboolean system = FALSE;
    return hasMedia(caps, "video/mpeg") &&
           gst_structure_get_boolean(gst_caps_get_structure(caps, 0), "systemstream", &system) &&
           system;
}

uint32_t tagBitrate(GstDiscovererStreamInfo* stream) {
    const GstTagList* tags = gst_discoverer_stream_info_get_tags(stream);
    guint bitrate = 0;
    // The nominal rate is consulted only when the actual one is absent; with neither tag the
    // result stays 0, meaning unknown.
    if (tags && !gst_tag_list_get_uint(tags, GST_TAG_BITRATE, &bitrate))
        gst_tag_list_get_uint(tags, GST_TAG_NOMINAL_BITRATE, &bitrate);
    return bitrate;
}

// Bit rate of a file that is one audio stream: its first MPEG audio frame
// header, or else its size over its duration.
uint32_t audioFileBitRate(const char* path, const GstCaps* caps, int64_t duration) {
    if (hasMedia(caps, "audio/mpeg"))
        if (uint32_t bits = mpegAudioFileBitRate(path)) return bits;
    struct stat st {};
    if (duration <= 0 || ::stat(path, &st) != 0) return 0;
    // The duration is in nanoseconds, hence the factor GST_SECOND: 4,800,000 bytes over 300 s give
    // 128,000 bits per second. Working in double avoids integer overflow, and the cap of 4e9 keeps
    // the result within 32 bits.
    return uint32_t(std::min(double(st.st_size) * 8 * GST_SECOND / double(duration), 4e9));
}

// The codec as GStreamer describes it ("H.264 (High Profile)", "MPEG-4 AAC").
std::string codecName(const GstCaps* caps) {
    gchar* described = caps ? gst_pb_utils_get_codec_description(caps) : nullptr;
    std::string name = described ? described : "Unknown";
    g_free(described);
    return name;
}

}  // namespace

void StreamInfoReader::appendCodec(const GstCaps* caps) {
    text_.append("\tCodec:%s\r\n", codecName(caps).c_str());
}

// Leaves the report text and the frame window alone, so the window set by the caller still serves
// the next file opened.
void StreamInfoReader::close() {
    stills_.close();
    uri_.clear();
    duration_ = framePeriod_ = 0;
    frameRate_ = 0;
    videoCodec_.clear();
    width_ = height_ = totalFrames_ = totalSeconds_ = 0;
    hasFrames_ = hasVideo_ = hasAudio_ = false;
}

bool StreamInfoReader::open(const char* path) {
    close();
    if (!path || !*path || !gstreamerReady()) return false;
    gchar* uri = gst_filename_to_uri(path, nullptr);
    // Each stage runs only if the one before gave an object, so a path that cannot become a URI
    // ends with decoded false.
    GstDiscoverer* discoverer = uri ? gst_discoverer_new(kDiscoverTimeout, nullptr) : nullptr;
    GstDiscovererInfo* info =
        discoverer ? gst_discoverer_discover_uri(discoverer, uri, nullptr) : nullptr;
    // A result other than OK, such as a timeout or a missing decoder, counts as not decoded even
    // if some information came back.
    const bool decoded = info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK;
    if (decoded) {
        uri_ = uri;
        describe(info, path);
    } else if (discoverer) {
        text_.clear();
        text_.append("%s is not a media file\r\n", path);
    }
    if (info) g_object_unref(info);
    if (discoverer) g_object_unref(discoverer);
    g_free(uri);
    return decoded;
}

// The order matters: the duration step needs the frame period from the video facts, the video
// section prints the totals derived from both, and the audio section uses the duration and whether
// there is video.
void StreamInfoReader::describe(GstDiscovererInfo* info, const char* path) {
    GstCaps* caps = outermostCaps(info);
    text_.clear();
    text_.append("File type:%s\r\n\r\n", fileTypeName(caps));
    readVideoFacts(info);
    readDuration(info, isMpegSystemStream(caps), path);
    if (caps) gst_caps_unref(caps);
    describeVideo(path);
    describeAudio(info, path);
}

void StreamInfoReader::readVideoFacts(GstDiscovererInfo* info) {
    GList* streams = gst_discoverer_info_get_video_streams(info);
    if (streams) {
        // Only the first video stream is described; its entry belongs to the list freed at the
        // end.
        auto* video = static_cast<GstDiscovererVideoInfo*>(streams->data);
        hasVideo_ = true;
        width_ = int32_t(gst_discoverer_video_info_get_width(video));
        height_ = int32_t(gst_discoverer_video_info_get_height(video));
        // At 30000/1001 frames per second the division gives 333,666 units, so the period is
        // 33,366,600 ns. A numerator of 0, used for an unknown or variable rate, gives a period of
        // 0.
        const guint num = gst_discoverer_video_info_get_framerate_num(video);
        const guint den = gst_discoverer_video_info_get_framerate_denom(video);
        // Time per frame in the 100 ns units of media time, truncated as frame counts use it.
        framePeriod_ = num ? int64_t(10000000) * den / num * kHundredNs : 0;
        frameRate_ = num && den ? double(num) / den : 0;
        GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(video));
        videoCodec_ = codecName(caps);
        if (caps) gst_caps_unref(caps);
    }
    gst_discoverer_stream_info_list_free(streams);
}

// The duration and what follows from it. GStreamer measures MPEG system and
// program streams by their clock references, which end before the last
// pictures are shown: their video time stamps give the exact span.
void StreamInfoReader::readDuration(GstDiscovererInfo* info, bool mpegSystem, const char* path) {
    // An unknown duration is the largest unsigned value, which would turn negative when cast, so
    // it is skipped and the duration stays 0.
    const GstClockTime duration = gst_discoverer_info_get_duration(info);
    if (GST_CLOCK_TIME_IS_VALID(duration))
        duration_ = int64_t(std::min<GstClockTime>(duration, G_MAXINT64));
    if (mpegSystem && framePeriod_ > 0) {
        const int64_t span = mpegVideoTimeSpan(path);
        // The last picture is shown for one period after its time stamp. At 25 frames per second,
        // 250 pictures span 249 periods or 9.96 s, and the extra 40 ms makes 10 s.
        if (span >= 0) duration_ = span + framePeriod_;
    }
    totalSeconds_ = int32_t(std::min<int64_t>(duration_ / GST_SECOND, INT32_MAX));
    // Still frames need seeking, a size, a duration and a period, so this flag also guards the
    // later division and the getters. The total below is counted without it, so a file that cannot
    // be sought may report a frame total while frameCount() is 0.
    hasFrames_ = hasVideo_ && gst_discoverer_info_get_seekable(info) && duration_ > 0 &&
                 framePeriod_ > 0 && width_ > 0 && height_ > 0;
    if (framePeriod_ > 0)
        totalFrames_ = int32_t(std::min<int64_t>(duration_ / framePeriod_, INT32_MAX));
}

void StreamInfoReader::describeVideo(const char* path) {
    text_.append("Video Info:\r\n");
    if (!hasVideo_) return;
    text_.append("\tWidth:%d\r\n\tHeight:%d\r\n", frameWidth(), frameHeight());
    text_.append("\tCodec:%s\r\n", videoCodec_.c_str());
    if (frameRate_ > 0)
        text_.append("\tFrame Rate:%.3f\r\n", frameRate_);
    else
        text_.append("\tFrame Rate:Unknown\r\n");
    if (totalFrames_)
        text_.append("\tTotalFrame:%d\r\n", totalFrames_);
    else
        text_.append("\tTotalFrame:Unknown\r\n");
    // For example, 3725 seconds print as 1:02:05. The total is in whole seconds, so a file shorter
    // than one second also prints Unknown.
    if (totalSeconds_)
        text_.append("\tTotalTime:%d:%02d:%02d\r\n", totalSeconds_ / 3600, totalSeconds_ / 60 % 60,
                     totalSeconds_ % 60);
    else
        text_.append("\tTotalTime:Unknown\r\n");
    if (colourDepth())
        text_.append("\tColor Depth:%d\r\n", colourDepth());
    else
        text_.append("\tColor Depth:Unknown\r\n");
    PictureFacts facts;
    if (readPictureFacts(path, &facts)) describePictureFacts(text_, facts);
}

// The codec, the sample rate and the bit rate: the stream's own, its tags, its
// PCM sample format or, for an audio file, the file itself.
void StreamInfoReader::describeAudio(GstDiscovererInfo* info, const char* path) {
    text_.append("\r\nAudio Info:\r\n");
    GList* streams = gst_discoverer_info_get_audio_streams(info);
    if (streams) {
        auto* audio = static_cast<GstDiscovererAudioInfo*>(streams->data);
        auto* stream = GST_DISCOVERER_STREAM_INFO(audio);
        hasAudio_ = true;
        // The sources are tried from the most specific to the roughest, each only while the rate
        // is still 0.
        uint32_t bits = gst_discoverer_audio_info_get_bitrate(audio);
        if (!bits) bits = tagBitrate(stream);
        if (!bits) bits = gst_discoverer_audio_info_get_max_bitrate(audio);
        GstCaps* caps = gst_discoverer_stream_info_get_caps(stream);
        // Uncompressed sound has a rate fixed by its format: 44,100 samples of 16 bits in 2
        // channels make 1,411,200 bits per second.
        if (!bits && hasMedia(caps, "audio/x-raw"))
            bits = gst_discoverer_audio_info_get_sample_rate(audio) *
                   gst_discoverer_audio_info_get_channels(audio) *
                   gst_discoverer_audio_info_get_depth(audio);
        // Only for files without video, since the file's size would otherwise count the pictures
        // as sound.
        if (!bits && !hasVideo_) bits = audioFileBitRate(path, caps, duration_);
        appendCodec(caps);
        if (caps) gst_caps_unref(caps);
        text_.append("\tSample Rate:%.3fKhz\r\n",
                     gst_discoverer_audio_info_get_sample_rate(audio) * 0.001);
        text_.append(kBitRateLine, bits * 0.001);
        text_.append("\tChannels:%d\r\n", int(gst_discoverer_audio_info_get_channels(audio)));
    }
    gst_discoverer_stream_info_list_free(streams);
}

// With a period of 40 ms, frame 3 is shown from 120 to 160 ms and is asked for at 140 ms. The
// pipeline opened for the first frame is kept for later ones until close().
void StreamInfoReader::showFrame(int32_t n) {
    if (!hasFrames_ || n < 0 || !windowIsViewable(frameWindow_)) return;
    if (!stills_.isOpen() && !stills_.open(uri_.c_str())) return;
    // The middle of frame n, so that rounding of time stamps cannot pick a neighbour.
    stills_.draw(frameWindow_, int64_t(n) * framePeriod_ + framePeriod_ / 2, framePeriod_);
}

}  // namespace morvane
