/*
 * Paints an image button entirely by itself and turns mouse, shortcut and enable events into click
 * and hover signals. The event handlers change the pressed, hovering, tracking and captured flags,
 * and painting reads the visible ones: first background and frame, then the glyph picked by
 * GlyphOffset, then the caption placed around the glyph's rectangle. A mouse click needs a press
 * inside the button followed by a release inside it. The image list is borrowed, and both it and
 * the glyph count have to be set before AddGlyphs can fill it.
 */
#include "transparent_button.h"

#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

#include "image_list.h"

namespace plovex {
namespace {

// A 3-D frame of `width` nested rectangles: top and left in one colour,
// bottom and right in the other.
void Frame3D(QPainter& p, QRect rect, const QColor& topLeft, const QColor& bottomRight, int width) {
    // Each ring shrinks the rectangle by two pixels both ways, so a 5 by 5 rectangle takes at most
    // three rings (5, 3, 1) whatever the width asks for. The bottom and right edges are filled
    // last and therefore own the top-right and bottom-left corner pixels.
    for (int i = 0; i < width && rect.width() > 0 && rect.height() > 0; ++i) {
        p.fillRect(rect.left(), rect.top(), rect.width(), 1, topLeft);
        p.fillRect(rect.left(), rect.top(), 1, rect.height(), topLeft);
        p.fillRect(rect.left(), rect.bottom(), rect.width(), 1, bottomRight);
        p.fillRect(rect.right(), rect.top(), 1, rect.height(), bottomRight);
        rect.adjust(1, 1, -1, -1);
    }
}

void Outline(QPainter& p, const QRect& rect, const QColor& colour, int width) {
    Frame3D(p, rect, colour, colour, width);
}

// Grey level of the pressed-look-free copy: (11 R + 59 G + 30 B) / 100.
QImage GreyCopy(const QImage& frame) {
    // Converting to 32 bits per pixel first is what allows a scan line to be read as an array of
    // QRgb.
    QImage grey = frame.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb c = line[x];
            const int level = (11 * qRed(c) + 59 * qGreen(c) + 30 * qBlue(c)) / 100;
            line[x] = qRgba(level, level, level, qAlpha(c));
        }
    }
    return grey;
}

// The disabled copy: pixels that are white or the top-left colour are
// background, all others form a mask embossed in highlight and shadow.
QImage DisabledCopy(const QImage& frame, const QPalette& palette) {
    // RGB32 drops the alpha channel, so background is recognised by colour alone. The frame must
    // not be empty, because pixel (0, 0) is read next.
    const QImage src = frame.convertToFormat(QImage::Format_RGB32);
    const QRgb corner = src.pixel(0, 0) & 0xFFFFFF;
    QImage mask(src.size(), QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    for (int y = 0; y < src.height(); ++y) {
        for (int x = 0; x < src.width(); ++x) {
            const QRgb c = src.pixel(x, y) & 0xFFFFFF;
            if (c != 0xFFFFFF && c != corner) mask.setPixel(x, y, 0xFF000000);
        }
    }
    auto tinted = [&mask](const QColor& colour) {
        QImage t = mask;
        QPainter p(&t);
        // SourceIn keeps the fill colour only where the mask is opaque, which recolours the shape
        // and leaves the background transparent.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(t.rect(), colour);
        return t;
    };
    QImage out(src.size(), QImage::Format_ARGB32);
    out.fill(palette.color(QPalette::Button));
    QPainter p(&out);
    // The highlight goes down first, one pixel right and down; the shadow copy then covers all but
    // its lower-right rim, which gives the engraved look. The result is opaque, as it starts from
    // the button colour.
    p.drawImage(1, 1, tinted(palette.color(QPalette::Light)));
    p.drawImage(0, 0, tinted(palette.color(QPalette::Dark)));
    return out;
}

}  // namespace

TTransparentButton::TTransparentButton(QWidget* parent) : QWidget(parent) {
    resize(40, 40);
    // Qt erases nothing before paintEvent, so whatever a transparent button leaves unpainted shows
    // what lies behind it.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

template <typename T>
void TTransparentButton::Store(T& field, T value) {
    // An unchanged value costs no repaint. update() only queues one, so several setters in a row
    // can share a single paint.
    if (field == value) return;
    field = value;
    update();
}

void TTransparentButton::SetImageList(TImageList* list) { Store(imageList_, list); }
void TTransparentButton::Setimageindex(int index) {
    imageIndex_ = index;
    update();
}
void TTransparentButton::SetNumGlyphs(int count) { Store(numGlyphs_, count); }
void TTransparentButton::SetFrameStyle(TFrameStyle style) { Store(frameStyle_, style); }
void TTransparentButton::SetBorderWidth(unsigned width) { Store(borderWidth_, width); }
void TTransparentButton::SetTransparent(bool on) { Store(transparent_, on); }
void TTransparentButton::SetTextAlign(TTextAlign align) { Store(textAlign_, align); }
void TTransparentButton::SetSpacing(int spacing) { Store(spacing_, spacing); }
void TTransparentButton::SetWordWrap(bool on) { Store(wordWrap_, on); }

void TTransparentButton::SetCaption(const QString& caption) {
    if (caption_ == caption) return;
    caption_ = caption;
    // The old shortcut goes first, otherwise the previous caption's key would still click the
    // button. A caption such as "&Open" yields Alt+O; one without a mnemonic yields an empty
    // sequence and no shortcut.
    delete accelerator_;
    accelerator_ = nullptr;
    const QKeySequence key = QKeySequence::mnemonic(caption);
    if (!key.isEmpty()) {
        accelerator_ = new QShortcut(key, this);
        connect(accelerator_, &QShortcut::activated, this, [this] {
            if (isEnabled()) Click();
        });
    }
    update();
}

void TTransparentButton::SetStayDown(bool down) {
    if (down_ == down) return;
    down_ = down;
    // A button held down also counts as pressed and tracked. The release handler returns early
    // while down_ is set, so these flags last until this method clears them, and mouse releases
    // emit no OnClick meanwhile.
    tracking_ = pressed_ = down;
    repaint();
}

bool TTransparentButton::InsideBtn(int x, int y) const {
    return x >= 0 && y >= 0 && x < width() && y < height();
}

void TTransparentButton::Click() { emit OnClick(); }

// Gives the offset added to imageIndex_. With imageIndex_ 4 and three glyphs, a hovered button
// that is not pressed gets 2 and draws frame 6.
int TTransparentButton::GlyphOffset() const {
    int g = 0;
    if (threeState_) {
        g = hovering_ ? (pressed_ ? 2 : 1) : 0;
    } else if (numGlyphs_ == 2) {
        g = isEnabled() ? 0 : 1;
    } else if (numGlyphs_ == 3) {
        // Order matters: a press beats hovering, and hovering beats the held-down state, so a
        // held-down button whose pressed_ flag is clear still shows frame 2 under the pointer.
        g = pressed_ ? 1 : hovering_ ? 2 : down_ ? 1 : 0;
    } else if (numGlyphs_ == 4) {
        g = pressed_ ? 2 : isEnabled() ? 0 : 1;
    }
    // These two overrides come last so that they win over the choice made above: an explorer-style
    // button with auto grey rests on frame 0 until the pointer enters, and a single-glyph button
    // has no other frame to offer.
    if (!down_ && frameStyle_ == fsExplorer && autoGray_ && !hovering_) g = 0;
    if (numGlyphs_ == 1) g = 0;
    return g;
}

void TTransparentButton::AddGlyphs(const QImage& strip, QRgb /*colour*/) {
    if (strip.isNull() || !imageList_ || numGlyphs_ <= 0) return;
    // The list is emptied before refilling, so anyone else drawing from the same list loses its
    // frames too.
    imageList_->Clear();
    // Integer division drops the remainder: a strip 121 wide with three glyphs gives frames 40
    // wide, then the grey copy at index 3 and the disabled copy at index 4.
    imageList_->SetWidth(strip.width() / numGlyphs_);
    imageList_->SetHeight(strip.height());
    const int w = imageList_->Width();
    // A strip narrower than the glyph count gives width 0; stopping here avoids reading pixels
    // from empty frames.
    if (w <= 0) return;
    for (int i = 0; i < numGlyphs_; ++i) {
        const QImage frame = strip.copy(i * w, 0, w, strip.height());
        imageList_->Add(MaskedImage(frame, frame.pixel(0, frame.height() - 1)));
    }
    // Taken from the strip again, unmasked, because DisabledCopy finds the background by comparing
    // original colours.
    const QImage first = strip.copy(0, 0, w, strip.height());
    const QImage grey = GreyCopy(first);
    imageList_->Add(MaskedImage(grey, grey.pixel(0, grey.height() - 1)));
    imageList_->Add(DisabledCopy(first, palette()));
    update();
}

// Puts the glyph on the side opposite the caption. Without an image list the glyph counts as 0 by
// 0, so DrawTheText can still lay out the caption from the result.
QRect TTransparentButton::GlyphRect() const {
    const int iw = imageList_ ? imageList_->Width() : 0;
    const int ih = imageList_ ? imageList_->Height() : 0;
    const int w = width(), h = height();
    // This is the placement for captions above the glyph: height 40, glyph 16 and spacing 2 give
    // top 22. A caption below gives 2, and one beside or over the glyph gives 12.
    int top = h - ih - spacing_;
    switch (textAlign_) {
        case ttaBottomRight:
        case ttaBottom:
        case ttaBottomLeft:
            top = spacing_;
            break;
        case ttaRight:
        case ttaLeft:
        case ttaCenter:
            top = (h - ih) / 2;
            break;
        default:
            break;
    }
    int left = (w - iw) / 2;
    if (textAlign_ == ttaLeft) left = w - iw - spacing_;
    if (textAlign_ == ttaRight) left = spacing_;
    return QRect(left, top, iw, ih);
}

// Fills the face unless the button is transparent, then draws the frame for the current style and
// state. Here shadow holds the palette's Dark role and dark holds its Shadow role, so the two
// names must not be swapped.
void TTransparentButton::PaintBackgroundAndFrame(QPainter& p) const {
    const QPalette& pal = palette();
    const QColor face = pal.color(QPalette::Button), shadow = pal.color(QPalette::Dark);
    const QColor light = pal.color(QPalette::Light), dark = pal.color(QPalette::Shadow);
    const int w = width(), h = height(), bw = static_cast<int>(borderWidth_);
    const QRect client = rect(), inner(1, 1, w - 1, h - 1), outer(0, 0, w - 1, h - 1);
    const bool drawnDown = pressed_ || down_;
    switch (frameStyle_) {
        case fsRegular:
        case fsIndent:
            if (frameStyle_ == fsRegular) {
                if (!transparent_) p.fillRect(inner, face);
                Outline(p, inner, Qt::black, bw);
            } else {
                if (!transparent_) p.fillRect(outer, face);
                Outline(p, outer, shadow, transparent_ ? bw : 1);
                Outline(p, inner, light, bw);
            }
            // Pressed and raised looks use two nested frames with light and dark sides exchanged,
            // the second inset by the border width. If the pressed look is switched off, leaving
            // here keeps just the outline drawn above.
            if (drawnDown) {
                if (!showPressed_) break;
                Frame3D(p, client, Qt::black, light, bw);
                Frame3D(p, client.adjusted(bw, bw, -bw, -bw), shadow, face, bw);
            } else if (frameStyle_ == fsRegular) {
                Frame3D(p, client, light, Qt::black, bw);
                Frame3D(p, client.adjusted(bw, bw, -bw, -bw), face, shadow, bw);
            } else {
                Frame3D(p, client, shadow, light, bw);
            }
            break;
        case fsExplorer:
            if (!transparent_) p.fillRect(client, face);
            // Explorer style is flat at rest; a frame appears only under the pointer or while held
            // down. With the pressed look off, the raised colours are kept during a press.
            if (drawnDown && (hovering_ || down_)) {
                Frame3D(p, client, showPressed_ ? shadow : light, showPressed_ ? light : shadow,
                        bw);
            } else if (!drawnDown && hovering_) {
                Frame3D(p, client, light, shadow, bw);
            }
            break;
        case fsNone:
            if (!transparent_) p.fillRect(client, face);
            break;
        case fsLight:
        case fsDark:
        case fsMono: {
            if (!transparent_) p.fillRect(client, face);
            // The three styles differ only in colours. Raised, top-left and bottom-right are light
            // and shadow for fsLight, face and dark for fsDark, light and dark for fsMono; pressed
            // swaps each pair. The frame is one pixel wide whatever borderWidth_ says.
            const QColor downTl = frameStyle_ == fsLight ? shadow : dark;
            const QColor downBr = frameStyle_ == fsDark ? face : light;
            const QColor upTl = frameStyle_ == fsDark ? face : light;
            const QColor upBr = frameStyle_ == fsLight ? shadow : dark;
            if (drawnDown && showPressed_) Frame3D(p, client, downTl, downBr, 1);
            if (!drawnDown) Frame3D(p, client, upTl, upBr, 1);
            break;
        }
    }
}

void TTransparentButton::DrawTheBitmap(QPainter& p, const QRect& glyph) const {
    if (!imageList_) return;
    // An index past the end of the list is harmless, as Draw ignores it.
    const int index = imageIndex_ + GlyphOffset();
    if (transparent_) {
        // A transparent button draws at its own origin, so the glyph rectangle and the press shift
        // apply only to the opaque branch below.
        imageList_->Draw(p, 0, 0, index);
        return;
    }
    // A pressed glyph moves one pixel right and down, from (12, 12) to (13, 13). Three-state
    // buttons stay put because they have a pressed frame of their own.
    const int shift = pressed_ && showPressed_ && !threeState_ ? 1 : 0;
    p.fillRect(glyph.translated(shift, shift), palette().color(QPalette::Button));
    imageList_->Draw(p, glyph.left() + shift, glyph.top() + shift, index);
}

void TTransparentButton::DrawTheText(QPainter& p, const QRect& glyph) const {
    const int w = width(), h = height(), s = spacing_;
    const int flags = Qt::TextShowMnemonic | (wordWrap_ ? Qt::TextWordWrap : Qt::TextSingleLine);
    // Only the size of this rectangle is used. Wrapped text is measured against the full button
    // width; single-line text ignores the zero width.
    const QRect measured =
        p.fontMetrics().boundingRect(QRect(0, 0, wordWrap_ ? w : 0, 0), flags, caption_);
    const int tw = measured.width(), th = measured.height();
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1: a glyph at top 2
    // with height 16 ends at row 17, and spacing 2 puts the caption at 20.
    const int above = glyph.top() - th - s, below = glyph.bottom() + 1 + s;
    QPoint at;
    switch (textAlign_) {
        case ttaTopLeft:
            at = {s, above};
            break;
        case ttaTop:
            at = {w / 2 - tw / 2, above};
            break;
        case ttaTopRight:
            at = {w - tw - s, above};
            break;
        case ttaRight:
            at = {w - tw - s, h / 2 - th / 2};
            break;
        case ttaBottomRight:
            at = {w - tw - s, below};
            break;
        case ttaBottom:
            at = {w / 2 - tw / 2, below};
            break;
        case ttaBottomLeft:
            at = {s, below};
            break;
        case ttaLeft:
            at = {s, h / 2 - th / 2};
            break;
        case ttaCenter:
            at = {w / 2 - tw / 2, h / 2 - th / 2};
            break;
    }
    if (pressed_ && showPressed_) at += QPoint(1, 1);
    const QRect box(at, QSize(tw, th));
    const int drawFlags = flags | Qt::AlignCenter | Qt::TextDontClip;
    if (isEnabled()) {
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(box, drawFlags, caption_);
        return;
    }
    p.setPen(palette().color(QPalette::Light));
    // The light copy must be drawn before the dark one, which then leaves only a highlight rim
    // visible.
    p.drawText(box.translated(1, 1), drawFlags, caption_);
    p.setPen(palette().color(QPalette::Dark));
    p.drawText(box, drawFlags, caption_);
}

void TTransparentButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintBackgroundAndFrame(p);
    const QRect glyph = GlyphRect();
    DrawTheBitmap(p, glyph);
    if (!caption_.isEmpty()) DrawTheText(p, glyph);
}

void TTransparentButton::SetPressed(bool on) {
    // The handlers call this repeatedly during a drag, so only real changes repaint. repaint()
    // paints before returning, so the pressed look is visible before a popup menu opens.
    if (pressed_ == on) return;
    pressed_ = on;
    repaint();
}

void TTransparentButton::SetHovering(bool on) {
    if (hovering_ == on) return;
    // The flag changes before the signal goes out, so a slot that asks Hovering() gets the new
    // state, and each change is signalled once.
    hovering_ = on;
    if (on) {
        emit OnMouseEnter();
    } else {
        emit OnMouseExit();
    }
    if (frameStyle_ == fsExplorer || threeState_) repaint();
}

void TTransparentButton::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    event->accept();  // a press on a button never drags the window under it
    // Ignores a second left press, such as the one a double click can deliver, until the first has
    // ended.
    if (captured_) return;
    captured_ = true;
    // Listeners run before the press is recorded, so they still see the button in its earlier
    // state.
    emit OnMouseDown(event);
    pressPoint_ = event->position().toPoint();
    if (InsideBtn(pressPoint_.x(), pressPoint_.y())) {
        tracking_ = true;
        SetPressed(true);
    }
    if (popUpMenu_) PopUpAndRelease();
}

// Shows the menu under the button and then behaves as if the mouse had been
// released, so the button does not stay pressed behind the menu.
void TTransparentButton::PopUpAndRelease() {
    popUpMenu_->exec(mapToGlobal(QPoint(0, height())));
    // exec() returns only once the menu has closed. With captured_ cleared, a release arriving
    // later emits neither OnMouseUp nor OnClick.
    captured_ = false;
    if (!down_) {
        tracking_ = false;
        SetPressed(false);
    }
}

void TTransparentButton::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    emit OnMouseMove(event);
    if (!tracking_) return;
    // The base handler marks the event as ignored, so accepting has to follow that call.
    event->accept();
    const QPoint at = event->position().toPoint();
    // Positions are relative to the button, so the difference from the press point is the distance
    // still to travel: pressed at (5, 5) and now at (8, 6), it moves by (3, 1), which puts the
    // pointer back over the press point.
    if (movable_) move(pos() + at - pressPoint_);
    const bool inside = InsideBtn(at.x(), at.y());
    // Qt holds back leave events while a mouse button is down, so hovering has to be worked out
    // from the position here.
    SetHovering(inside);
    if (inside) {
        SetPressed(true);
    } else if (!down_) {
        SetPressed(false);
    }
}

void TTransparentButton::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    event->accept();
    if (!captured_) return;
    captured_ = false;
    emit OnMouseUp(event);
    if (down_) return;
    const QPoint at = event->position().toPoint();
    // tracking_ must be read before it is reset below. The click is sent last, so its listeners
    // find the button already released.
    const bool click = tracking_ && InsideBtn(at.x(), at.y());
    tracking_ = false;
    SetPressed(false);
    if (click) Click();
}

void TTransparentButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (isEnabled()) SetHovering(true);
}

void TTransparentButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (isEnabled()) SetHovering(false);
}

void TTransparentButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    if (!isEnabled()) {
        // Disabling in the middle of a press cancels it: the later release finds captured_ false
        // and cannot click. Hovering goes through its setter so that OnMouseExit is still sent;
        // down_ keeps its value.
        pressed_ = tracking_ = captured_ = false;
        SetHovering(false);
    }
    repaint();
}

}  // namespace plovex
