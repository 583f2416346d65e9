/*
 * Runs the conversion dialog from opening to closing. openMode loads the mode, resets the fields
 * and starts the reveal, whose last tick turns the preview on. Each change of the input text goes
 * through deriveOutputName, which may fill the output field and switch MovMode. Every way of
 * closing leads to TransparentButton1Click, then CloseDialog, the closing steps and finishClose,
 * which releases the back ends and brings the main window back. ConvertState is shared with the
 * back ends' threads, and closing_ keeps a second closing from starting.
 */
#include "tfrm_convert.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QToolButton>
#include <atomic>

#include "controls/transparent_button.h"
#include "convert_messages.h"
#include "dialog_registry.h"
#include "morvane.h"
#include "output_name.h"
#include "reveal_steps.h"
#include "screen_fit.h"
#include "shape_region.h"
#include "tv_standard.h"

// The artwork lies in a static library: naming its resource keeps it linked.
static void initArtwork() { Q_INIT_RESOURCE(convert_art); }

using namespace kavelo::convert;

namespace {

constexpr int kRevealInterval = 11;  // a 1 ms tick plus the 10 ms pause of each step
constexpr int kClosingInterval = 10;
constexpr int kPreviewGap = 5;

QImage artwork(const char* name) { return QImage(QString(":/convert/") + name); }

// Three glyphs a button: normal, pressed, mouse over.
void loadGlyphs(plovex::TImageList& list, const char* name) {
    const QImage strip = artwork(name);
    list.SetWidth(strip.width() / 3);
    list.SetHeight(strip.height());
    list.AddMasked(strip, plovex::kTransparentColour);
}

// Grey copies of the glyphs, for a disabled button.
void addGreyGlyphs(plovex::TImageList& list, const char* name) {
    // The loop reads scan lines as QRgb, which needs 32-bit pixels. No glyph size is set here, so
    // loadGlyphs must have run on the same list first.
    QImage strip = artwork(name).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < strip.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(strip.scanLine(y));
        for (int x = 0; x < strip.width(); ++x) {
            // Background pixels stay unchanged so that AddMasked can still match them; the & drops
            // the alpha byte. Other pixels are drawn towards 200: black becomes 400 / 3 = 133,
            // white 655 / 3 = 218.
            if ((row[x] & 0xFFFFFF) == plovex::kTransparentColour) continue;
            const int grey = (qGray(row[x]) + 2 * 200) / 3;  // light and flat
            row[x] = qRgb(grey, grey, grey);
        }
    }
    list.AddMasked(strip, plovex::kTransparentColour);
}

plovex::TTransparentButton* makeButton(QWidget* parent, const char* name, QRect place,
                                       plovex::TImageList* glyphs, const QString& hint) {
    auto* button = new plovex::TTransparentButton(parent);
    button->setObjectName(name);
    button->SetImageList(glyphs);
    button->SetNumGlyphs(3);
    button->SetBorderWidth(0);
    button->setGeometry(place);
    button->setToolTip(hint);
    return button;
}

QFont pixelFont(int size, bool bold = false) {
    QFont font;
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

// The label's text in `font`, narrowed and then made smaller until it fits
// `room` pixels (no limit when 0).
void fitFont(QLabel* label, QFont font, int room) {
    label->setFont(font);
    // The first pass narrows the font, later ones take off a pixel each. At 8 pixels the loop
    // gives up, so a very long text can still be wider than `room`.
    while (room > 0 && label->sizeHint().width() > room && font.pixelSize() > 8) {
        if (font.stretch() != QFont::SemiCondensed) {
            font.setStretch(QFont::SemiCondensed);
        } else {
            font.setPixelSize(font.pixelSize() - 1);
        }
        label->setFont(font);
    }
}

// A label at its place, grown to its text but never beyond `room` pixels
// (the control on its right): a text that does not fit gets a narrower font.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QRect place,
                  const QColor& colour, int room = 0) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setStyleSheet(QString("color: %1; background: transparent;").arg(colour.name()));
    fitFont(label, pixelFont(11), room);
    place.setWidth(std::max(place.width(), label->sizeHint().width()));
    label->setGeometry(place);
    return label;
}

}  // namespace

TfrmConvert::TfrmConvert(ConvertLinks links, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), links_(std::move(links)) {
    // Must come before FormCreate, which loads pictures from this resource.
    initArtwork();
    setObjectName("frmConvert");
    setWindowTitle("Kavelo Video Convert");
    FormCreate();
}

TfrmConvert::~TfrmConvert() {
    // Unregistered first, so that a callback looking for the dialog from here on finds none while
    // the back ends are released.
    convertDialogs().unregisterDialog(this);
    if (MovConverter) MovConverter->Release();
    if (Engine) Engine->Release();
}

void TfrmConvert::FormCreate() {
    Timer1.stop();
    Timer1.setInterval(kRevealInterval);
    connect(&Timer1, &QTimer::timeout, this, &TfrmConvert::Timer1Timer);
    closingTimer_.setInterval(kClosingInterval);
    connect(&closingTimer_, &QTimer::timeout, this, &TfrmConvert::closingStep);
    // Loads picture_, from which the fixed size and the outline below are taken.
    createComponents();
    setFixedSize(picture_.size());
    ShapeRegion = plovex::BuildShapeRegion(picture_);
    setAcceptDrops(true);
    setWindowModality(Qt::ApplicationModal);
    if (links_.preview) links_.preview->installEventFilter(this);
    // Comes last, so that a back end looking up the dialog finds its controls in place.
    convertDialogs().registerDialog(this);
}

void TfrmConvert::createComponents() {
    picture_ = artwork("dialog.bmp");
    loadGlyphs(ImageList1, "close.bmp");
    loadGlyphs(ImageList2, "info.bmp");
    // Appended after the three coloured glyphs, whose size this list already has.
    addGreyGlyphs(ImageList2, "info.bmp");
    loadGlyphs(ImageList_Convert, "convert.bmp");
    loadGlyphs(ImageList_Cancel, "cancel.bmp");
    // Created before the other controls, so it lies beneath them: later siblings are stacked on
    // top.
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(QPixmap::fromImage(picture_));
    Image1->setGeometry(0, 0, picture_.width(), picture_.height());
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);  // presses reach the dialog: dragging

    const QColor onStrip(0xf4, 0xf7, 0xfb), onBody(0x1d, 0x2f, 0x4c);
    Label_Title = makeLabel(this, "Label_Title", "", {5, 6, 72, 15}, onStrip);
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setGeometry(129, 6, 14, 18);
    connect(CheckBox1, &QCheckBox::toggled, this, &TfrmConvert::CheckBox1Click);
    Label3 = makeLabel(this, "Label3", "Preview", {146, 8, 38, 13}, onStrip);
    TransparentButton1 =
        makeButton(this, "TransparentButton1", {298, 6, 13, 15}, &ImageList1, "Close");
    connect(TransparentButton1, &plovex::TTransparentButton::OnClick, this,
            &TfrmConvert::TransparentButton1Click);

    // Made before Label1, which copies its fitted font. The text may reach 7 + 53 = 60, just short
    // of the edit field at 62.
    Label2 = makeLabel(this, "Label2", "Output File", {7, 57, 51, 13}, onBody, 53);
    Label1 = makeLabel(this, "Label1", "Input File", {7, 31, 43, 13}, onBody);
    Label1->setFont(Label2->font());  // the two captions alike
    Label1->adjustSize();
    Edit_InputFile = new QLineEdit(this);
    Edit_InputFile->setObjectName("Edit_InputFile");
    Edit_InputFile->setGeometry(62, 30, 162, 22);
    Edit_InputFile->setToolTip("Input source file path and name");
    connect(Edit_InputFile, &QLineEdit::textChanged, this, &TfrmConvert::Edit_InputFileChange);
    btnOpen = new QToolButton(this);
    btnOpen->setObjectName("btnOpen");
    btnOpen->setAutoRaise(true);
    btnOpen->setText("...");
    btnOpen->setGeometry(224, 28, 16, 22);
    connect(btnOpen, &QToolButton::clicked, this, &TfrmConvert::btnOpenClick);
    btnInfo = makeButton(this, "btnInfo", {266, 26, 24, 24}, &ImageList2, "File information");
    connect(btnInfo, &plovex::TTransparentButton::OnClick, this, &TfrmConvert::btnInfoClick);

    Edit_OutputFile = new QLineEdit(this);
    Edit_OutputFile->setObjectName("Edit_OutputFile");
    Edit_OutputFile->setGeometry(62, 55, 162, 22);
    Edit_OutputFile->setToolTip("Input destination file path and name");
    btnSave = new QToolButton(this);
    btnSave->setObjectName("btnSave");
    btnSave->setAutoRaise(true);
    btnSave->setText("...");
    btnSave->setGeometry(224, 54, 16, 22);
    connect(btnSave, &QToolButton::clicked, this, &TfrmConvert::btnSaveClick);
    btnConvert = makeButton(this, "btnConvert", {247, 51, 64, 25}, &ImageList_Convert, "");
    btnConvert->installEventFilter(this);  // its press: btnConvertMouseDown
    connect(btnConvert, &plovex::TTransparentButton::OnClick, this, &TfrmConvert::btnConvertClick);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(5, 82, 239, 24);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    Label_Percent = makeLabel(this, "Label_Percent", "0/100", {252, 86, 60, 17}, onBody);
    Label_Percent->setAlignment(Qt::AlignCenter);
}

void TfrmConvert::setMode(plovex::ConversionMode mode) {
    const ModeSpec& spec = modeSpec(mode);
    // "MOV to AVI" carries -1 and leaves the previous number in ConvertMode. That is why the title
    // test below also asks for !MovMode: an earlier disc mode must not add its TV standard here.
    if (spec.convertMode >= 0) ConvertMode = spec.convertMode;
    MovMode = spec.movMode;
    QString title = spec.title;
    // The disc modes say which TV standard they will use.
    if (kavelo::modes::isDiscMode(ConvertMode) && !MovMode) {
        title += QString(" %1 ").arg(QChar(0x00B7)) + tvStandardName(tvStandard());
    }
    // Edit_InputFileChange passes this caption to deriveOutputName, which reads its first three
    // letters. Whatever is added to a title must therefore go at its end.
    Label_Title->setText(title);
    setWindowTitle(title);
    // Up to the preview check box, with a gap.
    fitFont(Label_Title, pixelFont(12, true), CheckBox1->x() - Label_Title->x() - 4);
    Label_Title->adjustSize();
    inputFilter_ = qtNameFilters(spec.inputFilter);
    outputFilter_ = qtNameFilters(spec.outputFilter);
    defaultExtension_ = spec.defaultExtension;
}

void TfrmConvert::openMode(plovex::ConversionMode mode) {
    setMode(mode);
    // Runs before show(), so the dialog first appears already cut down to the reveal's opening
    // band.
    FormShow();
    show();
}

void TfrmConvert::FormShow() {
    // The same dialog object can be opened again, so what the last closing left behind is reset
    // here.
    closing_ = false;
    if (links_.mainWindow) links_.mainWindow->hide();
    placePreview();
    keepOnScreen();
    ProgressBar1->setValue(0);
    Label_Percent->setText("0/100");
    Edit_InputFile->clear();
    // Cleared separately, because an empty input makes deriveOutputName keep the old output text.
    Edit_OutputFile->clear();
    Edit_InputFile->setFocus();  // ready for a typed or pasted name
    setInfoEnabled(true);
    setConvertGlyphs(&ImageList_Convert);
    RevealHalf = 1;
    setBand(RevealHalf);
    Timer1.start();
}

void TfrmConvert::Timer1Timer() {
    const int middle = height() / 2;
    // At a height of 112 the half-height goes 1, 3, ... 55, 56; the next tick ends the reveal.
    // Ticking the box then shows the preview through CheckBox1Click.
    if (RevealHalf >= middle) {
        Timer1.stop();
        CheckBox1->setChecked(true);
        keepOnScreen();  // the preview's frame is known once it is shown
        return;
    }
    RevealHalf = std::min(RevealHalf + 2, middle);
    setBand(RevealHalf);
}

// Qt paints only inside the mask: rows it uncovers are painted afresh.
void TfrmConvert::setBand(int half) {
    setMask(bandRegion(ShapeRegion, width(), height(), half));
    update();
}

void TfrmConvert::placePreview() {
    if (!links_.preview) return;
    const QRect frame = links_.preview->frameGeometry();
    // Centres the preview over the dialog: a 400-pixel frame above a 320-pixel picture starts 40
    // pixels further left. Its lower edge stays kPreviewGap above the dialog.
    links_.preview->move(x() - (frame.width() - picture_.width()) / 2,
                         y() - frame.height() - kPreviewGap);
}

// The dialog and the preview above it move as one, inside the screen's
// available area.
void TfrmConvert::keepOnScreen() { moveWithPreview({}); }

void TfrmConvert::moveWithPreview(QPoint shift) {
    QRect group = frameGeometry();
    // Both windows count as one rectangle and get the same final shift, so their distance is kept.
    // If a drag of 30 pixels draws a correction of -20, both move by 10.
    if (links_.preview) group = group.united(links_.preview->frameGeometry());
    group.translate(shift);
    shift += plovex::ShiftOntoScreen(group, plovex::AvailableAreaAround(group));
    if (shift.isNull()) return;
    move(pos() + shift);
    if (links_.preview) links_.preview->move(links_.preview->pos() + shift);
}

void TfrmConvert::CheckBox1Click(bool checked) {
    if (!links_.preview) return;
    if (checked) {
        links_.preview->show();
    } else {
        links_.preview->close();
    }
}

bool TfrmConvert::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the press before the button does. The event is passed on below, so the
    // button still handles it and can emit OnClick.
    if (watched == btnConvert && event->type() == QEvent::MouseButtonPress &&
        btnConvert->isEnabled()) {
        btnConvertMouseDown();
    }
    // The preview's close box clears the check box, so box and window agree.
    if (watched == links_.preview && event->type() == QEvent::Close) {
        // With signals on, clearing the box would call CheckBox1Click, which would close the
        // preview again from inside its own close event.
        QSignalBlocker quiet(CheckBox1);
        CheckBox1->setChecked(false);
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmConvert::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragOrigin = event->position().toPoint();
    dragging = true;
}

void TfrmConvert::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging || !(event->buttons() & Qt::LeftButton)) return;
    // Positions are relative to the dialog, which moves along, so dragOrigin stays valid for the
    // whole drag. Pressed at (100, 10) and now at (104, 10) means a shift of (4, 0).
    moveWithPreview(event->position().toPoint() - dragOrigin);
}

void TfrmConvert::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first URL counts, here and in dropEvent; a web link is refused.
    if (!urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void TfrmConvert::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    // setText emits textChanged, so the output name is derived before the next line runs.
    Edit_InputFile->setText(urls.first().toLocalFile());
    rememberFolder(Edit_InputFile->text());
    event->acceptProposedAction();
}

void TfrmConvert::Edit_InputFileChange() {
    // Before `::` the name ConvertState finds the enum, elsewhere the atomic member of the same
    // name.
    const NameContext context{ConvertState.load() == ConvertState::Idle, ConvertMode, MovMode,
                              Label_Title->text(), discImage()};
    const DerivedName derived = deriveOutputName(Edit_InputFile->text(), context);
    // Changes only while idle, since deriveOutputName otherwise hands back the value it got. A
    // name typed during a conversion thus cannot change which back end TransparentButton1Click
    // stops.
    MovMode = derived.movMode;
    if (derived.output) Edit_OutputFile->setText(*derived.output);
}

// Escape and the window manager's close go the way of the close button.
void TfrmConvert::reject() { TransparentButton1Click(); }

void TfrmConvert::closeEvent(QCloseEvent* event) {
    // A visible dialog refuses the close event and starts its own closing animation instead. Once
    // closing_ is set, or when the dialog is hidden, the event is accepted.
    if (closing_ || !isVisible()) return event->accept();
    event->ignore();
    TransparentButton1Click();
}

void TfrmConvert::TransparentButton1Click() {
    if (closing_) return;
    if (ConvertState.load() == ConvertState::Converting) {
        // Cancel leaves closing_ false, so the conversion goes on and the dialog can be closed
        // later.
        if (!confirmStop(this)) return;
        closing_ = true;
        if (MovMode && MovConverter) {
            // The MOV converter is told directly. The engine learns of the stop at its next
            // progress call, when answerEngineProgress finds Stopping and answers false.
            MovConverter->StopConvert();
        } else {
            ConvertState.store(ConvertState::Stopping);
        }
        // The delay leaves the event loop running, so messages from the back end can still arrive.
        // closing_ is already set and turns away further clicks meanwhile.
        QTimer::singleShot(1000, this, &TfrmConvert::CloseDialog);
        return;
    }
    closing_ = true;
    CloseDialog();
}

void TfrmConvert::CloseDialog() {
    // Closing the preview also clears the check box through eventFilter. The next reveal's
    // setChecked(true) is then a real change, emits toggled and shows the preview again.
    if (links_.preview && links_.preview->isVisible()) links_.preview->close();
    // The dialog may be closed in mid-reveal; both timers would then set bands against each other.
    Timer1.stop();
    closingHalves_ = closingHalves(height());
    closingTimer_.start();
    // Shows the first band at once instead of after the first interval. A height of 112 gives 56,
    // 54, ... 2.
    closingStep();
}

void TfrmConvert::closingStep() {
    if (closingHalves_.empty()) {
        // Stopped first, so that finishClose runs once per closing.
        closingTimer_.stop();
        finishClose();
        return;
    }
    setBand(closingHalves_.front());
    closingHalves_.erase(closingHalves_.begin());
}

void TfrmConvert::finishClose() {
    if (Engine) Engine->Release();
    if (MovConverter) MovConverter->Release();
    // Cleared because the destructor releases any pointer that is not null; a second Release must
    // not follow.
    Engine = nullptr;
    MovConverter = nullptr;
    ConvertState.store(ConvertState::Idle);
    if (links_.mainWindow) {
        QWidget* main = links_.mainWindow;
        // Puts the main window's centre on the dialog's: a dialog at x 300, 320 wide, and a main
        // window 640 wide give 300 + 160 - 320 = 140. The next move corrects a position off the
        // screen.
        main->move(x() + width() / 2 - main->width() / 2, y() + height() / 2 - main->height() / 2);
        const QRect frame = main->frameGeometry();
        main->move(main->pos() +
                   plovex::ShiftOntoScreen(frame, plovex::AvailableAreaAround(frame)));
        // Shown before the dialog is hidden, so there is no moment with neither window on the
        // screen.
        main->show();
    }
    hide();
    done(QDialog::Accepted);
}
