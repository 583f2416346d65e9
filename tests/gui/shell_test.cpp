// The shell's windows in-process under Xvfb: skins, buttons, menus and the
// secondary windows, with screenshots under build/test-artifacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtGlobal>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "about_box.h"
#include "app_config.h"
#include "banner_menu.h"
#include "controls/my_label.h"
#include "controls/transparent_button.h"
#include "convert/file_info_text.h"
#include "engine_binding.h"
#include "gui_fixture.h"
#include "info_dialog.h"
#include "main_window.h"
#include "menu_style.h"
#include "preview_window.h"
#include "program_folder.h"
#include "shell_forms.h"
#include "stub_engine.h"

namespace plovex {
namespace {

using test::SaveArtifact;

// What lies on screen in a widget's frame: the desktop shows where the
// window's outline leaves it out.
QImage OnScreen(const QWidget* w) {
    // Pending paint events are handled first, and the 50 ms give the X server time to show the
    // result; an earlier grab could catch the previous contents.
    QApplication::processEvents();
    QTest::qWait(50);
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, w->x(), w->y(), w->width(), w->height())
        .toImage();
}

// Runs `act` on the next modal window once it is shown, then closes it.
void OnNextModal(std::function<void(QWidget*)> act) {
    // The timer lives on the heap because it fires after this function has returned. A modal
    // exec() blocks the test, but its own event loop still runs timers, which is how `act` gets
    // its turn. Call this before the step that opens the window.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        // Stopping comes before the wait: qWait runs the event loop, and a timer still active
        // would fire again and run `act` a second time.
        timer->stop();
        timer->deleteLater();
        QTest::qWait(50);
        act(modal);
        // Closing the window lets the blocked exec() return; without it the test would hang here.
        modal->close();
    });
    timer->start();
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { OverrideProgramFolder(folder.path()); }
    // The fixture's folder member outlives TearDown, so the forms are destroyed while their
    // program folder still exists.
    void TearDown() override { DestroyForms(); }
    // The returned form belongs to the shell and is valid until DestroyForms. Write the config and
    // the skins first, since the starting skin is chosen while the forms are built.
    TForm1* Create() {
        CreateForms();
        TForm1* form = Forms().Form1;
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
        return form;
    }
    void Click(TForm1* form, int button) {
        TTransparentButton* b = form->Button_Ctrl(button);
        // The pointer is moved onto the button before the press, so the button goes through its
        // hover state as it does for a user.
        QTest::mouseMove(b, b->rect().center());
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
    test::TestProgramFolder folder;
};

TEST_F(ShellTest, EveryShippedSkinIsShapedAndPlacesItsButtons) {
    folder.LinkShippedSkins();
    // Each turn builds the forms anew from its own Index and destroys them at the end, so no skin
    // inherits buttons or a mask from the one before.
    for (int skin = 0; skin < 3; ++skin) {
        folder.WriteConfig("[INI]\nIndex=" + std::to_string(skin) + "\n");
        TForm1* form = Create();
        EXPECT_EQ(form->CurrentSkin(), skin);
        EXPECT_EQ(form->size(), QSize(490, 239));
        EXPECT_GT(form->mask().rectCount(), 1) << "skin " << skin;
        // The top left corner must be cut away, while the centre of every button must lie inside
        // the mask, or that button could not be clicked.
        EXPECT_FALSE(form->mask().contains(QPoint(0, 0)));
        for (int n = 1; n <= kButtonCount; ++n) {
            const TTransparentButton* b = form->Button_Ctrl(n);
            EXPECT_TRUE(b->isVisible()) << n;
            EXPECT_TRUE(form->mask().contains(b->geometry().center())) << n;
            EXPECT_EQ(form->ImageList_Ctrl(n).Count(), 4) << n;
        }
        QTest::mouseMove(form, QPoint(245, 228));  // over no button
        SaveArtifact(OnScreen(form), "main-window-skin" + std::to_string(skin));
        Click(form, 4);  // hover and press looks are drawn too
        QTest::mouseMove(form->Button_Ctrl(4), QPoint(5, 5));
        SaveArtifact(OnScreen(form), "main-window-skin" + std::to_string(skin) + "-hover");
        DestroyForms();
    }
}

