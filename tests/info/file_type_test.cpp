// The "File type:" name of the outermost caps of a file, as GStreamer's type
// finding and demuxers give them.
#include "play/file_type.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

namespace {

// One row of the table: a caps string in GStreamer's own notation and the name expected for it.
struct TypeCase {
    const char* caps;
    const char* name;
};

class FileTypeName : public ::testing::TestWithParam<TypeCase> {
protected:
    // Runs once before the first case of the suite, as GStreamer must be initialised before caps
    // are made.
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
};

TEST_P(FileTypeName, NamesTheContainer) {
    GstCaps* caps = gst_caps_from_string(GetParam().caps);
    // A caps string that does not parse gives null, so a typing error in the table stops the case
    // here.
    ASSERT_NE(caps, nullptr);
    // Compares the characters, not the pointers, and prints the caps string of the row that
    // failed.
    EXPECT_STREQ(morvane::fileTypeName(caps), GetParam().name) << GetParam().caps;
    gst_caps_unref(caps);
}

// Several rows differ in one field to pin down what decides the name. Layer 3 gives the Mp3 name
// for both audio versions, while layer 2 gives it for version 1 and "Mpeg2 Audio" for version 2. A
// quicktime type without a variant counts as QuickTime, and an unlisted type gives "Unknown".
INSTANTIATE_TEST_SUITE_P(
    Table, FileTypeName,
    ::testing::Values(
        TypeCase{"video/mpeg, systemstream=(boolean)true, mpegversion=(int)1", "Mpeg"},
        TypeCase{"video/mpeg, systemstream=(boolean)true, mpegversion=(int)2", "Mpeg2"},
        TypeCase{"audio/mpeg, mpegversion=(int)1, mpegaudioversion=(int)1, layer=(int)3",
                 "Mpeg Audio(Mp3)"},
        TypeCase{"audio/mpeg, mpegversion=(int)1, mpegaudioversion=(int)2, layer=(int)3",
                 "Mpeg Audio(Mp3)"},
        TypeCase{"audio/mpeg, mpegversion=(int)1, mpegaudioversion=(int)1, layer=(int)2",
                 "Mpeg Audio(Mp3)"},
        TypeCase{"audio/mpeg, mpegversion=(int)1, mpegaudioversion=(int)2, layer=(int)2",
                 "Mpeg2 Audio"},
        TypeCase{"audio/mpeg, mpegversion=(int)4, stream-format=(string)adts", "AAC"},
        TypeCase{"video/mpeg, systemstream=(boolean)false, mpegversion=(int)1", "Mpeg Video"},
        TypeCase{"video/mpeg, systemstream=(boolean)false, mpegversion=(int)2", "Mpeg Video"},
        TypeCase{"audio/x-wav", "Wave"}, TypeCase{"video/x-cdxa", "Mpeg VideoCD"},
        TypeCase{"audio/x-lpcm", "DVD Audio"}, TypeCase{"audio/x-ac3", "Dolby ac3"},
        TypeCase{"video/x-ms-asf", "Asf(WMV)"},
        TypeCase{"video/quicktime, variant=(string)iso", "MP4"},
        TypeCase{"video/quicktime, variant=(string)apple", "QuickTime"},
        TypeCase{"video/quicktime", "QuickTime"}, TypeCase{"video/x-matroska", "Matroska"},
        TypeCase{"video/webm", "WebM"}, TypeCase{"application/ogg", "Ogg"},
        TypeCase{"video/x-flv", "FLV"}, TypeCase{"application/x-something", "Unknown"}));

TEST(FileTypeWrappers, NoCapsIsUnknownAndTagsAreWrappers) {
    // This test belongs to another suite, so the set-up of FileTypeName does not cover it when it
    // runs alone. A repeated gst_init does no harm.
    gst_init(nullptr, nullptr);
    EXPECT_STREQ(morvane::fileTypeName(nullptr), "Unknown");
    GstCaps* id3 = gst_caps_from_string("application/x-id3");
    GstCaps* wav = gst_caps_from_string("audio/x-wav");
    EXPECT_TRUE(morvane::isTagWrapper(id3));
    EXPECT_FALSE(morvane::isTagWrapper(wav));
    // The caps made from strings belong to the test, which has to give up its reference to each.
    gst_caps_unref(id3);
    gst_caps_unref(wav);
}

}  // namespace
