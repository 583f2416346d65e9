// The 1024-byte report text: bounded formatting, cut at the end of the buffer
// (never inside a UTF-8 character), also when a stream or file name is long.
#include "play/info_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "media_fixture.h"
#include "play/media_info.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

using morvane::InfoText;

// Each piece goes through its own append call, in order, so a row can fill the buffer in one call
// and then try to add more in the next.
struct AppendCase {
    const char* label;
    std::vector<std::string> pieces;
    std::string expected;  // "" means: the buffer filled to its last byte
};

class InfoTextAppend : public ::testing::TestWithParam<AppendCase> {};

TEST_P(InfoTextAppend, StaysInsideTheBuffer) {
    auto text = std::make_unique<InfoText>();
    // The piece is passed as an argument to "%s", so a percent sign inside it could not be read as
    // a format directive.
    for (const std::string& piece : GetParam().pieces) text->append("%s", piece.c_str());
    const std::string got = text->c_str();
    EXPECT_EQ(got.size(), text->size());
    // Strictly less, because one byte of the buffer belongs to the terminating zero: of 1024 bytes
    // at most 1023 are text.
    EXPECT_LT(got.size(), InfoText::kSize);
    if (!GetParam().expected.empty()) {
        EXPECT_EQ(got, GetParam().expected);
    }
}

// kLong overflows the buffer in a single append. kFill leaves exactly two free text bytes, 1023 -
// 1021, which the three-byte character of utf8_not_split cannot use.
const std::string kLong(1500, 'x');
const std::string kFill(1021, 'a');

// The rows meet the limit from both sides. In utf8_that_fits 1020 + 3 bytes make exactly 1023, so
// the character stays. In long_then_more the first piece already fills the buffer, and the pieces
// after it must change nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, InfoTextAppend,
    ::testing::Values(AppendCase{"pieces",
                                 {"File Type:AVI\r\n", "\tWidth:", "320\r\n"},
                                 "File Type:AVI\r\n\tWidth:320\r\n"},
                      AppendCase{"exactly_full", {std::string(1023, 'b')}, std::string(1023, 'b')},
                      AppendCase{
                          "one_too_many", {std::string(1023, 'b'), "c"}, std::string(1023, 'b')},
                      AppendCase{"one_long_piece", {kLong}, std::string(1023, 'x')},
                      AppendCase{"long_then_more", {kLong, "more", kLong}, std::string(1023, 'x')},
                      // Two bytes left for a three-byte character: it is left out whole.
                      AppendCase{"utf8_not_split", {kFill, "\xE2\x82\xAC"}, kFill},
                      AppendCase{"utf8_that_fits",
                                 {std::string(1020, 'a'), "\xE2\x82\xAC"},
                                 std::string(1020, 'a') + "\xE2\x82\xAC"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(InfoText, FormatsNumbersAsTheReportPatternsSay) {
    InfoText text;
    // "%.3f" rounds 29.97002997 to 29.970, and "%02d" pads minutes and seconds but not the hours,
    // hence 1:02:03.
    text.append("\tFrame Rate:%.3f\r\n\tTotal Time:%d:%02d:%02d\r\n", 29.97002997, 1, 2, 3);
    EXPECT_STREQ(text.c_str(), "\tFrame Rate:29.970\r\n\tTotal Time:1:02:03\r\n");
    text.clear();
    EXPECT_STREQ(text.c_str(), "");
    EXPECT_EQ(text.size(), 0u);
}

// The line break straight after the 63 letters makes the search exact: with a 64th "n" it would
// find nothing. The fccHandler check shows that the cut name does not cost the report its other
// lines.
TEST(InfoTextReport, LongStreamNameIsCutToTheStreamInfoName) {
    TempDir dir;
    const std::string title(1400, 'n');
    const std::string avi = makeMedia(dir, "titled.avi",
                                      {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10:d=0.5",
                                       "-metadata:s:v:0", "title=" + title, "-c:v", "mjpeg"});
    ASSERT_FALSE(avi.empty());
    morvane::MediaInfo info;
    ASSERT_TRUE(info.OpenInfo(avi.c_str()));
    const std::string text = info.GetInfoText();
    EXPECT_NE(text.find("\tStream Name:" + std::string(63, 'n') + "\r\n"), std::string::npos)
        << spelled(text);
    EXPECT_NE(text.find("\tfccHandler:MJPG\r\n"), std::string::npos) << spelled(text);
}

TEST(InfoTextReport, LongFileNameOfAFileThatIsNoMediaIsCut) {
    TempDir dir;
    std::string path = dir.path();
    // Each round adds 201 characters, a slash and a 200-character name, until the path is well
    // over the 1023 bytes the report can hold. Many folders are needed because file systems
    // commonly limit a single name to 255 bytes, and they are made one by one because mkdir needs
    // an existing parent.
    while (path.size() < 1200) {
        path += "/" + std::string(200, 'd');
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    }
    path += "/notes.txt";
    writeFile(path, "plain words, not a picture or a sound\n");
    morvane::MediaInfo info;
    // Opening fails, yet the report is not empty: it holds the path itself, cut to its first 1023
    // bytes.
    EXPECT_FALSE(info.OpenInfo(path.c_str()));
    const std::string text = info.GetInfoText();
    EXPECT_EQ(text.size(), InfoText::kSize - 1);
    EXPECT_EQ(text, path.substr(0, InfoText::kSize - 1));
}

}  // namespace
}  // namespace kavelo::test
