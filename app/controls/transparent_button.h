// TTransparentButton: a windowless image button that draws one glyph of an
// image list according to its state (normal, pressed, hover, down), with an
// optional caption, frame styles and hover tracking.
#pragma once
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QWidget>
class QShortcut;

namespace plovex {

class TImageList;

// fsExplorer frames the button only under the pointer or while held down, and fsNone never does.
enum TFrameStyle { fsRegular, fsIndent, fsExplorer, fsNone, fsLight, fsDark, fsMono };
// Names where the caption sits relative to the glyph, which moves to the opposite side; ttaCenter
// puts both in the middle.
enum TTextAlign {
    ttaTopLeft,
    ttaTop,
    ttaTopRight,
    ttaRight,
    ttaBottomRight,
    ttaBottom,
    ttaBottomLeft,
    ttaLeft,
    ttaCenter
};
enum TButtonState { bsUp, bsDown, bsExclusive };

class TTransparentButton : public QWidget {
    Q_OBJECT
public:
    explicit TTransparentButton(QWidget* parent = nullptr);

    TImageList* ImageList() const { return imageList_; }
    // The button keeps the pointer without owning it, so the list must outlive the button or be
    // replaced by null first.
    void SetImageList(TImageList* list);
    int ImageIndex() const { return imageIndex_; }
    // Schedules a repaint even for an unchanged index, unlike the setters that go through Store.
    void Setimageindex(int index);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int count);
    bool ThreeState() const { return threeState_; }
    void SetThreeState(bool on) { threeState_ = on; }
    TFrameStyle FrameStyle() const { return frameStyle_; }
    void SetFrameStyle(TFrameStyle style);
    unsigned BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(unsigned width);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    TTextAlign TextAlign() const { return textAlign_; }
    void SetTextAlign(TTextAlign align);
    int Spacing() const { return spacing_; }
    void SetSpacing(int spacing);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool on);
    bool Down() const { return down_; }
    // Also sets or clears the pressed and tracking flags, and repaints at once.
    void SetStayDown(bool down);
    bool AutoGray() const { return autoGray_; }
    void SetAutoGray(bool on) {
        autoGray_ = on;
        update();
    }
    bool ShowPressed() const { return showPressed_; }
    void SetShowPressed(bool on) {
        showPressed_ = on;
        update();
    }
    bool Movable() const { return movable_; }
    void SetMovable(bool on) { movable_ = on; }
    QMenu* PopUpMenu() const { return popUpMenu_; }
    // The menu opens on a left press, and such a press does not end in OnClick.
    void SetPopUpMenu(QMenu* menu) { popUpMenu_ = menu; }

    bool Pressed() const { return pressed_; }
    bool Hovering() const { return hovering_; }
    bool Tracking() const { return tracking_; }
    bool InsideBtn(int x, int y) const;
    // The glyph offset the button draws in its present state.
    int GlyphOffset() const;
    // Fills the image list from a strip of NumGlyphs() frames, then adds a grey
    // and an embossed disabled copy of frame 0. The colour is not consulted:
    // every frame is masked with its own top-left colour.
    void AddGlyphs(const QImage& strip, QRgb colour);
    // Emits OnClick without checking the enabled state; the shortcut handler makes that check
    // itself.
    void Click();

signals:
    void OnClick();
    // The event belongs to Qt and is valid only during the signal, so use direct connections and
    // do not store the pointer.
    void OnMouseDown(QMouseEvent* event);
    void OnMouseMove(QMouseEvent* event);
    void OnMouseUp(QMouseEvent* event);
    void OnMouseEnter();
    void OnMouseExit();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRect GlyphRect() const;
    void PaintBackgroundAndFrame(QPainter& painter) const;
    void DrawTheBitmap(QPainter& painter, const QRect& glyph) const;
    void DrawTheText(QPainter& painter, const QRect& glyph) const;
    void SetHovering(bool on);
    void SetPressed(bool on);
    void PopUpAndRelease();
    // Defined in the .cpp file, so it can be instantiated only there.
    template <typename T>
    void Store(T& field, T value);

    TImageList* imageList_ = nullptr;
    // Index of the button's first frame; GlyphOffset() is added to it when drawing.
    int imageIndex_ = 0;
    int numGlyphs_ = 1;
    bool threeState_ = false;
    TFrameStyle frameStyle_ = fsExplorer;
    unsigned borderWidth_ = 1;
    bool transparent_ = true;
    QString caption_;
    TTextAlign textAlign_ = ttaCenter;
    // Gap in pixels between glyph and caption, and between either of them and the button's edge.
    int spacing_ = 2;
    bool wordWrap_ = false;
    bool down_ = false;
    bool autoGray_ = true;
    bool showPressed_ = true;
    bool movable_ = false;
    // Becomes null by itself if the menu is deleted elsewhere.
    QPointer<QMenu> popUpMenu_;
    // Child of the button, replaced with each new caption; null when the caption has no mnemonic.
    QShortcut* accelerator_ = nullptr;

    // Follows the pointer during a drag: cleared outside the button and set again on return,
    // unless down_ holds it.
    bool pressed_ = false;
    bool hovering_ = false;
    // Set by a press inside and kept while the pointer strays outside, so coming back still allows
    // a click.
    bool tracking_ = false;
    // True from an accepted left press until its release, the closing of the popup menu or
    // disabling.
    bool captured_ = false;
    // Press position in the button's own coordinates, the anchor for dragging a movable button.
    QPoint pressPoint_;
};

}  // namespace plovex
