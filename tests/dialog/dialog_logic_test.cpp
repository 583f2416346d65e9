// The conversion dialog's rules without a window: output names, the answers
// to the back ends, the mode table, the reveal steps and the information text.
#include <gtest/gtest.h>

#include <QDir>
#include <thread>
#include <vector>

#include "convert/convert_modes.h"
#include "convert/file_info_text.h"
#include "convert/output_name.h"
#include "convert/progress_rules.h"
#include "convert/reveal_steps.h"
#include "convert/tv_standard.h"
#include "temp_dir.h"

namespace kavelo::convert {
namespace {

using plovex::ConversionMode;
using test::TempDir;

// One row of the table: the fields up to `title` are what goes in, the last two what must come
// out. The MOV switch appears twice because the function takes its old value and returns the new
// one.
struct NameCase {
    const char* file;  // created in the temporary folder unless it starts with '-'
    bool idle;
    int mode;
    bool movBefore;
    const char* title;
    const char* expectedSuffix;  // nullptr: the output text stays
    bool movAfter;
};

// The suffix is added to the whole input name and the old extension stays, so clip.avi becomes
// clip.avi.mpg. A missing file or an unknown title yields no name at all, which is different from
// an empty one, and in these rows the MOV switch keeps its value.
TEST(OutputName, FollowsTheModeTitleAndTheMovSwitch) {
    const NameCase cases[] = {
        {"clip.avi", true, 1, false, "AVI to VCD", ".mpg", false},
        {"clip.avi", true, 4, false, "avi to DVD", ".mpg", false},
        {"clip.mkv", true, 101, false, "ALL to DivX", ".avi", false},
        {"clip.mkv", true, 100, false, "ALL to AVI", ".avi", false},
        {"clip.mov", true, 100, false, "ALL to AVI", ".avi", true},
        {"clip.Mp4", true, 100, false, "ALL to AVI", ".avi", true},
        // Back to an AVI input switches back, but only while idle.
        {"clip.avi", true, 100, true, "ALL to AVI", ".avi", false},
        {"clip.avi", false, 100, true, "ALL to AVI", ".avi", true},
        // "MOV to AVI" keeps the MOV switch and its suffix whatever the title says.
        {"clip.avi", true, 1, true, "MOV to AVI", ".avi", true},
        {"clip.avi", true, 1, true, "AVI to VCD", ".avi", true},
        // The MOV switch of mode 100 only: other modes never set it.
        {"clip.mov", true, 1, false, "AVI to VCD", ".mpg", false},
        {"clip.avi", true, 0, false, "Something", nullptr, false},
        {"-missing.avi", true, 1, false, "AVI to VCD", nullptr, false},
        {"-missing.mov", true, 100, false, "ALL to AVI", nullptr, false},
    };
    TempDir dir;
    for (const NameCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.title);
        QString input;
        // The marker is cut off and the file is not created, so "-missing.avi" tests the path of
        // an absent missing.avi.
        if (c.file[0] == '-') {
            input = QString::fromStdString(dir.file(c.file + 1));
        } else {
            input = QString::fromStdString(dir.file(c.file));
            // A single byte is enough: the name is derived from the path and the file's existence,
            // not from video content.
            test::writeFile(input.toStdString(), "x");
        }
        // The fifth field, discImage, is left out and keeps its default; the next test sets it.
        const DerivedName derived = deriveOutputName(input, {c.idle, c.mode, c.movBefore, c.title});
        EXPECT_EQ(derived.movMode, c.movAfter);
        if (c.expectedSuffix) {
            // Must be fatal, since the next line dereferences the optional. It ends the whole
            // test, so later rows are not tried after such a failure.
            ASSERT_TRUE(derived.output.has_value());
            EXPECT_EQ(derived.output->toStdString(), input.toStdString() + c.expectedSuffix);
        } else {
            EXPECT_FALSE(derived.output.has_value());
        }
    }
}

// "Disc Image": DVD mode names an .iso, VideoCD and SuperVCD a .cue (with its
// .bin beside it); the other modes keep their file.
TEST(OutputName, DiscImagesByMode) {
    TempDir dir;
    const QString input = QString::fromStdString(dir.file("movie.avi"));
    test::writeFile(input.toStdString(), "x");
    // A kind of -1 means that no disc image is made. Modes 0 and 2 give it even with the switch
    // on, and then the name ends in .mpg as usual.
    const struct {
        int mode;
        const char* title;
        const char* suffix;
        int kind;
    } cases[] = {{4, "AVI to DVD", ".iso", 0},   {1, "AVI to VCD", ".cue", 1},
                 {3, "AVI to SVCD", ".cue", 2},  {0, "AVI to MPEG1", ".mpg", -1},
                 {2, "AVI to MPEG2", ".mpg", -1}};
    for (const auto& c : cases) {
        NameContext context{true, c.mode, false, c.title, true};
        EXPECT_EQ(deriveOutputName(input, context).output->toStdString(),
                  input.toStdString() + c.suffix);
        EXPECT_EQ(discImageKind(c.mode, true), c.kind) << c.title;
        // The same context with the switch off must give .mpg in modes 4, 1 and 3 too, which shows
        // that the image suffix needs both the mode and the switch.
        context.discImage = false;
        EXPECT_EQ(deriveOutputName(input, context).output->toStdString(),
                  input.toStdString() + ".mpg");
        EXPECT_EQ(discImageKind(c.mode, false), -1);
    }
}

// The folder exists and even carries a video extension, so a check for mere existence or for the
// suffix would wrongly accept it.
TEST(OutputName, AFolderIsNoInput) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.file("movie.avi"));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(deriveOutputName(folder, {true, 1, false, "AVI to VCD"}).output.has_value());
}

// `before` and `after` are the shared state around the call: the answer does not just report the
// event, it also moves the state.
struct EngineCase {
    int percent;
    ConvertState before;
    bool proceed;
    EngineEvent event;
    ConvertState after;
};

// The rows fix which condition wins when two hold. A percentage of -1 while Stopping is a failure,
// not a stop; 100 while Stopping is a stop, not a finish. A finish still answers true, although
// the state has already gone back to Idle.
TEST(EngineProgress, AnswersInTheOrderFailureStopFinishProgress) {
    const EngineCase cases[] = {
        {-1, ConvertState::Converting, false, EngineEvent::Failed, ConvertState::Idle},
        {-1, ConvertState::Stopping, false, EngineEvent::Failed, ConvertState::Idle},
        {42, ConvertState::Stopping, false, EngineEvent::Stopped, ConvertState::Idle},
        {100, ConvertState::Stopping, false, EngineEvent::Stopped, ConvertState::Idle},
        {100, ConvertState::Converting, true, EngineEvent::Finished, ConvertState::Idle},
        {0, ConvertState::Converting, true, EngineEvent::Progress, ConvertState::Converting},
        {99, ConvertState::Converting, true, EngineEvent::Progress, ConvertState::Converting},
    };
    for (const EngineCase& c : cases) {
        SCOPED_TRACE(c.percent);
        // A fresh state for each row, because the call writes to it.
        SharedState state{c.before};
        const EngineAnswer answer = answerEngineProgress(c.percent, state);
        EXPECT_EQ(answer.proceed, c.proceed);
        EXPECT_EQ(answer.event, c.event);
        EXPECT_EQ(state.load(), c.after);
    }
}

// Percentages 0 to 49 give 50 answers of true. The stop is stored just before the call for 50,
// which answers false and ends the loop, so there are exactly 51 answers. That last call also puts
// the state back to Idle.
TEST(EngineProgress, AStopFromAnotherThreadIsSeenByTheNextCall) {
    SharedState state{ConvertState::Converting};
    std::vector<bool> answers;
    std::thread worker([&] {
        for (int percent = 0; percent < 100; ++percent) {
            if (percent == 50) {
                // Joined at once, so the store is complete before the next call and the count does
                // not depend on scheduling.
                std::thread([&] { state.store(ConvertState::Stopping); }).join();
            }
            const bool go = answerEngineProgress(percent, state).proceed;
            answers.push_back(go);
            if (!go) break;
        }
    });
    // The vector has no lock; joining first makes it valid to read the answers here.
    worker.join();
    ASSERT_EQ(answers.size(), 51u);
    EXPECT_FALSE(answers.back());
    EXPECT_EQ(state.load(), ConvertState::Idle);
}

// `code` tells what kind of notice it is and `value` is read accordingly: hundredths of a percent
// for code 1, the outcome for code 2.
struct MovCase {
    int32_t code, value;
    bool finished;
    int percent;
    MovOutcome outcome;
};

