// The custom controls driven with real mouse events under Xvfb: glyph choice
// by state, clicking rules, image list cutting and the label's two copies.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "controls/image_list.h"
#include "controls/my_label.h"
#include "controls/transparent_button.h"

namespace plovex {
namespace {

// Four 20 x 20 frames in four colours on a magenta corner, like a skin strip.
const QRgb kFrameColours[4] = {0x2040A0, 0xA02020, 0x20A040, 0x808080};

// Every pixel starts magenta, then each frame gets a rectangle inset by two pixels on all sides,
// so a magenta rim stays around it. With frames 20 wide, frame 1 covers x 20 to 39 and its colour
// x 22 to 37. The colours repeat after four frames.
QImage Strip(int frameWidth, int frames, int height = 20) {
    QImage strip(frameWidth * frames, height, QImage::Format_RGB888);
    strip.fill(QColor(0xFF00FF));
    for (int i = 0; i < frames; ++i) {
        QPainter p(&strip);
        p.fillRect(i * frameWidth + 2, 2, frameWidth - 4, height - 4, QColor(kFrameColours[i % 4]));
    }
    return strip;
}

// Shows one button of 20 x 20 in a real window, so that a single pixel tells which frame of the
// strip is drawn. The window owns the button through Qt's parent link, so no test deletes it.
class SkinButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The frame size has to be known before the strip is added, because it decides where the
        // strip is cut.
        list.SetWidth(20);
        list.SetHeight(20);
        list.AddMasked(Strip(20, 4), kTransparentColour);
        window.resize(120, 60);
        button = new TTransparentButton(&window);
        button->SetImageList(&list);
        // Three glyphs are in use although the strip holds four frames; the fourth colour must not
        // turn up in the tests that keep this setting.
        button->SetNumGlyphs(3);
        // Without a border the 20 x 20 frame fills the button exactly, so button and frame
        // coordinates agree.
        button->SetBorderWidth(0);
        button->setGeometry(10, 10, 20, 20);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The pointer is parked at (100, 50), outside the button's 10 to 29 range, so that each
        // test starts without hover wherever the last one left it.
        QCursor::setPos(window.mapToGlobal(QPoint(100, 50)));
        QTest::mouseMove(&window, QPoint(100, 50));
    }
    // The colour at the middle of the button as drawn on screen.
    QRgb Shown() {
        // Pending crossing and paint events are handled first, as the button's state may still be
        // about to change. The mask removes the alpha byte, so the result compares directly with
        // kFrameColours.
        QApplication::processEvents();
        return button->grab().toImage().pixel(10, 10) & 0xFFFFFF;
    }
    QRgb Glyph(int i) const { return kFrameColours[i]; }
    // Moves the X pointer itself, so the server sends the crossing events.
    void MoveTo(const QPoint& at) {
        // The real pointer moves first and the wait gives the server time to deliver enter or
        // leave events. The QTest move then hands the button a move event at the same point,
        // whether or not it lies inside.
        QCursor::setPos(button->mapToGlobal(at));
        QTest::qWait(30);
        QTest::mouseMove(button, at);
        QTest::qWait(20);
    }

    QWidget window;
    TImageList list;
    TTransparentButton* button = nullptr;
    const QPoint inside{10, 10};
    // This point is in window coordinates, unlike the one above, which is in the button's. Tests
    // convert it with mapFrom: for a button at (10, 10) it becomes (70, 30).
    const QPoint outside{80, 40};
};

// With three glyphs, frame 0 is the idle picture, 1 the pressed one and 2 the hover one. Leaving
// with the mouse button held drops the pressed look but not the press itself, so coming back shows
// frame 1 again without a new press.
TEST_F(SkinButtonTest, HoverPressAndLeaveChooseTheGlyphs) {
    EXPECT_EQ(Shown(), Glyph(0));
    MoveTo(inside);
    EXPECT_TRUE(button->Hovering());
    EXPECT_EQ(Shown(), Glyph(2));
    QTest::mousePress(button, Qt::LeftButton, {}, inside);
    EXPECT_EQ(Shown(), Glyph(1));
    MoveTo(button->mapFrom(&window, outside));
    EXPECT_FALSE(button->Pressed());
    EXPECT_EQ(Shown(), Glyph(0));
    MoveTo(inside);
    EXPECT_EQ(Shown(), Glyph(1));
    QTest::mouseRelease(button, Qt::LeftButton, {}, inside);
    EXPECT_EQ(Shown(), Glyph(2));
}

