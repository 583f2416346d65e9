/*
 * Turns the caps found for a file into the short type name shown to the user. Only the first
 * structure of the caps is looked at. Three media types cover several formats and are told apart
 * by further fields in helpers of their own; the others are looked up by exact name in a table.
 * The names returned are string literals, so callers never free them.
 */
#include "play/file_type.h"

#include <cstring>

namespace morvane {
namespace {

struct NamedCaps {
    const char* media;
    const char* name;
};

// Containers named by their media type alone.
constexpr NamedCaps kContainers[] = {
    {"audio/x-wav", "Wave"},
    {"video/x-cdxa", "Mpeg VideoCD"},
    {"video/x-vcd", "Mpeg VideoCD"},
    {"audio/x-lpcm", "DVD Audio"},
    {"audio/x-private1-lpcm", "DVD Audio"},
    {"audio/x-ac3", "Dolby ac3"},
    {"audio/ac3", "Dolby ac3"},
    {"audio/x-eac3", "Dolby ac3"},
    {"video/x-ms-asf", "Asf(WMV)"},
    {"video/x-matroska", "Matroska"},
    {"video/webm", "WebM"},
    {"audio/webm", "WebM"},
    {"application/ogg", "Ogg"},
    {"video/ogg", "Ogg"},
    {"audio/ogg", "Ogg"},
    {"video/x-flv", "FLV"},
    {"video/x-msvideo", "AVI"},
    {"video/mpegts", "MPEG-TS"},
    {"audio/x-m4a", "MP4"},
    {"audio/x-flac", "FLAC"},
    {"audio/x-aiff", "AIFF"},
    {"audio/x-au", "AU"},
    {"video/x-dv", "DV"},
    {"application/mxf", "MXF"},
    {"application/vnd.rn-realmedia", "RealMedia"},
};

// A missing field, or one that is not an int, reads as 0, which the callers treat as no match for
// the version or layer they test.
int intField(const GstStructure* s, const char* field) {
    int value = 0;
    return gst_structure_get_int(s, field, &value) ? value : 0;
}

const char* mpegName(const GstStructure* s) {
    gboolean system = FALSE;
    gst_structure_get_boolean(s, "systemstream", &system);
    const int version = intField(s, "mpegversion");
    // A system stream holds multiplexed sound and picture, so its names differ from those of a
    // bare video stream: version 2 gives "Mpeg2" here but "Mpeg Video" below.
    if (system) return version == 2 ? "Mpeg2" : "Mpeg";
    return version == 4 ? "MPEG-4 Video" : "Mpeg Video";
}

// MPEG-1 audio of any layer is the "Mpeg Audio(Mp3)" type; Layer I/II at the
// MPEG-2 rates is MPEG-2 audio; AAC is named apart.
const char* mpegAudioName(const GstStructure* s) {
    if (intField(s, "mpegversion") != 1) return "AAC";
    // Layer III is left out on purpose: it stays "Mpeg Audio(Mp3)" at every rate, while Layer II
    // with mpegaudioversion 2 becomes "Mpeg2 Audio".
    if (intField(s, "layer") != 3 && intField(s, "mpegaudioversion") >= 2) return "Mpeg2 Audio";
    return "Mpeg Audio(Mp3)";
}

const char* quickTimeName(const GstStructure* s) {
    const char* variant = gst_structure_get_string(s, "variant");
    // Caps without a variant, or with one not listed here, keep the general name.
    if (!variant) return "QuickTime";
    if (std::strcmp(variant, "iso") == 0) return "MP4";
    if (std::strcmp(variant, "3gpp") == 0) return "3GP";
    return "QuickTime";
}

}  // namespace

bool isTagWrapper(const GstCaps* caps) {
    // Null and empty caps have no structure to read, so they are turned away before the first one
    // is fetched.
    if (!caps || gst_caps_get_size(caps) == 0) return false;
    const char* media = gst_structure_get_name(gst_caps_get_structure(caps, 0));
    return std::strcmp(media, "application/x-id3") == 0 ||
           std::strcmp(media, "application/x-apetag") == 0;
}

const char* fileTypeName(const GstCaps* caps) {
    if (!caps || gst_caps_get_size(caps) == 0) return "Unknown";
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const char* media = gst_structure_get_name(s);
    if (std::strcmp(media, "video/mpeg") == 0) return mpegName(s);
    if (std::strcmp(media, "audio/mpeg") == 0) return mpegAudioName(s);
    if (std::strcmp(media, "video/quicktime") == 0) return quickTimeName(s);
    for (const NamedCaps& c : kContainers)
        if (std::strcmp(media, c.media) == 0) return c.name;
    return "Unknown";
}

}  // namespace morvane