// Percentages are cut, not rounded: 4299 gives 42 where rounding would give 43. The last row shows
// that an unknown code also ends the conversion, silently, so the state cannot hang in Converting.
TEST(MovNotices, ProgressInWholePercentAndOneOutcomePerEnd) {
    const MovCase cases[] = {
        {1, 0, false, 0, MovOutcome::Silent},       {1, 4299, false, 42, MovOutcome::Silent},
        {1, 10000, false, 100, MovOutcome::Silent}, {2, 0, true, 0, MovOutcome::Completed},
        {2, 1, true, 0, MovOutcome::NeedQuickTime}, {2, 2, true, 0, MovOutcome::Stopped},
        {2, 3, true, 0, MovOutcome::ConvertError},  {2, 4, true, 0, MovOutcome::OpenFailed},
        {2, 5, true, 0, MovOutcome::OpenFailed},    {2, 6, true, 0, MovOutcome::InitError},
        {2, 100, true, 0, MovOutcome::Silent},      {7, 77, true, 0, MovOutcome::Silent},
    };
    for (const MovCase& c : cases) {
        // Packs both numbers into one label: code 2 with value 100 shows as 2100.
        SCOPED_TRACE(c.code * 1000 + c.value);
        SharedState state{ConvertState::Converting};
        const MovEvent event = answerMovNotice({c.code, c.value}, state);
        EXPECT_EQ(event.finished, c.finished);
        // The percentage means nothing once a conversion has ended, so the 0 in those rows is a
        // filler and is not compared.
        if (!c.finished) {
            EXPECT_EQ(event.percent, c.percent);
        }
        EXPECT_EQ(event.outcome, c.outcome);
        EXPECT_EQ(state.load(), c.finished ? ConvertState::Idle : ConvertState::Converting);
    }
}

// Here 0 and 100 count as success and leave the label alone, a requested stop gets its own word,
// and the remaining values share "Failed".
TEST(MovNotices, OnlyStopsAndFailuresLeaveAWordOnTheLabel) {
    const std::pair<int32_t, const char*> ends[] = {{0, nullptr},  {1, "Failed"}, {2, "Stopped"},
                                                    {3, "Failed"}, {4, "Failed"}, {5, "Failed"},
                                                    {6, "Failed"}, {100, nullptr}};
    // Shared by all rows on purpose or not, it is Idle after the first one, so the later rows also
    // show that the word follows from the notice and not from the state.
    SharedState state{ConvertState::Converting};
    for (const auto& [value, word] : ends) {
        const char* said = unfinishedWord(answerMovNotice({2, value}, state).outcome);
        // Compares text, not addresses, and takes two null pointers as equal, which the rows
        // without a word need.
        EXPECT_STREQ(said, word) << value;
    }
}

// The numbers do not follow the order of the modes: VCD is 1 and MPG2 is 2. MOV to AVI has no
// engine number, hence -1, and is marked by the switch instead.
TEST(Modes, TitlesNumbersAndFilters) {
    struct Row {
        plovex::ConversionMode mode;
        const char* title;
        int number;
        bool mov;
        const char* extension;
    };
    const Row rows[] = {
        {ConversionMode::AviToMpg1, "AVI to MPG1", 0, false, "mpg"},
        {ConversionMode::AviToMpg2, "AVI to MPG2", 2, false, "mpg"},
        {ConversionMode::AviToVcd, "AVI to VCD", 1, false, "mpg"},
        {ConversionMode::AviToDvd, "AVI to DVD", 4, false, "mpg"},
        {ConversionMode::AviToSvcd, "AVI to SVCD", 3, false, "mpg"},
        {ConversionMode::AllToDivx, "ALL to DivX", 101, false, "avi"},
        {ConversionMode::AllToAvi, "ALL to AVI", 100, false, "avi"},
        {ConversionMode::MovToAvi, "MOV to AVI", -1, true, "AVI"},
    };
    for (const Row& r : rows) {
        const ModeSpec& spec = modeSpec(r.mode);
        EXPECT_STREQ(spec.title, r.title);
        EXPECT_EQ(spec.convertMode, r.number) << r.title;
        EXPECT_EQ(spec.movMode, r.mov) << r.title;
        EXPECT_STREQ(spec.defaultExtension, r.extension) << r.title;
    }
    // The stored filters become Qt's form, with entries separated by ";;" and patterns by spaces.
    // Types are listed in capitals and small letters so that clip.AVI and clip.avi both match; the
    // loop below samples both spellings.
    const QString video = qtNameFilters(modeSpec(ConversionMode::AviToDvd).inputFilter);
    EXPECT_TRUE(video.startsWith("Video files (*.AVI *.MP4 ")) << video.toStdString();
    for (const char* type : {"*.mkv", "*.MOV", "*.webm", "*.ts", "*.wmv", "*.VOB"})
        EXPECT_TRUE(video.contains(type)) << type;
    EXPECT_TRUE(video.endsWith(";;All files (*.*)")) << video.toStdString();
    EXPECT_EQ(qtNameFilters(modeSpec(ConversionMode::AllToAvi).outputFilter),
              "*.AVI (*.AVI *.avi)");
    EXPECT_TRUE(qtNameFilters(modeSpec(ConversionMode::AllToDivx).inputFilter)
                    .startsWith("All Files (*.*);;*.AVI (*.AVI *.avi);;*.WMV (*.WMV *.wmv)"));
}

// The numbers are half heights, counted from the middle row outwards. For a height of 120, opening
// takes 1, 3, ... 59, which is 30 steps, plus a shorter last one to 60 so that the window ends
// fully open. Closing runs from 60 down to 2 and leaves out 0.
TEST(Reveal, OpensTwoRowsPerSideAndClosesTheSameWay) {
    const std::vector<int> open = revealHalves(120);
    // Fatal, because front() and back() are undefined on an empty vector.
    ASSERT_FALSE(open.empty());
    EXPECT_EQ(open.front(), 1);
    EXPECT_EQ(open.back(), 60);
    EXPECT_EQ(open.size(), 31u);  // 1, 3, ..., 59, 60
    for (size_t i = 1; i < open.size(); ++i) EXPECT_LE(open[i] - open[i - 1], 2);
    EXPECT_EQ(closingHalves(120),
              (std::vector<int>{60, 58, 56, 54, 52, 50, 48, 46, 44, 42, 40, 38, 36, 34, 32,
                                30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8,  6,  4,  2}));
    // An odd height is halved downwards: 7 gives 3, then 1.
    EXPECT_EQ(closingHalves(7), (std::vector<int>{3, 1}));

    // The band clips the outline: a hole in the shape stays a hole.
    const QRegion shape = QRegion(0, 0, 320, 120).subtracted(QRegion(100, 58, 4, 4));
    // Half height 3 around the middle row 60 covers rows 57 to 62, six in all. Row 62 is therefore
    // the last one inside and 63 the first outside, while the hole in rows 58 to 61 stays open.
    const QRegion band = bandRegion(shape, 320, 120, 3);
    EXPECT_EQ(band.boundingRect(), QRect(0, 57, 320, 6));
    EXPECT_FALSE(band.contains(QPoint(101, 59)));
    EXPECT_TRUE(band.contains(QPoint(0, 62)));
    EXPECT_FALSE(band.contains(QPoint(0, 63)));
}

TEST(FileInformation, NoticeNameSizeThenTheReportLines) {
    TempDir dir;
    const std::string path = dir.file("holiday clip.avi");
    // The content is no video: the size is counted from the file, while the stream lines come from
    // the report text passed in.
    test::writeFile(path, std::string(1234, 'x'));
    const QStringList lines =
        fileInfoLines(QString::fromStdString(path), "Video:\r\n  Size: 352 x 288\r\nAudio: none",
                      "support@example.org");
    const QStringList expected{"Notice:",
                               "    You can send Email to us about the information,",
                               "    if the file can not be converted !",
                               "--------------  support@example.org  --------------",
                               "File Name: holiday clip.avi",
                               "",
                               "File Size: 1234",
                               "",
                               "Video:",
                               "  Size: 352 x 288",
                               "Audio: none"};
    EXPECT_EQ(lines, expected);
    // An absent file gives -1, so it can be told apart from a file of 0 bytes.
    EXPECT_EQ(readableFileSize(QString::fromStdString(dir.file("absent.avi"))), -1);
}

// Letter case and a trailing space do not matter. A value that names neither standard, such as
// SECAM, falls back to PAL.
TEST(TvStandard, NtscOnlyWhenStoredAsNtsc) {
    EXPECT_EQ(tvStandardOf("NTSC"), kTvNtsc);
    EXPECT_EQ(tvStandardOf("ntsc "), kTvNtsc);
    EXPECT_EQ(tvStandardOf("PAL"), kTvPal);
    EXPECT_EQ(tvStandardOf(""), kTvPal);
    EXPECT_EQ(tvStandardOf("SECAM"), kTvPal);
}

}  // namespace
}  // namespace kavelo::convert