// A press that ends outside gives no click and also ends tracking, so the next full click counts
// as the first. The right mouse button leaves the count alone.
TEST_F(SkinButtonTest, OnlyAReleaseInsideClicks) {
    QSignalSpy clicks(button, &TTransparentButton::OnClick);
    QTest::mousePress(button, Qt::LeftButton, {}, inside);
    MoveTo(button->mapFrom(&window, outside));
    QTest::mouseRelease(button, Qt::LeftButton, {}, button->mapFrom(&window, outside));
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(button->Tracking());
    QTest::mouseClick(button, Qt::LeftButton, {}, inside);
    EXPECT_EQ(clicks.count(), 1);
    QTest::mouseClick(button, Qt::RightButton, {}, inside);
    EXPECT_EQ(clicks.count(), 1);
}

// Staying down counts as pressed without any mouse event. A full click does not pop the button up,
// and leaving it keeps frame 1; only SetStayDown(false) ends the state here.
TEST_F(SkinButtonTest, DownStaysPressedAfterRelease) {
    button->SetStayDown(true);
    EXPECT_TRUE(button->Pressed());
    EXPECT_EQ(Shown(), Glyph(1));
    QTest::mouseClick(button, Qt::LeftButton, {}, inside);
    EXPECT_TRUE(button->Down());
    EXPECT_TRUE(button->Pressed());
    MoveTo(button->mapFrom(&window, outside));
    EXPECT_EQ(Shown(), Glyph(1));
    button->SetStayDown(false);
    EXPECT_FALSE(button->Pressed());
}

// Disabling in the middle of a press must reset hover, press and tracking without waiting for a
// mouse event. With three glyphs there is no picture for the disabled state, so frame 0 is shown.
TEST_F(SkinButtonTest, DisablingClearsHoverAtOnce) {
    MoveTo(inside);
    QTest::mousePress(button, Qt::LeftButton, {}, inside);
    button->setEnabled(false);
    EXPECT_FALSE(button->Hovering());
    EXPECT_FALSE(button->Pressed());
    EXPECT_FALSE(button->Tracking());
    EXPECT_EQ(Shown(), Glyph(0));
    QSignalSpy clicks(button, &TTransparentButton::OnClick);
    // The release belonging to the abandoned press arrives late and must not become a click.
    QTest::mouseRelease(button, Qt::LeftButton, {}, inside);
    EXPECT_EQ(clicks.count(), 0);
}

TEST_F(SkinButtonTest, MagentaIsTransparent) {
    window.setStyleSheet("background: #ffffff");
    QApplication::processEvents();
    // The window is grabbed rather than the button, so the picture includes the white background
    // behind it. Pixel (0, 0) lies in the frame's magenta rim and must show that white; (10, 10)
    // lies in the coloured part.
    const QImage shown = window.grab(button->geometry()).toImage();
    EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(shown.pixel(10, 10) & 0xFFFFFF, Glyph(0));
}

TEST_F(SkinButtonTest, MovableButtonFollowsTheMouseWhilePressed) {
    button->SetMovable(true);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    // The pointer goes from (5, 5) to (25, 15) within the button, a shift of (20, 10), so the
    // button moves from (10, 10) to (30, 20).
    QTest::mouseMove(button, QPoint(25, 15));
    EXPECT_EQ(button->pos(), QPoint(30, 20));
    // Once the button has moved, the pointer is over its point (5, 5) again, so the release must
    // not shift it any further.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button->pos(), QPoint(30, 20));
}