TEST_F(ShellTest, EmberSkinHasAnEnclosedHole) {
    folder.LinkShippedSkins();
    folder.WriteConfig("[INI]\nIndex=1\n");
    const QRegion mask = Create()->mask();
    // The hole at 47,46 has window above it (y 20), below it (y 72) and to its left (x 18), so a
    // plain notch in the top, bottom or left edge would not pass.
    EXPECT_FALSE(mask.contains(QPoint(47, 46)));
    EXPECT_TRUE(mask.contains(QPoint(47, 20)));
    EXPECT_TRUE(mask.contains(QPoint(47, 72)));
    EXPECT_TRUE(mask.contains(QPoint(18, 46)));
}

TEST_F(ShellTest, ChangeSkinButtonCyclesAndRemembersTheIndex) {
    folder.LinkShippedSkins();
    // The file uses CRLF line ends and the expected texts below keep them, so writing the index
    // must preserve the file's own style. With three skins the index goes 1, 2 and then wraps to
    // 0.
    folder.WriteConfig("[INI]\r\nIndex=1\r\n");
    TForm1* form = Create();
    ASSERT_EQ(form->CurrentSkin(), 1);
    Click(form, 9);
    EXPECT_EQ(form->CurrentSkin(), 2);
    EXPECT_EQ(folder.Config(), "[INI]\r\nIndex=2\r\n");
    Click(form, 9);
    EXPECT_EQ(form->CurrentSkin(), 0);
    EXPECT_EQ(folder.Config(), "[INI]\r\nIndex=0\r\n");
    EXPECT_EQ(form->SkinFolder(), QString::fromStdString(folder.file("SKIN0")));
}

TEST_F(ShellTest, SkinNumbersStopAtTheFirstGap) {
    folder.LinkSkin(0, 0);
    folder.LinkSkin(1, 1);
    // This skin goes in under number 3, which leaves 2 missing. Only 0 and 1 count, so the menu
    // has two items with a separator between them, and NextSkin wraps from 1 to 0.
    folder.LinkSkin(2, 3);
    TForm1* form = Create();
    const QList<QAction*> items = form->pupSelectSkin()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(items[1]->isSeparator());
    form->NextSkin();
    EXPECT_EQ(form->CurrentSkin(), 1);
    form->NextSkin();
    EXPECT_EQ(form->CurrentSkin(), 0);
    items[2]->trigger();
    EXPECT_EQ(form->CurrentSkin(), 1);
    EXPECT_EQ(folder.Config(), "[INI]\nIndex=1\n");
}

TEST_F(ShellTest, SkinItemOfARemovedFolderChangesNothing) {
    folder.LinkShippedSkins();
    TForm1* form = Create();
    std::filesystem::remove(folder.file("SKIN2"));
    // The menu was built before the folder went away, so its last item still stands for skin 2.
    // Choosing it must keep skin 0 and must not create config.ini, or the next start would begin
    // with a skin that is gone.
    form->pupSelectSkin()->actions().back()->trigger();
    EXPECT_EQ(form->CurrentSkin(), 0);
    EXPECT_FALSE(kavelo::test::fileExists(folder.file("config.ini")));
}

// A hand-made skin: button 11 takes its strip from ctrl12, and strips are cut
// into four frames dropping the remainder.
TEST_F(ShellTest, SkinIniPlacesButtonsAndButton11UsesCtrl12) {
    const std::string skin = folder.file("SKIN0");
    std::filesystem::create_directory(skin);
    std::filesystem::copy_file(test::BuildBin() + "/SKIN0/face.bmp", skin + "/face.bmp");
    // The entry for 40 has no picture in this folder and the last line has no equals sign; neither
    // may spoil the two usable entries.
    kavelo::test::writeFile(skin + "/skin.ini",
                            "[Controls]\r\n11=300,100\r\n7=10,12\r\n40=1,1\r\nbroken line\r\n");
    QImage strip(200, 30, QImage::Format_RGB888);
    strip.fill(Qt::darkCyan);
    strip.save(QString::fromStdString(skin + "/ctrl12.bmp"));
    // This strip is 203 wide: 203 / 4 is 50 with 3 columns left over, so button 7 comes out 50
    // wide, the same as button 11 from its 200 / 4.
    strip.copy(0, 0, 203, 30).save(QString::fromStdString(skin + "/ctrl7.bmp"));
    TForm1* form = Create();
    EXPECT_EQ(form->Button_Ctrl(11)->geometry(), QRect(300, 100, 50, 30));
    EXPECT_EQ(form->Button_Ctrl(7)->geometry(), QRect(10, 12, 50, 30));
    EXPECT_EQ(form->ImageList_Ctrl(7).Count(), 4);
    EXPECT_TRUE(form->Button_Ctrl(11)->isVisible());
    // Button 1 has neither an entry nor a strip, so it stays hidden and its image list stays
    // empty.
    EXPECT_FALSE(form->Button_Ctrl(1)->isVisible());
    EXPECT_EQ(form->ImageList_Ctrl(1).Count(), 0);
}

TEST_F(ShellTest, IndexOfAMissingSkinLeavesThePlainWindowWithAWorkingMenu) {
    folder.LinkShippedSkins();
    folder.WriteConfig("[INI]\nIndex=7\n");
    TForm1* form = Create();
    // The stored number is kept as the current skin although nothing could be loaded for it. An
    // empty mask means the window has no shape of its own and stays a plain rectangle.
    EXPECT_EQ(form->CurrentSkin(), 7);
    EXPECT_TRUE(form->Image1()->pixmap().isNull());
    EXPECT_TRUE(form->mask().isEmpty());
    for (int n = 1; n <= kButtonCount; ++n) EXPECT_FALSE(form->Button_Ctrl(n)->isVisible());
    // Three skins with a separator between neighbours make 5 entries. NextSkin then moves from the
    // missing 7 to skin 0 and the shaped window returns.
    EXPECT_EQ(form->pupSelectSkin()->actions().size(), 5);
    form->NextSkin();
    EXPECT_EQ(form->CurrentSkin(), 0);
    EXPECT_GT(form->mask().rectCount(), 1);
}

// An engine stand-in for File Info: it reads any file but ".txt" ones and
// counts its releases.
class InfoEngine : public kavelo::test::StubEngine {
public:
    // The counter is a reference to a variable of the test, so the count can still be read after
    // the engine is gone; that variable must outlive the engine.
    explicit InfoEngine(int& releases) : StubEngine(true), releases_(releases) {}
    void Release() override {
        // The count goes up before the base class's Release runs, so this object's own members are
        // not touched afterwards.
        ++releases_;
        StubEngine::Release();
    }
    bool OpenInfo(const char* path) override { return !QString(path).endsWith(".txt"); }
    const char* GetInfoText() override { return "Container: AVI\r\nVideo: 64 x 48\r\n"; }

private:
    int& releases_;
};

// The main window built on stand-in links, without the shell's other windows:
// its buttons, menu and File Info reach the program only through them, and
// its settings go to the settings link, not to a file.
TEST_F(ShellTest, MainWindowReachesTheProgramThroughItsLinks) {
    folder.LinkShippedSkins();
    std::map<QString, QString> settings{{"Index", "2"}};
    std::vector<ConversionMode> opened;
    int abouts = 0, releases = 0;
    QString caption;
    QStringList lines;
    // The links capture the locals above by reference. Those locals are declared before the form,
    // so they are destroyed after it and stay valid for every call it makes.
    MainLinks links;
    links.openConversion = [&opened](ConversionMode m) { opened.push_back(m); };
    links.showAbout = [&abouts] { ++abouts; };
    links.showInformation = [&](const QString& c, const QStringList& l) {
        caption = c;
        lines = l;
    };
    links.newEngine = [&releases] { return new InfoEngine(releases); };
    links.readSetting = [&settings](const QString& key, const QString& defaultValue) {
        // count() is asked first because operator[] on a map would insert an empty value for a
        // missing key and hide the default.
        return settings.count(key) ? settings[key] : defaultValue;
    };
    links.writeSetting = [&settings](const QString& key, const QString& value) {
        settings[key] = value;
    };
    links.supportEmail = "help@example.org";
    TForm1 form(links);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    EXPECT_EQ(form.CurrentSkin(), 2);
    Click(&form, 9);
    EXPECT_EQ(form.CurrentSkin(), 0);
    EXPECT_EQ(settings["Index"], "0");
    // The new index went to the settings map alone; a config.ini in the folder would mean that the
    // form had bypassed its link.
    EXPECT_FALSE(kavelo::test::fileExists(folder.file("config.ini")));

    for (int n = 1; n <= 6; ++n) Click(&form, n);
    // The six buttons cover six of the eight modes in this order; AVI to SVCD and MOV to AVI can
    // be reached only through the Convert menu checked below.
    const std::vector<ConversionMode> byButton = {
        ConversionMode::AviToMpg1, ConversionMode::AviToMpg2, ConversionMode::AviToVcd,
        ConversionMode::AviToDvd,  ConversionMode::AllToDivx, ConversionMode::AllToAvi};
    EXPECT_EQ(opened, byButton);
    // Cleared so that the comparison with kAllModes sees the menu's calls alone.
    opened.clear();
    const QList<QAction*> menu = form.PopupMenu1()->actions();
    QMenu* convert = menu.front()->menu();
    ASSERT_NE(convert, nullptr);
    QStringList titles;
    for (QAction* item : convert->actions()) {
        titles << item->text();
        item->trigger();
    }
    EXPECT_EQ(titles, QStringList({"AVI to MPG1", "AVI to MPG2", "AVI to VCD", "AVI to DVD",
                                   "AVI to SVCD", "ALL to DivX", "ALL to AVI", "MOV to AVI"}));
    EXPECT_EQ(opened, std::vector<ConversionMode>(std::begin(kAllModes), std::end(kAllModes)));
    for (QAction* item : menu) {
        if (item->text() == "About") item->trigger();
        if (item->text() == "TV Standard") item->menu()->actions().at(1)->trigger();
        if (item->text() == "Disc Image") item->trigger();
    }
    EXPECT_EQ(abouts, 1);
    EXPECT_EQ(settings["TV"], "NTSC");
    EXPECT_EQ(settings["DiscImage"], "1");

    const std::string clip = folder.file("clip.avi");
    kavelo::test::writeFile(clip, "RIFF");
    form.ShowFileInformation(QString::fromStdString(clip));
    EXPECT_EQ(caption, "File Information");
    // mid(3) skips the three lines of the notice. The size 4 is the length of "RIFF", and the
    // engine's CRLF text arrives split into separate lines.
    EXPECT_EQ(lines.mid(3), QStringList({"--------------  help@example.org  --------------",
                                         "File Name: clip.avi", "", "File Size: 4", "",
                                         "Container: AVI", "Video: 64 x 48"}));
    EXPECT_EQ(releases, 1);
    // With the caption emptied, finding it still empty afterwards shows that a refused file does
    // not reach showInformation.
    caption.clear();
    OnNextModal([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Can not get information of the file!");
    });
    form.ShowFileInformation(QString::fromStdString(folder.file("notes.txt")));
    EXPECT_TRUE(caption.isEmpty());
    // The second call got an engine of its own and released it although OpenInfo said no, so the
    // failing path must not skip the release.
    EXPECT_EQ(releases, 2);
}

TEST_F(ShellTest, DraggingThePictureMovesTheWindow) {
    folder.LinkShippedSkins();
    TForm1* form = Create();
    const QPoint start = form->pos();
    const QPoint grip(240, 228);
    QTest::mousePress(form, Qt::LeftButton, {}, grip);
    // The move is built by hand with both local and global positions. A move has no button that
    // caused it, so the held left button appears only in the button state, which is what makes it
    // a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(30, 20)),
                     QPointF(form->mapToGlobal(grip) + QPoint(30, 20)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &move);
    QTest::mouseRelease(form, Qt::LeftButton, {}, grip + QPoint(30, 20));
    EXPECT_EQ(form->pos(), start + QPoint(30, 20));
}

TEST_F(ShellTest, UnreadableStripStopsLoadingWithAMessage) {
    const std::string skin = folder.file("SKIN0");
    std::filesystem::create_directory(skin);
    std::filesystem::copy_file(test::BuildBin() + "/SKIN0/face.bmp", skin + "/face.bmp");
    std::filesystem::copy_file(test::BuildBin() + "/SKIN0/ctrl1.bmp", skin + "/ctrl1.bmp");
    // Plain text under a .bmp name makes the second strip unreadable. Button 3 has a good strip
    // but comes after it, so it must stay hidden, while button 1, already loaded, remains visible.
    kavelo::test::writeFile(skin + "/ctrl2.bmp", "not a picture");
    kavelo::test::writeFile(skin + "/skin.ini", "[Controls]\n1=10,10\n2=90,10\n3=170,10\n");
    std::filesystem::copy_file(test::BuildBin() + "/SKIN0/ctrl3.bmp", skin + "/ctrl3.bmp");
    QString message;
    // Armed before Create because the message box appears while the form is being built and would
    // block there.
    OnNextModal([&message](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) message = box->text();
    });
    TForm1* form = Create();
    EXPECT_TRUE(message.contains("ctrl2.bmp")) << message.toStdString();
    EXPECT_TRUE(form->Button_Ctrl(1)->isVisible());
    EXPECT_FALSE(form->Button_Ctrl(2)->isVisible());
    EXPECT_FALSE(form->Button_Ctrl(3)->isVisible());
}

TEST_F(ShellTest, MenuButtonPopsTheMenuUpAtTheMouse) {
    folder.LinkShippedSkins();
    TForm1* form = Create();
    TTransparentButton* menuButton = form->Button_Ctrl(8);
    const QPoint mouse = menuButton->mapToGlobal(menuButton->rect().center());
    // The menu is expected at the pointer's position on screen, so the real pointer is placed on
    // the button first and given 30 ms to arrive.
    QCursor::setPos(mouse);
    QTest::qWait(30);
    Click(form, 8);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->PopupMenu1()));
    EXPECT_EQ(form->PopupMenu1()->pos(), mouse);
    form->PopupMenu1()->close();
}

TEST_F(ShellTest, ToolButtonsHaveHintsAndExitClosesTheWindow) {
    folder.LinkShippedSkins();
    TForm1* form = Create();
    const char* hints[] = {"Exit", "ViewMenu", "ChangeSkin", "Help", "Homepage"};
    // Button n takes hints[n - 7], so 7 is "Exit" and 11 is "Homepage". Button 1 stands for the
    // conversion buttons, which have no hint.
    for (int n = 7; n <= 11; ++n) EXPECT_EQ(form->Button_Ctrl(n)->toolTip(), hints[n - 7]);
    EXPECT_TRUE(form->Button_Ctrl(1)->toolTip().isEmpty());
    Click(form, 7);
    EXPECT_FALSE(form->isVisible());
}

// Help and HomePage through stand-ins for xdg-open and $BROWSER that write
// down what they were asked to open and exit with a given status.
class OpenerTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        bin = folder.file("bin");
        std::filesystem::create_directory(bin);
        savedPath = qgetenv("PATH");
        savedBrowser = qgetenv("BROWSER");
        qputenv("PATH", QByteArray::fromStdString(bin) + ":" + savedPath);
        qunsetenv("BROWSER");
    }
    void TearDown() override {
        // The environment belongs to the whole process, so it is put back for the tests that
        // follow. An empty saved BROWSER is treated as unset.
        qputenv("PATH", savedPath);
        if (savedBrowser.isEmpty()) {
            qunsetenv("BROWSER");
        } else {
            qputenv("BROWSER", savedBrowser);
        }
        ShellTest::TearDown();
    }
    // A program `name` in bin that appends its last argument to `name`.log.
    void Opener(const std::string& name, int status) {
        const std::string path = bin + "/" + name;
        // "for a" without a list walks the script's arguments, so `last` ends up as the final one:
        // called with "--new page", the script logs only "page". It then exits with the given
        // status to play success or failure.
        kavelo::test::writeFile(path, "#!/bin/sh\nfor a; do last=$a; done\necho \"$last\" >> " +
                                          path + ".log\nexit " + std::to_string(status) + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    std::string Log(const std::string& name) {
        const std::string path = bin + "/" + name + ".log";
        // A log that does not exist yet reads as empty, which means the opener has not been
        // called.
        return std::filesystem::exists(path) ? kavelo::test::readFile(path) : std::string();
    }
    bool WaitForLog(const std::string& name) {
        // Waits up to 250 times 20 ms, about 5 s. qWait keeps the event loop running meanwhile, so
        // the shell can go on working while the opener runs.
        for (int i = 0; i < 250 && Log(name).empty(); ++i) QTest::qWait(20);
        return !Log(name).empty();
    }
    std::string bin;
    QByteArray savedPath, savedBrowser;
};

TEST_F(OpenerTest, XdgOpenGetsTheHelpPageAndTheHomePage) {
    folder.LinkShippedSkins();
    TForm1* form = Create();
    Opener("xdg-open", 0);
    Click(form, 10);
    ASSERT_TRUE(WaitForLog("xdg-open"));
    EXPECT_EQ(Log("xdg-open"), folder.file("Plovex.html") + "\n");
    Click(form, 11);
    // The log already holds the help page, so WaitForLog would return at once; this loop waits for
    // the address itself. The check below wants it right after a line end, as an entry of its own.
    for (int i = 0; i < 100 && Log("xdg-open").find("https://") == std::string::npos; ++i)
        QTest::qWait(20);
    EXPECT_NE(Log("xdg-open").find("\nhttps://"), std::string::npos) << Log("xdg-open");
}

TEST_F(OpenerTest, ABrowserTakesOverWhenXdgOpenFails) {
    folder.LinkShippedSkins();
    TForm1* form = Create();
    Opener("xdg-open", 3);
    Opener("browser", 0);
    // BROWSER is a list separated by colons. The first entry does not exist, so the second must be
    // tried, with %s replaced by the page.
    qputenv("BROWSER", QByteArray::fromStdString("missing-browser:" + bin + "/browser --new %s"));
    Click(form, 10);
    ASSERT_TRUE(WaitForLog("browser"));
    EXPECT_EQ(Log("browser"), folder.file("Plovex.html") + "\n");
    // One line in this log shows that xdg-open was asked first, and only once, before its status 3
    // led on to the browser.
    EXPECT_EQ(Log("xdg-open"), folder.file("Plovex.html") + "\n");
}

TEST_F(OpenerTest, WithNothingToOpenItAMessageNamesThePageAndTheAddress) {
    folder.LinkShippedSkins();
    TForm1* form = Create();
    Opener("xdg-open", 4);
    const std::pair<int, std::string> cases[] = {{10, folder.file("Plovex.html")},
                                                 {11, "https://"}};
    for (const auto& [button, named] : cases) {
        QString message;
        OnNextModal([&message](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) message = box->text();
            SaveArtifact(modal->grab().toImage(), "help-not-opened");
        });
        Click(form, button);
        // The message may come only after the click has returned, once the opener has failed, so
        // events are run until the handler has stored the text.
        for (int i = 0; i < 250 && message.isEmpty(); ++i) QTest::qWait(20);
        EXPECT_TRUE(message.contains(QString::fromStdString(named))) << message.toStdString();
    }
}

