// Damaged files (cut short, overwritten headers, bytes changed throughout) give
// a report or a clean false, never a crash or a hang; the numbers stay sane.
#include <gtest/gtest.h>

#include <string>

#include "media_fixture.h"
#include "play/media_info.h"
#include "temp_dir.h"

namespace kavelo::test {
namespace {

enum class Damage { kCutAtTenth, kCutAtHalf, kCutNearEnd, kHeaderOverwritten, kBytesChanged };

struct BadCase {
    const char* label;
    const char* file;
    std::vector<std::string> args;
    Damage damage;
};

// Works on a copy and returns it, with the same damage for the same input on each run, so a
// failing case can be repeated.
std::string damaged(const std::string& bytes, Damage damage) {
    std::string out = bytes;
    // A fixed seed. It must not be zero, because shifts and exclusive ors would then give zero for
    // ever.
    uint32_t x = 2463534242u;
    // An xorshift step: the commas run the three updates in order, and the last value of x is
    // returned.
    auto next = [&x] { return x ^= x << 13, x ^= x >> 17, x ^= x << 5; };
    switch (damage) {
        case Damage::kCutAtTenth:
            return out.substr(0, out.size() / 10);
        case Damage::kCutAtHalf:
            return out.substr(0, out.size() / 2);
        case Damage::kCutNearEnd:
            // Drops the last twentieth: 10000 bytes become 9500.
            return out.substr(0, out.size() - out.size() / 20);
        case Damage::kHeaderOverwritten:  // the container keeps its first bytes
            // Bytes 12 to 599 are replaced. The minimum keeps the loop inside a shorter file, and
            // one of 12 bytes or fewer stays as it was.
            for (size_t i = 12; i < std::min<size_t>(out.size(), 600); ++i) out[i] = char(next());
            return out;
        case Damage::kBytesChanged:
            // Every 61st byte from the very first, so 10000 bytes get 164 changes and the
            // container's signature can be hit too.
            for (size_t i = 0; i < out.size(); i += 61) out[i] = char(next());
            return out;
    }
    return out;
}

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, GivesAReportOrACleanFalse) {
    const BadCase& c = GetParam();
    TempDir dir;
    const std::string good = makeMedia(dir, c.file, c.args);
    // Without a good file to start from there is nothing to damage, so the case stops before
    // reading it.
    ASSERT_FALSE(good.empty());
    const std::string path = dir.file(std::string("bad-") + c.file);
    writeFile(path, damaged(readFile(good), c.damage));

    morvane::MediaInfo info;
    const bool opened = info.OpenInfo(path.c_str());
    const std::string text = info.GetInfoText();
    // Either result is accepted, because whether a damaged file still opens depends on the damage.
    // What is fixed is the text that goes with each result.
    if (opened) {
        // rfind with start 0 matches at the beginning only, so this is a prefix test. The two
        // spellings are the headings of the AVI report and of the report for other files.
        EXPECT_TRUE(text.rfind("File Type:AVI\r\n\r\nVideo Info:\r\n", 0) == 0 ||
                    text.rfind("File type:", 0) == 0)
            << spelled(text);
        EXPECT_NE(text.find("Audio Info:\r\n"), std::string::npos) << spelled(text);
    } else {
        EXPECT_EQ(text, path + " is not a media file\r\n");
    }
    EXPECT_GE(info.GetFrameCount(), 0);
    EXPECT_GE(info.GetTotalSeconds(), 0);
    EXPECT_GE(info.GetFrameWidth(), 0);
    EXPECT_GE(info.GetFrameHeight(), 0);
    EXPECT_TRUE(info.ShowFrame(0));  // no frame window: nothing to draw
    // An index past the end must be accepted as well, also when the count is 0 after a failed
    // opening.
    EXPECT_TRUE(info.ShowFrame(info.GetFrameCount() + 5));
    // Closing must leave the count at 0 whether or not the opening succeeded.
    info.CloseInfo();
    EXPECT_EQ(info.GetFrameCount(), 0);
}

using Args = std::vector<std::string>;
const Args kClip = {"-f", "lavfi", "-i", "testsrc2=s=96x64:r=25:d=1",
                    "-f", "lavfi", "-i", "sine=d=1"};

// Appends to a copy of the inputs, as ffmpeg applies options to the file named after them: codecs
// placed before an input would be taken as input options.
Args with(Args more) {
    Args all = kClip;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

std::vector<BadCase> cases() {
    const std::vector<std::pair<Damage, const char*>> damages = {
        {Damage::kCutAtTenth, "cut_at_tenth"},
        {Damage::kCutAtHalf, "cut_at_half"},
        {Damage::kCutNearEnd, "cut_near_end"},
        {Damage::kHeaderOverwritten, "header_overwritten"},
        {Damage::kBytesChanged, "bytes_changed"}};
    const std::vector<std::tuple<const char*, const char*, Args>> files = {
        {"avi", "a.avi", with({"-c:v", "mpeg4", "-c:a", "libmp3lame"})},
        {"mp4", "a.mp4", with({"-c:v", "libx264", "-c:a", "aac"})},
        {"mpeg", "a.mpg", with({"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "vob"})}};
    // BadCase holds plain pointers, so the label strings must outlive this function; static
    // storage keeps them.
    static std::vector<std::string> labels;
    std::vector<BadCase> all;
    // Room for all 15 labels up front. If the vector grew during the loop, its strings would move
    // and the pointers already taken from c_str() could dangle.
    labels.reserve(files.size() * damages.size());
    for (const auto& [kind, file, args] : files) {
        for (const auto& [damage, name] : damages) {
            labels.push_back(std::string(kind) + "_" + name);
            all.push_back({labels.back().c_str(), file, args, damage});
        }
    }
    return all;
}

// Names each case by its label, for example avi_cut_at_half.
INSTANTIATE_TEST_SUITE_P(Files, BadInput, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kavelo::test