TEST_F(SkinButtonTest, CaptionAcceleratorClicks) {
    QSignalSpy clicks(button, &TTransparentButton::OnClick);
    button->SetCaption("&Go");
    // Qt matches shortcuts only in the active window, so the key press has to wait for activation.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(clicks.count(), 1);
    button->setEnabled(false);
    QTest::keyClick(&window, Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(SkinButtonTest, PopUpMenuOpensUnderTheButtonAndReleasesIt) {
    QMenu menu;
    menu.addAction("First");
    button->SetPopUpMenu(&menu);
    QPoint shownAt;
    // The timer is armed before the press because the checks right after it need a menu that has
    // already been shown and closed. Its callback notes the position while the menu is open.
    QTimer::singleShot(100, [&] {
        shownAt = menu.pos();
        menu.close();
    });
    QTest::mousePress(button, Qt::LeftButton, {}, inside);
    // The menu's top left corner belongs at the button's bottom left. The press must also be over
    // by now, though no release event was sent.
    EXPECT_EQ(shownAt, button->mapToGlobal(QPoint(0, button->height())));
    EXPECT_FALSE(button->Pressed());
    EXPECT_FALSE(button->Tracking());
    {
        // This menu is destroyed at the end of the block while still set on the button, which must
        // then report no menu instead of a dangling pointer.
        QMenu gone;
        button->SetPopUpMenu(&gone);
    }
    EXPECT_EQ(button->PopUpMenu(), nullptr);
}

// An opaque button with a caption below its glyph and an explorer frame of
// one pixel drawn while the mouse is over it.
TEST_F(SkinButtonTest, OpaqueButtonDrawsFrameGlyphAndCaptionInPlace) {
    // At 60 pixels wide, a centred 20-pixel glyph starts at (60 - 20) / 2 = 20, leaving room below
    // for the caption.
    button->setGeometry(10, 5, 60, 50);
    button->SetTransparent(false);
    button->SetBorderWidth(1);
    button->SetNumGlyphs(1);
    button->SetTextAlign(ttaBottom);
    button->SetSpacing(2);
    button->SetCaption("Go");
    MoveTo(QPoint(30, 10));
    ASSERT_TRUE(button->Hovering());
    const QImage shown = button->grab().toImage();
    const QPalette& pal = button->palette();
    // The raised frame is light at the top left and dark at the bottom right; (59, 49) is the last
    // pixel of a 60 x 50 button.
    EXPECT_EQ(shown.pixel(0, 0), pal.color(QPalette::Light).rgb());
    EXPECT_EQ(shown.pixel(59, 49), pal.color(QPalette::Dark).rgb());
    // The glyph's box starts at (20, 2); its frame colour sits inside.
    EXPECT_EQ(shown.pixel(30, 10) & 0xFFFFFF, kFrameColours[0]);
    EXPECT_EQ(shown.pixel(30, 0), pal.color(QPalette::Light).rgb());
    // The glyph box covers rows 2 to 21, so rows 23 to 47 can hold only the caption. Pixels that
    // differ from the button colour are counted, and the low limit keeps the check independent of
    // the font.
    int text = 0;
    for (int y = 23; y < 48; ++y) {
        for (int x = 10; x < 50; ++x) {
            text += shown.pixel(x, y) != pal.color(QPalette::Button).rgb();
        }
    }
    EXPECT_GT(text, 10);
}

// GlyphOffset is asked directly, with no window or image list. The table expects frame 1 for a
// disabled button with two or four glyphs and frame 0 in its other rows, including five glyphs.
TEST(TransparentButton, GlyphRuleByNumGlyphsAndThreeState) {
    TTransparentButton b;
    b.SetFrameStyle(fsNone);
    struct Case {
        int glyphs;
        bool threeState, enabled;
        int expected;
    };
    const Case cases[] = {{1, false, true, 0}, {2, false, true, 0},  {2, false, false, 1},
                          {4, false, true, 0}, {4, false, false, 1}, {5, false, true, 0},
                          {3, true, true, 0}};
    for (const Case& c : cases) {
        b.SetNumGlyphs(c.glyphs);
        b.SetThreeState(c.threeState);
        b.setEnabled(c.enabled);
        EXPECT_EQ(b.GlyphOffset(), c.expected) << c.glyphs << " glyphs";
    }
    // The last table row leaves three-state on, so it is reset before the held-down cases. With
    // four glyphs, frame 1 is the disabled picture and pressed is frame 2; with three, pressed is
    // frame 1.
    b.setEnabled(true);
    b.SetThreeState(false);
    b.SetNumGlyphs(4);
    b.SetStayDown(true);
    EXPECT_EQ(b.GlyphOffset(), 2);
    b.SetNumGlyphs(3);
    EXPECT_EQ(b.GlyphOffset(), 1);
}

TEST(TransparentButton, TransparentGlyphIgnoresTextAlign) {
    TImageList list;
    list.SetWidth(20);
    list.SetHeight(20);
    list.AddMasked(Strip(20, 1), kTransparentColour);
    TTransparentButton b;
    b.SetImageList(&list);
    b.SetBorderWidth(0);
    b.resize(60, 60);
    // A transparent button keeps its glyph in the top left corner for each alignment: (10, 10) has
    // the glyph's colour and (40, 40), beyond the 20 x 20 frame, does not.
    for (TTextAlign align : {ttaTopLeft, ttaRight, ttaBottom, ttaCenter}) {
        b.SetTextAlign(align);
        const QImage shown = b.grab().toImage();
        EXPECT_EQ(shown.pixel(10, 10) & 0xFFFFFF, kFrameColours[0]) << align;
        EXPECT_NE(shown.pixel(40, 40) & 0xFFFFFF, kFrameColours[0]) << align;
    }
}

TEST(ImageList, StripsAreCutIntoEqualFramesDroppingTheRemainder) {
    for (int stripWidth : {200, 203}) {
        TImageList list;
        // Integer division gives 50 for both widths: 200 is four frames exactly, and 203 leaves
        // three columns that must not become a fifth frame.
        list.SetWidth(stripWidth / 4);
        list.SetHeight(20);
        list.AddMasked(QImage(stripWidth, 20, QImage::Format_RGB888), kTransparentColour);
        EXPECT_EQ(list.Width(), 50);
        EXPECT_EQ(list.Count(), 4) << stripWidth;
    }
}

TEST(TransparentButton, AddGlyphsAddsGreyAndDisabledCopies) {
    QImage strip(30, 10, QImage::Format_RGB888);
    strip.fill(QColor(0xFF00FF));
    // One coloured pixel in the first of three 10-pixel frames makes it possible to follow what
    // each derived copy does with it.
    strip.setPixel(4, 4, qRgb(200, 100, 50));
    TImageList list;
    TTransparentButton b;
    b.SetImageList(&list);
    b.SetNumGlyphs(3);
    b.AddGlyphs(strip, 0);
    // The width comes from the strip, 30 / 3 = 10. Its three frames are followed by the grey copy
    // at index 3 and the disabled copy at index 4.
    EXPECT_EQ(list.Width(), 10);
    EXPECT_EQ(list.Count(), 5);
    const QImage grey = list.Frame(3).toImage();
    // The weights are 11 red, 59 green and 30 blue out of 100: (2200 + 5900 + 1500) / 100 = 96.
    const int level = (11 * 200 + 59 * 100 + 30 * 50) / 100;
    EXPECT_EQ(grey.pixel(4, 4) & 0xFFFFFF, qRgb(level, level, level) & 0xFFFFFF);
    EXPECT_EQ(qAlpha(grey.pixel(0, 0)), 0);
    const QImage disabled = list.Frame(4).toImage();
    // The disabled copy is embossed: the pixel turns dark, and a light copy lies one pixel to the
    // right and below, at (5, 5).
    EXPECT_EQ(disabled.pixel(4, 4) & 0xFFFFFF, b.palette().color(QPalette::Dark).rgb() & 0xFFFFFF);
    EXPECT_EQ(disabled.pixel(5, 5) & 0xFFFFFF, b.palette().color(QPalette::Light).rgb() & 0xFFFFFF);
    list.Clear();
    // A null image must add nothing, not even empty derived copies.
    b.AddGlyphs(QImage(), 0);
    EXPECT_TRUE(list.IsEmpty());
}

TEST(MyLabel, PaintsTheCaptionInBothColours) {
    TMyLabel label;
    label.resize(160, 20);
    QFont font = label.font();
    font.setPixelSize(13);
    font.setBold(true);
    label.setFont(font);
    label.setText("Kavelo");
    label.SetBkColor(QColor(128, 128, 128));
    label.SetPreColor(QColor(0, 0, 128));
    const QImage shown = label.grab().toImage();
    // Only exact matches count, since smoothed glyph edges give blended colours. Finding both pure
    // colours shows that neither copy of the text hides the other completely.
    int grey = 0, navy = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb c = shown.pixel(x, y) & 0xFFFFFF;
            grey += c == 0x808080;
            navy += c == 0x000080;
        }
    }
    EXPECT_GT(grey, 5);
    EXPECT_GT(navy, 5);
    label.SetAutoSize(true);
    // With auto size on, the label is one pixel wider than its size hint.
    EXPECT_EQ(label.width(), label.sizeHint().width() + 1);
}

}  // namespace
}  // namespace plovex