TEST_F(ShellTest, PopupMenuHasItsBannerAndSkinPictures) {
    folder.LinkShippedSkins();
    TForm1* form = Create();
    TBannerMenu* menu = form->PopupMenu1();
    QStringList captions;
    for (QAction* item : menu->actions()) captions << (item->isSeparator() ? "-" : item->text());
    EXPECT_EQ(captions,
              QStringList({"Convert", "TV Standard", "Disc Image", "File Info...", "-", "HomePage",
                           "-", "SelectSkin   ", "Help", "About", "-", "Exit"}));
    QTest::mouseClick(form, Qt::RightButton, {}, QPoint(240, 200));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(240, 200),
                            form->mapToGlobal(QPoint(240, 200)));
    QApplication::sendEvent(form, &event);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    const QImage shown = menu->grab().toImage();
    SaveArtifact(shown, "popup-menu");
    const QRect banner = menu->BannerRect();
    EXPECT_EQ(banner.height(), menu->height());
    // The banner runs from light at the bottom to blue at the top. With h = 220, k0 is 0 and the
    // bottom row is white, while kTop is 219 and the top row is (36,36,255). With h = 300, k0 is 1
    // and the bottom is (254,254,255), while kTop stops at 255, which gives pure blue.
    const int h = banner.height(), k0 = h / 255;
    EXPECT_EQ(shown.pixel(10, h - 1) & 0xFFFFFF, qRgb(255 - k0, 255 - k0, 255) & 0xFFFFFF);
    const int kTop = std::min(255, k0 + h - 1);
    EXPECT_EQ(shown.pixel(20, 0) & 0xFFFFFF, qRgb(255 - kTop, 255 - kTop, 255) & 0xFFFFFF);
    int red = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < kBannerWidth; ++x) {
            const QColor c = shown.pixelColor(x, y);
            // The gradient always has blue at 255, so it cannot meet the limit of 140. More than
            // 40 such pixels prove that something red is drawn over it.
            red += c.red() > 180 && c.green() < 120 && c.blue() < 140;
        }
    }
    EXPECT_GT(red, 40);
    // Open the skin submenu beside it.
    QAction* skins = menu->actions()[7];
    // Index 7 counts the separators too. Making the item active and pressing Right opens its
    // submenu as the keyboard would.
    menu->setActiveAction(skins);
    QTest::keyClick(menu, Qt::Key_Right);
    QMenu* sub = form->pupSelectSkin();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sub));
    // The menu and its submenu are separate windows, so the picture is taken from the screen over
    // the rectangle that encloses both.
    const QRect both = menu->geometry().united(sub->geometry());
    SaveArtifact(QGuiApplication::primaryScreen()
                     ->grabWindow(0, both.x(), both.y(), both.width(), both.height())
                     .toImage(),
                 "popup-skin-menu");
    const QRect item = sub->actionGeometry(sub->actions()[0]);
    EXPECT_GE(item.width(), kSkinItemWidth);
    EXPECT_GE(item.height(), kSkinItemHeight);
    EXPECT_EQ(sub->actionGeometry(sub->actions()[1]).height(), kSeparatorHeight);
    sub->close();
    menu->close();
}

TEST_F(ShellTest, DiscImageItemIsCheckedByAClickAndKeptInTheConfig) {
    folder.LinkShippedSkins();
    TForm1* form = Create();
    TBannerMenu* menu = form->PopupMenu1();
    QAction* item = menu->actions()[2];
    ASSERT_EQ(item->text(), "Disc Image");
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    // The first click checks the item and stores 1, the second clears it and stores 0. A click
    // also closes the menu, so each turn opens it again.
    for (const char* stored : {"1", "0"}) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(240, 200),
                                form->mapToGlobal(QPoint(240, 200)));
        QApplication::sendEvent(form, &event);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        if (std::string(stored) == "1")
            SaveArtifact(menu->grab().toImage(), "popup-menu-disc-image");
        const QPoint at = menu->actionGeometry(item).center();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
        EXPECT_EQ(item->isChecked(), std::string(stored) == "1");
        EXPECT_NE(folder.Config().find(std::string("DiscImage=") + stored), std::string::npos)
            << folder.Config();
    }
}

TEST_F(ShellTest, InformationDialogShowsTheReportAndScrollsBothWays) {
    folder.LinkShippedSkins();
    Create();
    TInfoDlg* info = Forms().InfoDlg;
    const std::string file = folder.file("clip.avi");
    kavelo::test::writeFile(file, std::string(1234, 'x'));
    QString report = "Container: AVI\r\nVideo: 64 x 48\r\n";
    // One line of 300 characters and 30 further lines make the text larger than the memo in both
    // directions, which the scroll bar checks below depend on.
    report += "Long: " + QString(300, 'w') + "\r\n";
    for (int i = 0; i < 30; ++i) report += QString("Line %1\r\n").arg(i);
    info->SetLines("File Information",
                   kavelo::convert::fileInfoLines(QString::fromStdString(file), report,
                                                  config::kSupportEmail));
    const QStringList lines = info->Memo1->toPlainText().split('\n');
    const QStringList head = {"Notice:", "    You can send Email to us about the information,",
                              "    if the file can not be converted !"};
    EXPECT_EQ(lines.mid(0, 3), head);
    EXPECT_TRUE(lines[3].startsWith("--------------  ") && lines[3].endsWith("  --------------"));
    EXPECT_EQ(lines.mid(4, 6), QStringList({"File Name: clip.avi", "", "File Size: 1234", "",
                                            "Container: AVI", "Video: 64 x 48"}));
    // The report ends with CRLF, yet no empty line may follow the last one.
    EXPECT_EQ(lines.back(), "Line 29");
    EXPECT_EQ(info->windowTitle(), "File Information");
    OnNextModal([info](QWidget* modal) {
        EXPECT_EQ(modal, info);
        EXPECT_GT(info->Memo1->horizontalScrollBar()->maximum(), 0);
        EXPECT_GT(info->Memo1->verticalScrollBar()->maximum(), 0);
        SaveArtifact(OnScreen(info), "information-dialog");
    });
    info->exec();
    // gone.avi was not created, so its size is reported as -1 and the dialog is still filled.
    info->SetLines("File Information",
                   kavelo::convert::fileInfoLines(QString::fromStdString(folder.file("gone.avi")),
                                                  "", config::kSupportEmail));
    EXPECT_TRUE(info->Memo1->toPlainText().contains("File Size: -1"));
}

TEST_F(ShellTest, AboutBoxShowsTheProductAndVersion) {
    folder.LinkShippedSkins();
    Create();
    TAboutBox* about = Forms().AboutBox;
    EXPECT_EQ(about->size(), QSize(293, 214));
    EXPECT_EQ(about->MyLabel1->text(), "Kavelo Video Convert");
    EXPECT_EQ(about->Version->text(), "Version  2.6");
    EXPECT_TRUE(about->HomePage->text().startsWith("HomePage"));
    EXPECT_TRUE(about->Support->text().startsWith("Email"));
    for (QLabel* label : {about->Notice, about->HomePage, about->Support}) {
        // The label's natural width, not its current one, must end inside the panel, or its text
        // would be cut off.
        EXPECT_LE(label->x() + label->sizeHint().width(), about->Panel1->width())
            << label->text().toStdString();
    }
    OnNextModal([about](QWidget* modal) {
        EXPECT_EQ(modal, about);
        SaveArtifact(OnScreen(about), "about-box");
    });
    Forms().Form1->pupAboutClick();
}

TEST_F(ShellTest, PreviewShowsTheWelcomePictureAndReportsItsClose) {
    folder.LinkShippedSkins();
    folder.WriteConfig("[INI]\nIndex=2\n");
    Create();
    TfrmPreview* preview = Forms().frmPreview;
    // The window id must exist before the preview has been shown for the first time.
    EXPECT_NE(preview->PreviewWindowId(), 0u);
    QSignalSpy closed(preview, &TfrmPreview::FormClose);
    preview->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    EXPECT_EQ(preview->Image1->pixmap().size(), QSize(320, 240));
    EXPECT_EQ(preview->windowTitle(), "Kavelo Convert Preview");
    SaveArtifact(preview->grab().toImage(), "preview-window");
    preview->close();
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(ShellTest, PreviewOfASkinWithoutWelcomePictureStaysEmpty) {
    // The skin folder is completely empty. The preview must then open without a picture and
    // without a message box, which the check on the modal window confirms.
    std::filesystem::create_directory(folder.file("SKIN0"));
    Create();
    TfrmPreview* preview = Forms().frmPreview;
    preview->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    EXPECT_TRUE(preview->Image1->pixmap().isNull());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    preview->close();
}

// File Info through a bound engine: the stand-in answers OpenInfo for
// readable files other than ".txt".
class FileInfoTest : public ShellTest {
protected:
    // Runs once, before the first test of this suite. The binding is made while the program folder
    // points at these links; SetUp later points it at each test's own folder, so the order
    // matters.
    static void SetUpTestSuite() {
        kavelo::test::TempDir libraries;
        OverrideProgramFolder(libraries.path());
        std::filesystem::create_symlink(PLOVEX_TEST_BUILD_DIR
                                        "/tests/gui-info-engine/libmorvane.so",
                                        libraries.file("libmorvane.so"));
        std::filesystem::create_symlink(test::TessalyLibrary(), libraries.file("libtessaly.so"));
        bound = EngineBinding();
    }
    static bool bound;
};
bool FileInfoTest::bound = false;

TEST_F(FileInfoTest, FillsTheDialogOrWarns) {
    ASSERT_TRUE(bound);
    folder.LinkShippedSkins();
    TForm1* form = Create();
    const std::string clip = folder.file("clip.avi");
    kavelo::test::writeFile(clip, "RIFF");
    // ShowFileInformation blocks while its dialog is open, so the checks run from the timer, which
    // then closes the dialog.
    OnNextModal([](QWidget* modal) {
        auto* info = qobject_cast<TInfoDlg*>(modal);
        ASSERT_NE(info, nullptr);
        const QString text = info->Memo1->toPlainText();
        EXPECT_TRUE(text.contains("File Name: clip.avi\n\nFile Size: 4\n\nContainer: AVI\n"));
    });
    form->ShowFileInformation(QString::fromStdString(clip));
    const std::string notes = folder.file("notes.txt");
    // This file exists and is readable, so the warning comes from the engine's refusal of ".txt"
    // and not from a missing file.
    kavelo::test::writeFile(notes, "text");
    OnNextModal([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Can not get information of the file!");
        EXPECT_EQ(box->windowTitle(), "Warning");
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
    });
    form->ShowFileInformation(QString::fromStdString(notes));
}

}  // namespace
}  // namespace plovex

#include "shell_test.moc"
