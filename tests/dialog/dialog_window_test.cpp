// The conversion dialog's window under Xvfb, driven with real mouse and key
// events: modes, layout, the reveal, the preview beside it, dragging, names,
// drops, settings and closing. No conversion runs here.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include "convert/convert_settings.h"
#include "convert/tv_standard.h"
#include "dialog_harness.h"
#include "run_command.h"
#include "shape_region.h"

namespace kavelo::test {
namespace {

using plovex::ConversionMode;

// One row of the mode table: the mode to open, the exact title expected in UTF-8, and the stem of
// the screenshot's name, so that "vcd" becomes "vcd-idle".
struct ModeCase {
    plovex::ConversionMode mode;
    const char* title;
    const char* shot;
};

const ModeCase kModes[] = {
    {ConversionMode::AviToMpg1, "AVI to MPG1", "mpg1"},
    {ConversionMode::AviToMpg2, "AVI to MPG2", "mpg2"},
    {ConversionMode::AviToVcd, "AVI to VCD \u00B7 PAL", "vcd"},
    {ConversionMode::AviToDvd, "AVI to DVD \u00B7 PAL", "dvd"},
    {ConversionMode::AviToSvcd, "AVI to SVCD \u00B7 PAL", "svcd"},
    {ConversionMode::AllToDivx, "ALL to DivX", "divx"},
    {ConversionMode::AllToAvi, "ALL to AVI", "avi"},
    {ConversionMode::MovToAvi, "MOV to AVI", "mov"},
};

// All modes of the table run on one harness, so each pass after the first also shows that the
// close before it left the dialog fit to be opened again.
TEST(DialogWindow, EachModeOpensShapedAboveItsPreviewAndClosesBackToTheMainWindow) {
    DialogHarness h;
    for (const ModeCase& m : kModes) {
        SCOPED_TRACE(m.title);
        h.open(m.mode);
        TfrmConvert& d = h.dialog();
        EXPECT_EQ(h.child<QLabel>("Label_Title")->text(), QString::fromUtf8(m.title));
        EXPECT_EQ(d.size(), QSize(320, 120));
        EXPECT_FALSE(h.mainWindow().isVisible());
        // Revealed whole, with the rounded outline: corners are outside.
        EXPECT_TRUE(d.mask().contains(QPoint(160, 1)));
        EXPECT_TRUE(d.mask().contains(QPoint(160, 118)));
        EXPECT_FALSE(d.mask().contains(QPoint(0, 0)));
        EXPECT_FALSE(d.mask().contains(QPoint(319, 119)));
        // The preview sits 5 pixels above, centred over the dialog.
        const QRect preview = h.preview().frameGeometry();
        EXPECT_TRUE(h.preview().isVisible());
        // Half of the extra width hangs over on each side: a preview 352 wide would start (352 -
        // 320) / 2 = 16 pixels left of the dialog.
        EXPECT_EQ(preview.left(), d.x() - (preview.width() - 320) / 2);
        // QRect::bottom() is the last row inside the frame, so the + 1 steps to the first row
        // below it before the gap of 5 is added.
        EXPECT_EQ(preview.bottom() + 1 + 5, d.y());
        EXPECT_EQ(h.percentText(), "0/100");
        EXPECT_TRUE(h.child<QLineEdit>("Edit_InputFile")->text().isEmpty());
        h.screenshot(std::string(m.shot) + "-idle");

        h.click("TransparentButton1");
        // The preview, the check box and the main window are looked at once the dialog is hidden;
        // a close that takes longer than 5 seconds ends the test here.
        ASSERT_TRUE(DialogHarness::waitFor([&] { return !d.isVisible(); }, 5000));
        EXPECT_FALSE(h.preview().isVisible());
        EXPECT_FALSE(h.child<QCheckBox>("CheckBox1")->isChecked());
        // The position compared next comes to (-85, -59) from the dialog's corner: 160 - 245 and
        // 60 - 119, where 239 / 2 drops its half.
        ASSERT_TRUE(h.mainWindow().isVisible());
        // Centred back on the dialog, halves truncated.
        EXPECT_EQ(h.mainWindow().pos(), d.pos() + QPoint(160 - 490 / 2, 60 - 239 / 2));
    }
    EXPECT_TRUE(h.boxes().seen.empty());
}

TEST(DialogWindow, ControlsSitAtTheirPlaces) {
    DialogHarness h;
    h.open(ConversionMode::AviToVcd);
    struct Place {
        const char* name;
        QRect rect;
    };
    // Each rectangle is x, y, width, height inside the dialog. btnConvert starts at 247 and is 64
    // wide, so its last column is 310, within the dialog's 320.
    const Place places[] = {
        {"CheckBox1", {129, 6, 14, 18}},       {"TransparentButton1", {298, 6, 13, 15}},
        {"Edit_InputFile", {62, 30, 162, 22}}, {"btnOpen", {224, 28, 16, 22}},
        {"btnInfo", {266, 26, 24, 24}},        {"Edit_OutputFile", {62, 55, 162, 22}},
        {"btnSave", {224, 54, 16, 22}},        {"btnConvert", {247, 51, 64, 25}},
        {"ProgressBar1", {5, 82, 239, 24}},
    };
    for (const Place& p : places) {
        QWidget* w = h.child<QWidget>(p.name);
        // A name that is not found has to stop the test here, because the next line dereferences
        // the pointer.
        ASSERT_NE(w, nullptr) << p.name;
        EXPECT_EQ(w->geometry(), p.rect) << p.name;
    }
    // Labels keep their corner and are never narrower than their text.
    for (const char* name : {"Label_Title", "Label3", "Label1", "Label2"}) {
        auto* label = h.child<QLabel>(name);
        EXPECT_GE(label->width(), label->sizeHint().width()) << name;
        EXPECT_LE(label->geometry().right(), 320) << name;
    }
    // Label1 and Label2 stand left of the two edit fields, which begin at x 62, so their text must
    // end before that column.
    EXPECT_LT(h.child<QLabel>("Label1")->geometry().right(), 62);
    EXPECT_LT(h.child<QLabel>("Label2")->geometry().right(), 62);
    EXPECT_EQ(h.child<QLineEdit>("Edit_InputFile")->toolTip(), "Input source file path and name");
    EXPECT_EQ(h.child<QLineEdit>("Edit_OutputFile")->toolTip(),
              "Input destination file path and name");
}

TEST(DialogWindow, TheRevealGrowsFromTheMiddleLine) {
    DialogHarness h;
    h.dialog().move(400, 400);
    // The mask has to be read before the reveal can advance, so nothing may wait or process events
    // between this call and the first checks.
    h.dialog().openMode(ConversionMode::AviToDvd);
    // Right after the opening only the two middle rows are shown.
    const QRect first = h.dialog().mask().boundingRect();
    // Rows 59 and 60 leave 59 rows above and 59 below in a height of 120.
    EXPECT_EQ(first.top(), 59);
    EXPECT_EQ(first.height(), 2);
    // The final height comes from the outline of the background picture and not from a fixed 120,
    // so the check follows the picture's shape.
    const QRect whole =
        plovex::BuildShapeRegion(h.child<QLabel>("Image1")->pixmap().toImage()).boundingRect();
    QVector<int> heights;
    // The condition samples as well as tests: each poll stores the mask's height before it looks
    // at the check box, so the last entry belongs to the poll that saw the box ticked.
    DialogHarness::waitFor(
        [&] {
            heights << h.dialog().mask().boundingRect().height();
            return h.child<QCheckBox>("CheckBox1")->isChecked();
        },
        5000);
    EXPECT_EQ(heights.last(), whole.height());
    // Equal neighbours are allowed, because two polls can fall within the same step of the reveal.
    for (qsizetype i = 1; i < heights.size(); ++i) EXPECT_GE(heights[i], heights[i - 1]);
    EXPECT_TRUE(h.preview().isVisible());  // the end of the reveal ticks the preview box
}

TEST(DialogWindow, DraggingMovesTheDialogAndThePreviewTogether) {
    DialogHarness h;
    h.open(ConversionMode::AviToVcd);
    const QPoint dialogBefore = h.dialog().pos(), previewBefore = h.preview().pos();
    // (100, 113) is bare dialog, since the progress bar above it ends at row 105; the press must
    // not land on a control. Moving on to (140, 133) asks for a shift of (40, 20).
    QTest::mousePress(&h.dialog(), Qt::LeftButton, {}, QPoint(100, 113));
    QTest::mouseMove(&h.dialog(), QPoint(140, 133));
    QTest::mouseRelease(&h.dialog(), Qt::LeftButton, {}, QPoint(140, 133));
    ASSERT_TRUE(DialogHarness::waitFor([&] { return h.dialog().pos() != dialogBefore; }, 2000));
    EXPECT_EQ(h.dialog().pos(), dialogBefore + QPoint(40, 20));
    EXPECT_EQ(h.preview().pos(), previewBefore + QPoint(40, 20));
    // A move without the button held drags nothing.
    QTest::mouseMove(&h.dialog(), QPoint(10, 113));
    // When nothing should happen there is no event to wait for, so a fixed pause gives an unwanted
    // move time to show.
    QTest::qWait(100);
    EXPECT_EQ(h.dialog().pos(), dialogBefore + QPoint(40, 20));
}

TEST(DialogWindow, ThePreviewCloseBoxClearsTheCheckBox) {
    DialogHarness h;
    h.open(ConversionMode::AviToVcd);
    auto* box = h.child<QCheckBox>("CheckBox1");
    h.preview().close();
    EXPECT_FALSE(box->isChecked());
    // The link works both ways: closing the preview cleared the box, and now ticking and clearing
    // the box shows and hides the preview. (7, 9) is the middle of the 14 by 18 box.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(7, 9));
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(h.preview().isVisible());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(7, 9));
    EXPECT_FALSE(h.preview().isVisible());
}

TEST(DialogWindow, TypedAndDroppedInputsDeriveTheOutputName) {
    DialogHarness h;
    const std::string avi = h.dir().file("holiday.avi"), mov = h.dir().file("phone.MOV");
    // One byte is enough, since the names derived here need the files to exist, not to be
    // playable.
    writeFile(avi, "x");
    writeFile(mov, "x");
    auto* output = h.child<QLineEdit>("Edit_OutputFile");

    h.open(ConversionMode::AviToVcd);
    output->setText("kept.mpg");
    h.typeInput(QString::fromStdString(h.dir().file("missing.avi")));
    EXPECT_EQ(output->text(), "kept.mpg");  // a name that does not exist changes nothing
    h.child<QLineEdit>("Edit_InputFile")->clear();
    h.typeInput(QString::fromStdString(avi));
    // The new ending is added after the old one instead of replacing it: holiday.avi gives
    // holiday.avi.mpg.
    EXPECT_EQ(output->text().toStdString(), avi + ".mpg");

    h.click("TransparentButton1");
    DialogHarness::waitFor([&] { return !h.dialog().isVisible(); }, 5000);
    h.open(ConversionMode::AllToAvi);
    // The drag is imitated by two events sent straight to the dialog. Both keep just a pointer to
    // this data, which therefore has to outlive them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(mov))});
    QDragEnterEvent enter(QPoint(100, 40), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&h.dialog(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 40), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&h.dialog(), &drop);
    EXPECT_EQ(h.child<QLineEdit>("Edit_InputFile")->text().toStdString(), mov);
    EXPECT_EQ(output->text().toStdString(), mov + ".avi");
    // The dropped name ends in ".MOV", so the switch to MOV input has to ignore case.
    EXPECT_TRUE(h.dialog().movMode());
    EXPECT_EQ(kavelo::convert::readConfigValue("LastDir", "").toStdString(), h.dir().path());
    // Back to an AVI input: the engine converts it again.
    h.child<QLineEdit>("Edit_InputFile")->setText(QString::fromStdString(avi));
    // Changing the text is enough to switch back; no Return key or change of focus is involved.
    EXPECT_FALSE(h.dialog().movMode());
    EXPECT_EQ(output->text().toStdString(), avi + ".avi");
}

TEST(DialogWindow, PressingConvertSaysLoadingAndAReleaseOutsideStartsNothing) {
    DialogHarness h;
    h.open(ConversionMode::AviToVcd);
    QWidget* convert = h.child<QWidget>("btnConvert");
    QTest::mouseMove(convert);
    QTest::mousePress(convert, Qt::LeftButton);
    EXPECT_EQ(h.percentText(), "Loading...");
    QTest::mouseMove(convert, QPoint(-40, 10));
    // x -40 lies left of the button, and a push button released outside its area gives up the
    // click.
    QTest::mouseRelease(convert, Qt::LeftButton, {}, QPoint(-40, 10));
    QTest::qWait(100);
    EXPECT_EQ(h.dialog().convertState(), kavelo::convert::ConvertState::Idle);
    // Both fields are empty, so a click that counted would have brought up the warning about the
    // input file. No box means the click itself was dropped.
    EXPECT_TRUE(h.boxes().seen.empty());
}

TEST(DialogWindow, EscapeClosesLikeTheCloseButton) {
    DialogHarness h;
    h.open(ConversionMode::AviToMpg2);
    QTest::keyClick(&h.dialog(), Qt::Key_Escape);
    ASSERT_TRUE(DialogHarness::waitFor([&] { return !h.dialog().isVisible(); }, 5000));
    EXPECT_TRUE(h.mainWindow().isVisible());
}

TEST(DialogWindow, DiscTitlesNameTheTvStandardBesideThePreviewBox) {
    DialogHarness h;
    kavelo::convert::writeConfigValue("TV", "NTSC");
    // The disc modes must pick up the stored NTSC, while MPG2 is not tied to a disc and keeps its
    // plain title.
    const std::pair<ConversionMode, const char*> titles[] = {
        {ConversionMode::AviToSvcd, "AVI to SVCD \u00B7 NTSC"},
        {ConversionMode::AviToVcd, "AVI to VCD \u00B7 NTSC"},
        {ConversionMode::AviToMpg2, "AVI to MPG2"},
    };
    for (const auto& [mode, title] : titles) {
        SCOPED_TRACE(title);
        h.open(mode);
        auto* label = h.child<QLabel>("Label_Title");
        EXPECT_EQ(label->text(), QString::fromUtf8(title));
        EXPECT_EQ(h.dialog().windowTitle(), QString::fromUtf8(title));
        EXPECT_LT(label->geometry().right(), h.child<QWidget>("CheckBox1")->x());
        // pixelSize() is -1 for a font sized in points, so this check also needs the label's font
        // to be set in pixels.
        EXPECT_GE(label->font().pixelSize(), 10) << "squeezed beyond reading";
        if (mode == ConversionMode::AviToSvcd) h.screenshot("svcd-ntsc-idle");
        h.click("TransparentButton1");
        ASSERT_TRUE(DialogHarness::waitFor([&] { return !h.dialog().isVisible(); }, 5000));
    }
}

// The main window at an edge of the screen: the dialog and the preview above
// it open inside the screen's available area, and dragging keeps them there.
TEST(DialogWindow, TheDialogAndThePreviewStayOnTheScreen) {
    DialogHarness h;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // At (395, 0) there is no room above for the preview. At the second place the main window, 490
    // by 239, hangs over the right and bottom edges, with about 200 by 100 pixels left inside.
    const QPoint corners[] = {{395, 0}, {screen.right() - 200, screen.bottom() - 100}};
    for (const QPoint& corner : corners) {
        h.mainWindow().move(corner);
        h.open(ConversionMode::AviToDvd);
        const QRect preview = h.preview().frameGeometry(), dialog = h.dialog().frameGeometry();
        EXPECT_TRUE(screen.contains(preview)) << preview.y();
        EXPECT_TRUE(screen.contains(dialog)) << dialog.y();
        EXPECT_EQ(preview.bottom() + 1 + 5, dialog.y());
        h.click("TransparentButton1");
        ASSERT_TRUE(DialogHarness::waitFor([&] { return !h.dialog().isVisible(); }, 5000));
        // The main window may have started this pass partly outside the screen, yet it has to come
        // back wholly inside.
        EXPECT_TRUE(screen.contains(h.mainWindow().frameGeometry()));
    }
    h.mainWindow().move(395, 392);
    h.open(ConversionMode::AviToVcd);
    QTest::mousePress(&h.dialog(), Qt::LeftButton, {}, QPoint(100, 113));
    // From y 113 to -900 is a move of 1013 pixels up, meant to exceed the room above. The preview
    // stops at the top edge and the dialog has to stop with it, or the gap of 5 would be lost.
    QTest::mouseMove(&h.dialog(), QPoint(100, -900));
    QTest::mouseRelease(&h.dialog(), Qt::LeftButton, {}, QPoint(100, -900));
    EXPECT_EQ(h.preview().frameGeometry().top(), screen.top());
    EXPECT_EQ(h.preview().frameGeometry().bottom() + 1 + 5, h.dialog().y());
    h.screenshot("dragged-to-the-top");
}

TEST(DialogWindow, EmptyFieldsAreNamed) {
    DialogHarness h;
    const std::string clip = h.dir().file("clip.avi");
    writeFile(clip, "x");
    h.open(ConversionMode::AviToVcd);
    h.boxes().shots = "empty";
    // The three clicks are refused in this order: information without an input, conversion without
    // an input, conversion without an output. The indexes into seen below rely on it.
    h.click("btnInfo");
    h.click("btnConvert");
    h.typeInput(QString::fromStdString(clip));
    // Typing the input also fills in an output name, so the field has to be emptied again to reach
    // the third warning.
    h.child<QLineEdit>("Edit_OutputFile")->clear();
    h.click("btnConvert");
    ASSERT_TRUE(DialogHarness::waitFor([&] { return h.boxes().seen.size() == 3; }, 5000));
    EXPECT_TRUE(h.boxes().seen[0].text.contains("Input File"))
        << h.boxes().seen[0].text.toStdString();
    EXPECT_TRUE(h.boxes().seen[0].text.contains("information"));
    EXPECT_TRUE(h.boxes().seen[1].text.contains("Input File"));
    EXPECT_TRUE(h.boxes().seen[2].text.contains("Output File"));
    for (const SeenBox& box : h.boxes().seen) EXPECT_EQ(box.icon, QMessageBox::Warning);
    // Pressing Convert changes this text to "Loading...", so a refused start has to put it back.
    EXPECT_EQ(h.percentText(), "0/100");
    EXPECT_EQ(h.dialog().convertState(), kavelo::convert::ConvertState::Idle);
}

// Return takes the question's default, No: the old file keeps its bytes and
// nothing starts.
TEST(DialogWindow, AnExistingOutputIsReplacedOnlyWhenTheUserSaysSo) {
    DialogHarness h;
    // The old file has the very name the dialog derives from clip.avi, so typing the input is
    // enough to cause the clash.
    const std::string clip = h.dir().file("clip.avi"), old = h.dir().file("clip.avi.mpg");
    writeFile(clip, "x");
    writeFile(old, "the old file");
    h.open(ConversionMode::AviToDvd);
    h.typeInput(QString::fromStdString(clip));
    h.boxes().pressReturn = true;
    h.click("btnConvert");
    ASSERT_TRUE(DialogHarness::waitFor([&] { return !h.boxes().seen.empty(); }, 5000));
    const SeenBox& box = h.boxes().seen.front();
    EXPECT_EQ(box.text, "clip.avi.mpg already exists. Replace it?");
    EXPECT_EQ(box.defaultButton, QMessageBox::No);
    // The pause gives a wrongly started job, or a second question, time to appear before the state
    // and the old file are checked.
    QTest::qWait(200);
    EXPECT_EQ(h.boxes().seen.size(), 1u);
    EXPECT_EQ(h.dialog().convertState(), kavelo::convert::ConvertState::Idle);
    EXPECT_EQ(h.percentText(), "0/100");
    EXPECT_EQ(readFile(old), "the old file");
}

TEST(TvStandardMenu, ShowsAndStoresTheKey) {
    DialogHarness h;  // its own config.ini
    QWidget owner;
    // The menu is handed the functions that read and store a key, here the ones that work on the
    // harness's settings.
    QMenu* menu = kavelo::convert::makeTvStandardMenu(&owner, kavelo::convert::readConfigValue,
                                                      kavelo::convert::writeConfigValue);
    EXPECT_EQ(menu->title(), "TV Standard");
    ASSERT_EQ(menu->actions().size(), 2);
    menu->popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    EXPECT_TRUE(menu->actions()[0]->isChecked());  // PAL when nothing is stored
    // A click in the middle of the second entry makes the choice, and the key must be stored
    // without any further step.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[1]).center());
    EXPECT_EQ(kavelo::convert::readConfigValue("TV", ""), "NTSC");
    // Popping the same menu up again must show the tick on the new choice.
    menu->popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    menu->close();
}

}  // namespace
}  // namespace kavelo::test
