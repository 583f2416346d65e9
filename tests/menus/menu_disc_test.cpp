// DVDs with menus, made by kavelo-convert from one table of discs (titles x
// TV system x menu options) and read back by independent readers: dvdunauthor
// lists the menus, their buttons and commands; ffmpeg decodes the title menu,
// whose names tesseract must read in their buttons; lsdvd, HandBrakeCLI's
// scan and mpv read the disc without errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "disc/menu/menu_page.h"
#include "disc_support.h"
#include "dvd_test_support.h"
#include "menu_test_support.h"
#include "run_command.h"
#include "temp_dir.h"

namespace morvane {
namespace {

using namespace kavelo::test;
namespace fs = std::filesystem;

const char* const kNames[] = {"Holiday_in_Rome", "Birthday-Party", "Garden",   "Beach_Walk", "Snow-Day",
                              "Concert",         "Picnic",         "Fireworks", "Harbour"};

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
    return std::to_string(std::distance(std::sregex_iterator(text.begin(), text.end(), re),
                                        std::sregex_iterator()));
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

// The page a disc's title menu page should show, for its layout.
MenuPage expectedPage(const DiscCase& c, size_t page, int32_t lines) {
    MenuPageContent content{c.heading, {}, {}};
    const size_t pages = (c.titles + 5) / 6;
    for (const std::string& name : expectedNames(c, page)) content.entries.push_back({name, "", {}});
    if (c.titles == 1) content.actions = {"Play", "Chapters"};
    else {
        if (page > 0) content.actions.push_back("Previous");
        content.actions.push_back("Play all");
        if (page + 1 < pages) content.actions.push_back("Next");
    }
    return drawMenuPage(content, {}, lines);
}

class MenuDisc : public ::testing::TestWithParam<DiscCase> {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        for (size_t i = 0; i < std::size(kNames); ++i) {
            const std::string clip = dir_->file(std::string(kNames[i]) + ".avi");
            ASSERT_TRUE(makeClip(clip, 1 + 0.5 * double(i % 3), "320x240", "25", 300 + 50 * int(i)));
        }
        ASSERT_TRUE(makeWithFfmpeg({"-f", "lavfi", "-i", "mandelbrot=size=800x500", "-frames:v", "1",
                                    dir_->file("background.png")}));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string make(const DiscCase& c) {
        std::vector<std::string> inputs;
        for (size_t t = 0; t < c.titles; ++t) inputs.push_back(dir_->file(std::string(kNames[t]) + ".avi"));
        std::vector<std::string> options{"--tv", c.tv};
        for (const std::string& o : c.options)
            options.push_back(o == "BACKGROUND" ? dir_->file("background.png") : o);
        const std::string disc = dir_->file(c.name);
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
    const CommandResult listed =
        runCommand({"sh", "-c", "cd " + un.path() + " && dvdunauthor " + disc + " >/dev/null 2>&1"});
    ASSERT_EQ(0, listed.exitCode) << listed.output;
    const std::string xml = readFile(un.file("dvdauthor.xml"));
    const size_t pages = c.menus ? (c.titles + 5) / 6 : 0;
    std::vector<size_t> titleButtons;
    for (size_t p = 0; p < pages; ++p)
        titleButtons.push_back(expectedPage(c, p, lines).buttons.size());
    EXPECT_EQ(buttonsPerPage(xml, "vob_00m_"), titleButtons) << xml;
    EXPECT_EQ(count(xml, "<pgc entry=\"title\">"), c.menus ? "1" : "0");
    EXPECT_EQ(count(xml, "<pgc entry=\"root\">"), c.menus ? "1" : "0");  // one title set
    EXPECT_EQ(buttonsPerPage(xml, "vob_01m_").size(), c.menus ? c.titles : 0u);  // one chapter each
    EXPECT_NE(xml.find(c.menus ? "jump vmgm menu entry title;" : "jump title 1;"), std::string::npos);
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
    EXPECT_EQ(count(scan.output, "scan: DVD has " + std::to_string(c.titles) + " title"), "1") << scan.output;
    const CommandResult played = playTitle(disc, 1, 10);
    EXPECT_EQ(0, played.exitCode) << played.output;
}

INSTANTIATE_TEST_SUITE_P(
    Discs, MenuDisc,
    ::testing::Values(DiscCase{"one_pal", 1, "pal", {"--menu"}, true, "one pal"},
                      DiscCase{"three_ntsc", 3, "ntsc", {}, true, "three ntsc"},
                      DiscCase{"nine_pal", 9, "pal",
                               {"--disc-title", "Nine Clips", "--menu-background", "BACKGROUND"},
                               true, "Nine Clips"},
                      DiscCase{"three_pal_plain", 3, "pal", {"--no-menu"}, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvane
