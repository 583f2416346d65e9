// DVDs with menus, made by kavelo-convert from one table of discs (titles x
// TV system x menu options) and read back by independent readers: dvdunauthor
// lists the menus, their buttons and commands; ffmpeg decodes the title menu,
// whose names tesseract must read in their buttons; lsdvd, HandBrakeCLI's
// scan and mpv read the disc without errors; and libdvdnav, driven as a
// remote, reaches every title and chapter through the menus and comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <regex>
#include <set>

#include "disc/menu/menu_page.h"
#include "disc_support.h"
#include "dvd_remote.h"
#include "dvd_test_support.h"
#include "menu_test_support.h"
#include "run_command.h"
#include "temp_dir.h"

namespace morvane {
namespace {

using namespace kavelo::test;
namespace fs = std::filesystem;

const char* const kNames[] = {"Holiday_in_Rome", "Birthday-Party", "Garden",
                              "Beach_Walk",      "Snow-Day",       "Concert",
                              "Picnic",          "Fireworks",      "Harbour"};

struct DiscCase {
    const char* name;
    size_t titles;
    const char* tv;
    std::vector<std::string> options;
    bool menus;
    std::string heading;
};

std::string count(const std::string& text, const std::string& pattern) {
    const std::regex re(pattern);
    return std::to_string(
        std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

// The buttons of each <vob> of a domain's menus in dvdunauthor's listing.
std::vector<size_t> buttonsPerPage(const std::string& xml, const std::string& vobPrefix) {
    std::vector<size_t> buttons;
    size_t at = 0;
    while ((at = xml.find("<vob file=\"" + vobPrefix, at)) != std::string::npos) {
        const size_t end = xml.find("</vob>", at);
        const std::string vob = xml.substr(at, end - at);
        buttons.push_back(size_t(std::stoi(count(vob, "<button "))));
        at = end;
    }
    return buttons;
}

void PrintTo(const DiscCase& c, std::ostream* os) { *os << c.name; }

// The titles' names on a page of the title menu: the files' names, spaced.
std::vector<std::string> expectedNames(const DiscCase& c, size_t page) {
    std::vector<std::string> names;
    for (size_t t = page * 6; t < std::min(c.titles, page * 6 + 6); ++t) {
        names.push_back(kNames[t]);
        for (char& ch : names.back())
            if (ch == '_' || ch == '-') ch = ' ';
    }
    return names;
}

// What a page of a disc's title menu should show.
MenuPageContent expectedContent(const DiscCase& c, size_t page) {
    MenuPageContent content{c.heading, {}, {}};
    const size_t pages = (c.titles + 5) / 6;
    for (const std::string& name : expectedNames(c, page))
        content.entries.push_back({name, "", {}});
    if (c.titles == 1)
        content.actions = {"Play", "Chapters"};
    else {
        if (page > 0) content.actions.push_back("Previous");
        content.actions.push_back("Play all");
        if (page + 1 < pages) content.actions.push_back("Next");
    }
    return content;
}

MenuPage expectedPage(const DiscCase& c, size_t page, int32_t lines) {
    return drawMenuPage(expectedContent(c, page), {}, lines);
}

// The number (from 1) of a page's button named `action`.
int32_t actionButton(const DiscCase& c, size_t page, const std::string& action) {
    const MenuPageContent content = expectedContent(c, page);
    const auto at = std::find(content.actions.begin(), content.actions.end(), action);
    return int32_t(content.entries.size() + size_t(at - content.actions.begin()) + 1);
}

// The titles in the order played, each once a run.
std::vector<int32_t> titlesPlayed(const Playback& p) {
    std::vector<int32_t> titles;
    for (const PlayedUnit& u : p.units)
        if (u.at.title > 0 && (titles.empty() || titles.back() != u.at.title))
            titles.push_back(u.at.title);
    return titles;
}

std::set<int32_t> chaptersPlayed(const Playback& p) {
    std::set<int32_t> chapters;
    for (const PlayedUnit& u : p.units)
        if (u.at.title > 0) chapters.insert(u.at.chapter);
    return chapters;
}

class MenuDisc : public ::testing::TestWithParam<DiscCase> {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        for (size_t i = 0; i < std::size(kNames); ++i) {
            const std::string clip = dir_->file(std::string(kNames[i]) + ".avi");
            ASSERT_TRUE(
                makeClip(clip, 1 + 0.5 * double(i % 3), "320x240", "25", 300 + 50 * int(i)));
        }
        ASSERT_TRUE(makeWithFfmpeg({"-f", "lavfi", "-i", "mandelbrot=size=800x500", "-frames:v",
                                    "1", dir_->file("background.png")}));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // The case's disc, made once a run.
    static std::string make(const DiscCase& c) {
        const std::string disc = dir_->file(c.name);
        if (fs::exists(disc)) return disc;
        std::vector<std::string> inputs;
        for (size_t t = 0; t < c.titles; ++t)
            inputs.push_back(dir_->file(std::string(kNames[t]) + ".avi"));
        std::vector<std::string> options{"--tv", c.tv};
        for (const std::string& o : c.options)
            options.push_back(o == "BACKGROUND" ? dir_->file("background.png") : o);
        const CommandResult r = makeDisc(options, disc, inputs);
        EXPECT_EQ(0, r.exitCode) << r.output;
        return disc;
    }
    static TempDir* dir_;
};
TempDir* MenuDisc::dir_ = nullptr;

TEST_P(MenuDisc, ReadersSeeTheMenusButtonsAndNames) {
    const DiscCase& c = GetParam();
    const std::string disc = make(c);
    const int32_t lines = std::string(c.tv) == "pal" ? 576 : 480;

    // dvdauthor's own reader lists the menus and their buttons.
    TempDir un;
    const CommandResult listed = runCommand(
        {"sh", "-c", "cd " + un.path() + " && dvdunauthor " + disc + " >/dev/null 2>&1"});
    ASSERT_EQ(0, listed.exitCode) << listed.output;
    const std::string xml = readFile(un.file("dvdauthor.xml"));
    const size_t pages = c.menus ? (c.titles + 5) / 6 : 0;
    std::vector<size_t> titleButtons;
    for (size_t p = 0; p < pages; ++p)
        titleButtons.push_back(expectedPage(c, p, lines).buttons.size());
    EXPECT_EQ(buttonsPerPage(xml, "vob_00m_"), titleButtons) << xml;
    EXPECT_EQ(count(xml, "<pgc entry=\"title\">"), c.menus ? "1" : "0");
    EXPECT_EQ(count(xml, "<pgc entry=\"root\">"), c.menus ? "1" : "0");          // one title set
    EXPECT_EQ(buttonsPerPage(xml, "vob_01m_").size(), c.menus ? c.titles : 0u);  // one chapter each
    EXPECT_NE(xml.find(c.menus ? "jump vmgm menu entry title;" : "jump title 1;"),
              std::string::npos);
    EXPECT_EQ(fs::exists(disc + "/VIDEO_TS/VIDEO_TS.VOB"), c.menus);

    // Each title's name reads back from its button on the decoded title menu.
    for (size_t p = 0; c.menus && p < pages; ++p) {
        const MenuPage expected = expectedPage(c, p, lines);
        const std::vector<uint8_t> luma =
            lumaFrame(disc + "/VIDEO_TS/VIDEO_TS.VOB", int(p) * 12, 720, lines);
        RgbPicture picture{720, lines, {}};
        for (uint8_t v : luma) picture.pixels.push_back(uint32_t(v) * 0x010101);
        for (size_t e = 0; e < std::min<size_t>(6, c.titles - p * 6); ++e) {
            MenuBox band = expected.buttons[e];  // the name's band, under the thumbnail
            band.y0 = band.y1 - (band.y1 - band.y0) * 2 / 5;
            const std::string text = ocrText(picture, band, un.path());
            const std::string name = expectedNames(c, p)[e];
            EXPECT_TRUE(readsAll(text, name)) << name << " read as " << text;
        }
    }

    EXPECT_EQ(listTitles(disc).size(), c.titles);
    const CommandResult scan = runCommand({"HandBrakeCLI", "--scan", "-t", "0", "-i", disc});
    EXPECT_EQ(count(scan.output, "scan: DVD has " + std::to_string(c.titles) + " title"), "1")
        << scan.output;
    const CommandResult played = playTitle(disc, 1, 10);
    EXPECT_EQ(0, played.exitCode) << played.output;
}

// Plays the first units of the title now playing, then stops.
void playAWhile(DvdRemote& r) {
    int units = 0;
    r.play([&units](const PlayerMoment& m) {
        return m.kind == PlayerMoment::Kind::Unit && ++units > 2;
    });
}

TEST_P(MenuDisc, RemoteReachesEveryTitleAndChapterAndComesBack) {
    const DiscCase& c = GetParam();
    const std::string disc = make(c);
    DvdRemote r(disc);
    ASSERT_TRUE(r.error().empty()) << r.error();
    const int32_t n = int32_t(c.titles);
    if (!c.menus) {  // first play starts title 1, each goes on to the next, the last stops
        const Playback all = r.play([](const PlayerMoment&) { return false; });
        EXPECT_TRUE(all.stopped) << all.error;
        EXPECT_EQ(titlesPlayed(all), (std::vector<int32_t>{1, 2, 3}));
        return;
    }
    const int32_t lines = std::string(c.tv) == "pal" ? 576 : 480;
    r.playToMenu();
    ASSERT_EQ(r.menu(), DvdRemote::Menu::Title);
    EXPECT_EQ(r.highlightedButton(), 1);
    size_t page = 0;
    auto turnTo = [&](size_t to) {
        for (; page != to; page += to > page ? 1 : -1) {
            ASSERT_TRUE(r.pressButton(actionButton(c, page, to > page ? "Next" : "Previous")));
            r.playToMenu();
            EXPECT_EQ(r.highlightedButton(), 1);
        }
        EXPECT_EQ(size_t(r.buttonCount()), expectedPage(c, page, lines).buttons.size());
    };
    for (int32_t t = 1; t <= n; ++t) {
        SCOPED_TRACE("title " + std::to_string(t));
        // Its button plays it whole, then the title menu shows it highlighted.
        turnTo(size_t(t - 1) / 6);
        ASSERT_TRUE(r.pressButton((t - 1) % 6 + 1));
        Playback played = r.playToMenu();
        EXPECT_EQ(titlesPlayed(played), std::vector<int32_t>{t});
        EXPECT_EQ(chaptersPlayed(played).size(), size_t(r.chapterCount(t)));
        EXPECT_EQ(r.menu(), DvdRemote::Menu::Title);
        EXPECT_EQ(r.highlightedButton(), (t - 1) % 6 + 1);
        // The Menu key opens its chapter menu, whose last chapter button plays
        // from there; "Back to titles" and the Title key lead to the title menu.
        const int32_t chapters = r.chapterCount(t);
        ASSERT_TRUE(r.pressButton((t - 1) % 6 + 1));
        playAWhile(r);
        ASSERT_TRUE(r.menuKey());
        r.playToMenu();
        EXPECT_EQ(r.menu(), DvdRemote::Menu::Chapters);
        EXPECT_EQ(r.buttonCount(), std::min(chapters, 6) + (chapters > 6 ? 3 : 2));
        ASSERT_TRUE(r.pressButton(std::min(chapters, 6)));
        played = r.playToMenu();
        EXPECT_EQ(titlesPlayed(played), std::vector<int32_t>{t});
        EXPECT_EQ(*chaptersPlayed(played).begin(), std::min(chapters, 6));
        ASSERT_TRUE(r.pressButton((t - 1) % 6 + 1));
        playAWhile(r);
        ASSERT_TRUE(r.menuKey());
        r.playToMenu();
        ASSERT_TRUE(r.pressButton(std::min(chapters, 6) + 2));  // "Back to titles"
        r.playToMenu();
        EXPECT_EQ(r.menu(), DvdRemote::Menu::Title);
        EXPECT_EQ(r.highlightedButton(), (t - 1) % 6 + 1);
        ASSERT_TRUE(r.pressButton((t - 1) % 6 + 1));
        playAWhile(r);
        ASSERT_TRUE(r.titleKey());
        r.playToMenu();
        EXPECT_EQ(r.menu(), DvdRemote::Menu::Title);
        page = 0;  // the title menu's first page
    }
    // "Play all" plays every title in order and comes back.
    if (n > 1) {
        turnTo(0);
        ASSERT_TRUE(r.pressButton(actionButton(c, 0, "Play all")));
        const Playback all = r.playToMenu();
        std::vector<int32_t> every(static_cast<size_t>(n));
        std::iota(every.begin(), every.end(), 1);
        EXPECT_EQ(titlesPlayed(all), every);
        EXPECT_EQ(r.menu(), DvdRemote::Menu::Title);  // on the last title's page
        page = size_t(n - 1) / 6;
    } else {  // "Chapters" opens the chapter menu, "Play" plays the title
        ASSERT_TRUE(r.pressButton(actionButton(c, 0, "Chapters")));
        r.playToMenu();
        EXPECT_EQ(r.menu(), DvdRemote::Menu::Chapters);
        ASSERT_TRUE(r.pressButton(std::min(r.chapterCount(1), 6) + 2));
        r.playToMenu();
        ASSERT_TRUE(r.pressButton(actionButton(c, 0, "Play")));
        EXPECT_EQ(titlesPlayed(r.playToMenu()), std::vector<int32_t>{1});
    }
    // Right along each row, then down to the next: every button of the first page.
    turnTo(0);
    std::set<int32_t> reached{r.highlightedButton()};
    for (int i = 0; i < 21; ++i) {
        r.arrow(i % 7 == 6 ? DvdRemote::Arrow::Down : DvdRemote::Arrow::Right);
        reached.insert(r.highlightedButton());
    }
    EXPECT_EQ(reached.size(), expectedPage(c, 0, lines).buttons.size());
}

INSTANTIATE_TEST_SUITE_P(
    Discs, MenuDisc,
    ::testing::Values(DiscCase{"one_pal", 1, "pal", {"--menu"}, true, "one pal"},
                      DiscCase{"three_ntsc", 3, "ntsc", {"--chapters", "0.01"}, true, "three ntsc"},
                      DiscCase{"nine_pal",
                               9,
                               "pal",
                               {"--disc-title", "Nine Clips", "--menu-background", "BACKGROUND"},
                               true,
                               "Nine Clips"},
                      DiscCase{"three_pal_plain", 3, "pal", {"--no-menu"}, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvane
